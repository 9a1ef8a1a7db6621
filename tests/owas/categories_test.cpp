/*
 * Pins the lookup side of the scoring: a four-digit code (trunk, arms, legs, load) to its
 * category, a category to its wording and colour, and a share of time spent in a position to a
 * risk and a painted band. Expected values are written out here as literals, so a changed cell in
 * the code shows up as a mismatch on one row. Positions are numbered from 1 in calls but sit at
 * index number minus 1 in arrays. Risk limits and painted edges are separate columns because they
 * differ for position 3. The functions are called without any set-up or required order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "owas/core/categories.h"

using namespace owas;

namespace {

// The published OWAS action categories, [trunk][arms][legs][load].
constexpr int kPublished[4][3][7][3] = {
    {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {2, 2, 2}, {2, 2, 2}, {1, 1, 1}, {1, 1, 1}},
     {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {2, 2, 2}, {2, 2, 2}, {1, 1, 1}, {1, 1, 1}},
     {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {2, 2, 3}, {2, 2, 3}, {1, 1, 1}, {1, 1, 2}}},
    {{{2, 2, 3}, {2, 2, 3}, {2, 2, 3}, {3, 3, 3}, {3, 3, 3}, {2, 2, 2}, {2, 3, 3}},
     {{2, 2, 3}, {2, 2, 3}, {2, 3, 3}, {3, 4, 4}, {3, 4, 4}, {3, 3, 4}, {2, 3, 4}},
     {{3, 3, 4}, {2, 2, 3}, {3, 3, 3}, {3, 4, 4}, {4, 4, 4}, {4, 4, 4}, {2, 3, 4}}},
    {{{1, 1, 1}, {1, 1, 1}, {1, 1, 2}, {3, 3, 3}, {4, 4, 4}, {1, 1, 1}, {1, 1, 1}},
     {{2, 2, 3}, {1, 1, 1}, {1, 1, 2}, {4, 4, 4}, {4, 4, 4}, {3, 3, 3}, {1, 1, 1}},
     {{2, 2, 3}, {1, 1, 1}, {2, 3, 3}, {4, 4, 4}, {4, 4, 4}, {4, 4, 4}, {1, 1, 1}}},
    {{{2, 3, 3}, {2, 2, 3}, {2, 2, 3}, {4, 4, 4}, {4, 4, 4}, {4, 4, 4}, {2, 3, 4}},
     {{3, 3, 4}, {2, 3, 4}, {3, 3, 4}, {4, 4, 4}, {4, 4, 4}, {4, 4, 4}, {2, 3, 4}},
     {{4, 4, 4}, {2, 3, 4}, {3, 3, 4}, {4, 4, 4}, {4, 4, 4}, {4, 4, 4}, {2, 3, 4}}},
};

// Walks the digits from 1 and counts cells in flat, which advances in the innermost loop header
// and so runs over 4 x 3 x 7 x 3 = 252 cells. Code 2-1-7 with load 3 lands on flat 63 + 0 + 18 + 2
// = 83 and expects 3. Both the function and the raw table are compared, so a change of storage
// order fails even if the function is adapted to it.
TEST(Categories, AllCellsMatchThePublishedTable) {
    const auto& table = categorias_owas();
    std::size_t flat = 0;
    for (int t = 1; t <= 4; ++t)
        for (int a = 1; a <= 3; ++a)
            for (int l = 1; l <= 7; ++l)
                for (int load = 1; load <= 3; ++load, ++flat) {
                    const int expected = kPublished[t - 1][a - 1][l - 1][load - 1];
                    // The digits are streamed without separators, so a failure prints the code
                    // itself, such as 2173.
                    EXPECT_EQ(categoria_owas(t, a, l, load), expected) << t << a << l << load;
                    // Load varies fastest, then legs, arms, trunk.
                    EXPECT_EQ(table[flat], expected) << flat;
                }
}

// by_load holds the categories for loads 1, 2 and 3 in that order, so one case covers three codes:
// {2, 1, 7, {2, 3, 3}} says that 2-1-7 rises from 2 to 3 at load 2.
struct CodeCase {
    int trunk, arms, legs;
    std::array<int, 3> by_load;
};

class Category : public ::testing::TestWithParam<CodeCase> {};

TEST_P(Category, OfNamedCodes) {
    const CodeCase& c = GetParam();
    for (int load = 1; load <= 3; ++load)
        EXPECT_EQ(categoria_owas(c.trunk, c.arms, c.legs, load), c.by_load[static_cast<std::size_t>(load - 1)])
            << "load " << load;
}

// Legs digit 7 appears under several trunks because load matters there only in some of them: 1-3-7
// reaches 2 at load 3, while 1-1-7 and 3-1-7 stay at 1.
INSTANTIATE_TEST_SUITE_P(Cases, Category,
                         ::testing::Values(CodeCase{2, 2, 5, {3, 4, 4}}, CodeCase{2, 1, 7, {2, 3, 3}},
                                           CodeCase{1, 3, 7, {1, 1, 2}}, CodeCase{1, 1, 7, {1, 1, 1}},
                                           CodeCase{3, 1, 7, {1, 1, 1}}, CodeCase{1, 1, 2, {1, 1, 1}},
                                           CodeCase{4, 3, 6, {4, 4, 4}}));

// Each row but the last pushes one digit a single step outside its range (trunk 1 to 4, arms 1 to
// 3, legs 1 to 7, load 1 to 3), so each bound is tested alone. The answer 0 cannot be mistaken for
// a category, as those run from 1 to 4.
TEST(Categories, DigitsOutOfRangeHaveNoCategory) {
    // The first row has to name std::array: the element type is deduced from it, and the bare
    // braces after it are converted to that type.
    for (auto [t, a, l, load] : {std::array{0, 1, 2, 1},
                                 {5, 1, 2, 1},
                                 {1, 0, 2, 1},
                                 {1, 4, 2, 1},
                                 {1, 1, 0, 1},
                                 {1, 1, 8, 1},
                                 {1, 1, 2, 0},
                                 {1, 1, 2, 4},
                                 {-1, -1, -1, -1}})
        EXPECT_EQ(categoria_owas(t, a, l, load), 0) << t << a << l << load;
}

// Strings are compared letter for letter, and the legend is spelt differently from the text for
// category 2, so one string cannot serve both functions.
TEST(Categories, TextsAndColours) {
    EXPECT_EQ(category_text(1), "Acceptable");
    EXPECT_EQ(category_text(2), "Slightly harmful");
    EXPECT_EQ(category_text(3), "Distinctly harmful");
    EXPECT_EQ(category_text(4), "Extremely harmful");
    EXPECT_EQ(category_text(0), "-");
    EXPECT_EQ(category_legend(2), "Slightly harmfull");
    EXPECT_EQ(category_colour(1), (platform::Rgb8{81, 210, 2}));
    EXPECT_EQ(category_colour(3), (platform::Rgb8{255, 128, 64}));
    EXPECT_EQ(category_colour(4), (platform::Rgb8{255, 0, 0}));
}

// cual is the position number from 1 to 13, percent the share of time spent in it. name becomes
// part of the test name, so it must be unique in the suite and hold only letters, digits and
// underscores.
struct LimitCase {
    const char* name;
    int cual;
    float percent;
    int risk;
};

class PercentLimit : public ::testing::TestWithParam<LimitCase> {};

// A limit belongs to the lower category: for position 2, 30 gives 1 and 30.01 gives 2, then 80
// still gives 2 and 80.01 gives 3.
TEST_P(PercentLimit, ReachedOnlyWhenStrictlyAbove) {
    EXPECT_EQ(position_risk(GetParam().cual, GetParam().percent), GetParam().risk);
}

// Some positions have no limit for the higher categories, so position 2 stops at 3 even at 100
// percent and position 1 stays at 1. Position 3 at 25 is still 1, although its painted band
// changes at 20. A NaN share stays at 1 too, since an ordered comparison with NaN is false and no
// limit counts as passed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentLimit,
    ::testing::Values(LimitCase{"straight_never", 1, 100.0f, 1}, LimitCase{"bent_at_30", 2, 30.0f, 1},
                      LimitCase{"bent_above_30", 2, 30.01f, 2}, LimitCase{"bent_at_80", 2, 80.0f, 2},
                      LimitCase{"bent_above_80", 2, 80.01f, 3}, LimitCase{"bent_never_4", 2, 100.0f, 3},
                      LimitCase{"twisted_band_edge_20_is_no_limit", 3, 25.0f, 1},
                      LimitCase{"twisted_above_50", 3, 50.5f, 3}, LimitCase{"bent_twisted_at_5", 4, 5.0f, 1},
                      LimitCase{"bent_twisted_above_5", 4, 5.5f, 2}, LimitCase{"bent_twisted_above_70", 4, 70.5f, 4},
                      LimitCase{"below_never", 5, 100.0f, 1}, LimitCase{"two_over_full", 7, 100.0f, 3},
                      LimitCase{"two_over_above_20", 7, 20.5f, 2}, LimitCase{"legs_straight_at_80", 8, 80.0f, 1},
                      LimitCase{"legs_straight_full", 8, 100.0f, 2}, LimitCase{"one_knee_bent_above_70", 11, 71.0f, 4},
                      LimitCase{"kneeling_full", 12, 100.0f, 3}, LimitCase{"walking_full", 13, 100.0f, 2},
                      LimitCase{"not_a_number", 4, std::numeric_limits<float>::quiet_NaN(), 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SegmentRisk, HighestPositionOfEachSegmentAndAllTheLargest) {
    // Indexes are position numbers minus 1: trunk at 0 to 3, arms at 4 to 6, legs at 7 to 12.
    // Entries left at zero count as risk 1 and cannot raise a segment.
    std::array<float, kPositions> p{};
    p[0] = 40;    // straight
    p[1] = 30;    // bent at the limit: 1
    p[3] = 30;    // bent/twisted at 30: 2
    p[6] = 75;    // two over: 3
    p[12] = 100;  // walking: 2
    const SegmentRisks r = segment_risks(p);
    EXPECT_EQ(r.trunk, 2);
    EXPECT_EQ(r.arms, 3);
    EXPECT_EQ(r.legs, 2);
    EXPECT_EQ(r.all(), 3);
}

// Each segment's risk is the largest of its rows, wherever that row sits:
// here the first rows are the risky ones and the last rows are at 0 %.
TEST(SegmentRisk, EachSegmentTakesItsLargestRowNotItsLastOne) {
    std::array<float, kPositions> p{};
    p[1] = 85;  // bent above 80: 3
    p[2] = 40;  // twisted above 30: 2
    p[5] = 85;  // one arm over above 80: 3
    p[7] = 85;  // both legs straight above 80: 2
    p[9] = 75;  // two knees bent above 70: 4
    p[10] = 6;  // one knee bent above 5: 2
    // Code that kept overwriting the risk instead of taking the maximum would return 1 for the
    // three segments, because p[3], p[6] and p[12] are all zero.
    const SegmentRisks r = segment_risks(p);
    EXPECT_EQ(r.trunk, 3);
    EXPECT_EQ(r.arms, 3);
    EXPECT_EQ(r.legs, 4);
    EXPECT_EQ(r.all(), 4);
}

struct GlobalCase {
    double g;
    std::string_view text;
};

class GlobalText : public ::testing::TestWithParam<GlobalCase> {};

// A half belongs to the upper text: 1.4999 is still "Acceptable" and 1.5 is "Slightly harmful".
// Rounding halves to even would break this at 2.5, which must read as category 3.
TEST_P(GlobalText, ByHalfCategoryBoundaries) { EXPECT_EQ(global_risk_text(GetParam().g), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Cases, GlobalText,
                         ::testing::Values(GlobalCase{1.0, "Acceptable"}, GlobalCase{1.4999, "Acceptable"},
                                           GlobalCase{1.5, "Slightly harmful"}, GlobalCase{2.4999, "Slightly harmful"},
                                           GlobalCase{2.5, "Distinctly harmful"},
                                           GlobalCase{3.4999, "Distinctly harmful"},
                                           GlobalCase{3.5, "Extremely harmful"}, GlobalCase{4.0, "Extremely harmful"}));

// Painting and risk part ways for position 3: between 20 and 30 percent the row shows its second
// band while position_risk still answers 1. Position 4 has a fourth, red band because it is able
// to reach category 4.
TEST(Bands, TwistedRowIsDrawnWithItsFirstBandEndingAtTwenty) {
    const RowBands& twisted = row_bands(3);
    ASSERT_EQ(twisted.count, 3);
    EXPECT_EQ(twisted.bands[0].to, 20.0f);
    EXPECT_EQ(twisted.bands[1].to, 50.0f);
    EXPECT_EQ(row_bands(4).count, 4);
    EXPECT_EQ(row_bands(4).bands[3].colour, kBandRed);
}

// Every position's percent-of-time limits for categories 2, 3 and 4 (0: never)
// and the edges of the bands its percent-panel row is painted with.
struct PositionRow {
    int cual;
    const char* caption;
    // Entry k is the limit for category k + 2, so {30, 80, 0} means 2 above 30, 3 above 80 and no
    // way to reach 4.
    std::array<int, 3> limits;
    // Holds one more value than the row has bands, starting at 0 and ending at 100; neighbouring
    // values enclose a band.
    std::vector<float> edges;
};

// Inner edges repeat the nonzero limits in each row except "Twisted", where the first edge is 20
// and the first limit 30. Keep both columns when editing.
const std::vector<PositionRow> kPositionRows = {
    {1, "Straight", {0, 0, 0}, {0, 100}},
    {2, "Bent", {30, 80, 0}, {0, 30, 80, 100}},
    {3, "Twisted", {30, 50, 0}, {0, 20, 50, 100}},
    {4, "Bent/twis", {5, 30, 70}, {0, 5, 30, 70, 100}},
    {5, "Below", {0, 0, 0}, {0, 100}},
    {6, "One over", {30, 80, 0}, {0, 30, 80, 100}},
    {7, "Two over", {20, 70, 0}, {0, 20, 70, 100}},
    {8, "On both leg straight", {80, 0, 0}, {0, 80, 100}},
    {9, "On one straight leg", {30, 80, 0}, {0, 30, 80, 100}},
    {10, "On two knees bent", {5, 30, 70}, {0, 5, 30, 70, 100}},
    {11, "On one knee bent", {5, 30, 70}, {0, 5, 30, 70, 100}},
    {12, "Kneeling on one or both leg", {20, 50, 0}, {0, 20, 50, 100}},
    {13, "Walking or moving", {80, 0, 0}, {0, 80, 100}},
};

TEST(PercentLimits, EveryLimitIsNotReachedAtItsValueAndReachedJustAbove) {
    for (const PositionRow& row : kPositionRows) {
        int below = 1;  // the category reached under the limit being tested
        for (int k = 0; k < 3; ++k) {
            const int limit = row.limits[static_cast<std::size_t>(k)];
            // A zero limit marks a category that is never reached, so below keeps the last
            // category that was.
            if (limit == 0)
                continue;
            const auto at = static_cast<float>(limit);
            EXPECT_EQ(position_risk(row.cual, at), below) << row.caption << " at " << limit;
            // nextafter towards 101 yields the smallest float above the limit, so even the
            // narrowest overshoot must change the category.
            EXPECT_EQ(position_risk(row.cual, std::nextafter(at, 101.0f)), k + 2) << row.caption << " above " << limit;
            below = k + 2;
        }
        // Nothing beyond the last limit, and nothing below the first.
        EXPECT_EQ(position_risk(row.cual, 100.0f), below) << row.caption;
        EXPECT_EQ(position_risk(row.cual, 0.0f), 1) << row.caption;
    }
}

TEST(PercentLimits, PositionsCarryTheirCaptionsSegmentsAndDigits) {
    constexpr std::array<char, kPositions> kSegment = {'T', 'T', 'T', 'T', 'A', 'A', 'A', 'L', 'L', 'L', 'L', 'L', 'L'};
    constexpr std::array<int, kPositions> kDigit = {1, 2, 3, 4, 1, 2, 3, 2, 3, 4, 5, 6, 7};
    for (const PositionRow& row : kPositionRows) {
        const auto i = static_cast<std::size_t>(row.cual - 1);
        const PositionInfo& info = positions()[i];
        EXPECT_EQ(info.caption, row.caption);
        EXPECT_EQ(info.segment, kSegment[i]) << row.caption;
        EXPECT_EQ(info.digit, kDigit[i]) << row.caption;
        // Goes back from segment and digit to the position number. The same digit means different
        // positions per segment: digit 2 is position 2 for the trunk, 6 for the arms and 8 for the
        // legs.
        const int cual = kSegment[i] == 'T'   ? position_of_trunk(kDigit[i])
                         : kSegment[i] == 'A' ? position_of_arms(kDigit[i])
                                              : position_of_legs(kDigit[i]);
        EXPECT_EQ(cual, row.cual) << row.caption;
    }
    // Legs digits in the table start at 2, so digit 1 has no position and gives 0, which is not a
    // valid position number.
    EXPECT_EQ(position_of_legs(1), 0);
}

TEST(Bands, EveryRowIsPaintedGreenPeachOrangeRedBetweenItsEdges) {
    // The first band's green is not the colour of category 1, which is {81, 210, 2}; the other
    // three equal the colours of categories 2 to 4.
    const std::array<platform::Rgb8, 4> colours = {platform::Rgb8{198, 255, 198}, platform::Rgb8{254, 222, 199},
                                                   platform::Rgb8{255, 128, 64}, platform::Rgb8{255, 0, 0}};
    for (const PositionRow& row : kPositionRows) {
        const RowBands& b = row_bands(row.cual);
        // The loop below indexes bands by the number of edges, so the counts have to agree first.
        // A mismatch ends the whole test, leaving later rows unchecked.
        ASSERT_EQ(b.count + 1, static_cast<int>(row.edges.size())) << row.caption;
        for (std::size_t k = 0; k + 1 < row.edges.size(); ++k) {
            EXPECT_EQ(b.bands[k].from, row.edges[k]) << row.caption << " band " << k;
            EXPECT_EQ(b.bands[k].to, row.edges[k + 1]) << row.caption << " band " << k;
            EXPECT_EQ(b.bands[k].colour, colours[k]) << row.caption << " band " << k;
        }
    }
}

TEST(Categories, EveryTextLegendAndColour) {
    struct Row {
        int category;
        std::string_view text, legend;
        platform::Rgb8 colour;
    };
    for (const Row& r : {Row{1, "Acceptable", "Acceptable", {81, 210, 2}},
                         Row{2, "Slightly harmful", "Slightly harmfull", {254, 222, 199}},
                         Row{3, "Distinctly harmful", "Distinctly harmfull", {255, 128, 64}},
                         Row{4, "Extremely harmful", "Extremely harmfull", {255, 0, 0}}}) {
        EXPECT_EQ(category_text(r.category), r.text);
        EXPECT_EQ(category_legend(r.category), r.legend);
        EXPECT_EQ(category_colour(r.category), r.colour) << r.category;
    }
    // Zero matters most here, since categoria_owas returns it for digits out of range; the dash
    // and default colour let that result be displayed without a separate check.
    for (int outside : {0, 5, -1}) {
        EXPECT_EQ(category_text(outside), "-");
        EXPECT_EQ(category_legend(outside), "-");
        EXPECT_EQ(category_colour(outside), platform::Rgb8{});
    }
}

}  // namespace
