#include <gtest/gtest.h>

#include <QGuiApplication>

#include <string>

#include "owas/report/pdf_renderer.h"
#include "owas/report/report_run.h"
#include "tests/report/report_test_util.h"

namespace {

TEST(PdfReport, IsAPdfWithCompressedStreamsRealTextAndOnePagePerBandPage) {
    report_test::TempDir dir;
    report::RunRequest req;
    req.project = POSTURION_SHIPPED_PROJECT;
    req.app_dir = dir.path();
    req.items = {{"Text3", "100"}, {"Text58", "Slightly harmful"}};
    // 25 rows fit on the first page and 66 on each later one: three pages.
    for (int n = 1; n <= 100; ++n)
        req.rows.push_back({"2", "1", "4", "1", "3", std::to_string(n)});
    req.kind = report::OutputKind::Pdf;
    req.date = "2024-01-01 18:00";

    report::PdfRenderer pdf;
    const report::RunResult r = report::run_report(req, &pdf);
    ASSERT_TRUE(r.status) << r.status.error().text();
    EXPECT_EQ(r.pages, 3u);
    const std::string bytes = report_test::read_text(dir.path() / "owas.pdf");
    EXPECT_TRUE(bytes.starts_with("%PDF-")) << bytes.substr(0, 16);
    EXPECT_NE(bytes.find("/FlateDecode"), std::string::npos);
    EXPECT_NE(bytes.find("/Count 3"), std::string::npos);
    // Text is drawn in an embedded font, not as outlines.
    EXPECT_NE(bytes.find("DejaVuSans"), std::string::npos);
    EXPECT_NE(bytes.find("/FontFile2"), std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
