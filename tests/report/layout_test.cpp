#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "owas/report/report_dataset.h"
#include "owas/report/report_layout.h"
#include "owas/report/report_render.h"
#include "tests/report/report_test_util.h"

namespace {

using report_test::fixture;

struct Loaded {
    report::Project project;
    report::Dataset data;
};

// The small fixture with rows n = 1..rows, a = n mod 4 + 1, b = "r<n>".
Loaded small_project(std::size_t rows) {
    auto p = report::load_project(fixture("small.rav"));
    EXPECT_TRUE(p) << p.error.text();
    report::Dataset data(*p.value->find_dataset("Rows"));
    EXPECT_TRUE(data.set_working_fields({"n", "a", "b"}));
    data.open();
    for (std::size_t n = 1; n <= rows; ++n)
        EXPECT_TRUE(data.insert({std::to_string(n), std::to_string(n % 4 + 1), "r" + std::to_string(n)}));
    return Loaded{std::move(*p.value), std::move(data)};
}

report::Document lay_out(Loaded& l, const std::string& date = "2024-01-01 18:00") {
    report::Page* page = l.project.find_page("R.P");
    auto doc = report::layout(l.project, *l.project.find_report("R"), *page, &l.data, {date});
    EXPECT_TRUE(doc) << doc.error.text();
    return doc ? *doc.value : report::Document{};
}

std::string as_text(const report::Document& doc) {
    std::ostringstream out;
    report::TextRenderer renderer;
    EXPECT_TRUE(renderer.render(doc, out));
    return out.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ReportTextOutput, MatchesTheGoldenFileForTheSmallFixture) {
    Loaded l = small_project(12);
    ASSERT_TRUE(l.project.find_page("R.P")->set_item_text("Count", "12"));
    const std::string text = as_text(lay_out(l));
    const auto golden = std::filesystem::path(POSTURION_REPORT_TEST_DIR) / "golden" / "small.txt";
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
            headings += t.text == "No." || t.text == "A" || t.text == "B";
            footer += t.text == "Page " + std::to_string(p + 1) + " of 3";
            if (t.text.starts_with("r")) {
                rows.push_back(t.text);
                ++here;
            }
        }
        EXPECT_EQ(headings, 3) << "page " << p + 1;
        EXPECT_EQ(footer, 1) << "page " << p + 1;
        rows_per_page.push_back(here);
    }
    // Page 1 gives three lines to the summary.
    EXPECT_EQ(rows_per_page, (std::vector<std::size_t>{4, 7, 1}));
    std::vector<std::string> expected;
    for (int n = 1; n <= 12; ++n)
        expected.push_back("r" + std::to_string(n));
    EXPECT_EQ(rows, expected);
}

TEST(ReportLayout, AnEmptyDatasetGivesOnePageWithTheHeadings) {
    Loaded l = small_project(0);
    const report::Document doc = lay_out(l);
    ASSERT_EQ(doc.pages.size(), 1u);
    const std::string text = as_text(doc);
    EXPECT_NE(text.find("No."), std::string::npos);
    EXPECT_NE(text.find("Page 1 of 1"), std::string::npos);
}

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
    auto doc = report::layout(l.project, *l.project.find_report("R"), *l.project.find_page("R.P"), nullptr, {});
    ASSERT_FALSE(doc);
    EXPECT_NE(doc.error.message.find("needs dataset 'Rows'"), std::string::npos);
}

TEST(ReportLayout, SectionsFollowTheBandOnPagesOfTheirOwnAndCountInThePageTotal) {
    Loaded l = small_project(2);
    report::Page* page = l.project.find_page("R.P");
    report::LayoutContext ctx;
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
            if (t.text.starts_with("s") || t.text == "Long" || t.text == "Short" || t.text == "only")
                cells_per_page[p].push_back(t.text);
        }
        EXPECT_EQ(footer, 1) << "page " << p + 1;
    }
    EXPECT_TRUE(cells_per_page[0].empty());
    EXPECT_EQ(cells_per_page[1], (std::vector<std::string>{"Long", "s1", "s2", "s3", "s4", "s5", "s6", "s7"}));
    EXPECT_EQ(cells_per_page[2], (std::vector<std::string>{"s8", "s9", "s10", "s11", "s12"}));
    EXPECT_EQ(cells_per_page[3], (std::vector<std::string>{"Short", "only"}));
    // A second column starts at its own offset from the left margin.
    const auto& texts = doc.value->pages[1].texts;
    const auto v1 = std::find_if(texts.begin(), texts.end(), [](const report::TextRun& t) { return t.text == "v1"; });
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
    ASSERT_TRUE(data.set_working_fields({"espalda", "brazos", "piernas", "carga", "riesgo", "num"}));
    data.open();
    for (const char* num : {"9999", "10000", "123456", "10000000"})
        ASSERT_TRUE(data.insert({"4", "3", "7", "3", "4", num}));
    auto doc = report::layout(project, *project.find_report("Report1"), *project.find_page("Report1.Page1"), &data, {});
    ASSERT_TRUE(doc) << doc.error.text();
    std::vector<std::string> table_lines;
    for (const std::string& line : lines_of(as_text(*doc.value)))
        if (line.find("4       3       7       3         4") != std::string::npos)
            table_lines.push_back(line);
    ASSERT_EQ(table_lines.size(), 4u);
    const std::vector<std::string> numbers = {"9999", "10000", "123456", "10000000"};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The number, right-aligned in its 8 columns, then the gap before the trunk digit.
        const std::string expected = std::string(8 - numbers[i].size(), ' ') + numbers[i] + "     4";
        EXPECT_EQ(table_lines[i].substr(6, expected.size()), expected) << table_lines[i];
    }
}

TEST(ReportDataset, KeepsValuesLongerThanTheFieldWhole) {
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
    ASSERT_TRUE(data.set_working_fields({"b"}));
    ASSERT_TRUE(data.insert({"2"}));
    EXPECT_EQ(data.value(0, 0), "");
    EXPECT_EQ(data.value(0, 1), "2");
    data.empty();
    EXPECT_EQ(data.row_count(), 0u);
}

TEST(ReportDate, FormatsDaysFrom1899AsLocalDateAndTime) {
    EXPECT_EQ(report::format_datetime(0.0), "1899-12-30 00:00");
    EXPECT_EQ(report::format_datetime(25569.0), "1970-01-01 00:00");
    EXPECT_EQ(report::format_datetime(45292.75), "2024-01-01 18:00");
    EXPECT_EQ(report::format_datetime(46000.5), "2025-12-09 12:00");
    EXPECT_EQ(report::format_datetime(45292.9999999), "2024-01-02 00:00");
}

}  // namespace
