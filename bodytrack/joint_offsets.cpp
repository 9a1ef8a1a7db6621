#include "bodytrack/joint_offsets.h"

#include "nui/nui_api.h"

namespace bodytrack {

using body::Mat3;
using body::rot_x;
using body::rot_y;
using body::rot_z;

const JointOffsets& sensor_joint_offsets() {
    // Over four people and seven actions, for a body 1.65 m tall, a line in
    // the trunk flexion bending at kDeepFlexion; measured person by person,
    // learning from the other three (docs/bodytrack.md).
    static const JointOffsets offsets = [] {
        JointOffsets o;
        o.offset = {{
            {-0.0242f, 0.0335f, -0.0139f},   // hip centre
            {-0.0222f, -0.0670f, -0.0364f},  // spine
            {-0.0205f, -0.0168f, -0.0223f},  // shoulder centre
            {-0.0143f, 0.0171f, -0.0530f},   // head
            {-0.0325f, -0.0907f, -0.0082f},  // shoulder left
            {-0.0059f, -0.0275f, -0.0224f},  // elbow left
            {-0.0231f, 0.0021f, -0.0199f},   // wrist left
            {-0.0271f, 0.0300f, -0.0208f},   // hand left
            {-0.0080f, -0.0857f, -0.0230f},  // shoulder right
            {-0.0282f, -0.0242f, -0.0091f},  // elbow right
            {-0.0050f, -0.0002f, -0.0117f},  // wrist right
            {-0.0002f, 0.0283f, -0.0164f},   // hand right
            {-0.0381f, 0.0136f, -0.0045f},   // hip left
            {-0.0318f, 0.0068f, -0.0391f},   // knee left
            {-0.0387f, 0.0538f, 0.0039f},    // ankle left
            {-0.0358f, 0.0338f, -0.0450f},   // foot left
            {-0.0116f, 0.0148f, -0.0154f},   // hip right
            {0.0008f, 0.0081f, -0.0376f},    // knee right
            {0.0135f, 0.0558f, 0.0101f},     // ankle right
            {0.0032f, 0.0296f, -0.0373f},    // foot right
        }};
        o.per_flexion = {{
            {-0.0267f, -0.1125f, 0.1797f},  // hip centre
            {-0.0170f, -0.0562f, 0.2115f},  // spine
            {-0.0012f, -0.1262f, 0.0127f},  // shoulder centre
            {-0.0039f, -0.1253f, 0.0098f},  // head
            {-0.0058f, -0.0363f, 0.0361f},  // shoulder left
            {0.0053f, -0.0259f, 0.0658f},   // elbow left
            {-0.0402f, -0.0159f, 0.0573f},  // wrist left
            {-0.0295f, -0.0127f, 0.0890f},  // hand left
            {-0.0111f, -0.0471f, 0.0405f},  // shoulder right
            {-0.0004f, -0.0141f, 0.0508f},  // elbow right
            {0.0053f, -0.0180f, 0.0298f},   // wrist right
            {-0.0141f, -0.0159f, 0.0417f},  // hand right
            {-0.0199f, -0.0988f, 0.0922f},  // hip left
            {-0.0008f, 0.0681f, -0.0561f},  // knee left
            {0.0169f, 0.1001f, 0.0206f},    // ankle left
            {0.0092f, 0.0471f, 0.0589f},    // foot left
            {-0.0219f, -0.1028f, 0.0944f},  // hip right
            {-0.0019f, 0.1031f, -0.0374f},  // knee right
            {0.0230f, 0.0845f, 0.0077f},    // ankle right
            {0.0309f, 0.0382f, 0.0700f},    // foot right
        }};
        o.per_deep_flexion = {{
            {-0.0815f, -0.4182f, -0.1621f},  // hip centre
            {-0.1468f, 0.1446f, 0.0830f},    // spine
            {-0.0945f, -0.0560f, 0.3796f},   // shoulder centre
            {0.0481f, -0.2051f, 0.2000f},    // head
            {-0.0168f, -0.2043f, 0.0761f},   // shoulder left
            {-0.0219f, 0.0403f, 0.1541f},    // elbow left
            {-0.1572f, -0.1396f, 0.1240f},   // wrist left
            {-0.1919f, -0.3285f, 0.0013f},   // hand left
            {-0.0462f, 0.0040f, 0.2682f},    // shoulder right
            {0.0412f, 0.0209f, -0.1390f},    // elbow right
            {0.0123f, 0.0316f, 0.0273f},     // wrist right
            {0.0322f, -0.0360f, -0.0014f},   // hand right
            {-0.0521f, -0.3842f, -0.1223f},  // hip left
            {-0.0081f, -0.4405f, -0.0082f},  // knee left
            {-0.1115f, -0.3005f, 0.0144f},   // ankle left
            {-0.0613f, -0.1993f, -0.1274f},  // foot left
            {-0.1869f, -0.4378f, 0.0318f},   // hip right
            {-0.0647f, -0.5163f, -0.0826f},  // knee right
            {-0.0006f, -0.3213f, 0.1136f},   // ankle right
            {-0.1305f, -0.2631f, -0.0500f},  // foot right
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
        const TVector3f offset = offsets.offset[ju] + offsets.per_flexion[ju] * flexion_share(pose) +
                                 offsets.per_deep_flexion[ju] * deep_flexion_share(pose);
        out[ju] = out[ju] + joint_frame(pose, j) * (offset * (height / kOffsetHeight));
    }
    return out;
}

}  // namespace bodytrack
