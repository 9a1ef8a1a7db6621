/*
 * Checks the scoring tables and the final score built on them. The worksheet tables are typed out
 * here a second time, and table_a, table_b and table_c are compared with them cell by cell; later
 * tests take their expected values from the same arrays. The score tests build segment scores by
 * hand, pass them with a joint set and task scores to reba_score, and follow the result from
 * tables A and B through table C. The joints matter there because the wrist scores are measured
 * from them.
 */
#include <gtest/gtest.h>

#include "reba/core/published.h"
#include "tests/owas/pose.h"

using namespace reba;

namespace {

// The published tables as printed on the worksheet.
// Table A: one row per trunk score 1..5; columns neck 1 legs 1..4, neck 2
// legs 1..4, neck 3 legs 1..4.
constexpr int kWorksheetA[5][12] = {
    {1, 2, 3, 4, /**/ 1, 2, 3, 4, /**/ 3, 3, 5, 6}, {2, 3, 4, 5, /**/ 3, 4, 5, 6, /**/ 4, 5, 6, 7},
    {2, 4, 5, 6, /**/ 4, 5, 6, 7, /**/ 5, 6, 7, 8}, {3, 5, 6, 7, /**/ 5, 6, 7, 8, /**/ 6, 7, 8, 9},
    {4, 6, 7, 8, /**/ 6, 7, 8, 9, /**/ 7, 8, 9, 9},
};
// Table B: one row per upper-arm score 1..6; columns lower arm 1 wrist 1..3,
// lower arm 2 wrist 1..3.
constexpr int kWorksheetB[6][6] = {
    {1, 2, 2, /**/ 1, 2, 3}, {1, 2, 3, /**/ 2, 3, 4}, {3, 4, 5, /**/ 4, 5, 5},
    {4, 5, 5, /**/ 5, 6, 7}, {6, 7, 8, /**/ 7, 8, 8}, {7, 8, 8, /**/ 8, 9, 9},
};
// Table C: one row per score A 1..12, one column per score B 1..12.
constexpr int kWorksheetC[12][12] = {
    {1, 1, 1, 2, 3, 3, 4, 5, 6, 7, 7, 7},
    {1, 2, 2, 3, 4, 4, 5, 6, 6, 7, 7, 8},
    {2, 3, 3, 3, 4, 5, 6, 7, 7, 8, 8, 8},
    {3, 4, 4, 4, 5, 6, 7, 8, 8, 9, 9, 9},
    {4, 4, 4, 5, 6, 7, 8, 8, 9, 9, 9, 9},
    {6, 6, 6, 7, 8, 8, 9, 9, 10, 10, 10, 10},
    {7, 7, 7, 8, 9, 9, 9, 10, 10, 11, 11, 11},
    {8, 8, 8, 9, 10, 10, 10, 10, 10, 11, 11, 11},
    {9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12},
    {10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12, 12},
    {11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 12, 12},
    {12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12},
};

// Scores start at 1 and array indices at 0, and the neck blocks are four columns wide. Trunk 3,
// neck 2, legs 4 is row 2, column (2 - 1) * 4 + 4 - 1 = 7, which holds 7.
TEST(PublishedTables, TableAMatchesTheWorksheetInEveryCell) {
    for (int trunk = 1; trunk <= 5; ++trunk)
        for (int neck = 1; neck <= 3; ++neck)
            for (int legs = 1; legs <= 4; ++legs)
                EXPECT_EQ(table_a(trunk, neck, legs), kWorksheetA[trunk - 1][(neck - 1) * 4 + legs - 1])
                    << "trunk " << trunk << " neck " << neck << " legs " << legs;
}

// The lower-arm blocks are three columns wide. Upper arm 3, lower arm 2, wrist 1 is row 2, column
// 3, which holds 4.
TEST(PublishedTables, TableBMatchesTheWorksheetInEveryCell) {
    for (int upper = 1; upper <= 6; ++upper)
        for (int lower = 1; lower <= 2; ++lower)
            for (int wrist = 1; wrist <= 3; ++wrist)
                EXPECT_EQ(table_b(upper, lower, wrist), kWorksheetB[upper - 1][(lower - 1) * 3 + wrist - 1])
                    << "upper arm " << upper << " lower arm " << lower << " wrist " << wrist;
}

TEST(PublishedTables, TableCMatchesTheWorksheetInEveryCell) {
    for (int a = 1; a <= 12; ++a)
        for (int b = 1; b <= 12; ++b)
            EXPECT_EQ(table_c(a, b), kWorksheetC[a - 1][b - 1]) << "A " << a << " B " << b;
}

// Zero is no score in these tables, so a caller can tell it from a real cell. Each argument is
// tried outside its range while the others stay valid.
TEST(PublishedTables, InputsOutOfRangeGiveZero) {
    EXPECT_EQ(table_a(0, 1, 1), 0);
    EXPECT_EQ(table_a(6, 1, 1), 0);
    EXPECT_EQ(table_a(1, 4, 1), 0);
    EXPECT_EQ(table_a(1, 1, 5), 0);
    EXPECT_EQ(table_b(7, 1, 1), 0);
    EXPECT_EQ(table_b(1, 3, 1), 0);
    EXPECT_EQ(table_b(1, 1, 0), 0);
    EXPECT_EQ(table_c(13, 1), 0);
    EXPECT_EQ(table_c(1, 0), 0);
}

TEST(PublishedScore, ActionLevelBands) {
    // The pairs sit at the edges of the bands: 1, 2 to 3, 4 to 7, 8 to 10, and 11 upwards. 15 is
    // the largest table C value, 12, plus an activity score of 3.
    const std::pair<int, ActionLevel> cases[] = {
        {1, ActionLevel::Negligible}, {2, ActionLevel::Low},       {3, ActionLevel::Low},
        {4, ActionLevel::Medium},     {7, ActionLevel::Medium},    {8, ActionLevel::High},
        {10, ActionLevel::High},      {11, ActionLevel::VeryHigh}, {15, ActionLevel::VeryHigh}};
    for (const auto& [score, level] : cases)
        EXPECT_EQ(action_level(score), level) << score;
    EXPECT_EQ(action_level_text(ActionLevel::Negligible), "negligible");
    EXPECT_EQ(action_level_text(ActionLevel::VeryHigh), "very high");
}

TEST(PublishedScore, WristScoreBands) {
    // 15 degrees still scores 1 and anything above it 2. An angle that is not a number gets the
    // lowest score.
    const std::pair<float, int> cases[] = {{0, 1}, {15, 1}, {15.1f, 2}, {80, 2}, {std::nanf(""), 1}};
    for (const auto& [deg, score] : cases)
        EXPECT_EQ(wrist_score(deg), score) << deg;
}

// Builds segment scores with the same arm scores on both sides. The trunk field is the plain sum
// of its three parts, so it can reach 6, one more than table A has rows for.
SegmentScores segments(int trunk_flexion, int trunk_lateral, int trunk_torsion, int neck, int legs, int upper,
                       int lower) {
    SegmentScores p;
    p.trunk_flexion_score = trunk_flexion;
    p.trunk_lateral_score = trunk_lateral;
    p.trunk_torsion_score = trunk_torsion;
    p.trunk = trunk_flexion + trunk_lateral + trunk_torsion;
    p.neck = neck;
    p.legs = legs;
    p.upper_left.score = p.upper_right.score = upper;
    p.lower_left.score = p.lower_right.score = lower;
    return p;
}

TEST(PublishedScore, TrunkAddsOneOnceForBendingOrTwisting) {
    const geometry::JointPositions upright = owas_test::posed({});
    struct Case {
        int flexion, lateral, torsion, trunk;
    };
    // With flexion 4 and both extras the plain sum is 6, but the published trunk score is 4 + 1 =
    // 5: bending and twisting together add a single point.
    for (const Case c : {Case{1, 0, 0, 1}, Case{1, 1, 0, 2}, Case{1, 0, 1, 2}, Case{4, 1, 1, 5}, Case{3, 1, 1, 4}}) {
        const RebaScore r = reba_score(segments(c.flexion, c.lateral, c.torsion, 1, 1, 1, 1), upright, {});
        EXPECT_EQ(r.trunk, c.trunk) << c.flexion << c.lateral << c.torsion;
        // Neck and legs are both 1, which is the first column of table A.
        EXPECT_EQ(r.table_a, kWorksheetA[c.trunk - 1][0]);
    }
}

TEST(PublishedScore, TaskScoresAddToScoresAAndBAndTheResult) {
    const geometry::JointPositions upright = owas_test::posed({});  // both wrists straight: 1
    struct Case {
        TaskScores task;
        int score_a, score_b, reba;
    };
    // Trunk 3, neck 2, legs 2: table A 5. Upper arm 3, lower arm 2, wrist 1: table B 4.
    const Case cases[] = {{{0, 0, 0}, 5, 4, kWorksheetC[4][3]},
                          {{2, 0, 0}, 7, 4, kWorksheetC[6][3]},
                          {{0, 3, 0}, 5, 7, kWorksheetC[4][6]},
                          {{3, 3, 3}, 8, 7, kWorksheetC[7][6] + 3}};
    for (const Case& c : cases) {
        const RebaScore r = reba_score(segments(3, 0, 0, 2, 2, 3, 2), upright, c.task);
        EXPECT_EQ(r.table_a, 5);
        EXPECT_EQ(r.score_a, c.score_a);
        EXPECT_EQ(r.left.table_b, 4);
        EXPECT_EQ(r.left.score_b, c.score_b);
        EXPECT_EQ(r.right.score_b, c.score_b);
        EXPECT_EQ(r.reba, c.reba);
        EXPECT_EQ(r.level, action_level(c.reba));
    }
}

TEST(PublishedScore, TheWorseSideDecides) {
    geometry::JointPositions j = owas_test::posed({});
    namespace joint = geometry::joint;
    // The right hand bent 40 degrees sideways off the straight right arm.
    j[joint::hand_right] = j[joint::wrist_right] + geometry::TVector3f{0.045f, -0.0536f, 0};
    // The offset above is about 0.07 long with atan(0.045 / 0.0536) = 40 degrees, past the 15
    // degree limit, so the right wrist scores 2.
    SegmentScores p = segments(1, 0, 0, 1, 1, 1, 1);
    // Upper arm 4, lower arm 1 and wrist 2 give table B 5 on the right, against 1 on the left.
    // With score A at 1, table C turns these into 3 and 1, so the sides really differ and taking
    // the left one would be noticed.
    p.upper_right.score = 4;
    const RebaScore r = reba_score(p, j, {});
    EXPECT_EQ(r.left.wrist, 1);
    EXPECT_EQ(r.right.wrist, 2);
    EXPECT_EQ(r.left.table_b, kWorksheetB[0][0]);
    EXPECT_EQ(r.right.table_b, kWorksheetB[3][1]);
    EXPECT_EQ(r.reba, std::max(r.left.reba, r.right.reba));
    EXPECT_EQ(r.reba, r.right.reba);
    EXPECT_GT(r.right.reba, r.left.reba);
}

// Each side's table B and C come from its own upper arm, forearm and wrist.
TEST(PublishedScore, EachSideTakesItsOwnArmScores) {
    struct Case {
        int upper_left, lower_left, upper_right, lower_right;
    };
    const geometry::JointPositions j = owas_test::posed({});  // straight wrists: score 1 on both sides
    // The two sides differ in each case, and the first two cases mirror each other, so swapped or
    // shared sides cannot pass.
    for (const Case c : {Case{1, 1, 4, 2}, Case{4, 2, 1, 1}, Case{2, 2, 2, 1}, Case{6, 1, 3, 2}}) {
        SCOPED_TRACE(std::to_string(c.upper_left) + std::to_string(c.lower_left) + " / " +
                     std::to_string(c.upper_right) + std::to_string(c.lower_right));
        SegmentScores p = segments(1, 0, 0, 1, 1, 1, 1);
        p.upper_left.score = c.upper_left;
        p.lower_left.score = c.lower_left;
        p.upper_right.score = c.upper_right;
        p.lower_right.score = c.lower_right;
        const RebaScore r = reba_score(p, j, {});
        // Stops here on a mismatch, because score_a is used below as an array index.
        ASSERT_EQ(r.score_a, kWorksheetA[0][0]);
        // A wrist score of 1 adds nothing to the column, so it is just the start of the lower-arm
        // block. Upper arm 4 and lower arm 2 give row 3, column 3, which is 5.
        EXPECT_EQ(r.left.table_b, kWorksheetB[c.upper_left - 1][(c.lower_left - 1) * 3]);
        EXPECT_EQ(r.right.table_b, kWorksheetB[c.upper_right - 1][(c.lower_right - 1) * 3]);
        EXPECT_EQ(r.left.table_c, kWorksheetC[r.score_a - 1][r.left.score_b - 1]);
        EXPECT_EQ(r.right.table_c, kWorksheetC[r.score_a - 1][r.right.score_b - 1]);
    }
}

}  // namespace
