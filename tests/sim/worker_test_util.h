// Helpers shared by the simulated worker's tests: noise-free sensor frames and
// an OWAS reading of a skeleton with the default thresholds.
#pragma once

#include <cmath>
#include <vector>

#include "geometry/body_geometry.h"
#include "runtimes/sim/worker/scenario.h"
#include "runtimes/sim/worker/sensor_model.h"
#include "runtimes/sim/worker/world.h"

namespace sim::testing {

inline SensorView front_sensor() {
    SensorView v;  // the default placement: origin, 0.8 m high, looking along -z
    v.skeleton_enabled = true;
    return v;
}

inline NoiseSettings no_noise() { return {0.0f, 0.0f, 1}; }

inline NUI_SKELETON_FRAME sensor_frame(const std::vector<PersonState>& people, const SensorView& view,
                                       std::int64_t t_ms = 0) {
    SensorRenderer renderer;
    SensorModel model(no_noise());
    NUI_SKELETON_FRAME frame;
    model.skeleton_frame(t_ms, view, people, renderer, frame);
    return frame;
}

// A pointer into a temporary frame would dangle.
const NUI_SKELETON_DATA* first_tracked(NUI_SKELETON_FRAME&&) = delete;
inline const NUI_SKELETON_DATA* first_tracked(const NUI_SKELETON_FRAME& frame) {
    for (const NUI_SKELETON_DATA& d : frame.SkeletonData)
        if (d.eTrackingState == NUI_SKELETON_TRACKED)
            return &d;
    return nullptr;
}

// A copy of the first tracked skeleton, or an untracked one.
inline NUI_SKELETON_DATA tracked_copy(const NUI_SKELETON_FRAME& frame) {
    const NUI_SKELETON_DATA* d = first_tracked(frame);
    return d != nullptr ? *d : NUI_SKELETON_DATA{};
}

inline PersonState person_in(const body::Pose& pose, float height = 1.75f) {
    PersonState p;
    p.height = height;
    p.pose = pose;
    p.joints = body::pose_joints(body::dimensions_for_height(height), pose);
    return p;
}

inline body::Pose facing_sensor() {
    body::Pose p;
    p.z = -3.0f;
    return p;
}

// Joint set coordinates: hip centre above the origin, lower ankle at y = 0.
inline geometry::JointPositions centred(const NUI_SKELETON_DATA& d) {
    geometry::JointPositions j;
    const Vector4 hc = d.SkeletonPositions[NUI_SKELETON_POSITION_HIP_CENTER];
    const float floor = std::min(d.SkeletonPositions[NUI_SKELETON_POSITION_ANKLE_LEFT].y,
                                 d.SkeletonPositions[NUI_SKELETON_POSITION_ANKLE_RIGHT].y);
    for (std::size_t i = 0; i < j.size(); ++i) {
        const Vector4& p = d.SkeletonPositions[i];
        j[i] = {p.x - hc.x, p.y - floor, p.z - hc.z};
    }
    return j;
}

// The trunk, arms and legs digits of one skeleton with the default thresholds;
// walking is judged by the caller from the hip speed. A legs value of 0 means
// "unchanged" (feet level, one knee straight and one bent).
inline OwasCode owas_of(const geometry::JointPositions& j) {
    using namespace geometry;
    const BodyPlanes planes = planos_cuerpo(j);
    const bool bent = std::fabs(flexion_tronco(j, planes)) >= 20.0f;
    const bool turned = lateralizacion_tronco(j, planes) >= 20.0f || torsion_tronco(j, planes) >= 10.0f;
    OwasCode code;
    code.trunk = 1 + (bent ? 1 : 0) + (turned ? 2 : 0);
    auto mm = [&](int i) { return std::lround(j[static_cast<std::size_t>(i)].y * 1000.0f); };
    code.arms = 1 + (mm(joint::elbow_left) > mm(joint::shoulder_left) ? 1 : 0) +
                (mm(joint::elbow_right) > mm(joint::shoulder_right) ? 1 : 0);
    const bool unilateral = std::labs(mm(joint::foot_right) - mm(joint::foot_left)) > 50;
    const bool left_straight = 180.0f - flexion_rodilla(j, Side::Left) > 150.0f;
    const bool right_straight = 180.0f - flexion_rodilla(j, Side::Right) > 150.0f;
    if (!unilateral && left_straight && right_straight)
        code.legs = 2;
    else if (unilateral && (left_straight || right_straight))
        code.legs = 3;
    else if (!unilateral && !left_straight && !right_straight)
        code.legs = 4;
    else if (unilateral)
        code.legs = 5;
    else
        code.legs = 0;
    const TVector3f origin{};
    if (anguloentrerectas(j[joint::ankle_left], j[joint::knee_left], origin, kVertical) > 65.0f &&
        anguloentrerectas(j[joint::ankle_right], j[joint::knee_right], origin, kVertical) > 65.0f)
        code.legs = 6;
    return code;
}

}  // namespace sim::testing
