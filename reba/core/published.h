// The REBA score of the published method (Hignett and McAtamney, 2000) from
// the segment scores of one evaluation: tables A, B and C, the load/force,
// coupling and activity scores, and the action levels. docs/reba.md tells how
// each input derives from the segment scores.
#pragma once

#include <array>
#include <string_view>

#include "reba/core/segment_scores.h"

namespace reba {

// Table A: [trunk 1..5][neck 1..3][legs 1..4].
int table_a(int trunk, int neck, int legs);
// Table B: [upper arm 1..6][lower arm 1..2][wrist 1..3].
int table_b(int upper_arm, int lower_arm, int wrist);
// Table C: [score A 1..12][score B 1..12].
int table_c(int score_a, int score_b);
// Each returns 0 for an input out of its range.

// Wrist flexion/extension: 1 up to 15 degrees, 2 beyond; not a number gives 1.
int wrist_score(float degrees);

// The options the ergonomist gives: each 0..3.
struct TaskScores {
    int load = 0;      // load/force: 0 below 5 kg, 1 for 5-10 kg, 2 above; +1 for shock or rapid force
    int coupling = 0;  // 0 good, 1 fair, 2 poor, 3 unacceptable
    int activity = 0;  // +1 each: static over a minute, small-range repetition, rapid large changes
};

enum class ActionLevel { Negligible, Low, Medium, High, VeryHigh };
inline constexpr int kActionLevelCount = 5;
ActionLevel action_level(int reba_score);
std::string_view action_level_text(ActionLevel level);  // "negligible" .. "very high"

struct SideScore {
    int upper_arm = 0, lower_arm = 0, wrist = 0;
    float wrist_degrees = 0;
    int table_b = 0, score_b = 0, table_c = 0, reba = 0;
};

struct RebaScore {
    int trunk = 0, neck = 0, legs = 0;  // the published ranges: trunk 1..5
    int table_a = 0, score_a = 0;
    SideScore left, right;
    int reba = 0;  // the larger side
    ActionLevel level = ActionLevel::Negligible;
};

// The wrists are measured here on both sides, each as the window measures
// the left one.
RebaScore reba_score(const SegmentScores& p, const JointPositions& joints, const TaskScores& task);

}  // namespace reba
