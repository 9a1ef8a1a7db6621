/*
 * Checks that the simulated worker's body keeps its proportions and moves as its pose angles say.
 * bone_lengths() turns a set of joints into distances, which do not depend on where the body
 * stands or who looks at it, so joints from the world and from a sensor frame can be compared
 * directly. The later tests skip the world: they build joints from a body height and a pose, then
 * a solid shape from those joints.
 */
#include <gtest/gtest.h>

#include "geometry/vector3.h"
#include "tests/sim/worker_test_util.h"

namespace sim {
namespace {

// Pairs of joint indexes in the order of the NUI skeleton. Nineteen pairs link its 20 joints; the
// last, {4, 8}, spans the two shoulders, so that their distance is held fixed too.
constexpr int kBones[][2] = {{0, 1},   {1, 2},  {2, 3},   {2, 4},   {4, 5},   {5, 6},   {6, 7},
                             {2, 8},   {8, 9},  {9, 10},  {10, 11}, {0, 12},  {12, 13}, {13, 14},
                             {14, 15}, {0, 16}, {16, 17}, {17, 18}, {18, 19}, {4, 8}};

// The lengths come in the order of kBones, so one index serves for a length and for the two joints
// it lies between.
std::vector<float> bone_lengths(const body::Joints& j) {
    std::vector<float> out;
    for (const auto& b : kBones)
        out.push_back(distancef(j[static_cast<std::size_t>(b[0])], j[static_cast<std::size_t>(b[1])]));
    return out;
}

TEST(Body, BoneLengthsStayConstantOverTheWorkCycle) {
    const WorldSim world(*builtin_scenario("work-cycle"));
    const auto reference = bone_lengths(world.people_at(0).front().joints);
    for (double t = 0; t < world.cycle_seconds(); t += 0.37) {
        const auto lengths = bone_lengths(world.people_at(t).front().joints);
        for (std::size_t b = 0; b < lengths.size(); ++b)
            ASSERT_NEAR(lengths[b], reference[b], 1e-4f) << "bone " << b << " at " << t << " s";
    }
}

TEST(Body, DeliveredBoneLengthsMatchTheBodyWithoutNoise) {
    const WorldSim world(*builtin_scenario("work-cycle"));
    const auto reference = bone_lengths(world.people_at(0).front().joints);
    for (double t = 0; t < world.cycle_seconds(); t += 3.1) {
        // The frame's positions are relative to the sensor while the reference is in world
        // coordinates. Turning and shifting leave distances alone, so no conversion is needed.
        const auto frame = testing::sensor_frame(world.people_at(t), testing::front_sensor());
        const NUI_SKELETON_DATA* d = testing::first_tracked(frame);
        ASSERT_NE(d, nullptr) << t;
        body::Joints j{};
        for (std::size_t i = 0; i < j.size(); ++i)
            j[i] = {d->SkeletonPositions[i].x, d->SkeletonPositions[i].y, d->SkeletonPositions[i].z};
        const auto lengths = bone_lengths(j);
        for (std::size_t b = 0; b < lengths.size(); ++b) {
            const auto s0 = static_cast<std::size_t>(kBones[b][0]), s1 = static_cast<std::size_t>(kBones[b][1]);
            // A joint that is not tracked has no position to measure, so a bone is skipped if
            // either end is missing. Bones with inferred joints are still compared.
            if (d->eSkeletonPositionTrackingState[s0] == NUI_SKELETON_POSITION_NOT_TRACKED ||
                d->eSkeletonPositionTrackingState[s1] == NUI_SKELETON_POSITION_NOT_TRACKED)
                continue;
            EXPECT_NEAR(lengths[b], reference[b], 1e-3f) << "bone " << b << " at " << t << " s";
        }
    }
}

TEST(Body, UprightStandingRestsOnTheFloorWithStandardProportions) {
    const body::Joints j = body::pose_joints(body::dimensions_for_height(1.75f), body::Pose{});
    const float lowest_ankle = std::min(j[NUI_SKELETON_POSITION_ANKLE_LEFT].y, j[NUI_SKELETON_POSITION_ANKLE_RIGHT].y);
    // For 1.75 m the ankle stands at 0.039 * 1.75 = 0.068 m and the shoulder centre at 0.82 * 1.75
    // = 1.435 m.
    EXPECT_NEAR(lowest_ankle, 0.039f * 1.75f, 1e-4f);
    EXPECT_NEAR(j[NUI_SKELETON_POSITION_SHOULDER_CENTER].y, 0.82f * 1.75f, 0.01f);
    // Heading 0 faces +z, so the person's left is +x.
    EXPECT_GT(j[NUI_SKELETON_POSITION_SHOULDER_LEFT].x, j[NUI_SKELETON_POSITION_SHOULDER_RIGHT].x);
}

TEST(Body, AnglesMoveTheSegmentsTheirNamedWay) {
    const body::BodyDimensions d = body::dimensions_for_height(1.75f);
    body::Pose p;
    p.trunk_flexion = 30;
    p.right.shoulder_flexion = 90;
    p.left.shoulder_abduction = 90;
    p.left.hip_flexion = 90;
    const body::Joints j = body::pose_joints(d, p);
    const body::Joints s = body::pose_joints(d, body::Pose{});
    // Forward is +z at heading 0.
    EXPECT_GT(j[NUI_SKELETON_POSITION_SHOULDER_CENTER].z, s[NUI_SKELETON_POSITION_SHOULDER_CENTER].z + 0.2f);
    // The elbow is measured from its own shoulder, which takes out the distance that the bent
    // trunk has carried both of them.
    EXPECT_GT(j[NUI_SKELETON_POSITION_ELBOW_RIGHT].z - j[NUI_SKELETON_POSITION_SHOULDER_RIGHT].z, 0.25f);
    EXPECT_GT(j[NUI_SKELETON_POSITION_ELBOW_LEFT].x - j[NUI_SKELETON_POSITION_SHOULDER_LEFT].x, 0.3f);
    // With the hip bent by 90 degrees the thigh lies level, so the knee is as high as the hip.
    EXPECT_NEAR(j[NUI_SKELETON_POSITION_KNEE_LEFT].y, j[NUI_SKELETON_POSITION_HIP_LEFT].y, 1e-3f);
}

TEST(Body, ShapeCoversEveryLimbAndTheHead) {
    const body::Joints j = body::pose_joints(body::dimensions_for_height(1.75f), body::Pose{});
    const body::BodyShape shape = body::shape_from_joints(j, 1.75f, 2);
    EXPECT_EQ(shape.spheres.size(), 1u);
    EXPECT_GE(shape.capsules.size(), 17u);
    for (const body::Capsule& c : shape.capsules)
        EXPECT_EQ(c.player, 2);
    std::array<bool, body::kJointCount> present{};
    present.fill(true);
    // The hand is an end joint with a single link, so leaving it out costs exactly one capsule.
    present[NUI_SKELETON_POSITION_HAND_LEFT] = false;
    EXPECT_EQ(body::shape_from_joints(j, 1.75f, 2, &present).capsules.size(), shape.capsules.size() - 1);
}

}  // namespace
}  // namespace sim
