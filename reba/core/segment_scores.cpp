/*
 * Measures a posture's angles from its joints and scores them against fixed or adjustable limits.
 * resultado() drives the work: it derives the body planes, then goes through trunk, neck, upper
 * arms, lower arms, support, legs and wrist, filling p and telling the sink after each step.
 * cells_of() turns a finished step into the texts to display. The functions that score an angle
 * hold no state, and a value that is not a number fails their comparisons and gets their last
 * result.
 */
#include "reba/core/segment_scores.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "assessment/core/number_format.h"

namespace reba {
namespace {

using geometry::TVector3f;
namespace joint = geometry::joint;

std::string number(int value) { return std::to_string(value); }

struct Arm {
    int shoulder, elbow, wrist, hand;
};

Arm arm(Side side) {
    using namespace joint;
    return side == Side::Left ? Arm{shoulder_left, elbow_left, wrist_left, hand_left}
                              : Arm{shoulder_right, elbow_right, wrist_right, hand_right};
}

// x projected onto the plane through the origin parallel to the sagittal plane.
TVector3f onto_midplane(TVector3f x, const geometry::BodyPlanes& planes) {
    // Takes away the part of x along the unit normal: with normal (1, 0, 0), the point (0.2, 1, 2)
    // becomes (0, 1, 2).
    const TVector3f u = geometry::unit(planes.sagittal.normal);
    return x - geometry::scale(u, geometry::dot(u, x));
}

UpperArm upper_arm(const JointPositions& j, const geometry::BodyPlanes& planes, Side side, const Thresholds& t) {
    UpperArm u;
    // One value serves both uses: its degrees are scored below and its text() fills the cell in
    // upper_arm_cells().
    u.flexion = shown(geometry::flexion_brazo(j, planes, side));
    u.elevation = geometry::elevacion_hombro(j, side);
    u.abducted = geometry::abduccion_brazo(j, planes, side);
    u.flexion_score = upper_arm_flexion_score(u.flexion.degrees);
    u.elevation_score = elevation_score(u.elevation, t.arm_elevation);
    u.abduction_score = u.abducted ? 1 : 0;
    // Flexion gives 1..4, elevation and abduction at most 1 each, so the sum is 1..6, the range
    // table_b() accepts.
    u.score = u.flexion_score + u.elevation_score + u.abduction_score;
    return u;
}

LowerArm lower_arm(const JointPositions& j, Side side) {
    LowerArm l;
    l.flexion = shown(flexion_antebrazo(j, side));
    l.score = lower_arm_score(l.flexion.degrees);
    return l;
}

// The five labels share one type, so a swapped pair would compile and put numbers under the wrong
// label.
void upper_arm_cells(std::vector<Cell>& c, const UpperArm& u, std::string_view angle, std::string_view flexion,
                     std::string_view abduction, std::string_view elevation, std::string_view total) {
    c.push_back({angle, u.flexion.text()});
    c.push_back({flexion, number(u.flexion_score)});
    c.push_back({abduction, number(u.abduction_score)});
    c.push_back({elevation, number(u.elevation_score)});
    c.push_back({total, number(u.score)});
}

}  // namespace

// The band around 0 set by straight is tested first. With straight 5, the angles 5, 12, 45 and 61
// score 1, 2, 3 and 4; below zero, -5, -12 and -21 score 1, 2 and 3.
int trunk_flexion_score(float a, int straight) {
    const auto t = static_cast<float>(straight);
    if (a >= 0 && a <= t)
        return 1;
    if (a > t && a <= 20)
        return 2;
    if (a > 20 && a <= 60)
        return 3;
    if (a > 60)
        return 4;
    if (a >= -t && a < 0)
        return 1;
    if (a >= -20 && a < -t)
        return 2;
    if (a < -20)
        return 3;
    // Reached only when a is not a number.
    return 1;
}

int over_threshold(float a, int threshold) { return a > static_cast<float>(threshold) ? 1 : 0; }

// 0 to 20 degrees, both included, score 1. A negative angle scores 2 however small, so the sign
// set in flexion_cuello() matters.
int neck_flexion_score(float a) { return a > 20 || a < 0 ? 2 : 1; }

// Each limit belongs to the lower score: -20 and 20 score 1, 45 scores 2 and 90 scores 3.
int upper_arm_flexion_score(float a) {
    if (a < -20)
        return 2;
    if (a > 20 && a <= 45)
        return 2;
    if (a > 45 && a <= 90)
        return 3;
    if (a > 90)
        return 4;
    return 1;
}

// Compared in single precision, so an offset equal to the limit scores 0.
int elevation_score(float offset, int threshold_hundredths) {
    // The limit is the negated threshold: 5 hundredths give -0.05, so an offset of -0.03 scores 1
    // and one of -0.08 scores 0.
    return offset > static_cast<float>(-threshold_hundredths / 100.0) ? 1 : 0;
}

int lower_arm_score(float f) { return f < 60 || f > 100 ? 2 : 1; }

int knee_score(float k) {
    if (k > 60)
        return 2;
    if (k >= 30)
        return 1;
    return 0;
}

int support_score(int ankle_left_mm, int ankle_right_mm) {
    // Widened before subtracting, as the difference of two ints can overflow an int. A gap of 20
    // mm scores 1, 21 mm scores 2.
    return std::llabs(std::int64_t{ankle_left_mm} - ankle_right_mm) > 20 ? 2 : 1;
}

std::string_view support_text(int support) { return support == 2 ? "Yes" : "No"; }

float flexion_cuello(const JointPositions& j, const geometry::BodyPlanes& planes) {
    const TVector3f sc = j[joint::shoulder_center], hd = j[joint::head];
    const TVector3f s = onto_midplane(sc, planes), h = onto_midplane(hd, planes);
    float angle = geometry::anguloentrerectas(s, j[joint::hip_center], h, s);
    // The angle turns negative when the head lies on the side the trunk plane's normal points to.
    // The points before projection decide this.
    if (geometry::dot(planes.trunk.normal, hd - sc) > 0)
        angle = -angle;
    return angle;
}

float lateralizacion_cuello(const JointPositions& j, const geometry::BodyPlanes& planes) {
    const TVector3f sc = j[joint::shoulder_center];
    const TVector3f h = geometry::proyecta_plano(j[joint::head], planes.trunk);
    return geometry::anguloentrerectas(sc, j[joint::hip_center], h, sc);
}

// Sets the forearm, elbow to wrist, against the line from shoulder centre to hip centre; the upper
// arm does not enter.
float flexion_antebrazo(const JointPositions& j, Side side) {
    const Arm a = arm(side);
    return geometry::anguloentrerectas(j[joint::shoulder_center], j[joint::hip_center], j[a.elbow], j[a.wrist]);
}

// The hand is first brought into the plane of shoulder, elbow and wrist, so only bending within
// that plane counts.
float flexion_muneca(const JointPositions& j, Side side) {
    const Arm a = arm(side);
    const TVector3f sh = j[a.shoulder], el = j[a.elbow], wr = j[a.wrist];
    // A straight arm spans no plane: its zero normal leaves the hand where it is.
    const geometry::Plane arm_plane{sh, geometry::unit(geometry::cross(el - sh, wr - sh))};
    const TVector3f hand = geometry::proyecta_plano(j[a.hand], arm_plane);
    return geometry::anguloentrerectas(hand, wr, wr, el);
}

// Reads just the fields that resultado() fills by the time it reports this step, so a sink can
// call it from step_done() while later fields are still stale.
std::vector<Cell> cells_of(Step step, const Puntuaciones& p) {
    std::vector<Cell> c;
    switch (step) {
    case Step::Trunk:
        c = {{"Label15", p.trunk_flexion.text()}, {"Label8", number(p.trunk_flexion_score)},
             {"Label23", p.trunk_lateral.text()}, {"Label24", number(p.trunk_lateral_score)},
             {"Label28", p.trunk_torsion.text()}, {"Label27", number(p.trunk_torsion_score)},
             {"Label30", number(p.trunk)}};
        break;
    case Step::Neck:
        c = {{"Label42", p.neck_flexion.text()},
             {"Label43", number(p.neck_flexion_score)},
             {"Label44", p.neck_lateral.text()},
             {"Label45", number(p.neck_lateral_score)},
             {"Label46", "0"},
             {"Label47", "0"},
             {"Label48", number(p.neck)}};
        break;
    case Step::LeftUpperArm:
        upper_arm_cells(c, p.upper_left, "Label26", "Label74", "Label75", "Label76", "Label77");
        break;
    case Step::RightUpperArm:
        upper_arm_cells(c, p.upper_right, "Label67", "Label64", "Label63", "Label62", "Label61");
        break;
    case Step::LowerArms:
        c = {{"Label81", p.lower_right.flexion.text()}, {"Label80", number(p.lower_right.score)},
             {"Label94", number(p.lower_right.score)},  {"Label79", p.lower_left.flexion.text()},
             {"Label78", number(p.lower_left.score)},   {"Label95", number(p.lower_left.score)}};
        break;
    case Step::Support: c = {{"Label115", std::string(support_text(p.support))}}; break;
    case Step::Legs:
        c = {{"Label143", p.knee_left.text()}, {"Label119", p.knee_right.text()}, {"Label114", number(p.legs)}};
        break;
    case Step::Wrist: c = {{"Label91", p.wrist_left.text()}}; break;
    }
    return c;
}

int evaluation_interval_ms(int frequency) {
    // 1000.0 keeps the division from truncating before the rounding: a frequency of 15 gives 66.67
    // and so 67. Zero or a negative frequency falls back to one second.
    return frequency > 0 ? assessment::round_half_even(1000.0 / frequency) : 1000;
}

// Returns the number of steps completed: 8 for a full run, 5 when an ankle cell holds no integer,
// or those finished before an exception. p is not reset, so fields of steps not reached keep what
// they held before; the count tells how far p is fresh.
int resultado(const EvaluationInput& in, Puntuaciones& p, Sink* sink) {
    const JointPositions& j = in.joints;
    const Thresholds& t = in.thresholds;
    int steps = 0;
    // Called inside the try and before the step is counted, so an exception from the sink ends the
    // run with that step left out of the count.
    auto done = [&](Step step) {
        if (sink)
            sink->step_done(step, p);
    };
    auto chart = [&](Segment segment, int score) {
        if (sink)
            sink->grafica_segmento(segment, score);
    };
    try {
        // Must come first: the trunk, neck and upper-arm measures below all take these planes.
        p.planes = geometry::planos_cuerpo(j);
        p.trunk_flexion = shown(geometry::flexion_tronco(j, p.planes));
        p.trunk_lateral = shown(geometry::lateralizacion_tronco(j, p.planes));
        p.trunk_torsion = shown(geometry::torsion_tronco(j, p.planes));
        p.trunk_flexion_score = trunk_flexion_score(p.trunk_flexion.degrees, t.trunk_straight);
        p.trunk_lateral_score = over_threshold(p.trunk_lateral.degrees, t.trunk_lateral);
        p.trunk_torsion_score = over_threshold(p.trunk_torsion.degrees, t.trunk_torsion);
        p.trunk = p.trunk_flexion_score + p.trunk_lateral_score + p.trunk_torsion_score;
        done(Step::Trunk);
        chart(Segment::Trunk, p.trunk);
        ++steps;

        p.neck_flexion = shown(flexion_cuello(j, p.planes));
        p.neck_lateral = shown(lateralizacion_cuello(j, p.planes));
        p.neck_flexion_score = neck_flexion_score(p.neck_flexion.degrees);
        p.neck_lateral_score = over_threshold(p.neck_lateral.degrees, t.neck_lateral);
        p.neck = p.neck_flexion_score + p.neck_lateral_score;
        done(Step::Neck);
        chart(Segment::Neck, p.neck);
        ++steps;

        p.upper_left = upper_arm(j, p.planes, Side::Left, t);
        done(Step::LeftUpperArm);
        chart(Segment::LeftUpperArm, p.upper_left.score);
        ++steps;

        p.upper_right = upper_arm(j, p.planes, Side::Right, t);
        done(Step::RightUpperArm);
        chart(Segment::RightUpperArm, p.upper_right.score);
        ++steps;

        p.lower_right = lower_arm(j, Side::Right);
        p.lower_left = lower_arm(j, Side::Left);
        done(Step::LowerArms);
        chart(Segment::RightLowerArm, p.lower_right.score);
        chart(Segment::LeftLowerArm, p.lower_left.score);
        ++steps;

        // The table shows "-" until the tracker first fills it.
        const auto left = assessment::parse_table_integer(in.ankle_left);
        const auto right = assessment::parse_table_integer(in.ankle_right);
        if (!left || !right)
            return steps;
        p.ankle_left_mm = *left;
        p.ankle_right_mm = *right;
        p.support = support_score(*left, *right);
        done(Step::Support);
        ++steps;

        p.knee_left = shown(geometry::flexion_rodilla(j, Side::Left));
        p.knee_right = shown(geometry::flexion_rodilla(j, Side::Right));
        p.knee_left_score = knee_score(p.knee_left.degrees);
        p.knee_right_score = knee_score(p.knee_right.degrees);
        // The worse knee (0..2) plus support (1 or 2) gives 1..4, the range table_a() accepts for
        // legs.
        p.legs = std::max(p.knee_left_score, p.knee_right_score) + p.support;
        done(Step::Legs);
        chart(Segment::Legs, p.legs);
        ++steps;

        // The wrist gets neither a score nor a chart here; reba_score() measures and scores both
        // wrists itself from the joints.
        p.wrist_left = shown(flexion_muneca(j, Side::Left));
        done(Step::Wrist);
        ++steps;
    } catch (...) {
        // A failed evaluation ends silently; the next tick tries again.
    }
    return steps;
}

}  // namespace reba
