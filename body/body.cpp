/*
 * Turns a pose, given as joint angles, into joint positions and then into capsules and a sphere
 * around them. Lengths and radii are fractions of the standing height, so one number sizes the
 * whole body. pose_joints works outward from the hip centre, and only at the end turns the result
 * by the heading and sets it on the floor. shape_from_joints needs just joints and a height, from
 * whatever source. Pose angles can also be reached by name through one table.
 */
#include "body/body.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "body/rotation.h"
#include "nui/nui_api.h"

namespace body {

// Upright, the lengths below the hip centre add up to 0.039 + 0.246 + 0.245 + 0.03 = 0.56 of the
// height, so a 1.75 m body has its hip centre 0.98 m above the floor. Trunk, neck and head radius
// add 0.26 + 0.10 + 0.06, which puts the top of the head at 0.98 of the height.
BodyDimensions dimensions_for_height(float h) {
    BodyDimensions d;
    d.height = h;
    d.ankle_height = 0.039f * h;
    d.shank = 0.246f * h;
    d.thigh = 0.245f * h;
    d.hip_half_width = 0.05f * h;
    d.hip_centre_above_hips = 0.03f * h;
    d.spine_above_hip_centre = 0.10f * h;
    d.trunk = 0.26f * h;
    d.shoulder_half_width = 0.10f * h;
    d.shoulder_drop = 0.015f * h;
    d.neck_to_head = 0.10f * h;
    d.upper_arm = 0.186f * h;
    d.forearm = 0.146f * h;
    d.hand = 0.05f * h;
    d.foot_forward = 0.06f * h;
    d.foot_drop = 0.025f * h;
    d.head_radius = 0.06f * h;
    return d;
}

namespace {

// One of the two member pointers is set in each row: field when side is 0, limb_field otherwise.
// field_of picks by side without testing for null, so a new row must keep this pairing.
struct AngleField {
    std::string_view name;
    float Pose::*field;
    float LimbAngles::*limb_field;
    int side;  // 0 whole body, 1 left, 2 right
};

// pose_angle searches this table and pose_angle_names prints it, so a new row serves both.
// Position and heading have no row, so asking for them by name gives null.
constexpr AngleField kAngleFields[] = {
    {"trunk_flexion", &Pose::trunk_flexion, nullptr, 0},
    {"trunk_lateral", &Pose::trunk_lateral, nullptr, 0},
    {"trunk_torsion", &Pose::trunk_torsion, nullptr, 0},
    {"neck_flexion", &Pose::neck_flexion, nullptr, 0},
    {"l_shoulder_flexion", nullptr, &LimbAngles::shoulder_flexion, 1},
    {"l_shoulder_abduction", nullptr, &LimbAngles::shoulder_abduction, 1},
    {"l_elbow", nullptr, &LimbAngles::elbow, 1},
    {"l_wrist", nullptr, &LimbAngles::wrist, 1},
    {"l_hip_flexion", nullptr, &LimbAngles::hip_flexion, 1},
    {"l_hip_abduction", nullptr, &LimbAngles::hip_abduction, 1},
    {"l_knee", nullptr, &LimbAngles::knee, 1},
    {"l_ankle", nullptr, &LimbAngles::ankle, 1},
    {"r_shoulder_flexion", nullptr, &LimbAngles::shoulder_flexion, 2},
    {"r_shoulder_abduction", nullptr, &LimbAngles::shoulder_abduction, 2},
    {"r_elbow", nullptr, &LimbAngles::elbow, 2},
    {"r_wrist", nullptr, &LimbAngles::wrist, 2},
    {"r_hip_flexion", nullptr, &LimbAngles::hip_flexion, 2},
    {"r_hip_abduction", nullptr, &LimbAngles::hip_abduction, 2},
    {"r_knee", nullptr, &LimbAngles::knee, 2},
    {"r_ankle", nullptr, &LimbAngles::ankle, 2},
};

float* field_of(Pose& pose, const AngleField& f) {
    if (f.side == 0)
        return &(pose.*f.field);
    LimbAngles& limb = f.side == 1 ? pose.left : pose.right;
    return &(limb.*f.limb_field);
}

float lerp(float a, float b, float s) { return a + (b - a) * s; }

// The values are given by position, so their order must match the declaration order of LimbAngles;
// swapping two lines would still compile and mix up two joints.
LimbAngles blend_limb(const LimbAngles& a, const LimbAngles& b, float s) {
    return {lerp(a.shoulder_flexion, b.shoulder_flexion, s),
            lerp(a.shoulder_abduction, b.shoulder_abduction, s),
            lerp(a.elbow, b.elbow, s),
            lerp(a.wrist, b.wrist, s),
            lerp(a.hip_flexion, b.hip_flexion, s),
            lerp(a.hip_abduction, b.hip_abduction, s),
            lerp(a.knee, b.knee, s),
            lerp(a.ankle, b.ankle, s)};
}

}  // namespace

float* pose_angle(Pose& pose, std::string_view name) {
    for (const AngleField& f : kAngleFields)
        if (f.name == name)
            return field_of(pose, f);
    return nullptr;
}

const float* pose_angle(const Pose& pose, std::string_view name) { return pose_angle(const_cast<Pose&>(pose), name); }

std::string_view pose_angle_names() {
    // Built on the first call and kept in a static, because the returned view points into this
    // string and must stay valid after the function ends.
    static const std::string names = [] {
        std::string s;
        for (const AngleField& f : kAngleFields) {
            if (!s.empty())
                s += ", ";
            s += f.name;
        }
        return s;
    }();
    return names;
}

Pose blend(const Pose& a, const Pose& b, float s) {
    Pose r;
    r.x = lerp(a.x, b.x, s);
    r.z = lerp(a.z, b.z, s);
    // The remainder brings the difference into -180 to 180 degrees: from 350 to 10 the plain
    // difference is -340, the remainder is 20, and halfway gives 360. The result is not wrapped
    // back.
    float dh = std::remainder(b.heading - a.heading, 360.0f);
    r.heading = a.heading + dh * s;
    r.trunk_flexion = lerp(a.trunk_flexion, b.trunk_flexion, s);
    r.trunk_lateral = lerp(a.trunk_lateral, b.trunk_lateral, s);
    r.trunk_torsion = lerp(a.trunk_torsion, b.trunk_torsion, s);
    r.neck_flexion = lerp(a.neck_flexion, b.neck_flexion, s);
    r.left = blend_limb(a.left, b.left, s);
    r.right = blend_limb(a.right, b.right, s);
    return r;
}

namespace {

// Radii as fractions of the standing height.
constexpr float kTorsoRadius = 0.075f;
constexpr float kPelvisRadius = 0.065f;
constexpr float kShoulderRadius = 0.035f;
constexpr float kNeckRadius = 0.03f;
constexpr float kUpperArmRadius = 0.025f;
constexpr float kForearmRadius = 0.02f;
constexpr float kHandRadius = 0.02f;
constexpr float kThighRadius = 0.04f;
constexpr float kShankRadius = 0.03f;
constexpr float kFootRadius = 0.022f;

}  // namespace

// Knee and elbow take the wider of their two segments: the knee gets the thigh's 0.04, not the
// shank's 0.03, which is 0.07 m for a height of 1.75 m.
float joint_radius(int joint, float height) {
    float r = 0;
    switch (joint) {
    case NUI_SKELETON_POSITION_HIP_CENTER: r = kPelvisRadius; break;
    case NUI_SKELETON_POSITION_SPINE:
    case NUI_SKELETON_POSITION_SHOULDER_CENTER: r = kTorsoRadius; break;
    case NUI_SKELETON_POSITION_HEAD: r = 0.06f; break;
    case NUI_SKELETON_POSITION_SHOULDER_LEFT:
    case NUI_SKELETON_POSITION_SHOULDER_RIGHT: r = kShoulderRadius; break;
    case NUI_SKELETON_POSITION_ELBOW_LEFT:
    case NUI_SKELETON_POSITION_ELBOW_RIGHT: r = kUpperArmRadius; break;
    case NUI_SKELETON_POSITION_WRIST_LEFT:
    case NUI_SKELETON_POSITION_WRIST_RIGHT: r = kForearmRadius; break;
    case NUI_SKELETON_POSITION_HAND_LEFT:
    case NUI_SKELETON_POSITION_HAND_RIGHT: r = kHandRadius; break;
    case NUI_SKELETON_POSITION_HIP_LEFT:
    case NUI_SKELETON_POSITION_HIP_RIGHT: r = kPelvisRadius; break;
    case NUI_SKELETON_POSITION_KNEE_LEFT:
    case NUI_SKELETON_POSITION_KNEE_RIGHT: r = kThighRadius; break;
    case NUI_SKELETON_POSITION_ANKLE_LEFT:
    case NUI_SKELETON_POSITION_ANKLE_RIGHT: r = kShankRadius; break;
    default: r = kFootRadius; break;
    }
    return r * height;
}

Joints pose_joints(const BodyDimensions& d, const Pose& pose) {
    Joints j{};
    const TVector3f down{0, -1, 0};
    j[NUI_SKELETON_POSITION_HIP_CENTER] = {0, 0, 0};
    j[NUI_SKELETON_POSITION_HIP_LEFT] = {d.hip_half_width, -d.hip_centre_above_hips, 0};
    j[NUI_SKELETON_POSITION_HIP_RIGHT] = {-d.hip_half_width, -d.hip_centre_above_hips, 0};

    // Torsion about the trunk's own axis first, then the bend sideways, then forward.
    const Mat3 trunk = rot_x(pose.trunk_flexion) * rot_z(pose.trunk_lateral) * rot_y(pose.trunk_torsion);
    const TVector3f sc = trunk * TVector3f{0, d.trunk, 0};
    j[NUI_SKELETON_POSITION_SPINE] = trunk * TVector3f{0, d.spine_above_hip_centre, 0};
    j[NUI_SKELETON_POSITION_SHOULDER_CENTER] = sc;
    j[NUI_SKELETON_POSITION_HEAD] = sc + trunk * rot_x(pose.neck_flexion) * TVector3f{0, d.neck_to_head, 0};

    // Each matrix is its parent's times a local bend, so a bend acts in the parent's own frame and
    // the arm follows the trunk. Arms hang along -y, and rot_x by a negative angle swings them
    // forward: flexion 90 points the upper arm to +z. side mirrors the sideways parts alone, so
    // positive abduction lifts either arm outward.
    auto arm = [&](const LimbAngles& a, float side, int shoulder) {
        const TVector3f sh = sc + trunk * TVector3f{side * d.shoulder_half_width, -d.shoulder_drop, 0};
        const Mat3 upper = trunk * rot_x(-a.shoulder_flexion) * rot_z(side * a.shoulder_abduction);
        const TVector3f el = sh + upper * (down * d.upper_arm);
        const Mat3 fore = upper * rot_x(-a.elbow);
        const TVector3f wr = el + fore * (down * d.forearm);
        const TVector3f ha = wr + fore * rot_x(-a.wrist) * (down * d.hand);
        j[static_cast<std::size_t>(shoulder)] = sh;
        j[static_cast<std::size_t>(shoulder + 1)] = el;
        j[static_cast<std::size_t>(shoulder + 2)] = wr;
        j[static_cast<std::size_t>(shoulder + 3)] = ha;
    };
    arm(pose.left, 1.0f, NUI_SKELETON_POSITION_SHOULDER_LEFT);
    arm(pose.right, -1.0f, NUI_SKELETON_POSITION_SHOULDER_RIGHT);

    auto leg = [&](const LimbAngles& a, float side, int hip) {
        const TVector3f hp = j[static_cast<std::size_t>(hip)];
        const Mat3 thigh = rot_x(-a.hip_flexion) * rot_z(side * a.hip_abduction);
        const TVector3f kn = hp + thigh * (down * d.thigh);
        const Mat3 shank = thigh * rot_x(a.knee);
        const TVector3f an = kn + shank * (down * d.shank);
        // The foot is turned by the ankle angle alone, not by the shank, so an angle of 0 keeps it
        // flat however the hip and knee bend.
        const TVector3f ft = an + rot_x(a.ankle) * TVector3f{0, -d.foot_drop, d.foot_forward};
        j[static_cast<std::size_t>(hip + 1)] = kn;
        j[static_cast<std::size_t>(hip + 2)] = an;
        j[static_cast<std::size_t>(hip + 3)] = ft;
    };
    leg(pose.left, 1.0f, NUI_SKELETON_POSITION_HIP_LEFT);
    leg(pose.right, -1.0f, NUI_SKELETON_POSITION_HIP_RIGHT);

    // Rest the lowest point of contact on the floor: heels, forefeet, knees.
    float lowest = 1e9f;
    // Upright, heel and forefoot both give -0.56 of the height. With hips and knees at 90 degrees
    // the shanks are vertical again, the ankles lie at -0.276 and the heels give -0.315, so the
    // hip centre drops to 0.315 of the height.
    const float knee_r = kShankRadius * d.height;
    for (int side : {NUI_SKELETON_POSITION_HIP_LEFT, NUI_SKELETON_POSITION_HIP_RIGHT}) {
        const auto s = static_cast<std::size_t>(side);
        lowest = std::min(lowest, j[s + 1].y - knee_r);
        lowest = std::min(lowest, j[s + 2].y - d.ankle_height);
        lowest = std::min(lowest, j[s + 3].y - (d.ankle_height - d.foot_drop));
    }
    // The heading turns about the vertical axis and leaves heights alone, so lowest can be found
    // before it is applied.
    const TVector3f origin{pose.x, -lowest, pose.z};
    const Mat3 heading = rot_y(pose.heading);
    for (TVector3f& p : j)
        p = origin + heading * p;
    return j;
}

// The parts come out in a fixed order, and with present null there are always 17 capsules and one
// sphere. The body fit remembers parts by index and depends on this.
BodyShape shape_from_joints(const Joints& j, float h, std::uint8_t player,
                            const std::array<bool, kJointCount>* present) {
    BodyShape shape;
    auto has = [&](int i) { return present == nullptr || (*present)[static_cast<std::size_t>(i)]; };
    // One missing end drops the whole capsule: an absent elbow removes both upper arm and forearm
    // but leaves the hand.
    auto capsule = [&](int a, int b, float radius, BodyPart part) {
        if (!has(a) || !has(b))
            return;
        shape.capsules.push_back(
            {j[static_cast<std::size_t>(a)], j[static_cast<std::size_t>(b)], radius * h, player, part});
    };
    using enum BodyPart;
    capsule(NUI_SKELETON_POSITION_SPINE, NUI_SKELETON_POSITION_SHOULDER_CENTER, kTorsoRadius, Torso);
    capsule(NUI_SKELETON_POSITION_HIP_CENTER, NUI_SKELETON_POSITION_SPINE, kPelvisRadius + 0.005f, Torso);
    capsule(NUI_SKELETON_POSITION_HIP_LEFT, NUI_SKELETON_POSITION_HIP_RIGHT, kPelvisRadius, Pelvis);
    capsule(NUI_SKELETON_POSITION_SHOULDER_LEFT, NUI_SKELETON_POSITION_SHOULDER_RIGHT, kShoulderRadius, Torso);
    capsule(NUI_SKELETON_POSITION_SHOULDER_CENTER, NUI_SKELETON_POSITION_HEAD, kNeckRadius, Torso);
    for (int s : {NUI_SKELETON_POSITION_SHOULDER_LEFT, NUI_SKELETON_POSITION_SHOULDER_RIGHT}) {
        capsule(s, s + 1, kUpperArmRadius, UpperArm);
        capsule(s + 1, s + 2, kForearmRadius, Forearm);
        capsule(s + 2, s + 3, kHandRadius, Hand);
    }
    for (int s : {NUI_SKELETON_POSITION_HIP_LEFT, NUI_SKELETON_POSITION_HIP_RIGHT}) {
        capsule(s, s + 1, kThighRadius, Thigh);
        capsule(s + 1, s + 2, kShankRadius, Shank);
        capsule(s + 2, s + 3, kFootRadius, Foot);
    }
    if (has(NUI_SKELETON_POSITION_HEAD))
        shape.spheres.push_back({j[NUI_SKELETON_POSITION_HEAD], 0.06f * h, player, Head});
    return shape;
}

}  // namespace body
