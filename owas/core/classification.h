// Turns one posture into the OWAS trunk, arms, legs and load digits
// (`resultado`), keeping the little state that carries between observations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assessment/core/measures.h"
#include "geometry/body_geometry.h"

namespace owas {

// The thresholds panel.
struct Thresholds {
    int trunk_straight = 20;  // degrees: trunk bent when flexion >= value
    int lateralisation = 20;  // degrees: lateralised when lateralisation >= value
    int torsion = 10;         // degrees: twisted when torsion >= value
    int feet_cm = 5;          // unilateral when feet heights differ by more than value x 10 mm
    int knee_straight = 150;  // degrees: knee straight when its angle > value
};

// The thresholds panel's spin edits, in panel order.
using ThresholdSpec = assessment::ThresholdSpec<Thresholds>;

inline constexpr std::array<ThresholdSpec, 5> kThresholdSpecs = {{
    {&Thresholds::trunk_straight, "SpinEdit2", "Trunk", "Straight up Threshold",
     "Max angle (\u00ba) to consider straight up trunk", 0, 30},
    {&Thresholds::lateralisation, "SpinEdit3", "Trunk", "Lateralization Thres.",
     "Min angle (\u00ba) to consider lateralized trunk", 0, 30},
    {&Thresholds::torsion, "SpinEdit4", "Trunk", "Torsion Threshold", "Min angle (\u00ba) to consider trunk torsion", 0,
     30},
    {&Thresholds::feet_cm, "SpinEdit5", "Legs", "Bilateral/Unilateral",
     "Min vertical distance (cm) between feet to consider unilateral support", 1, 30},
    {&Thresholds::knee_straight, "SpinEdit6", "Legs", "Straight up Threshold",
     "Min angle (\u00ba) between thigh and lower leg to consider straight legs", 120, 170},
}};

// y cells of the tracker's coordinates table, whole millimetres as text.
struct TableHeights {
    std::string shoulder_left = "-", elbow_left = "-", shoulder_right = "-", elbow_right = "-";
    std::string foot_left = "-", foot_right = "-";
};

// Load choice item texts, by item index.
inline constexpr std::array<std::string_view, 3> kLoadItems = {"Below 10 kg", "Within 10-20 kg", "Above 20 kg"};

struct ClassificationInput {
    geometry::JointPositions joints{};  // the assessment joint set, centred coordinates
    TableHeights heights;
    geometry::TVector3f hip_runtime{};  // main-sensor hip centre, runtime space, metres
    Thresholds thresholds;
    int load_index = 0;     // 0..2; anything else counts as item 0
    int interval_ms = 200;  // the timer's nominal interval
};

using assessment::ShownAngle;

struct ClassificationResult {
    geometry::BodyPlanes planes;  // also the grid placements for the scene

    ShownAngle flexion, lateralisation, torsion;
    bool bent = false, lateralised = false, twisted = false;
    int trunk = 0;
    std::string_view trunk_text, trunk_picture;

    // Set when a table cell held no integer: only the trunk part above is
    // filled; nothing from the arms on is classified and nothing is stored.
    bool stopped_at_arms = false;

    bool left_arm_raised = false, right_arm_raised = false;
    int arms = 0;
    std::string_view left_arm_text, right_arm_text, arms_picture;

    // The table's heights read back, whole millimetres: left shoulder, left
    // elbow, right shoulder, right elbow; and |right foot - left foot|.
    std::array<int, 4> arm_heights_mm{};
    std::int64_t feet_gap_mm = 0;
    bool unilateral = false;
    float knee_left = 0, knee_right = 0;  // 180 is a straight leg
    bool knee_left_straight = false, knee_right_straight = false;
    // Support and knees gave no digit ("one straight, one bent", or a knee
    // angle that is not a number deciding it) and the previous one was kept.
    bool legs_kept = false;
    bool kneeling = false;
    std::optional<double> speed_cm_s;  // when the walking test ran
    bool walking = false;
    int legs = 0;
    std::string_view legs_text, legs_picture;

    int load = 0;
};

std::string_view trunk_text(int digit);
std::string_view arm_text(bool raised);
std::string_view legs_text(int digit);
// "T1".."T4", "A1".."A3", "L1".."L7"; empty for a digit out of range.
std::string_view trunk_picture(int digit);
std::string_view arms_picture(int digit);
std::string_view legs_picture(int digit);

using assessment::parse_table_integer;

class Classifier {
public:
    // Legs digit used when "one straight, one bent" must keep a previous digit
    // that no classification has set yet: standing on both legs.
    static constexpr int kInitialLegs = 2;

    ClassificationResult resultado(const ClassificationInput& in);

    // The enable switch was clicked: the next classification only records the
    // hip position.
    void forget_previous_hip() { cadera_anterior_[0] = cadera_anterior_[1] = 0; }

    int last_trunk() const { return trunk_; }  // 0 before the first classification
    int last_arms() const { return arms_; }
    int last_legs() const { return legs_; }
    const std::array<int, 3>& cadera_anterior() const { return cadera_anterior_; }

private:
    int trunk_ = 0, arms_ = 0, legs_ = kInitialLegs;
    std::array<int, 3> cadera_anterior_{0, 0, 0};
};

}  // namespace owas
