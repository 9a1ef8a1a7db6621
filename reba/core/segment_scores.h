// One REBA evaluation (`resultado`): the REBA-only measures, the score bands,
// the thresholds of the Thresholds panel, and the cells and chart points an
// evaluation writes, in the order it writes them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assessment/core/measures.h"
#include "geometry/body_geometry.h"

namespace reba {

using assessment::ShownAngle;
using geometry::JointPositions;
using geometry::Side;

// `umbrales_reba`: the values of the Thresholds panel's spin edits.
struct Thresholds {
    int trunk_straight = 5;  // degrees: limit of the straight trunk band
    int trunk_lateral = 5;   // degrees
    int trunk_torsion = 10;  // degrees
    int neck_lateral = 10;   // degrees
    int neck_torsion = 10;   // degrees; kept, nothing measures neck torsion
    int arm_abduction = 5;   // degrees; kept, abduction is a geometric test
    int arm_elevation = 3;   // hundredths of the shoulder elevation offset
};

using ThresholdSpec = assessment::ThresholdSpec<Thresholds>;

inline constexpr std::array<ThresholdSpec, 7> kThresholdSpecs = {{
    {&Thresholds::trunk_straight, "SpinEdit2", "Trunk", "Straight up Threshold", {}, 0, 10, 5, "degrees"},
    {&Thresholds::trunk_lateral, "SpinEdit3", "Trunk", "Lateralization Thres.", {}, 0, 30, 5, "degrees"},
    {&Thresholds::trunk_torsion, "SpinEdit4", "Trunk", "Torsion Threshold", {}, 0, 20, 10, "degrees"},
    {&Thresholds::neck_lateral, "SpinEdit6", "Neck", "Lateralization Thres.", {}, 0, 30, 10, "degrees"},
    {&Thresholds::neck_torsion, "SpinEdit5", "Neck", "Torsion Threshold", {}, 0, 20, 10, "degrees"},
    {&Thresholds::arm_abduction, "SpinEdit8", "Upper arm", "Abduction Threshold", {}, 0, 30, 5, "degrees"},
    {&Thresholds::arm_elevation, "SpinEdit9", "Upper arm", "Elevation Threshold", {}, 0, 20, 3, "hundredths"},
}};

using assessment::shown;

// Score bands. A measure that is not a number passes no limit: it gets the
// band's lowest score.
int trunk_flexion_score(float a, int straight);
int over_threshold(float a, int threshold);  // 1 when a > threshold
int neck_flexion_score(float a);
int upper_arm_flexion_score(float a);
int elevation_score(float offset, int threshold_hundredths);
int lower_arm_score(float f);
int knee_score(float k);
// Ankle heights in whole millimetres; |left - right| > 20 is unilateral (2).
int support_score(int ankle_left_mm, int ankle_right_mm);
std::string_view support_text(int support);  // "Yes" for 2, else "No"

// REBA-only measures, on the planes of the same evaluation.
float flexion_cuello(const JointPositions& j, const geometry::BodyPlanes& planes);
float lateralizacion_cuello(const JointPositions& j, const geometry::BodyPlanes& planes);
float flexion_antebrazo(const JointPositions& j, Side side);
// The hand projected onto the arm plane (shoulder, elbow, wrist), against the
// forearm: the angle between projected hand -> wrist and wrist -> elbow, so a
// hand in line with the forearm gives 0. The window measures the left side.
float flexion_muneca(const JointPositions& j, Side side);

struct UpperArm {
    ShownAngle flexion;
    float elevation = 0;  // elevacion_hombro
    bool abducted = false;
    int flexion_score = 0, elevation_score = 0, abduction_score = 0, score = 0;
};

struct LowerArm {
    ShownAngle flexion;
    int score = 0;
};

// `puntuaciones_reba`: the results of one evaluation.
struct Puntuaciones {
    geometry::BodyPlanes planes;

    ShownAngle trunk_flexion, trunk_lateral, trunk_torsion;
    int trunk_flexion_score = 0, trunk_lateral_score = 0, trunk_torsion_score = 0, trunk = 0;

    ShownAngle neck_flexion, neck_lateral;
    int neck_flexion_score = 0, neck_lateral_score = 0, neck = 0;  // neck torsion is always 0

    UpperArm upper_left, upper_right;
    LowerArm lower_left, lower_right;

    int ankle_left_mm = 0, ankle_right_mm = 0;
    int support = 0;

    ShownAngle knee_left, knee_right;
    int knee_left_score = 0, knee_right_score = 0, legs = 0;

    ShownAngle wrist_left;
};

// The steps of one evaluation, in order; each writes its cells.
enum class Step { Trunk, Neck, LeftUpperArm, RightUpperArm, LowerArms, Support, Legs, Wrist };
inline constexpr int kStepCount = 8;

// The segments whose scores go to the charts, in the order they are handed.
enum class Segment { Trunk, Neck, LeftUpperArm, RightUpperArm, RightLowerArm, LeftLowerArm, Legs };
inline constexpr int kSegmentCount = 7;

struct Cell {
    std::string_view label;  // object name of the window's label
    std::string text;
};

// The cells a step writes, from the results so far.
std::vector<Cell> cells_of(Step step, const Puntuaciones& p);

// What the evaluation writes to, step by step. Either call may throw; the
// evaluation then ends at that point.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void step_done(Step step, const Puntuaciones& p) = 0;
    virtual void grafica_segmento(Segment segment, int score) = 0;
};

struct EvaluationInput {
    JointPositions joints{};
    // y cells of the coordinates table for the ankles, whole millimetres as text.
    std::string ankle_left = "-", ankle_right = "-";
    Thresholds thresholds;
};

// The evaluation timer's interval for `frequency` evaluations a second,
// rounded to the nearest millisecond: 1000, 500, 333, 250, 200, 167, ...
int evaluation_interval_ms(int frequency);

// One evaluation inside one catch-all: any failure (an ankle height that is
// no integer, a sink that throws) ends it silently. The steps that ran wrote
// their results into p; the later ones keep the previous evaluation's.
// Returns the number of steps that ran, kStepCount when it ran to its end.
int resultado(const EvaluationInput& in, Puntuaciones& p, Sink* sink = nullptr);

}  // namespace reba
