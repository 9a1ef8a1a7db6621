/*
 * Produces one report from a request: loads the project, puts the request's texts and charts on
 * the page, fills the dataset, lays everything out and writes an intermediate file followed by the
 * text or PDF output. Each step needs the one before it, and the first failure ends the run with
 * its error in the result. Progress runs from 0.2 for the rows through 0.3 for the layout to 1.0
 * after writing.
 */
#include "report/report_run.h"

#include <algorithm>

#include "report/report_dataset.h"
#include "report/report_layout.h"
#include "report/report_project.h"

#include <exception>

namespace report {

namespace {

RunResult failed(platform::FileError e) {
    RunResult r;
    r.status = platform::Status::fail(std::move(e));
    return r;
}

// Fills in the file name only where the error has none, so a more precise one is kept.
RunResult failed(const platform::Status& st, const std::string& file) {
    platform::FileError e = st.error();
    if (e.file.empty())
        e.file = file;
    return failed(std::move(e));
}

RunResult run_unguarded(const RunRequest& request, DocumentRenderer* pdf) {
    const std::string project_file = request.project.string();
    platform::Parsed<Project> loaded = load_project(request.project);
    if (!loaded)
        return failed(loaded.error);
    Project& project = *loaded.value;

    Report* report = project.find_report(kReportName);
    if (!report)
        return failed(platform::FileError{project_file, 0, 0, std::string("no report '") + kReportName + "'"});
    Page* page = nullptr;
    // The loop does not stop at a match, so the last page of that name is used.
    for (Page& p : report->pages)
        if (p.name == kPageName)
            page = &p;
    if (!page)
        return failed(platform::FileError{project_file, 0, 0,
                                          std::string("report '") + kReportName + "' has no page '" + kPageName + "'"});
    // Must come before the layout, which reads the page. The project was loaded for this run, so
    // the changes do not reach its file.
    for (const auto& [name, text] : request.items)
        if (platform::Status st = page->set_item_text(name, text); !st)
            return failed(st, project_file);
    for (const auto& [name, chart] : request.charts)
        if (platform::Status st = page->set_chart(name, chart); !st)
            return failed(st, project_file);

    const DatasetDef* def = project.find_dataset(request.dataset);
    if (!def)
        return failed(platform::FileError{project_file, 0, 0, "no dataset '" + request.dataset + "'"});
    Dataset data(*def);
    if (platform::Status st = data.set_working_fields(request.working_fields); !st)
        return failed(st, project_file);
    data.open();
    data.empty();
    data.reserve(request.rows.size());
    auto told = [&](double done) {
        if (request.progress)
            request.progress(done);
    };
    const std::size_t rows = request.rows.size();
    for (std::size_t r = 0; r < rows; ++r) {
        if (platform::Status st = data.insert(request.rows[r]); !st)
            return failed(st, project_file);
        // Reports once per 4096 rows rather than on each: with 10000 rows, at 4096 (about 0.08)
        // and 8192 (about 0.16).
        if (r % 4096 == 4095)
            told(0.2 * static_cast<double>(r + 1) / static_cast<double>(rows));
    }
    told(0.2);

    platform::Parsed<Document> doc = layout(
        project, *report, *page, &data, LayoutContext{request.date, request.kind == OutputKind::Pdf, request.sections});
    if (!doc)
        return failed(doc.error);

    told(0.3);
    TextRenderer text;
    DocumentRenderer* renderer = request.kind == OutputKind::Pdf ? pdf : &text;
    if (renderer)
        renderer->on_page = [&](std::size_t done, std::size_t pages) {
            // Page 5 of 10 gives 0.3 + 0.35 = 0.65; the maximum guards against dividing by zero.
            told(0.3 + 0.7 * static_cast<double>(done) / static_cast<double>(std::max<std::size_t>(1, pages)));
        };
    // The callback refers to this run; the renderer may outlive it.
    struct ForgetProgress {
        // Null when a PDF is asked for without a renderer, hence the test below. Being declared
        // after the text renderer, this guard is destroyed first, while that renderer still
        // exists.
        DocumentRenderer* renderer;
        ~ForgetProgress() {
            if (renderer)
                renderer->on_page = nullptr;
        }
    } forget{renderer};
    const std::filesystem::path intermediate = request.app_dir / kIntermediateFileName;
    const std::filesystem::path output =
        request.app_dir / (request.kind == OutputKind::Pdf ? kPdfFileName : kTextFileName);
    // Checked before any output is declared, so this failure leaves the caller's set of outputs
    // untouched.
    if (!renderer)
        return failed(platform::FileError{output.string(), 0, 0, "no PDF renderer"});
    platform::OutputFiles own;
    platform::OutputFiles& outputs = request.outputs ? *request.outputs : own;
    outputs.add_input(request.project);
    // A caller that shares its outputs may have declared these paths already; those are not added
    // twice.
    for (const std::filesystem::path& file : {intermediate, output})
        if (!outputs.declared(file))
            if (platform::Status st = outputs.add(file); !st)
                return failed(st.error());
    platform::Status st = outputs.write(intermediate, [&](std::ostream& out) {
        write_document(*doc.value, out);
        return out ? platform::Status::ok() : platform::Status::fail("cannot write the intermediate report file");
    });
    // Written only once the intermediate file has succeeded; both come from the same laid-out
    // document.
    if (st)
        st = outputs.write(output, [&](std::ostream& out) { return renderer->render(*doc.value, out); });
    // Shared outputs are left for the caller to commit, so success then means written but not yet
    // committed here.
    if (st && !request.outputs)
        st = own.commit();
    if (!st)
        return failed(st.error());
    told(1.0);

    RunResult r;
    r.output = output;
    r.pages = doc.value->pages.size();
    return r;
}

}  // namespace

// No exception leaves a report run: a report that cannot be produced is a message.
RunResult run_report(const RunRequest& request, DocumentRenderer* pdf) {
    try {
        return run_unguarded(request, pdf);
    } catch (const std::exception& e) {
        // Unwinding has already destroyed the run's locals, so the renderer no longer holds the
        // progress callback when this result is built.
        return failed(platform::FileError{request.project.string(), 0, 0,
                                          std::string("the report cannot be produced: ") + e.what()});
    }
}

}  // namespace report
