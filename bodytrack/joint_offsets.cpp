#include "bodytrack/joint_offsets.h"

#include "nui/nui_api.h"

namespace bodytrack {

using body::Mat3;
using body::rot_x;
using body::rot_y;
using body::rot_z;

const JointOffsets& sensor_joint_offsets() {
    // Mean over four people and seven actions, for a body 1.65 m tall;
    // measured person by person, learning from the other three (docs/bodytrack.md).
    static const JointOffsets offsets{{{
        {-0.0283f, 0.0068f, -0.0076f},   // hip centre
        {-0.0264f, -0.0888f, -0.0243f},  // spine
        {-0.0201f, -0.0469f, -0.0197f},  // shoulder centre
        {-0.0120f, -0.0145f, -0.0555f},  // head
        {-0.0347f, -0.1156f, -0.0073f},  // shoulder left
        {-0.0074f, -0.0487f, -0.0204f},  // elbow left
        {-0.0245f, -0.0153f, -0.0124f},  // wrist left
        {-0.0282f, 0.0121f, -0.0109f},   // hand left
        {-0.0064f, -0.1094f, -0.0171f},  // shoulder right
        {-0.0269f, -0.0427f, -0.0074f},  // elbow right
        {-0.0061f, -0.0154f, -0.0067f},  // wrist right
        {-0.0034f, 0.0121f, -0.0094f},   // hand right
        {-0.0422f, -0.0109f, -0.0043f},  // hip left
        {-0.0323f, 0.0007f, -0.0457f},   // knee left
        {-0.0383f, 0.0588f, 0.0067f},    // ankle left
        {-0.0362f, 0.0248f, -0.0480f},   // foot left
        {-0.0153f, -0.0104f, -0.0121f},  // hip right
        {-0.0009f, 0.0024f, -0.0453f},   // knee right
        {0.0130f, 0.0568f, 0.0116f},     // ankle right
        {0.0025f, 0.0213f, -0.0440f},    // foot right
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

body::Joints offset_joints(const body::Pose& pose, float height, const body::Joints& joints,
                           const JointOffsets& offsets) {
    body::Joints out = joints;
    for (int j = 0; j < body::kJointCount; ++j) {
        const auto ju = static_cast<std::size_t>(j);
        out[ju] = out[ju] + joint_frame(pose, j) * (offsets.offset[ju] * (height / kOffsetHeight));
    }
    return out;
}

}  // namespace bodytrack
