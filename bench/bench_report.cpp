/*
 * Times report::run_report on one large request, once for text output and once for PDF. Both
 * benchmarks share run(), which builds the request outside the timed loop, repeats the report in a
 * temporary folder and then publishes the page count and file size. main() sets up Qt without a
 * display before any benchmark runs.
 */
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "report/pdf_renderer.h"
#include "report/report_run.h"
#include "tests/support/temp_dir.h"

namespace {

// A report run of 100,000 observations with the shipped project, as the OWAS
// window would hand it over.
report::RunRequest owas_request(const std::filesystem::path& dir, report::OutputKind kind) {
    report::RunRequest r;
    r.project = std::filesystem::path(POSTURION_SHIPPED_PROJECT);
    r.app_dir = dir;
    r.items = {
        {"Text3", "100000"}, {"Text5", "5 per second"}, {"Text7", "20000 seconds"}, {"Text58", "Slightly harmful"}};
    r.rows.reserve(100'000);
    // The first columns cycle with periods 4, 3 and 7, so their combination repeats every 84 rows;
    // the last is the row number. Row 100,000 becomes 1, 2, 6, 1, 1, 100000.
    for (int n = 1; n <= 100'000; ++n)
        r.rows.push_back({std::to_string(n % 4 + 1), std::to_string(n % 3 + 1), std::to_string(n % 7 + 1), "1",
                          std::to_string(n % 4 + 1), std::to_string(n)});
    r.kind = kind;
    r.date = "2024-01-01 18:00";
    return r;
}

void run(benchmark::State& state, report::OutputKind kind) {
    const test_support::TempDir temp("posturion-bench-report");
    const std::filesystem::path& dir = temp.path();
    const report::RunRequest req = owas_request(dir, kind);
    report::PdfRenderer pdf;
    std::size_t pages = 0;
    for (auto _ : state) {
        const report::RunResult r = report::run_report(req, &pdf);
        if (!r.status) {
            state.SkipWithError(r.status.error().text().c_str());
            break;
        }
        pages = r.pages;
    }
    std::error_code ec;
    // Read while temp is still in scope, because the folder belongs to it.
    const auto out = dir / (kind == report::OutputKind::Pdf ? report::kPdfFileName : report::kTextFileName);
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["output_MB"] = static_cast<double>(std::filesystem::file_size(out, ec)) / 1e6;
}

void BM_TextReport100kObservations(benchmark::State& state) { run(state, report::OutputKind::Text); }
void BM_PdfReport100kObservations(benchmark::State& state) { run(state, report::OutputKind::Pdf); }

BENCHMARK(BM_TextReport100kObservations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfReport100kObservations)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must precede the QGuiApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Qt and the benchmark library have each removed the options they know by now, so whatever
    // remains is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
