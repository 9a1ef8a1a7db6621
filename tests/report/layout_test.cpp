/*
 * Checks the report layout from a project and a dataset of rows to positioned pages, plain text
 * and chart shapes. The helpers load a fixture, choose the dataset's working fields, open it,
 * insert rows and only then hand project and data to report::layout. The tests look at the text
 * runs, boxes, lines and polylines of the finished document, or render it and check the
 * characters. Texts and charts set by the program must be on the project's page before layout,
 * since the document is built from that page. Some tests need no layout and try the dataset, the
 * date format or the chart lookup alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "report/report_dataset.h"
#include "report/report_layout.h"
#include "report/report_render.h"
#include "tests/report/report_test_util.h"

namespace {

using report_test::fixture;

// The rows live beside the project and not in it, so the two travel together and lay_out passes
// them on as separate arguments.
struct Loaded {
    report::Project project;
    report::Dataset data;
};

// The small fixture with rows n = 1..rows, a = n mod 4 + 1, b = "r<n>".
Loaded small_project(std::size_t rows) {
    auto p = report::load_project(fixture("small.rav"));
    EXPECT_TRUE(p) << p.error.text();
    // The dataset is built from the definition while p still holds the project; the project is
    // moved out only in the return statement.
    report::Dataset data(*p.value->find_dataset("Rows"));
    // insert takes its values in this order, so the three strings of a row line up with n, a and
    // b.
    EXPECT_TRUE(data.set_working_fields({"n", "a", "b"}));
    data.open();
    for (std::size_t n = 1; n <= rows; ++n)
        EXPECT_TRUE(data.insert({std::to_string(n), std::to_string(n % 4 + 1), "r" + std::to_string(n)}));
    return Loaded{std::move(*p.value), std::move(data)};
}

// The default date is fixed, so output compared with the golden file does not change with the
// clock.
report::Document lay_out(Loaded& l, const std::string& date = "2024-01-01 18:00") {
    report::Page* page = l.project.find_page("R.P");
    auto doc = report::layout(l.project, *l.project.find_report("R"), *page, &l.data, {date});
    // An ASSERT expands to a bare return, which a function with a result cannot hold. The failure
    // is recorded here and an empty document goes back, so a caller that asserts the page count
    // stops there.
    EXPECT_TRUE(doc) << doc.error.text();
    return doc ? *doc.value : report::Document{};
}

std::string as_text(const report::Document& doc) {
    std::ostringstream out;
    report::TextRenderer renderer;
    // A failed render is recorded, and whatever was written up to then is still returned for the
    // caller's comparison.
    EXPECT_TRUE(renderer.render(doc, out));
    return out.str();
}

// Splits at newlines and drops them. A newline at the very end adds no empty last line, so two
// terminated lines give two entries; the page height check counts on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ReportTextOutput, MatchesTheGoldenFileForTheSmallFixture) {
    Loaded l = small_project(12);
    // The text of Count comes from the program and not from the dataset, so it is set by hand to
    // agree with the twelve rows, before the layout reads the page.
    ASSERT_TRUE(l.project.find_page("R.P")->set_item_text("Count", "12"));
    const std::string text = as_text(lay_out(l));
    const auto golden = std::filesystem::path(POSTURION_REPORT_TEST_DIR) / "golden" / "small.txt";
    // With the variable set, the golden file is rewritten first and the comparison then reads back
    // what was just written. Only a run without it tests against the stored file.
    if (std::getenv("POSTURION_UPDATE_GOLDEN"))
        report_test::write_text(golden, text);
    EXPECT_EQ(text, report_test::read_text(golden));
}

TEST(ReportTextOutput, EveryPageIsItsGridHeightWithoutFormFeeds) {
    Loaded l = small_project(12);
    const std::string text = as_text(lay_out(l));
    EXPECT_EQ(text.find('\f'), std::string::npos);
    // A 2-inch page at 7 lines per inch, three pages.
    EXPECT_EQ(lines_of(text).size(), 3u * 14u);
}

TEST(ReportLayout, RepeatsTheHeadingsOnEveryPageAndPrintsEveryRowOnceInOrder) {
    Loaded l = small_project(12);
    const report::Document doc = lay_out(l);
    ASSERT_EQ(doc.pages.size(), 3u);
    std::vector<std::string> rows;
    std::vector<std::size_t> rows_per_page;
    for (std::size_t p = 0; p < doc.pages.size(); ++p) {
        int headings = 0, footer = 0;
        std::size_t here = 0;
        for (const report::TextRun& t : doc.pages[p].texts) {
            // Each comparison adds 0 or 1, so the three headings printed once each give 3.
            headings += t.text == "No." || t.text == "A" || t.text == "B";
            footer += t.text == "Page " + std::to_string(p + 1) + " of 3";
            // Rows are known by the r that small_project puts before the number in b. A fixed text
            // beginning with r in the fixture would be counted as a row too.
            if (t.text.starts_with("r")) {
                rows.push_back(t.text);
                ++here;
            }
        }
        EXPECT_EQ(headings, 3) << "page " << p + 1;
        EXPECT_EQ(footer, 1) << "page " << p + 1;
        // A full body holds seven rows here. Page 1 has room for 4, page 2 takes 7, and the
        // twelfth row is left for page 3.
        rows_per_page.push_back(here);
    }
    // Page 1 gives three lines to the summary.
    EXPECT_EQ(rows_per_page, (std::vector<std::size_t>{4, 7, 1}));
    // Comparing the whole list catches a row lost or repeated at a page break as well as a wrong
    // order.
    std::vector<std::string> expected;
    for (int n = 1; n <= 12; ++n)
        expected.push_back("r" + std::to_string(n));
    EXPECT_EQ(rows, expected);
}

// No rows is not an error: the page is still made, with its headings, and the page total is 1 and
// not 0.
TEST(ReportLayout, AnEmptyDatasetGivesOnePageWithTheHeadings) {
    Loaded l = small_project(0);
    const report::Document doc = lay_out(l);
    ASSERT_EQ(doc.pages.size(), 1u);
    const std::string text = as_text(doc);
    EXPECT_NE(text.find("No."), std::string::npos);
    EXPECT_NE(text.find("Page 1 of 1"), std::string::npos);
}

// A text given through set_item_text must come out as it stands, even when it looks like a
// placeholder. If it were expanded, the run would read 1 and the count would be 0.
TEST(ReportLayout, ATextSetByTheProgramIsPrintedWithoutPlaceholders) {
    Loaded l = small_project(1);
    ASSERT_TRUE(l.project.find_page("R.P")->set_item_text("Note", "{page}"));
    const report::Document doc = lay_out(l);
    int literal = 0;
    for (const report::TextRun& t : doc.pages[0].texts)
        literal += t.text == "{page}";
    EXPECT_EQ(literal, 1);
}

TEST(ReportLayout, FailsWhenTheBandsDatasetIsNotGiven) {
    Loaded l = small_project(1);
    // The null pointer means that no dataset is given. The page has a band on Rows, so the layout
    // returns an error that names it instead of printing an empty table.
    auto doc = report::layout(l.project, *l.project.find_report("R"), *l.project.find_page("R.P"), nullptr, {});
    ASSERT_FALSE(doc);
    EXPECT_NE(doc.error.message.find("needs dataset 'Rows'"), std::string::npos);
}

// A page with a band for D and one for E; F has none.
constexpr const char* kTwoBands = R"(posturion-report 1
dataset D
  field a width=1
dataset E
  field b width=1
dataset F
  field c width=1
report R
  page R.P
    size 2 2
    band ByD dataset=D heading=2ln row=1ln
      label 0 0 1 1ln "Title of D"
      column a 0 1 "A"
    band ByE dataset=E heading=2ln row=1ln
      label 0 0 1 1ln "Title of E"
      column b 0 1 "B"
)";

// Both datasets get the same rows, v1 and v2, so only the title and the column heading tell which
// band was printed.
TEST(ReportLayout, PrintsOnlyTheBandOfTheDatasetItIsHanded) {
    auto p = report::parse_project(kTwoBands, "two.rav");
    ASSERT_TRUE(p) << p.error.text();
    struct Case {
        const char* dataset;
        std::vector<std::string> printed, left_out;
    };
    for (const Case& c : {Case{"D", {"Title of D", "A", "v1", "v2"}, {"Title of E", "B"}},
                          Case{"E", {"Title of E", "B", "v1", "v2"}, {"Title of D", "A"}}}) {
        // A new dataset for each case keeps the rows of D out of the run for E. No working fields
        // are set, so a row needs a value for each defined field, which is one here.
        report::Dataset data(*p.value->find_dataset(c.dataset));
        data.open();
        ASSERT_TRUE(data.insert({"v1"}));
        ASSERT_TRUE(data.insert({"v2"}));
        auto doc = report::layout(*p.value, *p.value->find_report("R"), *p.value->find_page("R.P"), &data, {});
        ASSERT_TRUE(doc) << doc.error.text();
        std::vector<std::string> texts;
        for (const report::PageRun& page : doc.value->pages)
            for (const report::TextRun& t : page.texts)
                texts.push_back(t.text);
        // Whole texts are counted, and exactly one is expected, so a band printed twice fails as
        // well as a missing one.
        for (const std::string& t : c.printed)
            EXPECT_EQ(std::count(texts.begin(), texts.end(), t), 1) << c.dataset << ": " << t;
        for (const std::string& t : c.left_out)
            EXPECT_EQ(std::count(texts.begin(), texts.end(), t), 0) << c.dataset << ": " << t;
    }
}

TEST(ReportLayout, FailsWhenThePageHasNoBandForTheDataset) {
    auto p = report::parse_project(kTwoBands, "two.rav");
    ASSERT_TRUE(p) << p.error.text();
    // F is a proper dataset of the project, yet neither band of the page is bound to it. The
    // layout must report that and not return a page without a table.
    report::Dataset data(*p.value->find_dataset("F"));
    data.open();
    auto doc = report::layout(*p.value, *p.value->find_report("R"), *p.value->find_page("R.P"), &data, {});
    ASSERT_FALSE(doc);
    EXPECT_NE(doc.error.message.find("page 'R.P' has no band for dataset 'F'"), std::string::npos) << doc.error.text();
}

TEST(ReportLayout, SectionsFollowTheBandOnPagesOfTheirOwnAndCountInThePageTotal) {
    Loaded l = small_project(2);
    report::Page* page = l.project.find_page("R.P");
    report::LayoutContext ctx;
    // The values are the title, the column offsets and the rows. Two offsets give two columns, one
    // inch apart.
    report::Section long_section{"Long", {0.0, 1.0}, {}};
    for (int n = 1; n <= 12; ++n)
        long_section.rows.push_back({{"s" + std::to_string(n), "v" + std::to_string(n)}});
    ctx.sections = {long_section, report::Section{"Short", {0.0}, {{{"only"}}}}};
    auto doc = report::layout(l.project, *l.project.find_report("R"), *page, &l.data, ctx);
    ASSERT_TRUE(doc) << doc.error.text();
    // The band's page, then nine lines a page: the title, a blank line and 12
    // rows take two, the short section one.
    ASSERT_EQ(doc.value->pages.size(), 4u);
    std::vector<std::vector<std::string>> cells_per_page(4);
    for (std::size_t p = 0; p < 4; ++p) {
        int footer = 0;
        for (const report::TextRun& t : doc.value->pages[p].texts) {
            footer += t.text == "Page " + std::to_string(p + 1) + " of 4";
            // Only the first column and the titles are collected. The second column's cells begin
            // with v and are left out; one of them is checked by position at the end.
            if (t.text.starts_with("s") || t.text == "Long" || t.text == "Short" || t.text == "only")
                cells_per_page[p].push_back(t.text);
        }
        EXPECT_EQ(footer, 1) << "page " << p + 1;
    }
    EXPECT_TRUE(cells_per_page[0].empty());
    EXPECT_EQ(cells_per_page[1], (std::vector<std::string>{"Long", "s1", "s2", "s3", "s4", "s5", "s6", "s7"}));
    // Page 2 is full with the title, the blank line and seven rows, nine lines in all. The other
    // five rows go on page 3, where the title is not repeated.
    EXPECT_EQ(cells_per_page[2], (std::vector<std::string>{"s8", "s9", "s10", "s11", "s12"}));
    // Page 3 still has four free lines and the short section needs only three, yet it starts on
    // page 4: a section does not share a page with the one before it.
    EXPECT_EQ(cells_per_page[3], (std::vector<std::string>{"Short", "only"}));
    // A second column starts at its own offset from the left margin.
    const auto& texts = doc.value->pages[1].texts;
    const auto v1 = std::find_if(texts.begin(), texts.end(), [](const report::TextRun& t) { return t.text == "v1"; });
    // The iterator must be checked before it is used below, since a missing cell would leave it at
    // the end of the list.
    ASSERT_NE(v1, texts.end());
    EXPECT_DOUBLE_EQ(v1->x, page->margins.left + 1.0);
}

// Observation numbers of five or more digits are longer than the nominal
// 4-character field; the shipped layout prints them whole.
TEST(ShippedOwasLayout, PrintsObservationNumbersOfFiveOrMoreDigitsWhole) {
    auto p = report::load_project(POSTURION_SHIPPED_PROJECT);
    ASSERT_TRUE(p) << p.error.text();
    report::Project& project = *p.value;
    report::Dataset data(*project.find_dataset("ClientDataSetGridCods"));
    // num is the last value of an inserted row but stands first in the printed line, so the print
    // order comes from the layout and not from this list.
    ASSERT_TRUE(data.set_working_fields({"espalda", "brazos", "piernas", "carga", "riesgo", "num"}));
    data.open();
    for (const char* num : {"9999", "10000", "123456", "10000000"})
        ASSERT_TRUE(data.insert({"4", "3", "7", "3", "4", num}));
    auto doc = report::layout(project, *project.find_report("Report1"), *project.find_page("Report1.Page1"), &data, {});
    ASSERT_TRUE(doc) << doc.error.text();
    std::vector<std::string> table_lines;
    // Table rows are found by their five codes and the gaps between them. The number stands before
    // that pattern, so a row with a cut number is still found and fails below with its line shown.
    for (const std::string& line : lines_of(as_text(*doc.value)))
        if (line.find("4       3       7       3         4") != std::string::npos)
            table_lines.push_back(line);
    ASSERT_EQ(table_lines.size(), 4u);
    const std::vector<std::string> numbers = {"9999", "10000", "123456", "10000000"};
    // The number column starts after six characters. "9999" is expected as four spaces and the
    // digits, while "10000000" fills all eight columns. A test number may have at most eight
    // digits, because the unsigned subtraction would wrap beyond that.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The number, right-aligned in its 8 columns, then the gap before the trunk digit.
        const std::string expected = std::string(8 - numbers[i].size(), ' ') + numbers[i] + "     4";
        EXPECT_EQ(table_lines[i].substr(6, expected.size()), expected) << table_lines[i];
    }
}

TEST(ReportDataset, KeepsValuesLongerThanTheFieldWhole) {
    // The width of 4 does not limit what is stored: seven digits come back unchanged. If they were
    // cut here, no layout could print them whole.
    report::Dataset data(report::DatasetDef{"D", {{"num", 4}}, 0});
    data.open();
    ASSERT_TRUE(data.insert({"1234567"}));
    EXPECT_EQ(data.value(0, 0), "1234567");
}

TEST(ReportDataset, RefusesRowsWhileClosedOrOfTheWrongLength) {
    report::Dataset data(report::DatasetDef{"D", {{"a", 1}, {"b", 1}}, 0});
    EXPECT_FALSE(data.insert({"1", "2"}));
    data.open();
    EXPECT_FALSE(data.insert({"1"}));
    // From here a row needs one value, for b alone. The field left out reads as an empty string,
    // and value still counts columns by the definition, so b stays at index 1.
    ASSERT_TRUE(data.set_working_fields({"b"}));
    ASSERT_TRUE(data.insert({"2"}));
    EXPECT_EQ(data.value(0, 0), "");
    EXPECT_EQ(data.value(0, 1), "2");
    // empty removes the rows here; it is not the query of that name in the standard containers.
    data.empty();
    EXPECT_EQ(data.row_count(), 0u);
}

// The whole part counts days and the fraction is the time of day, so .75 is 18:00. The last value
// is less than a hundredth of a second short of midnight and rounds up, which moves the date as
// well, instead of giving 23:59.
TEST(ReportDate, FormatsDaysFrom1899AsLocalDateAndTime) {
    EXPECT_EQ(report::format_datetime(0.0), "1899-12-30 00:00");
    EXPECT_EQ(report::format_datetime(25569.0), "1970-01-01 00:00");
    EXPECT_EQ(report::format_datetime(45292.75), "2024-01-01 18:00");
    EXPECT_EQ(report::format_datetime(46000.5), "2025-12-09 12:00");
    EXPECT_EQ(report::format_datetime(45292.9999999), "2024-01-02 00:00");
}

}  // namespace

namespace {

// page points into project, so it may be used only as long as that project lives.
struct Charted {
    report::Project project;
    report::Dataset data;
    report::Page* page;
};

Charted charts_project(std::size_t rows) {
    auto p = report::load_project(fixture("charts.rav"));
    EXPECT_TRUE(p) << p.error.text();
    report::Dataset data(*p.value->find_dataset("Rows"));
    EXPECT_TRUE(data.set_working_fields({"n"}));
    data.open();
    for (std::size_t n = 1; n <= rows; ++n)
        EXPECT_TRUE(data.insert({std::to_string(n)}));
    // page stays null until the project has been moved into c; the lookup then runs on the project
    // that the caller gets.
    Charted c{std::move(*p.value), std::move(data), nullptr};
    c.page = c.project.find_page("R.P");
    return c;
}

// With graphics false the chart regions are not laid out at all, and what follows them moves up.
report::Document charted_layout(Charted& c, bool graphics) {
    auto doc = report::layout(c.project, *c.project.find_report("R"), *c.page, &c.data, {"", graphics});
    EXPECT_TRUE(doc) << doc.error.text();
    return doc ? *doc.value : report::Document{};
}

// Where a text of the document is: page (from 1) and top, or page 0.
std::pair<std::size_t, double> where(const report::Document& doc, const std::string& text) {
    // The first match in page order wins, so a text repeated on several pages reports the first of
    // them.
    for (std::size_t p = 0; p < doc.pages.size(); ++p)
        for (const report::TextRun& t : doc.pages[p].texts)
            if (t.text == text)
                return {p + 1, t.y};
    return {0, 0};
}

constexpr double kLn = report::kLineHeight;

}  // namespace

// Body: 2in - 2 margin lines - 2 header lines - 1 footer line = 9 lines.
TEST(ReportCharts, RegionsFollowTheSummaryEachOnANewPageWhenItDoesNotFit) {
    Charted c = charts_project(5);
    const report::Document doc = charted_layout(c, true);
    ASSERT_EQ(doc.pages.size(), 3u);
    // The first region fits below the summary: a frame of its chart there.
    ASSERT_EQ(doc.pages[0].boxes.size(), 1u);
    // One margin line, two header lines and three summary lines lie above the chart, so its top is
    // six lines down.
    EXPECT_NEAR(doc.pages[0].boxes[0].y, kLn * (1 + 2 + 3), 1e-9);
    // The second goes to page 2, the band's title and two rows below it.
    EXPECT_EQ(where(doc, "Second").first, 2u);
    // Summary and first chart use eight of the nine body lines, so the second region moves to the
    // top of the body on page 2, below the margin and header lines.
    EXPECT_NEAR(where(doc, "Second").second, kLn * 3, 1e-9);
    EXPECT_EQ(where(doc, "Rows").first, 2u);
    EXPECT_NEAR(where(doc, "Rows").second, kLn * 8, 1e-9);
    EXPECT_NEAR(where(doc, "No.").second, kLn * 9, 1e-9) << "the headings at columns-at";
    EXPECT_EQ(where(doc, "2").first, 2u);
    EXPECT_EQ(where(doc, "3").first, 3u);
    EXPECT_EQ(where(doc, "Page 2 of 3").first, 2u);
}

TEST(ReportCharts, ThePlainTextLeavesTheChartsRegionsOut) {
    // Four rows fill the page exactly: three summary lines, the title, the headings and the rows
    // make nine.
    Charted c = charts_project(4);
    const report::Document doc = charted_layout(c, false);
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_EQ(where(doc, "Second").first, 0u);
    EXPECT_TRUE(doc.pages[0].boxes.empty());
    EXPECT_NEAR(where(doc, "Rows").second, kLn * 6, 1e-9) << "the band right below the summary";
    EXPECT_EQ(where(doc, "4").first, 1u);
    EXPECT_EQ(as_text(doc).find("Second"), std::string::npos);
}

TEST(ReportCharts, ScalesPaintTheirBandsAndPutTheMarkerAtTheValue) {
    Charted c = charts_project(0);
    report::ChartData d;
    d.kind = report::ChartData::Kind::Scales;
    d.y_max = 100;
    const platform::Rgb8 green{198, 255, 198}, red{255, 0, 0};
    d.bars.push_back({"Bent", 25, "25%", {}, {{0, 30, green}, {30, 100, red}}});
    d.bars.push_back({"Straight", 100, "100%", {}, {{0, 100, green}}});
    ASSERT_TRUE(c.page->set_chart("First", d));
    const report::Document doc = charted_layout(c, true);
    const auto& boxes = doc.pages[0].boxes;
    // Bent: two bands, the outline, the marker; Straight: one band, outline, marker.
    ASSERT_EQ(boxes.size(), 7u);
    // The boxes are read in drawing order, so the indexes are part of the check: a marker comes
    // last and lies over its bands and outline. The second bar starts at index 4.
    const report::BoxRun &b1 = boxes[0], &b2 = boxes[1], &outline = boxes[2], &marker = boxes[3];
    EXPECT_EQ(b1.fill, green);
    EXPECT_EQ(b2.fill, red);
    EXPECT_NEAR(b1.x, outline.x, 1e-9);
    // The scale runs to 100, so the band limit 30 falls at 0.3 of the outline's width, and the
    // marker for 25 is centred at 0.25.
    EXPECT_NEAR(b1.x + b1.w, outline.x + 0.3 * outline.w, 1e-9);
    EXPECT_NEAR(b2.x + b2.w, outline.x + outline.w, 1e-9);
    EXPECT_NEAR(marker.x + marker.w / 2, outline.x + 0.25 * outline.w, 1e-9);
    // The second row lies below the first, its marker at the scale's end.
    EXPECT_GT(boxes[4].y, b1.y + b1.h);
    // A marker centred on 100 would stick out by half its width, so its right edge is expected
    // level with the outline's.
    EXPECT_NEAR(boxes[6].x + boxes[6].w, boxes[5].x + boxes[5].w, 1e-9);
    EXPECT_NE(where(doc, "25%").first, 0u);
    EXPECT_NE(where(doc, "Straight").first, 0u);
}

TEST(ReportCharts, ALineChartMapsItsPointsIntoItsFrame) {
    Charted c = charts_project(0);
    report::ChartData d;
    d.kind = report::ChartData::Kind::Line;
    d.x_max = 10;
    d.y_min = 1;
    d.y_max = 4;
    d.y_ticks = {{1, "1"}, {4, "4"}};
    d.x_ticks = {{0, "0"}, {10, "10"}};
    // The points make a single step: level at 1, straight up at x = 5, then level at 4.
    d.points = {{0, 1}, {5, 1}, {5, 4}, {10, 4}};
    ASSERT_TRUE(c.page->set_chart("First", d));
    const report::Document doc = charted_layout(c, true);
    ASSERT_EQ(doc.pages[0].polylines.size(), 1u);
    const auto& pts = doc.pages[0].polylines[0].points;
    ASSERT_EQ(pts.size(), 4u);
    // The frame of the chart on page 1, five lines high below the first six. The points must stay
    // inside it, with the room for tick labels taken from within.
    const double top = kLn * 6, left = 0.2, w = 3.6, h = 5 * kLn;
    for (const auto& [x, y] : pts) {
        EXPECT_GE(x, left);
        EXPECT_LE(x, left + w);
        EXPECT_GE(y, top);
        EXPECT_LE(y, top + h);
    }
    EXPECT_LT(pts[0].first, pts[1].first);
    EXPECT_DOUBLE_EQ(pts[1].first, pts[2].first);
    EXPECT_GT(pts[1].second, pts[2].second) << "4 is drawn above 1";
    EXPECT_NEAR(pts[1].first, (pts[0].first + pts[3].first) / 2, 1e-9);
    // The y ticks carry grid lines at the first and last point's heights.
    std::vector<double> grid;
    // Being level is not enough to know a grid line, so the colour is compared too. The lines come
    // in the order of y_ticks, first for 1 and then for 4.
    for (const report::LineRun& l : doc.pages[0].lines)
        if (l.y1 == l.y2 && l.colour == platform::Rgb8{200, 204, 210})
            grid.push_back(l.y1);
    ASSERT_EQ(grid.size(), 2u);
    EXPECT_DOUBLE_EQ(grid[0], pts[0].second);
    EXPECT_DOUBLE_EQ(grid[1], pts[3].second);

    std::ostringstream ndr;
    report::write_document(doc, ndr);
    // The newline in front makes sure that the polyline record starts a line of its own.
    EXPECT_NE(ndr.str().find("\npolyline 1.0000 #dc1e1e 4 "), std::string::npos);
}

TEST(ReportCharts, ColumnsStandFromTheBaseInProportionToTheirValues) {
    Charted c = charts_project(0);
    report::ChartData d;
    d.kind = report::ChartData::Kind::Columns;
    d.y_max = 100;
    d.bars = {{"1", 20, "20%", {81, 210, 2}, {}}, {"2", 80, "80%", {255, 0, 0}, {}}};
    ASSERT_TRUE(c.page->set_chart("First", d));
    const report::Document doc = charted_layout(c, true);
    const auto& boxes = doc.pages[0].boxes;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].fill, (platform::Rgb8{81, 210, 2}));
    // y is the top edge, so y + h is the base, and both columns must share it. The value 80 is
    // four times 20, and so is the height.
    EXPECT_NEAR(boxes[0].y + boxes[0].h, boxes[1].y + boxes[1].h, 1e-9);
    EXPECT_NEAR(boxes[1].h, 4 * boxes[0].h, 1e-9);
    EXPECT_LT(boxes[0].x + boxes[0].w, boxes[1].x);
}

TEST(ReportCharts, SettingAChartThatIsNotThereFails) {
    Charted c = charts_project(0);
    const auto st = c.page->set_chart("Nope", {});
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().text().find("no chart 'Nope'"), std::string::npos);
    // Rows names an item that does exist on the page, so the lookup must check the kind of item
    // and not the name alone.
    EXPECT_FALSE(c.page->set_chart("Rows", {})) << "a label is no chart";
}
