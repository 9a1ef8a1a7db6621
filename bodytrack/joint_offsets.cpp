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
            {-0.0240f, 0.0309f, -0.0145f},   // hip centre
            {-0.0223f, -0.0692f, -0.0354f},  // spine
            {-0.0207f, -0.0195f, -0.0189f},  // shoulder centre
            {-0.0148f, 0.0177f, -0.0541f},   // head
            {-0.0331f, -0.0925f, -0.0052f},  // shoulder left
            {-0.0055f, -0.0303f, -0.0207f},  // elbow left
            {-0.0222f, -0.0025f, -0.0181f},  // wrist left
            {-0.0269f, 0.0250f, -0.0186f},   // hand left
            {-0.0081f, -0.0881f, -0.0204f},  // shoulder right
            {-0.0283f, -0.0272f, -0.0059f},  // elbow right
            {-0.0048f, -0.0057f, -0.0106f},  // wrist right
            {-0.0004f, 0.0221f, -0.0153f},   // hand right
            {-0.0379f, 0.0111f, -0.0058f},   // hip left
            {-0.0319f, 0.0063f, -0.0388f},   // knee left
            {-0.0386f, 0.0546f, 0.0046f},    // ankle left
            {-0.0356f, 0.0337f, -0.0435f},   // foot left
            {-0.0114f, 0.0123f, -0.0166f},   // hip right
            {0.0010f, 0.0079f, -0.0370f},    // knee right
            {0.0137f, 0.0556f, 0.0108f},     // ankle right
            {0.0038f, 0.0287f, -0.0349f},    // foot right
        }};
        o.per_flexion = {{
            {-0.0337f, -0.1663f, 0.1547f},  // hip centre
            {-0.0315f, -0.0494f, 0.2203f},  // spine
            {-0.0091f, -0.1402f, 0.0548f},  // shoulder centre
            {0.0032f, -0.1519f, 0.0313f},   // head
            {0.0053f, -0.0672f, 0.0398f},   // shoulder left
            {-0.0014f, -0.0208f, 0.0931f},  // elbow left
            {-0.0642f, -0.0395f, 0.0826f},  // wrist left
            {-0.0537f, -0.0656f, 0.0915f},  // hand left
            {-0.0182f, -0.0523f, 0.0676f},  // shoulder right
            {0.0118f, -0.0288f, 0.0232f},   // elbow right
            {0.0090f, -0.0266f, 0.0364f},   // wrist right
            {-0.0100f, -0.0395f, 0.0432f},  // hand right
            {-0.0196f, -0.1498f, 0.0700f},  // hip left
            {-0.0010f, 0.0023f, -0.0572f},  // knee left
            {0.0006f, 0.0473f, 0.0205f},    // ankle left
            {0.0006f, 0.0178f, 0.0337f},    // foot left
            {-0.0422f, -0.1555f, 0.0884f},  // hip right
            {-0.0153f, 0.0208f, -0.0438f},  // knee right
            {0.0163f, 0.0320f, 0.0254f},    // ankle right
            {0.0042f, -0.0018f, 0.0541f},   // foot right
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
