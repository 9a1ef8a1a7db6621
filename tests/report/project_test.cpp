/*
 * Checks the report project parser on three levels. Small inline projects show how lengths, quotes
 * and comments are read; a table of broken projects pins the line, column and message of each
 * error; and project files from disk are loaded to look up pages, items, datasets and bands. The
 * inline texts are built on two shared prefixes, so the line numbers expected in the table depend
 * on how many lines those prefixes have. A parse result converts to bool and carries either a
 * value or an error.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "report/report_project.h"
#include "tests/report/report_test_util.h"

namespace {

using report::parse_project;

const std::string kHead = "posturion-report 1\n";

// Each unit is chosen to come out as a round number of inches: 10ch and 72pt are 1, 2.54cm is 1,
// 7ln is 1 and so 14ln is 2. The page height of 297mm is 297 / 25.4, about 11.69. The four lengths
// of a text item are read in the order x, y, width, height.
TEST(ReportProject, ReadsLengthsInEveryUnitAsInches) {
    const auto p = parse_project(kHead + "report R\n"
                                         "page R.P\n"
                                         "size 8.5in 297mm\n"
                                         "summary height=7ln\n"
                                         "text A 10ch 14ln 72pt 2.54cm align=right \"a\"\n");
    ASSERT_TRUE(p) << p.error.text();
    report::Project project = *p.value;
    const report::Page* page = project.find_page("R.P");
    ASSERT_NE(page, nullptr);
    EXPECT_DOUBLE_EQ(page->width, 8.5);
    EXPECT_DOUBLE_EQ(page->height, 297.0 / 25.4);
    EXPECT_DOUBLE_EQ(page->summary.height, 1.0);
    const report::Item* a = page->find_item("A");
    ASSERT_NE(a, nullptr);
    EXPECT_DOUBLE_EQ(a->x, 1.0);
    EXPECT_DOUBLE_EQ(a->y, 2.0);
    EXPECT_DOUBLE_EQ(a->w, 1.0);
    EXPECT_DOUBLE_EQ(a->h, 1.0);
    EXPECT_EQ(a->align, report::Align::Right);
    EXPECT_EQ(a->text, "a");
}

TEST(ReportProject, KeepsEscapedQuotesAndIgnoresCommentsAndIndentation) {
    const auto p = parse_project(kHead + "# a comment\n"
                                         "report R\n"
                                         "\n"
                                         "    page R.P\n"
                                         "\t  summary\n"
                                         "      text A 0 0 1 1 \"say \\\"hi\\\" \\\\ #x\"\n");
    ASSERT_TRUE(p) << p.error.text();
    EXPECT_EQ(p.value->find_page("R.P")->find_item("A")->text, "say \"hi\" \\ #x");
}

// One broken project and the error it must give. Lines and columns count from 1; column 0 is
// expected where the error concerns a line as a whole, or something declared there, rather than
// one word in it. The message needs to be only a part of the real one.
struct ErrorCase {
    const char* what;
    std::string text;
    int line;
    int column;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ErrorCase. Without it a failing case would be printed as raw bytes instead of by its
// description.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

class ReportProjectErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ReportProjectErrors, NameTheLineColumnAndFault) {
    const ErrorCase& c = GetParam();
    const auto p = parse_project(c.text, "x.rav");
    ASSERT_FALSE(p) << c.what;
    // The name passed to the parser is used only to label the error; the text itself comes from
    // the string.
    EXPECT_EQ(p.error.file, "x.rav");
    EXPECT_EQ(p.error.line, c.line) << p.error.text();
    EXPECT_EQ(p.error.column, c.column) << p.error.text();
    EXPECT_NE(p.error.message.find(c.message), std::string::npos) << p.error.text();
}

const std::string kPage = kHead + "report R\npage R.P\n";  // lines 1-3

INSTANTIATE_TEST_SUITE_P(
    Table, ReportProjectErrors,
    ::testing::Values(
        ErrorCase{"empty file", "", 1, 0, "the file is empty"},
        ErrorCase{"no format line", "report R\n", 1, 0, "first line must be 'posturion-report 1'"},
        ErrorCase{"unknown keyword", kHead + "\nbogus 1\n", 3, 1, "unknown keyword 'bogus'"},
        ErrorCase{"item outside a region", kPage + "text T 0 0 1 1 \"x\"\n", 4, 1, "outside a header"},
        ErrorCase{"page outside a report", kHead + "page P\n", 2, 1, "'page' outside a report"},
        ErrorCase{"unterminated string", kPage + "header\n  text T 0 0 1 1 \"abc\n", 5, 18, "unterminated string"},
        ErrorCase{"unknown unit", kPage + "header\ntext T 0 0 1zz 1 \"x\"\n", 5, 13, "unknown unit 'zz'"},
        ErrorCase{"not a length", kPage + "header\ntext T 0 0 wide 1 \"x\"\n", 5, 12, "'wide' is not a length"},
        ErrorCase{"negative length", kPage + "header\ntext T 0 -1 1 1 \"x\"\n", 5, 10, "cannot be negative"},
        ErrorCase{"infinite length", kPage + "size inf 11\n", 4, 6, "'inf' is not a length"},
        ErrorCase{"band row of no number",
                  kHead + "dataset D\nfield a width=1\nreport R\npage R.P\nband B "
                          "dataset=D row=nan\n",
                  6, 18, "'nan' is not a length"},
        ErrorCase{"line width of no number", kPage + "footer\nline 0 0 1 0 width=nan\n", 5, 14,
                  "'nan' is not a number"},
        ErrorCase{"caption not quoted", kPage + "header\ntext T 0 0 1 1 x\n", 5, 16, "must be a quoted string"},
        ErrorCase{"missing argument", kPage + "header\ntext T 0 0 1 \"x\"\n", 5, 0, "expected: text NAME X Y W H"},
        ErrorCase{"unknown option", kPage + "header\ntext T 0 0 1 1 colour=red \"x\"\n", 5, 16,
                  "unknown option 'colour'"},
        ErrorCase{"bad alignment", kPage + "header\ntext T 0 0 1 1 align=middle \"x\"\n", 5, 16,
                  "align must be left, center or right"},
        ErrorCase{"diagonal line", kPage + "footer\nline 0 0 1 1\n", 5, 6, "horizontal or vertical"},
        ErrorCase{"bad fill", kPage + "footer\nbox 0 0 1 1 fill=red\n", 5, 13, "#RRGGBB"},
        ErrorCase{"unknown font", kPage + "header\ntext T 0 0 1 1 font=nope \"x\"\n", 5, 0, "unknown font 'nope'"},
        ErrorCase{"duplicate item", kPage + "header\ntext T 0 0 1 1 \"x\"\nfooter\ntext T 0 0 1 1 \"y\"\n", 7, 0,
                  "item 'T' already defined at line 5"},
        ErrorCase{"duplicate font", kHead + "font f size=8\nfont f size=9\n", 3, 6,
                  "font 'f' already defined at line 2"},
        ErrorCase{"field outside a dataset", kHead + "field a width=1\n", 2, 1, "'field' outside a dataset"},
        ErrorCase{"field without width", kHead + "dataset D\nfield a\n", 3, 0, "needs width=N"},
        ErrorCase{"band on an unknown dataset", kPage + "band B dataset=D\n", 4, 0, "unknown dataset 'D'"},
        ErrorCase{"column on an unknown field",
                  kHead + "dataset D\nfield a width=1\nreport R\npage R.P\nband B dataset=D\ncolumn z 0 1 \"Z\"\n", 7,
                  0, "dataset 'D' has no field 'z'"},
        ErrorCase{"column outside a band", kPage + "summary\ncolumn a 0 1 \"A\"\n", 5, 1, "'column' outside a band"},
        ErrorCase{"margins leave no room", kPage + "size 2 2\nmargins 1 0 1 0\n", 3, 0, "margins leave no room"},
        ErrorCase{"chart outside a charts region", kPage + "summary\nchart C 0 0 1 1\n", 5, 1,
                  "a chart stands in a charts region"},
        ErrorCase{"chart without a width", kPage + "charts\nchart C 0 0 0 1\n", 5, 13,
                  "a chart must have a width and a height"},
        ErrorCase{"chart in an unknown font", kPage + "charts\nchart C 0 0 1 1 font=nope\n", 5, 0,
                  "unknown font 'nope'"},
        ErrorCase{"charts region taller than the page", kPage + "size 2 2\ncharts height=3\n", 3, 0,
                  "taller than the page has room"},
        ErrorCase{"duplicate chart", kPage + "charts\nchart C 0 0 1 1\ncharts\nchart C 0 0 1 1\n", 7, 0,
                  "item 'C' already defined at line 5"},
        ErrorCase{"page wider than a printer prints", kPage + "size 29990 297\n", 4, 6, "'29990' is longer than"},
        ErrorCase{"page taller than a printer prints", kPage + "size 10 100000\n", 4, 9, "'100000' is longer than"},
        ErrorCase{"length in millimetres beyond a printer", kPage + "header\ntext T 0 0 2541mm 1 \"x\"\n", 5, 12,
                  "at most 100in"},
        ErrorCase{"band row too thin to print",
                  kHead + "dataset D\nfield a width=1\nreport R\npage R.P\nband B dataset=D row=1e-300in\n", 6, 18,
                  "at least 1pt"},
        ErrorCase{"font size beyond a printer", kHead + "font f size=1e300\n", 2, 8, "at most 1000"},
        ErrorCase{"line width beyond a printer", kPage + "footer\nline 0 0 1 0 width=5000\n", 5, 14, "at most 1000"},
        ErrorCase{"field wider than a line can be", kHead + "dataset D\nfield a width=100000\n", 3, 9,
                  "from 1 to 10000"},
        ErrorCase{"second band of one dataset",
                  kHead + "dataset D\nfield a width=1\nreport R\npage R.P\nband A dataset=D\nband B dataset=D\n", 7, 8,
                  "one band per dataset; the band of 'D' is at line 6"},
        ErrorCase{"item named twice in two bands",
                  kHead + "dataset D\nfield a width=1\ndataset E\nfield b width=1\nreport R\npage R.P\nband A "
                          "dataset=D\ntext T 0 0 1 1 \"x\"\nband B dataset=E\ntext T 0 0 1 1 \"y\"\n",
                  11, 0, "item 'T' already defined at line 9"},
        ErrorCase{"band row taller than the page",
                  kHead + "dataset D\nfield a width=1\nreport R\npage R.P\nsize 2 2\nheader height=1.5\nband B "
                          "dataset=D row=1\n",
                  8, 0, "no room for a row"}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) {
        // GoogleTest accepts only letters, digits and underscores in a test name, so "no format
        // line" becomes no_format_line. Names must also be unique after this change, so two
        // descriptions may not differ in punctuation alone. The cast to unsigned char is needed
        // because std::isalnum is undefined for negative values.
        std::string name = param.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(ReportProject, MissingFileIsAnErrorNamingTheFile) {
    const auto p = report::load_project("/nonexistent/folder/owas.rav");
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error.file, "/nonexistent/folder/owas.rav");
    EXPECT_EQ(p.error.line, 0);
    EXPECT_EQ(p.error.text(), "/nonexistent/folder/owas.rav: cannot open the report project");
}

TEST(ReportProject, SettingTheTextOfAMissingItemFailsAndNamesIt) {
    auto p = report::load_project(report_test::fixture("small.rav"));
    ASSERT_TRUE(p) << p.error.text();
    report::Page* page = p.value->find_page("R.P");
    ASSERT_NE(page, nullptr);
    // The failure comes back as a status rather than as a new item or a silent no-op, and its
    // message names both the item and the page, which is what leads a maintainer to a project file
    // and a caller that no longer agree.
    const platform::Status st = page->set_item_text("Text99", "1");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, "no text item 'Text99' on page 'R.P'");
}

TEST(ReportProject, CaptionsWithoutANameCannotBeSet) {
    auto p = report::load_project(report_test::fixture("small.rav"));
    ASSERT_TRUE(p) << p.error.text();
    // Items are found by name, not by the text they show. A caption's text is therefore no key to
    // it, while the named item on the same page is found.
    EXPECT_EQ(p.value->find_page("R.P")->find_item("Small report"), nullptr);
    EXPECT_NE(p.value->find_page("R.P")->find_item("Count"), nullptr);
}

// The project the application ships, checked against what the OWAS window hands it.
TEST(ShippedOwasProject, ParsesAndCarriesEveryItemTheWindowSets) {
    const auto p = report::load_project(POSTURION_SHIPPED_PROJECT);
    ASSERT_TRUE(p) << p.error.text();
    report::Project project = *p.value;
    ASSERT_NE(project.find_report("Report1"), nullptr);
    report::Page* page = project.find_page("Report1.Page1");
    ASSERT_NE(page, nullptr);
    // Setting an item that the page lacks makes a whole report run fail, so renaming or removing
    // one of these in the project file would break printing. The numbered names are the same 27
    // that the run tests fill in; the named thresholds, the date and the category table are
    // checked here in addition.
    for (const char* name : {"Text3",
                             "Text5",
                             "Text7",
                             "Text37",
                             "Text15",
                             "Text16",
                             "Text17",
                             "Text18",
                             "Text19",
                             "Text20",
                             "Text21",
                             "Text28",
                             "Text29",
                             "Text30",
                             "Text31",
                             "Text23",
                             "Text40",
                             "Text45",
                             "Text46",
                             "Text47",
                             "Text49",
                             "Text50",
                             "Text51",
                             "Text53",
                             "Text52",
                             "Text57",
                             "Text58",
                             "ThresholdTrunkStraight",
                             "ThresholdTrunkLateral",
                             "ThresholdTrunkTorsion",
                             "ThresholdFeetHeight",
                             "ThresholdLegsStraight",
                             "PrintDate",
                             "CategoryTable"})
        EXPECT_NE(page->find_item(name), nullptr) << name;
}

TEST(ShippedOwasProject, DefinesTheObservationFieldsAndPrintsTheWorkingOnes) {
    const auto p = report::load_project(POSTURION_SHIPPED_PROJECT);
    ASSERT_TRUE(p) << p.error.text();
    const report::DatasetDef* ds = p.value->find_dataset("ClientDataSetGridCods");
    ASSERT_NE(ds, nullptr);
    // Names and widths are compared in order, so moving a field in the project file fails here
    // just as renaming one does. Two of the eight fields, frecuencia and percfrec, are defined but
    // do not appear among the printed columns below.
    const std::vector<std::pair<std::string, int>> expected = {{"espalda", 1}, {"brazos", 1},     {"piernas", 1},
                                                               {"carga", 1},   {"frecuencia", 4}, {"percfrec", 4},
                                                               {"riesgo", 1},  {"num", 4}};
    // Stops the test on a different size, so that the loop can index both lists with the same i.
    ASSERT_EQ(ds->fields.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ds->fields[i].name, expected[i].first);
        EXPECT_EQ(ds->fields[i].width, expected[i].second) << expected[i].first;
    }
    const report::Page* page = p.value->find_page("Report1.Page1");
    const report::Band* band = page->band_for("ClientDataSetGridCods");
    ASSERT_NE(band, nullptr);
    // Each column is joined into one string such as "num:No.", so a single comparison covers the
    // field, its heading and the order of the columns. The order differs from that of the dataset:
    // num is the last field but the first column.
    std::vector<std::string> printed;
    for (const report::Column& c : band->columns)
        printed.push_back(c.field + ":" + c.heading);
    EXPECT_EQ(printed, (std::vector<std::string>{"num:No.", "espalda:Trunk", "brazos:Arms", "piernas:Legs",
                                                 "carga:Load", "riesgo:Category"}));
}

}  // namespace
