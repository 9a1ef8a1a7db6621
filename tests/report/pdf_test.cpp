/*
 * Runs whole reports through the real PDF renderer and checks the bytes that land in a temporary
 * folder. One test looks at page count, compression and font embedding; the other makes two runs,
 * without and with charts, and compares what they leave behind. main sets up the Qt application
 * that both run under.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <filesystem>
#include <string>

#include "report/pdf_renderer.h"
#include "report/report_run.h"
#include "tests/report/report_test_util.h"

namespace {

TEST(PdfReport, IsAPdfWithCompressedStreamsRealTextAndOnePagePerBandPage) {
    report_test::TempDir dir;
    report::RunRequest req;
    req.project = POSTURION_SHIPPED_PROJECT;
    req.app_dir = dir.path();
    req.items = {{"Text3", "100"}, {"Text58", "Slightly harmful"}};
    // The charts fill pages 1 and 2; 65 rows fit on each later page: four pages.
    for (int n = 1; n <= 100; ++n)
        req.rows.push_back({"2", "1", "4", "1", "3", std::to_string(n)});
    req.kind = report::OutputKind::Pdf;
    req.date = "2024-01-01 18:00";

    report::PdfRenderer pdf;
    const report::RunResult r = report::run_report(req, &pdf);
    ASSERT_TRUE(r.status) << r.status.error().text();
    EXPECT_EQ(r.pages, 4u);
    const std::string bytes = report_test::read_text(dir.path() / "owas.pdf");
    EXPECT_TRUE(bytes.starts_with("%PDF-")) << bytes.substr(0, 16);
    EXPECT_NE(bytes.find("/FlateDecode"), std::string::npos);
    EXPECT_NE(bytes.find("/Count 4"), std::string::npos);
    // Text is drawn in an embedded font, not as outlines.
    EXPECT_NE(bytes.find("DejaVuSans"), std::string::npos);
    EXPECT_NE(bytes.find("/FontFile2"), std::string::npos);
}

// The pictures reach the PDF as vector drawing: the intermediate file of
// the run lists the charts' lines, and the PDF grows by their paths.
TEST(PdfReport, DrawsTheChartsItIsGiven) {
    report_test::TempDir with, without;
    report::RunRequest req;
    req.project = POSTURION_SHIPPED_PROJECT;
    req.kind = report::OutputKind::Pdf;
    req.rows = {{"2", "1", "4", "1", "3", "1"}};
    report::PdfRenderer pdf;
    // The run without charts is the baseline for the size comparison at the end. The same request
    // is then used again with just the charts and the folder changed, so the growth comes from the
    // charts.
    req.app_dir = without.path();
    ASSERT_TRUE(report::run_report(req, &pdf).status);

    report::ChartData line;
    line.x_max = 10;
    line.y_min = 1;
    line.y_max = 4;
    // 201 points from x = 0 to 10. k / 7 is an integer division, so y stays at 1, 2, 3 and 4 for
    // seven points each, and k = 28 starts again at 1.
    for (int k = 0; k <= 200; ++k)
        line.points.emplace_back(k / 20.0, 1 + (k / 7) % 4);
    for (const char* name : {"TrunkChart", "ArmsChart", "LegsChart"})
        req.charts[name] = line;
    req.app_dir = with.path();
    const report::RunResult r = report::run_report(req, &pdf);
    ASSERT_TRUE(r.status) << r.status.error().text();
    const std::string ndr = report_test::read_text(with.path() / "Report.ndr");
    std::size_t polylines = 0;
    // The leading newline in the search text counts the keyword only at the start of a line, not
    // inside a quoted caption.
    for (std::size_t at = ndr.find("\npolyline "); at != std::string::npos; at = ndr.find("\npolyline ", at + 1))
        ++polylines;
    EXPECT_EQ(polylines, 3u);
    EXPECT_GT(std::filesystem::file_size(with.path() / "owas.pdf"),
              std::filesystem::file_size(without.path() / "owas.pdf") + 1000);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QGuiApplication is constructed, because Qt picks its platform plugin
    // there; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
