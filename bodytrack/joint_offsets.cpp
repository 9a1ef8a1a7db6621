#include "bodytrack/joint_offsets.h"

#include "nui/nui_api.h"

namespace bodytrack {

using body::Mat3;
using body::rot_x;
using body::rot_y;
using body::rot_z;

const JointOffsets& sensor_joint_offsets() {
    // Over four people and seven actions, for a body 1.65 m tall, a line in
    // the trunk flexion; measured person by person, learning from the other
    // three (docs/bodytrack.md).
    static const JointOffsets offsets = [] {
        JointOffsets o;
        o.offset = {{
            {-0.0257f, 0.0273f, -0.0156f},   // hip centre
            {-0.0238f, -0.0737f, -0.0367f},  // spine
            {-0.0210f, -0.0235f, -0.0210f},  // shoulder centre
            {-0.0146f, 0.0119f, -0.0535f},   // head
            {-0.0337f, -0.0969f, -0.0063f},  // shoulder left
            {-0.0076f, -0.0347f, -0.0239f},  // elbow left
            {-0.0244f, -0.0055f, -0.0199f},  // wrist left
            {-0.0288f, 0.0233f, -0.0199f},   // hand left
            {-0.0085f, -0.0920f, -0.0227f},  // shoulder right
            {-0.0276f, -0.0311f, -0.0105f},  // elbow right
            {-0.0039f, -0.0074f, -0.0127f},  // wrist right
            {0.0008f, 0.0209f, -0.0166f},    // hand right
            {-0.0398f, 0.0075f, -0.0066f},   // hip left
            {-0.0321f, 0.0041f, -0.0411f},   // knee left
            {-0.0383f, 0.0532f, 0.0022f},    // ankle left
            {-0.0355f, 0.0335f, -0.0463f},   // foot left
            {-0.0131f, 0.0087f, -0.0176f},   // hip right
            {0.0008f, 0.0051f, -0.0398f},    // knee right
            {0.0144f, 0.0545f, 0.0083f},     // ankle right
            {0.0044f, 0.0294f, -0.0386f},    // foot right
        }};
        o.per_flexion = {{
            {-0.0322f, -0.1901f, 0.1387f},   // hip centre
            {-0.0355f, -0.0700f, 0.2239f},   // spine
            {-0.0105f, -0.1701f, 0.0599f},   // shoulder centre
            {0.0042f, -0.1665f, 0.0230f},    // head
            {0.0058f, -0.0850f, 0.0355f},    // shoulder left
            {0.0011f, -0.0458f, 0.0921f},    // elbow left
            {-0.0656f, -0.0637f, 0.0582f},   // wrist left
            {-0.0569f, -0.0891f, 0.0751f},   // hand left
            {-0.0191f, -0.0741f, 0.0766f},   // shoulder right
            {0.0070f, -0.0470f, 0.0274f},    // elbow right
            {-0.0006f, -0.0499f, 0.0380f},   // wrist right
            {-0.0184f, -0.0661f, 0.0488f},   // hand right
            {-0.0164f, -0.1687f, 0.0511f},   // hip left
            {-0.0042f, -0.0087f, -0.0464f},  // knee left
            {-0.0038f, 0.0539f, 0.0241f},    // ankle left
            {-0.0032f, 0.0191f, 0.0378f},    // foot left
            {-0.0417f, -0.1820f, 0.0763f},   // hip right
            {-0.0139f, 0.0149f, -0.0468f},   // knee right
            {0.0204f, 0.0308f, 0.0412f},     // ankle right
            {0.0067f, -0.0057f, 0.0668f},    // foot right
        }};
        return o;
    }();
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
    case NUI_SKELETON_POSITION_ANKLE_RIGHT: return thigh * rot_x(limb.knee);
    default: return heading;
    }
}

body::Joints offset_joints(const body::Pose& pose, float height, const body::Joints& joints,
                           const JointOffsets& offsets) {
    body::Joints out = joints;
    for (int j = 0; j < body::kJointCount; ++j) {
        const auto ju = static_cast<std::size_t>(j);
        const TVector3f offset = offsets.offset[ju] + offsets.per_flexion[ju] * flexion_share(pose);
        out[ju] = out[ju] + joint_frame(pose, j) * (offset * (height / kOffsetHeight));
    }
    return out;
}

}  // namespace bodytrack
