#include "bodytrack/joint_offsets.h"

#include "nui/nui_api.h"

namespace bodytrack {

using body::Mat3;
using body::rot_x;
using body::rot_y;
using body::rot_z;

const JointOffsets& sensor_joint_offsets() {
    // Mean over four people and seven actions; measured person by person,
    // learning from the other three (docs/bodytrack.md).
    static const JointOffsets offsets{{{
        {-0.0297f, 0.0152f, -0.0137f},   // hip centre
        {-0.0273f, -0.0777f, -0.0297f},  // spine
        {-0.0192f, -0.0269f, -0.0233f},  // shoulder centre
        {-0.0115f, 0.0102f, -0.0564f},   // head
        {-0.0304f, -0.0982f, -0.0083f},  // shoulder left
        {-0.0057f, -0.0414f, -0.0174f},  // elbow left
        {-0.0270f, -0.0154f, -0.0118f},  // wrist left
        {-0.0320f, 0.0098f, -0.0119f},   // hand left
        {-0.0110f, -0.0896f, -0.0242f},  // shoulder right
        {-0.0291f, -0.0356f, -0.0093f},  // elbow right
        {-0.0047f, -0.0143f, -0.0070f},  // wrist right
        {-0.0009f, 0.0097f, -0.0114f},   // hand right
        {-0.0416f, -0.0045f, -0.0103f},  // hip left
        {-0.0313f, -0.0036f, -0.0464f},  // knee left
        {-0.0393f, 0.0461f, 0.0048f},    // ankle left
        {-0.0366f, 0.0127f, -0.0474f},   // foot left
        {-0.0193f, -0.0038f, -0.0180f},  // hip right
        {-0.0017f, -0.0028f, -0.0466f},  // knee right
        {0.0140f, 0.0434f, 0.0079f},     // ankle right
        {0.0031f, 0.0092f, -0.0455f},    // foot right
    }}};
    return offsets;
}

Mat3 transposed(const Mat3& m) {
    Mat3 t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t.m[i][j] = m.m[j][i];
    return t;
}

Mat3 joint_frame(const body::Pose& pose, int joint) {
    // The same chain of rotations as body::pose_joints.
    const Mat3 heading = rot_y(pose.heading);
    const Mat3 trunk = heading * rot_x(pose.trunk_flexion) * rot_z(pose.trunk_lateral) * rot_y(pose.trunk_torsion);
    const bool left = (joint >= NUI_SKELETON_POSITION_SHOULDER_LEFT && joint <= NUI_SKELETON_POSITION_HAND_LEFT) ||
                      (joint >= NUI_SKELETON_POSITION_HIP_LEFT && joint <= NUI_SKELETON_POSITION_FOOT_LEFT);
    const body::LimbAngles& limb = left ? pose.left : pose.right;
    const float side = left ? 1.0f : -1.0f;
    const Mat3 upper = trunk * rot_x(-limb.shoulder_flexion) * rot_z(side * limb.shoulder_abduction);
    const Mat3 thigh = heading * rot_x(-limb.hip_flexion) * rot_z(side * limb.hip_abduction);
    switch (joint) {
    case NUI_SKELETON_POSITION_SPINE:
    case NUI_SKELETON_POSITION_SHOULDER_CENTER:
    case NUI_SKELETON_POSITION_HEAD:
    case NUI_SKELETON_POSITION_SHOULDER_LEFT:
    case NUI_SKELETON_POSITION_SHOULDER_RIGHT: return trunk;
    case NUI_SKELETON_POSITION_ELBOW_LEFT:
    case NUI_SKELETON_POSITION_ELBOW_RIGHT: return upper;
    case NUI_SKELETON_POSITION_WRIST_LEFT:
    case NUI_SKELETON_POSITION_WRIST_RIGHT:
    case NUI_SKELETON_POSITION_HAND_LEFT:
    case NUI_SKELETON_POSITION_HAND_RIGHT: return upper * rot_x(-limb.elbow);
    case NUI_SKELETON_POSITION_KNEE_LEFT:
    case NUI_SKELETON_POSITION_KNEE_RIGHT: return thigh;
    case NUI_SKELETON_POSITION_ANKLE_LEFT:
    case NUI_SKELETON_POSITION_ANKLE_RIGHT:
    case NUI_SKELETON_POSITION_FOOT_LEFT:
    case NUI_SKELETON_POSITION_FOOT_RIGHT: return thigh * rot_x(limb.knee);
    default: return heading;
    }
}

body::Joints offset_joints(const body::Pose& pose, const body::Joints& joints, const JointOffsets& offsets) {
    body::Joints out = joints;
    for (int j = 0; j < body::kJointCount; ++j) {
        const auto ju = static_cast<std::size_t>(j);
        out[ju] = out[ju] + joint_frame(pose, j) * offsets.offset[ju];
    }
    return out;
}

}  // namespace bodytrack
