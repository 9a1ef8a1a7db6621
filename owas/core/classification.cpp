#include "owas/core/classification.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "assessment/core/number_format.h"

namespace owas {
namespace {

using assessment::round_half_even;
using assessment::shown;
using geometry::TVector3f;
namespace joint = geometry::joint;

constexpr std::array<std::string_view, 4> kTrunkTexts = {"Straight", "Bent", "Twisted/Latera.", "Bent & twisted"};
constexpr std::array<std::string_view, 7> kLegsTexts = {"",  // sitting is never classified; its picture stays hidden
                                                        "Standing on both leg straight",
                                                        "Standing on one straight leg",
                                                        "Standing on both knees bent",
                                                        "Standing on one knee bent",
                                                        "Kneeling on one or both leg",
                                                        "Walking or moving"};
constexpr std::array<std::string_view, 4> kTrunkPictures = {"T1", "T2", "T3", "T4"};
constexpr std::array<std::string_view, 3> kArmsPictures = {"A1", "A2", "A3"};
constexpr std::array<std::string_view, 7> kLegsPictures = {"L1", "L2", "L3", "L4", "L5", "L6", "L7"};

template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& table, int digit) {
    return digit >= 1 && digit <= static_cast<int>(N) ? table[static_cast<std::size_t>(digit - 1)] : std::string_view{};
}

// A knee is straight, bent, or unknown when its angle is not a number.
std::optional<bool> knee_state(float angle, float limit) {
    if (std::isnan(angle))
        return std::nullopt;
    return angle > limit;
}

// The legs digit of support and knees; empty for "one straight, one bent",
// which keeps the previous digit, and whenever an unknown knee could be read
// either way with different digits.
std::optional<int> legs_by_support(bool unilateral, std::optional<bool> left, std::optional<bool> right) {
    if (left && right) {
        const bool ls = *left, rs = *right;
        if (!unilateral && ls && rs)
            return 2;
        if (unilateral && (ls || rs))
            return 3;
        if (!unilateral && !ls && !rs)
            return 4;
        if (unilateral)
            return 5;
        return std::nullopt;
    }
    if (!left)
        return legs_by_support(unilateral, true, right) == legs_by_support(unilateral, false, right)
                   ? legs_by_support(unilateral, true, right)
                   : std::nullopt;
    return legs_by_support(unilateral, right, left);
}

// Whole centimetres of a hip coordinate in metres, when it is a number that
// fits 32 bits.
std::optional<int> hip_centimetres(double metres) {
    const double cm = 100.0 * metres;
    if (!std::isfinite(cm) || std::fabs(cm) >= 2147483647.0)
        return std::nullopt;
    return assessment::round_half_even(cm);
}

}  // namespace

std::string_view trunk_text(int digit) { return pick(kTrunkTexts, digit); }
std::string_view arm_text(bool raised) { return raised ? "Above should." : "Below should."; }
std::string_view legs_text(int digit) { return pick(kLegsTexts, digit); }
std::string_view trunk_picture(int digit) { return pick(kTrunkPictures, digit); }
std::string_view arms_picture(int digit) { return pick(kArmsPictures, digit); }
std::string_view legs_picture(int digit) { return pick(kLegsPictures, digit); }

