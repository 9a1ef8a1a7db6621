#include "bodytrack/joint_offsets.h"

#include "nui/nui_api.h"

namespace bodytrack {

using body::Mat3;
using body::rot_x;
using body::rot_y;
using body::rot_z;

const JointOffsets& sensor_joint_offsets() {
    static const JointOffsets offsets{};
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
