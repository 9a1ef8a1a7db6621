/*
 * Runs reports into temporary folders and checks what is left on disk, above all when something
 * fails. Most tests start from one valid request, change a single thing in it, and then look at
 * the returned status, the output files and the number of files in the folder. Small renderers
 * stand in for the PDF side, so no graphics are needed: one succeeds, one returns a failure and
 * one throws. Failures while writing are brought about by lowering the process's file-size limit.
 * The rule tested throughout is that a failed run leaves earlier output untouched and no temporary
 * file behind.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <new>
#include <sstream>
#include <string>

#include "report/report_run.h"
#include "tests/report/report_test_util.h"

namespace {

using report_test::read_text;
using report_test::TempDir;
using report_test::write_text;

// Every item the OWAS window sets, with plausible texts.
std::map<std::string, std::string> owas_items() {
    std::map<std::string, std::string> items = {
        {"Text3", "3"},     {"Text5", "5 per second"},      {"Text7", "1 seconds"}, {"Text37", "Below 10 kg"},
        {"Text57", "2.33"}, {"Text58", "Slightly harmful"},
    };
    for (const char* n : {"Text15", "Text16", "Text17", "Text18", "Text19", "Text20", "Text21", "Text28", "Text29",
                          "Text30", "Text31", "Text23", "Text40", "Text50", "Text51", "Text53", "Text52"})
        items[n] = "33.33%";
    for (const char* n : {"Text45", "Text46", "Text47", "Text49"})
        items[n] = "1";
    return items;
}

// A request that is valid as it stands, so a failure in a test comes from the one thing it
// changes. A row has six values, the last being its running number.
report::RunRequest request_in(const std::filesystem::path& dir, report::OutputKind kind) {
    report::RunRequest r;
    r.project = POSTURION_SHIPPED_PROJECT;
    r.app_dir = dir;
    r.items = owas_items();
    r.rows = {{"1", "1", "2", "1", "1", "1"}, {"2", "1", "2", "1", "2", "2"}, {"4", "3", "4", "3", "4", "3"}};
    r.kind = kind;
    r.date = "2024-01-01 18:00";
    return r;
}

// Counts the entries of the folder itself, whatever their names. Tests use it to show that no
// temporary file stays behind without having to know how such a file is called.
std::size_t file_count(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

// Runs f with the process's file-size limit set to limit bytes: a write past it
// fails half-way (with EFBIG, for root too).
template <class F>
void with_file_size_limit(std::size_t limit, F f) {
    rlimit old{};
    // ASSERT returns from this function only, which is why it must return void. If the limit
    // cannot be read or set, f is not run.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. With the signal ignored, the write call returns an
    // error instead, which is the case the tests want to see.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit keeps its old value, since a process without
    // privileges could not raise it again afterwards.
    small.rlim_cur = static_cast<rlim_t>(limit);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for each file the process writes meanwhile, so callers keep f to the write
    // under test and make their checks after it.
    f();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
}

// Writes some bytes of a PDF and then fails, like a renderer running out of memory.
class FailingRenderer final : public report::DocumentRenderer {
public:
    // Some output goes out before the failure, so the caller cannot pass the test merely because
    // the stream stayed empty.
    platform::Status render(const report::Document&, std::ostream& out) override {
        out << "%PDF-1.4 partial";
        return platform::Status::fail("renderer failed");
    }
};

class StubPdfRenderer final : public report::DocumentRenderer {
public:
    // Writes the page count into the output, which lets a test read from the finished file how
    // many pages the renderer was handed.
    platform::Status render(const report::Document& doc, std::ostream& out) override {
        out << "%PDF stub " << doc.pages.size();
        return platform::Status::ok();
    }
};

TEST(ReportRun, TextOutputWritesOwasTxtAndTheIntermediateFileAndLeavesThePdfAlone) {
    TempDir dir;
    write_text(dir.path() / "owas.pdf", "old pdf");
    // A text run needs no renderer, so null is accepted here; the same null makes a PDF run fail.
    const report::RunResult r = report::run_report(request_in(dir.path(), report::OutputKind::Text), nullptr);
    ASSERT_TRUE(r.status) << r.status.error().text();
    EXPECT_EQ(r.output, dir.path() / "owas.txt");
    const std::string text = read_text(dir.path() / "owas.txt");
    EXPECT_NE(text.find("OWAS Postural Assessment Report"), std::string::npos);
    EXPECT_NE(text.find("Slightly harmful"), std::string::npos);
    EXPECT_NE(text.find("Page 1 of 1"), std::string::npos);
    EXPECT_NE(text.find("2024-01-01 18:00"), std::string::npos);
    EXPECT_EQ(read_text(dir.path() / "owas.pdf"), "old pdf");
    const std::string ndr = read_text(dir.path() / "Report.ndr");
    EXPECT_TRUE(ndr.starts_with("posturion-ndr 1\n")) << ndr.substr(0, 40);
    EXPECT_NE(ndr.find("\"Slightly harmful\""), std::string::npos);
}

TEST(ReportRun, PdfOutputGoesThroughTheGivenRendererToOwasPdf) {
    TempDir dir;
    StubPdfRenderer pdf;
    const report::RunResult r = report::run_report(request_in(dir.path(), report::OutputKind::Pdf), &pdf);
    ASSERT_TRUE(r.status) << r.status.error().text();
    // The shipped project's charts fill pages 1 and 2; the three rows go on page 3.
    EXPECT_EQ(read_text(dir.path() / "owas.pdf"), "%PDF stub 3");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "owas.txt"));
}

// A run tells how far it is: from the rows taken in to the last page, never
// going back, ending at 1.
TEST(ReportRun, TellsItsProgressUpToTheEnd) {
    for (const report::OutputKind kind : {report::OutputKind::Text, report::OutputKind::Pdf}) {
        TempDir dir;
        StubPdfRenderer pdf;
        auto req = request_in(dir.path(), kind);
        // With 10000 rows, taking them in is long enough for progress to be reported during that
        // stage, before any page is rendered.
        req.rows.clear();
        for (int n = 1; n <= 10000; ++n)
            req.rows.push_back({"1", "1", "2", "1", "1", std::to_string(n)});
        std::vector<double> told;
        req.progress = [&](double done) { told.push_back(done); };
        const report::RunResult r = report::run_report(req, &pdf);
        ASSERT_TRUE(r.status) << r.status.error().text();
        ASSERT_GE(told.size(), 4u);
        // Equal neighbours pass as sorted: progress may stand still but not fall. The last value
        // is compared with exactly 1, so a sum of fractions that ends just below it would fail.
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_GT(told.front(), 0.0);
        EXPECT_LT(told.front(), 0.2) << "the rows taken in are told as they go";
        EXPECT_EQ(told.back(), 1.0);
        // Checked for text only, because the stub writes its output in one go and reports nothing
        // page by page.
        if (kind == report::OutputKind::Text) {
            EXPECT_GE(told.size(), r.pages) << "one step per page rendered";
        }
    }
}

TEST(ReportRun, AMissingProjectFails) {
    TempDir dir;
    auto req = request_in(dir.path(), report::OutputKind::Text);
    req.project = dir.path() / "owas.rav";
    const report::RunResult r = report::run_report(req, nullptr);
    ASSERT_FALSE(r.status);
    EXPECT_NE(r.status.error().text().find("owas.rav: cannot open"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "owas.txt"));
}

TEST(ReportRun, AMalformedProjectFailsWithItsLine) {
    TempDir dir;
    write_text(dir.path() / "owas.rav", "posturion-report 1\nreport Report1\npage Report1.Page1\nsumary\n");
    auto req = request_in(dir.path(), report::OutputKind::Text);
    req.project = dir.path() / "owas.rav";
    const report::RunResult r = report::run_report(req, nullptr);
    ASSERT_FALSE(r.status);
    EXPECT_EQ(r.status.error().line, 4);
    // The parser's line and message reach the caller of the run unchanged.
    EXPECT_EQ(r.status.error().message, "unknown keyword 'sumary'");
}

TEST(ReportRun, AMissingItemFailsAndWritesNothing) {
    TempDir dir;
    write_text(dir.path() / "owas.txt", "previous report");
    auto req = request_in(dir.path(), report::OutputKind::Text);
    // The other items are valid, so this also shows that one bad name stops the run before either
    // output file is touched.
    req.items["Text99"] = "x";
    const report::RunResult r = report::run_report(req, nullptr);
    ASSERT_FALSE(r.status);
    EXPECT_NE(r.status.error().message.find("'Text99'"), std::string::npos);
    EXPECT_EQ(read_text(dir.path() / "owas.txt"), "previous report");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Report.ndr"));
}

TEST(ReportRun, ARowOfTheWrongLengthFails) {
    TempDir dir;
    auto req = request_in(dir.path(), report::OutputKind::Text);
    req.rows.push_back({"1", "1"});
    EXPECT_FALSE(report::run_report(req, nullptr).status);
}

// Fails the way a renderer does when a page does not fit in memory.
class ThrowingRenderer final : public report::DocumentRenderer {
public:
    platform::Status render(const report::Document&, std::ostream& out) override {
        out << "%PDF-1.4 partial";
        // The run has to catch this and turn it into a failed status; an exception that escaped
        // would end the test at the call.
        throw std::bad_alloc();
    }
};

TEST(ReportRun, AFailingOrThrowingRendererLeavesThePreviousPdfAndNoTemporaryFile) {
    FailingRenderer failing;
    ThrowingRenderer throwing;
    // The list type is spelled out because the two addresses have different pointer types, and a
    // plain braced list could not be deduced from them.
    for (report::DocumentRenderer* pdf : std::initializer_list<report::DocumentRenderer*>{&failing, &throwing}) {
        TempDir dir;
        write_text(dir.path() / "owas.pdf", "previous good pdf");
        const report::RunResult r = report::run_report(request_in(dir.path(), report::OutputKind::Pdf), pdf);
        ASSERT_FALSE(r.status);
        EXPECT_EQ(read_text(dir.path() / "owas.pdf"), "previous good pdf");
        EXPECT_EQ(file_count(dir.path()), 1u);  // owas.pdf only: Report.ndr waits for the whole run
    }
}

TEST(ReportRun, APdfRunWithoutARendererFails) {
    TempDir dir;
    EXPECT_FALSE(report::run_report(request_in(dir.path(), report::OutputKind::Pdf), nullptr).status);
}

TEST(ReportRun, AnOutputFolderThatDoesNotExistFails) {
    TempDir dir;
    const report::RunResult r =
        report::run_report(request_in(dir.path() / "missing", report::OutputKind::Text), nullptr);
    ASSERT_FALSE(r.status);
    // The error names the intermediate file, not owas.txt, so that is the file whose failure is
    // reported when the folder is missing.
    EXPECT_NE(r.status.error().text().find("Report.ndr"), std::string::npos);
}

TEST(OutputFile, AWriteFailingHalfWayLeavesThePreviousFileAndNoTemporaryFile) {
    TempDir dir;
    const auto target = dir.path() / "owas.txt";
    write_text(target, "previous good report");
    // Starts as ok, so the failure checked below can only come from the call inside the limit.
    platform::Status st = platform::Status::ok();
    with_file_size_limit(64 * 1024, [&] {
        // Tries to write 64 blocks of 4096 bytes, 262144 in all, against a limit of 65536. The
        // callback returns ok even though its stream has failed, so write_output_file must check
        // the stream itself and not rely on the returned status.
        st = platform::write_output_file(target, [](std::ostream& out) {
            const std::string block(4096, 'x');
            for (int i = 0; i < 64 && out; ++i)
                out << block;
            return platform::Status::ok();
        });
    });
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().file, target.string());
    EXPECT_EQ(read_text(target), "previous good report");
    EXPECT_EQ(file_count(dir.path()), 1u);
}

TEST(OutputFile, ReplacesTheFileWhenTheWriteSucceeds) {
    TempDir dir;
    const auto target = dir.path() / "owas.txt";
    write_text(target, "old");
    ASSERT_TRUE(platform::write_output_file(target, [](std::ostream& out) {
        out << "new";
        return platform::Status::ok();
    }));
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(file_count(dir.path()), 1u);
}

TEST(ReportRun, ARunFailingHalfWayLeavesThePreviousGoodFilesInPlace) {
    TempDir dir;
    auto req = request_in(dir.path(), report::OutputKind::Text);
    ASSERT_TRUE(report::run_report(req, nullptr).status);
    const std::string good_txt = read_text(dir.path() / "owas.txt");
    const std::string good_ndr = read_text(dir.path() / "Report.ndr");

    // Brings the request from 3 rows to 3999, so that its files outgrow those of the good run.
    for (int n = 4; n < 4000; ++n)
        req.rows.push_back({"1", "1", "2", "1", "1", std::to_string(n)});
    report::RunResult r;
    // The limit lies 1024 bytes above the larger of the two good files: output of the earlier size
    // would still fit, and the longer one breaks off part of the way through.
    with_file_size_limit(std::max(good_txt.size(), good_ndr.size()) + 1024,
                         [&] { r = report::run_report(req, nullptr); });
    ASSERT_FALSE(r.status);
    EXPECT_EQ(read_text(dir.path() / "owas.txt"), good_txt);
    EXPECT_EQ(read_text(dir.path() / "Report.ndr"), good_ndr);
    // Both good files and nothing else, so the temporary files of the failed run are gone.
    EXPECT_EQ(file_count(dir.path()), 2u);
}

}  // namespace
