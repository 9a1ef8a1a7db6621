// Where a real sensor's skeleton puts each joint relative to our body model's
// joint: its tracker places the hip centre, shoulders, hands and feet by its
// own conventions, not where our capsules meet. Each offset lives in the
// frame of the segment the joint ends (the pelvis's heading for the hips,
// the trunk for the spine, neck and shoulders, the upper arm for the elbow,
// the forearm for wrist and hand, the thigh for the knee, the shank for the
// ankle, the heading for the foot: the sensor's foot does not pitch with the
// shank), so it turns with the body.
#pragma once

#include <array>

#include "body/body.h"
#include "body/rotation.h"

namespace bodytrack {

using geometry::TVector3f;

struct JointOffsets {
    std::array<TVector3f, body::kJointCount> offset{};  // metres, in each joint's segment frame
    // Added for each 90 degrees of trunk flexion: the sensor's joints do not
    // follow a bending trunk as the body's do (it sees a bent trunk less bent).
    std::array<TVector3f, body::kJointCount> per_flexion{};
    // Added for each 90 degrees of flexion beyond kDeepFlexion: in a deep
    // bend the sensor's hip centre drops faster than a line through the
    // shallower bends follows.
    std::array<TVector3f, body::kJointCount> per_deep_flexion{};
};

inline constexpr float kDeepFlexion = 45.0f;  // degrees

// The trunk flexion's share of per_flexion at pose.
inline float flexion_share(const body::Pose& pose) { return pose.trunk_flexion / 90.0f; }
// Its share of per_deep_flexion.
inline float deep_flexion_share(const body::Pose& pose) {
    return pose.trunk_flexion > kDeepFlexion ? (pose.trunk_flexion - kDeepFlexion) / 90.0f : 0.0f;
}

// Learned from depth recordings of real people against the sensor's own
// skeletons (bench/kinect_depth_eval --print-offsets).
const JointOffsets& sensor_joint_offsets();

// The segment frame of a joint in room coordinates (columns: the segment's
// left, up and forward).
body::Mat3 joint_frame(const body::Pose& pose, int joint);
body::Mat3 transposed(const body::Mat3& m);

// Offsets are for a body this tall and grow with the height.
inline constexpr float kOffsetHeight = 1.65f;

// joints (a body's room coordinates at pose) moved by the offsets.
body::Joints offset_joints(const body::Pose& pose, float height, const body::Joints& joints,
                           const JointOffsets& offsets);

}  // namespace bodytrack