ClassificationResult Classifier::resultado(const ClassificationInput& in) {
    const geometry::JointPositions& j = in.joints;
    const Thresholds& t = in.thresholds;
    ClassificationResult r;

    // Body planes.
    r.planes = geometry::planos_cuerpo(j);

    // Trunk measures. A measure that is not a number passes no threshold.
    r.flexion = shown(std::fabs(geometry::flexion_tronco(j, r.planes)));
    r.lateralisation = shown(geometry::lateralizacion_tronco(j, r.planes));
    r.torsion = shown(geometry::torsion_tronco(j, r.planes));
    r.bent = r.flexion.degrees >= static_cast<float>(t.trunk_straight);
    r.lateralised = r.lateralisation.degrees >= static_cast<float>(t.lateralisation);
    r.twisted = r.torsion.degrees >= static_cast<float>(t.torsion);

    // Trunk digit.
    r.trunk = 1 + (r.bent ? 1 : 0) + ((r.lateralised || r.twisted) ? 2 : 0);
    r.trunk_text = trunk_text(r.trunk);
    r.trunk_picture = trunk_picture(r.trunk);
    trunk_ = r.trunk;

    // Arms digit, from the table's heights. A cell without an integer
    // (the table shows "-" until first filled) ends the classification here.
    const auto shoulder_left = parse_table_integer(in.heights.shoulder_left);
    const auto elbow_left = parse_table_integer(in.heights.elbow_left);
    const auto shoulder_right = parse_table_integer(in.heights.shoulder_right);
    const auto elbow_right = parse_table_integer(in.heights.elbow_right);
    const auto foot_left = parse_table_integer(in.heights.foot_left);
    const auto foot_right = parse_table_integer(in.heights.foot_right);
    if (!shoulder_left || !elbow_left || !shoulder_right || !elbow_right || !foot_left || !foot_right) {
        r.stopped_at_arms = true;
        return r;
    }
    r.left_arm_raised = *elbow_left > *shoulder_left;
    r.right_arm_raised = *elbow_right > *shoulder_right;
    r.arms = 1 + (r.left_arm_raised ? 1 : 0) + (r.right_arm_raised ? 1 : 0);
    r.left_arm_text = arm_text(r.left_arm_raised);
    r.right_arm_text = arm_text(r.right_arm_raised);
    r.arms_picture = arms_picture(r.arms);
    arms_ = r.arms;

    // Unilateral support; 64-bit so extreme cell values cannot overflow.
    const std::int64_t feet_gap = std::llabs(std::int64_t{*foot_right} - *foot_left);
    r.unilateral = feet_gap > 10 * std::int64_t{t.feet_cm};
    r.arm_heights_mm = {*shoulder_left, *elbow_left, *shoulder_right, *elbow_right};
    r.feet_gap_mm = feet_gap;

    // Knees: 180 is a straight leg.
    r.knee_left = 180.0f - geometry::flexion_rodilla(j, geometry::Side::Left);
    r.knee_right = 180.0f - geometry::flexion_rodilla(j, geometry::Side::Right);
    const float knee_limit = static_cast<float>(t.knee_straight);
    r.knee_left_straight = r.knee_left > knee_limit;
    r.knee_right_straight = r.knee_right > knee_limit;

    // Support and knees. A knee angle that is not a number may be either:
    // the digit stands when both readings give it, else the previous is kept.
    std::optional<int> first =
        legs_by_support(r.unilateral, knee_state(r.knee_left, knee_limit), knee_state(r.knee_right, knee_limit));
    int legs = first.value_or(legs_);
    r.legs_kept = !first;

    // Kneeling: both lower legs more than 65 degrees from upright.
    const TVector3f origin{};
    const float lower_left =
        geometry::anguloentrerectas(j[joint::ankle_left], j[joint::knee_left], origin, geometry::kVertical);
    const float lower_right =
        geometry::anguloentrerectas(j[joint::ankle_right], j[joint::knee_right], origin, geometry::kVertical);
    if (lower_left > 65.0f && lower_right > 65.0f) {
        r.kneeling = true;
        legs = 6;
    }

    // Walking: the hip centre's speed at the nominal interval. A previous
    // position with x or y at 0 cm is only recorded. A position that is not a
    // number or out of range is no position: no test now, and recorded as
    // (0, 0, 0) so that the next classification only records.
    const double px = 100.0 * static_cast<double>(in.hip_runtime.x);
    const double py = 100.0 * static_cast<double>(in.hip_runtime.y);
    const double pz = 100.0 * static_cast<double>(in.hip_runtime.z);
    const auto cx = hip_centimetres(in.hip_runtime.x), cy = hip_centimetres(in.hip_runtime.y),
               cz = hip_centimetres(in.hip_runtime.z);
    const bool hip_known = cx && cy && cz;
    if (hip_known && cadera_anterior_[0] != 0 && cadera_anterior_[1] != 0 && in.interval_ms > 0) {
        const double dx = px - cadera_anterior_[0], dy = py - cadera_anterior_[1], dz = pz - cadera_anterior_[2];
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        r.speed_cm_s = d / (in.interval_ms / 1000.0);
        if (*r.speed_cm_s > 100.0) {
            r.walking = true;
            legs = 7;
        }
    }
    cadera_anterior_ = hip_known ? std::array<int, 3>{*cx, *cy, *cz} : std::array<int, 3>{0, 0, 0};

    r.legs = legs;
    r.legs_text = legs_text(legs);
    r.legs_picture = legs_picture(legs);
    legs_ = legs;

    // Load digit.
    r.load = (in.load_index >= 0 && in.load_index <= 2 ? in.load_index : 0) + 1;
    return r;
}

}  // namespace owas
