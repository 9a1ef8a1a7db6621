// The human body: a parametric 20-joint skeleton posed by joint angles through
// forward kinematics, and its surface. The simulator renders it; the depth
// tracker fits it.
//
// World frame: metres, y up, floor at y = 0. A person with heading 0 faces
// world +z; a positive heading turns him to his left (counter-clockwise seen
// from above). The body frame is x to the person's left, y up, z forward.
#pragma once

#include <array>
#include <string_view>

#include "body/shape.h"

namespace body {

inline constexpr int kJointCount = 20;
using Joints = std::array<TVector3f, kJointCount>;

// Segment lengths in metres, from standard proportions of the standing height.
struct BodyDimensions {
    float height = 1.75f;
    float ankle_height = 0, shank = 0, thigh = 0;
    float hip_half_width = 0, hip_centre_above_hips = 0;
    float spine_above_hip_centre = 0, trunk = 0;  // hip centre to shoulder centre
    float shoulder_half_width = 0, shoulder_drop = 0;
    float neck_to_head = 0;
    float upper_arm = 0, forearm = 0, hand = 0;
    float foot_forward = 0, foot_drop = 0;
    float head_radius = 0;
};

BodyDimensions dimensions_for_height(float height);

// Joint angles in degrees. Zero is upright standing, arms hanging, feet flat.
struct LimbAngles {
    float shoulder_flexion = 0;    // arm forward and up; 180 points the arm straight up
    float shoulder_abduction = 0;  // arm out to the side
    float elbow = 0;               // forearm bends forward from the upper arm
    float wrist = 0;
    float hip_flexion = 0;    // thigh forward
    float hip_abduction = 0;  // thigh out to the side
    float knee = 0;           // shank bends back from the thigh
    float ankle = 0;          // toes down, measured from a flat foot
};

struct Pose {
    float x = 0, z = 0;       // pelvis over the floor
    float heading = 0;        // degrees
    float trunk_flexion = 0;  // forward
    float trunk_lateral = 0;  // towards the person's right
    float trunk_torsion = 0;  // shoulders turned to the person's left
    float neck_flexion = 0;
    LimbAngles left, right;
};

// Every angle of a pose by name (the scenario file's keys). Returns null for
// an unknown name.
float* pose_angle(Pose& pose, std::string_view name);
const float* pose_angle(const Pose& pose, std::string_view name);
// The names pose_angle accepts, for messages and docs.
std::string_view pose_angle_names();

// Linear blend of every field; the heading takes the short way round.
Pose blend(const Pose& a, const Pose& b, float s);

// Forward kinematics: the 20 joints in the runtime's joint order, in world
// coordinates. The pelvis height is chosen so that the lowest point of contact
// (heels, soles, knees) rests on the floor.
Joints pose_joints(const BodyDimensions& body, const Pose& pose);

// Capsules for limbs and trunk and a sphere for the head, around the joints.
// Also serves replayed skeletons, whose joints come from a recording.
// Segments touching a joint that is not present are left out.
BodyShape shape_from_joints(const Joints& joints, float height, std::uint8_t player,
                            const std::array<bool, kJointCount>* present = nullptr);

// Radius of the body around a joint: how far its own surface lies from it.
float joint_radius(int joint, float height);

}  // namespace body
