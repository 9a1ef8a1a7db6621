// Posed joint sets in centred coordinates for the OWAS tests: x to the
// subject's right, y up, z to his back; the lower ankle on y = 0.
#pragma once

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "assessment/core/number_format.h"
#include "geometry/body_geometry.h"
#include "owas/core/classification.h"

namespace owas_test {

using geometry::JointPositions;
using geometry::TVector3f;
namespace joint = geometry::joint;

struct Pose {
    double flexion = 0;                    // trunk forward bend about the hip centre, degrees
    double lateral = 0;                    // trunk bend towards the subject's right, degrees
    double torsion = 0;                    // shoulders turned about the trunk axis, degrees
    double knee_left = 0, knee_right = 0;  // knee flexion, lower leg swung back, degrees
};

inline JointPositions posed(const Pose& p) {
    constexpr double kDeg = std::numbers::pi / 180.0;
    JointPositions j{};
    const TVector3f hc{0.0f, 0.95f, 0.0f};
    j[joint::hip_center] = hc;
    j[joint::hip_left] = {-0.125f, 0.95f, 0.0f};
    j[joint::hip_right] = {0.125f, 0.95f, 0.0f};

    // Upper body relative to the hip centre: torsion about y, then lateral
    // bend about z, then flexion about x (forward is -z).
    auto upper = [&](double x, double y, double z) {
        const double t = p.torsion * kDeg, l = p.lateral * kDeg, f = p.flexion * kDeg;
        double x1 = x * std::cos(t) + z * std::sin(t), z1 = -x * std::sin(t) + z * std::cos(t), y1 = y;
        double x2 = x1 * std::cos(l) + y1 * std::sin(l), y2 = -x1 * std::sin(l) + y1 * std::cos(l);
        double y3 = y2 * std::cos(f) + z1 * std::sin(f), z3 = -y2 * std::sin(f) + z1 * std::cos(f);
        return TVector3f{static_cast<float>(hc.x + x2), static_cast<float>(hc.y + y3), static_cast<float>(hc.z + z3)};
    };
    j[1] = upper(0, 0.2, 0);  // spine
    j[joint::shoulder_center] = upper(0, 0.5, 0);
    j[joint::head] = upper(0, 0.7, 0);
    j[joint::shoulder_left] = upper(-0.2, 0.5, 0);
    j[joint::shoulder_right] = upper(0.2, 0.5, 0);
    j[joint::elbow_left] = upper(-0.2, 0.2, 0);
    j[joint::elbow_right] = upper(0.2, 0.2, 0);
    j[joint::wrist_left] = upper(-0.2, -0.05, 0);
    j[joint::wrist_right] = upper(0.2, -0.05, 0);
    j[joint::hand_left] = upper(-0.2, -0.12, 0);
    j[joint::hand_right] = upper(0.2, -0.12, 0);

    auto leg = [&](float x, double flex, int knee, int ankle, int foot) {
        const double f = flex * kDeg;
        j[static_cast<std::size_t>(knee)] = {x, 0.5f, 0.0f};
        j[static_cast<std::size_t>(ankle)] = {x, static_cast<float>(0.5 - 0.45 * std::cos(f)),
                                              static_cast<float>(0.45 * std::sin(f))};
        j[static_cast<std::size_t>(foot)] = {x, j[static_cast<std::size_t>(ankle)].y,
                                             j[static_cast<std::size_t>(ankle)].z - 0.1f};
    };
    leg(-0.125f, p.knee_left, joint::knee_left, joint::ankle_left, joint::foot_left);
    leg(0.125f, p.knee_right, joint::knee_right, joint::ankle_right, joint::foot_right);
    return j;
}

// A coordinates-table text: the coordinate in millimetres, single precision,
// nearest integer.
inline std::string mm(float metres) {
    return std::to_string(assessment::round_half_even(static_cast<float>(metres * 1000.0)));
}

// The heights the coordinates table would show for a joint set.
inline owas::TableHeights heights_of(const JointPositions& j) {
    owas::TableHeights h;
    h.shoulder_left = mm(j[joint::shoulder_left].y);
    h.elbow_left = mm(j[joint::elbow_left].y);
    h.shoulder_right = mm(j[joint::shoulder_right].y);
    h.elbow_right = mm(j[joint::elbow_right].y);
    h.foot_left = "0";
    h.foot_right = "0";
    return h;
}

inline owas::ClassificationInput input_for(const JointPositions& j) {
    owas::ClassificationInput in;
    in.joints = j;
    in.heights = heights_of(j);
    in.hip_runtime = {0.0f, 0.0f, 2.0f};  // x = 0: no walking test
    return in;
}

// Nudges two coordinates of one joint by a few float steps until `measure`
// is exactly `target`; false when no nearby position gives it.
inline bool nudge_until(JointPositions& j, int index, float TVector3f::*a, float TVector3f::*b,
                        const std::function<float(const JointPositions&)>& measure, float target) {
    constexpr int kRadius = 300;
    const TVector3f start = j[static_cast<std::size_t>(index)];
    auto steps = [&](float from) {
        std::vector<float> v(2 * kRadius + 1);
        v[kRadius] = from;
        for (int k = 1; k <= kRadius; ++k) {
            v[static_cast<std::size_t>(kRadius + k)] =
                std::nextafter(v[static_cast<std::size_t>(kRadius + k - 1)], 10.0f);
            v[static_cast<std::size_t>(kRadius - k)] =
                std::nextafter(v[static_cast<std::size_t>(kRadius - k + 1)], -10.0f);
        }
        return v;
    };
    const std::vector<float> va = steps(start.*a), vb = steps(start.*b);
    for (int radius = 0; radius <= kRadius; ++radius)
        for (int da = -radius; da <= radius; ++da)
            for (int db = -radius; db <= radius; ++db) {
                if (std::abs(da) != radius && std::abs(db) != radius)
                    continue;
                TVector3f v = start;
                v.*a = va[static_cast<std::size_t>(kRadius + da)];
                v.*b = vb[static_cast<std::size_t>(kRadius + db)];
                j[static_cast<std::size_t>(index)] = v;
                if (measure(j) == target)
                    return true;
            }
    j[static_cast<std::size_t>(index)] = start;
    return false;
}

}  // namespace owas_test
