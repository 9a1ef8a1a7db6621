/*
 * Derives the REBA score from one evaluation's segment scores. reba_score() takes trunk, neck and
 * legs through table A to score A; side_score() then takes each arm through table B to score B,
 * meets score A in table C and adds the activity score. The larger side decides the action level.
 * Nothing is kept between calls.
 */
#include "reba/core/published.h"

#include <algorithm>

namespace reba {
namespace {

constexpr int kTableA[5][3][4] = {
    {{1, 2, 3, 4}, {1, 2, 3, 4}, {3, 3, 5, 6}}, {{2, 3, 4, 5}, {3, 4, 5, 6}, {4, 5, 6, 7}},
    {{2, 4, 5, 6}, {4, 5, 6, 7}, {5, 6, 7, 8}}, {{3, 5, 6, 7}, {5, 6, 7, 8}, {6, 7, 8, 9}},
    {{4, 6, 7, 8}, {6, 7, 8, 9}, {7, 8, 9, 9}},
};

constexpr int kTableB[6][2][3] = {
    {{1, 2, 2}, {1, 2, 3}}, {{1, 2, 3}, {2, 3, 4}}, {{3, 4, 5}, {4, 5, 5}},
    {{4, 5, 5}, {5, 6, 7}}, {{6, 7, 8}, {7, 8, 8}}, {{7, 8, 8}, {8, 9, 9}},
};

constexpr int kTableC[12][12] = {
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

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

// With score A 6, upper arm 3, lower arm 2 and wrist 1, table B gives 4; coupling 1 makes 5, table
// C gives 8 and activity 1 makes 9, which action_level() calls High.
SideScore side_score(const UpperArm& upper, const LowerArm& lower, float wrist_degrees, int score_a,
                     const TaskScores& task) {
    SideScore s;
    s.upper_arm = upper.score;
    s.lower_arm = lower.score;
    s.wrist_degrees = wrist_degrees;
    s.wrist = wrist_score(wrist_degrees);
    s.table_b = table_b(s.upper_arm, s.lower_arm, s.wrist);
    s.score_b = s.table_b + task.coupling;
    s.table_c = table_c(score_a, s.score_b);
    s.reba = s.table_c + task.activity;
    return s;
}

}  // namespace

// No cell of the three tables is 0, so a 0 marks an argument out of range. The checks must come
// before the 1-based scores become indexes.
int table_a(int trunk, int neck, int legs) {
    return in(trunk, 1, 5) && in(neck, 1, 3) && in(legs, 1, 4) ? kTableA[trunk - 1][neck - 1][legs - 1] : 0;
}

int table_b(int upper_arm, int lower_arm, int wrist) {
    return in(upper_arm, 1, 6) && in(lower_arm, 1, 2) && in(wrist, 1, 3)
               ? kTableB[upper_arm - 1][lower_arm - 1][wrist - 1]
               : 0;
}

// Tables A and B end at 9, so with load and coupling in 0..3 both scores stay within 12.
int table_c(int score_a, int score_b) {
    return in(score_a, 1, 12) && in(score_b, 1, 12) ? kTableC[score_a - 1][score_b - 1] : 0;
}

int wrist_score(float degrees) { return degrees > 15 ? 2 : 1; }

ActionLevel action_level(int reba_score) {
    if (reba_score <= 1)
        return ActionLevel::Negligible;
    if (reba_score <= 3)
        return ActionLevel::Low;
    if (reba_score <= 7)
        return ActionLevel::Medium;
    if (reba_score <= 10)
        return ActionLevel::High;
    return ActionLevel::VeryHigh;
}

// The level is the index, so the texts must keep the enum's order and a new level needs its text
// in the same place.
std::string_view action_level_text(ActionLevel level) {
    constexpr std::array<std::string_view, kActionLevelCount> kTexts = {"negligible", "low", "medium", "high",
                                                                        "very high"};
    return kTexts[static_cast<std::size_t>(level)];
}

// The trunk is summed anew from its parts: flexion 3 with both side bending and twisting gives 4
// here, where resultado() adds 1 for each and gets 5. Flexion scores end at 4, so the sum stays
// within table A's 1..5.
RebaScore reba_score(const SegmentScores& p, const JointPositions& joints, const TaskScores& task) {
    RebaScore r;
    // The published trunk adds 1 once for side bending or twisting, or both.
    r.trunk = p.trunk_flexion_score + ((p.trunk_lateral_score + p.trunk_torsion_score) > 0 ? 1 : 0);
    r.neck = p.neck;
    r.legs = p.legs;
    r.table_a = table_a(r.trunk, r.neck, r.legs);
    r.score_a = r.table_a + task.load;
    r.left = side_score(p.upper_left, p.lower_left, flexion_muneca(joints, Side::Left), r.score_a, task);
    r.right = side_score(p.upper_right, p.lower_right, flexion_muneca(joints, Side::Right), r.score_a, task);
    r.reba = std::max(r.left.reba, r.right.reba);
    r.level = action_level(r.reba);
    return r;
}

}  // namespace reba
