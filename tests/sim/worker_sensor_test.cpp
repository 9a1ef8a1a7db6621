/*
 * Puts hand-posed bodies before the sensor model and checks the tracking states, positions, clip
 * flags, floor plane and ids of the skeleton frames. Most tests alter a pose or a view and call
 * sensor_frame, which builds a fresh noise-free model for each frame. The tests of lasting ids and
 * of noise build their own SensorModel, since they need one model across frames or a chosen seed.
 * The last test goes through ScenarioSource to get depth and skeleton together. World and skeleton
 * space differ: a body at world z = -3 is seen at z = +3, and world +x lies to the sensor's left.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "body/rotation.h"
#include "runtimes/sim/worker/scenario_source.h"
#include "tests/sim/worker_test_util.h"

namespace sim {
namespace {

using testing::facing_sensor;
using testing::first_tracked;
using testing::front_sensor;
using testing::person_in;
using testing::sensor_frame;

// Angles are in degrees. The body stays 3 m in front of the default sensor until a test moves it.
body::Pose upright() {
    body::Pose p = facing_sensor();
    p.left.shoulder_abduction = p.right.shoulder_abduction = 6;
    p.left.elbow = p.right.elbow = 10;
    return p;
}

// Brings the hands in front of the chest, so that the trunk hides them from a sensor behind the
// worker.
body::Pose reaching_forward() {
    body::Pose p = upright();
    p.left.shoulder_flexion = p.right.shoulder_flexion = 70;
    p.left.elbow = p.right.elbow = 20;
    return p;
}

TVector3f joint(const NUI_SKELETON_DATA& d, int j) {
    const Vector4& p = d.SkeletonPositions[static_cast<std::size_t>(j)];
    return {p.x, p.y, p.z};
}

NUI_SKELETON_POSITION_TRACKING_STATE state(const NUI_SKELETON_DATA& d, int j) {
    return d.eSkeletonPositionTrackingState[static_cast<std::size_t>(j)];
}

TEST(SensorModel, AWorkerInFrontIsTrackedWholeInSlotZero) {
    const auto frame = sensor_frame({person_in(upright())}, front_sensor());
    const NUI_SKELETON_DATA& d = frame.SkeletonData[0];
    ASSERT_EQ(d.eTrackingState, NUI_SKELETON_TRACKED);
    EXPECT_NE(d.dwTrackingID, 0u);
    EXPECT_EQ(d.dwQualityFlags, 0u);
    for (int j = 0; j < body::kJointCount; ++j)
        EXPECT_EQ(state(d, j), NUI_SKELETON_POSITION_TRACKED) << j;
    // Skeleton space: z away from the sensor, the worker's right at larger x.
    EXPECT_NEAR(joint(d, NUI_SKELETON_POSITION_HIP_CENTER).z, 3.0f, 0.01f);
    EXPECT_GT(joint(d, NUI_SKELETON_POSITION_SHOULDER_RIGHT).x, joint(d, NUI_SKELETON_POSITION_SHOULDER_LEFT).x);
    // The floor is 0.8 m below the sensor.
    EXPECT_NEAR(frame.vFloorClipPlane.y, 1.0f, 1e-5f);
    // A point on the floor satisfies the plane equation: at y = -0.8 it gives 1 * -0.8 + 0.8 = 0.
    EXPECT_NEAR(frame.vFloorClipPlane.w, 0.8f, 1e-5f);
}

TEST(SensorModel, TiltTurnsTheViewAboutTheSensorsXAxis) {
    const auto people = std::vector{person_in(upright())};
    SensorView tilted = front_sensor();
    tilted.tilt_deg = 12;
    // Copies, because a pointer into the temporary frame would dangle. With nobody tracked the
    // copy is an untracked skeleton, which the asserts below catch.
    const NUI_SKELETON_DATA a = testing::tracked_copy(sensor_frame(people, front_sensor()));
    const NUI_SKELETON_DATA b = testing::tracked_copy(sensor_frame(people, tilted));
    ASSERT_EQ(a.eTrackingState, NUI_SKELETON_TRACKED);
    ASSERT_EQ(b.eTrackingState, NUI_SKELETON_TRACKED);
    int compared = 0;
    for (int j = 0; j < body::kJointCount; ++j) {
        // Looking up, the feet leave the view.
        if (state(a, j) == NUI_SKELETON_POSITION_NOT_TRACKED || state(b, j) == NUI_SKELETON_POSITION_NOT_TRACKED)
            continue;
        ++compared;
        const TVector3f p = joint(a, j), q = joint(b, j);
        EXPECT_NEAR(p.x, q.x, 1e-4f) << j;
        // A turn about the x axis changes neither x nor the distance to that axis.
        EXPECT_NEAR(std::hypot(p.y, p.z), std::hypot(q.y, q.z), 1e-4f) << j;
        // Looking up by 12 degrees turns every point down by 12 degrees in the view.
        const float turn = (std::atan2(q.y, q.z) - std::atan2(p.y, p.z)) / body::kDegToRad;
        // A point level with the sensor at 3 m goes from angle 0 to -12 degrees, to about y =
        // -0.62, z = 2.93.
        EXPECT_NEAR(turn, -12.0f, 0.01f) << j;
    }
    // Without a minimum the loop could pass by skipping every joint.
    EXPECT_GE(compared, 14);
    // The floor plane turns with it.
    const auto frame = sensor_frame(people, tilted);
    // The normal (0, 1, 0) becomes about (0, 0.98, 0.21), which is +12 degrees when measured from
    // y towards z.
    EXPECT_NEAR(std::atan2(frame.vFloorClipPlane.z, frame.vFloorClipPlane.y) / body::kDegToRad, 12.0f, 0.01f);
}

TEST(SensorModel, ASensorAtTheWorkersSideReportsTheFarArmInferred) {
    SensorView side = front_sensor();
    side.x = 2.5f;  // at the worker's left, looking along -x at him
    side.z = -3.0f;
    side.heading_deg = 90;
    const auto frame = sensor_frame({person_in(upright())}, side);
    const NUI_SKELETON_DATA* d = first_tracked(frame);
    ASSERT_NE(d, nullptr);
    for (int j : {NUI_SKELETON_POSITION_ELBOW_LEFT, NUI_SKELETON_POSITION_WRIST_LEFT, NUI_SKELETON_POSITION_HAND_LEFT})
        EXPECT_EQ(state(*d, j), NUI_SKELETON_POSITION_TRACKED) << j;
    // The trunk stands between the sensor and this arm, so its joints are estimated, not seen.
    for (int j : {NUI_SKELETON_POSITION_ELBOW_RIGHT, NUI_SKELETON_POSITION_WRIST_RIGHT})
        EXPECT_EQ(state(*d, j), NUI_SKELETON_POSITION_INFERRED) << j;
}

TEST(SensorModel, ASensorBehindSeesTheHandsHiddenAndTakesTheBackForAFront) {
    body::Pose away = reaching_forward();
    away.heading = 180;
    // The same pose facing the sensor is the control: the hands are tracked there, so only the
    // turn can explain their being inferred from behind.
    const auto front = sensor_frame({person_in(reaching_forward())}, front_sensor());
    const auto back = sensor_frame({person_in(away)}, front_sensor());
    const NUI_SKELETON_DATA* f = first_tracked(front);
    const NUI_SKELETON_DATA* b = first_tracked(back);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(b, nullptr);
    for (int j : {NUI_SKELETON_POSITION_HAND_LEFT, NUI_SKELETON_POSITION_HAND_RIGHT}) {
        EXPECT_EQ(state(*f, j), NUI_SKELETON_POSITION_TRACKED) << j;
        EXPECT_EQ(state(*b, j), NUI_SKELETON_POSITION_INFERRED) << j;
    }
    // Seen from behind, the joints labelled right are still at larger x: left and right swap.
    EXPECT_GT(joint(*b, NUI_SKELETON_POSITION_SHOULDER_RIGHT).x, joint(*b, NUI_SKELETON_POSITION_SHOULDER_LEFT).x);
    // The hands are farther away than the shoulders, the reverse of someone reaching towards the
    // sensor. Depth still tells the truth while the left and right labels are swapped.
    EXPECT_GT(joint(*b, NUI_SKELETON_POSITION_HAND_LEFT).z, joint(*b, NUI_SKELETON_POSITION_SHOULDER_LEFT).z);
}

TEST(SensorModel, SeatedTrackingKeepsOnlyTheUpperBodyJoints) {
    SensorView seated = front_sensor();
    // Added with |= so that the view's other tracking flags stay set.
    seated.tracking_flags |= NUI_SKELETON_TRACKING_FLAG_ENABLE_SEATED_SUPPORT;
    const auto frame = sensor_frame({person_in(upright())}, seated);
    const NUI_SKELETON_DATA* d = first_tracked(frame);
    ASSERT_NE(d, nullptr);
    for (int j = 0; j < body::kJointCount; ++j) {
        // Indices 2 to 11 run from the shoulder centre to the right hand. The hip centre (0) and
        // spine (1) fall outside and must be untracked, like the legs from 12 on.
        const bool upper = j >= 2 && j <= 11;
        EXPECT_EQ(state(*d, j), upper ? NUI_SKELETON_POSITION_TRACKED : NUI_SKELETON_POSITION_NOT_TRACKED) << j;
    }
}

// A distance in metres from the sensor, and whether a skeleton must be tracked there in the given
// mode.
struct RangeCase {
    float distance;
    bool near_mode;
    bool tracked;
};

class SkeletonRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SkeletonRange, TracksOnlyWithinTheSensorsRange) {
    const RangeCase c = GetParam();
    body::Pose p = upright();
    // The sensor looks along -z, so a distance in front of it is a negative z.
    p.z = -c.distance;
    SensorView v = front_sensor();
    if (c.near_mode)
        v.tracking_flags |= NUI_SKELETON_TRACKING_FLAG_ENABLE_IN_NEAR_RANGE;
    v.tracking_flags |= NUI_SKELETON_TRACKING_FLAG_ENABLE_SEATED_SUPPORT;  // the upper body fits close up
    const NUI_SKELETON_FRAME frame = sensor_frame({person_in(p)}, v);
    EXPECT_EQ(first_tracked(frame) != nullptr, c.tracked);
}

// At 0.7 m only near mode tracks, which shows that the flag moves the near limit. It moves the far
// limit too: 3.4 m is already too far in near mode, while 3.0 m works and 4.4 m fails without it.
INSTANTIATE_TEST_SUITE_P(Table, SkeletonRange,
                         ::testing::Values(RangeCase{3.0f, false, true}, RangeCase{4.4f, false, false},
                                           RangeCase{0.7f, false, false}, RangeCase{0.7f, true, true},
                                           RangeCase{3.4f, true, false}));

TEST(SensorModel, ABodyLeavingTheViewIsClippedOnThatSide) {
    body::Pose p = upright();
    p.x = 1.6f;  // the worker's world +x is the sensor's left
    const NUI_SKELETON_FRAME d_frame = sensor_frame({person_in(p)}, front_sensor());
    const NUI_SKELETON_DATA* d = first_tracked(d_frame);
    ASSERT_NE(d, nullptr);
    // The flags are a bit mask, so single bits are tested and clipping at the top or bottom
    // wouldn't disturb the check.
    EXPECT_TRUE(d->dwQualityFlags & NUI_SKELETON_QUALITY_CLIPPED_LEFT);
    EXPECT_FALSE(d->dwQualityFlags & NUI_SKELETON_QUALITY_CLIPPED_RIGHT);
    bool some_not_tracked = false;
    for (int j = 0; j < body::kJointCount; ++j)
        some_not_tracked = some_not_tracked || state(*d, j) == NUI_SKELETON_POSITION_NOT_TRACKED;
    EXPECT_TRUE(some_not_tracked);

    body::Pose close = upright();
    // The floor is 0.8 m below the sensor. From 1.3 m the feet are about 32 degrees below its
    // axis, against 15 degrees from 3 m, and drop out of the view.
    close.z = -1.3f;
    const NUI_SKELETON_FRAME c_frame = sensor_frame({person_in(close)}, front_sensor());
    const NUI_SKELETON_DATA* c = first_tracked(c_frame);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->dwQualityFlags & NUI_SKELETON_QUALITY_CLIPPED_BOTTOM);
    EXPECT_EQ(state(*c, NUI_SKELETON_POSITION_FOOT_LEFT), NUI_SKELETON_POSITION_NOT_TRACKED);
}

TEST(SensorModel, AtMostTwoSkeletonsAreFullyTrackedAndIdsStay) {
    std::vector<PersonState> people;
    for (int i = 0; i < 3; ++i) {
        body::Pose p = upright();
        // Places the three at x = -0.9, 0 and 0.9, side by side so that none hides another.
        p.x = -0.9f + 0.9f * static_cast<float>(i);
        p.z = -3.3f;
        people.push_back(person_in(p));
        // person_in leaves this field at its default, so it is set here to give the three
        // different values.
        people.back().person = i;
    }
    SensorRenderer renderer;
    // Both frames must come from this one model. sensor_frame would start a new one each time and
    // could not show that ids last.
    SensorModel model(testing::no_noise());
    NUI_SKELETON_FRAME first, second;
    model.skeleton_frame(0, front_sensor(), people, renderer, first);
    model.skeleton_frame(33, front_sensor(), people, renderer, second);
    int tracked = 0, position_only = 0;
    for (std::size_t i = 0; i < first.SkeletonData.size(); ++i) {
        const NUI_SKELETON_DATA& d = first.SkeletonData[i];
        tracked += d.eTrackingState == NUI_SKELETON_TRACKED;
        position_only += d.eTrackingState == NUI_SKELETON_POSITION_ONLY;
        // Compared slot by slot, empty slots included: a person must keep the slot as well as the
        // id.
        EXPECT_EQ(d.dwTrackingID, second.SkeletonData[i].dwTrackingID);
        EXPECT_EQ(d.eTrackingState, second.SkeletonData[i].eTrackingState);
    }
    EXPECT_EQ(tracked, 2);
    EXPECT_EQ(position_only, 1);
}

TEST(SensorModel, NoiseIsSeededAndSmallOnTrackedJoints) {
    const auto people = std::vector{person_in(upright())};
    // A new model for each call, at a fixed time, leaves the seed as the only difference between
    // results.
    auto noisy = [&](std::uint64_t seed) {
        SensorRenderer renderer;
        SensorModel model(NoiseSettings{0.003f, 0.015f, seed});
        NUI_SKELETON_FRAME f;
        model.skeleton_frame(1000, front_sensor(), people, renderer, f);
        return f;
    };
    const auto clean = testing::tracked_copy(sensor_frame(people, front_sensor(), 1000));
    const auto a = testing::tracked_copy(noisy(7)), b = testing::tracked_copy(noisy(7)),
               c = testing::tracked_copy(noisy(8));
    for (const auto* d : {&clean, &a, &b, &c})
        ASSERT_EQ(d->eTrackingState, NUI_SKELETON_TRACKED);
    double sum_sq = 0;
    bool differs = false;
    for (int j = 0; j < body::kJointCount; ++j) {
        const TVector3f pa = joint(a, j), pb = joint(b, j), pc = joint(c, j), p0 = joint(clean, j);
        // Exact equality is intended: the same seed must repeat the same numbers, not just close
        // ones.
        EXPECT_EQ(pa.x, pb.x);
        EXPECT_EQ(pa.z, pb.z);
        // One differing joint is enough to show that another seed gives other noise.
        differs = differs || pa.x != pc.x;
        const TVector3f e = pa - p0;
        sum_sq += dotf(e, e);
        EXPECT_LT(lengthf(e), 0.02f) << j;
    }
    EXPECT_TRUE(differs);
    // Averages over single coordinates, three per joint, not over joint distances. An error of 3
    // mm on each axis of every joint gives 0.003. The lower bound fails if hardly any noise is
    // applied.
    const double rms = std::sqrt(sum_sq / (3 * body::kJointCount));
    EXPECT_GT(rms, 0.001);
    EXPECT_LT(rms, 0.006);
}

TEST(SensorModel, AJointProjectsOntoBodyPixelsAtItsDepth) {
    ScenarioSource source(WorldSim(*builtin_scenario("standing")), testing::no_noise());
    // One 16-bit value per pixel, so a row of 640 pixels takes the 1280 bytes given as the pitch.
    // The frame holds plain pointers, and both buffers must outlive the produce call.
    std::vector<std::uint16_t> depth(640 * 480);
    NUI_SKELETON_FRAME skeleton;
    SensorFrame frame;
    frame.skeleton = &skeleton;
    frame.depth = depth.data();
    frame.depth_pitch = 1280;
    source.produce(1000, front_sensor(), frame);
    const NUI_SKELETON_DATA* d = first_tracked(skeleton);
    ASSERT_NE(d, nullptr);
    // The player number is the skeleton's slot plus one, since 0 in a depth pixel means no player.
    const int player = static_cast<int>(d - skeleton.SkeletonData.data()) + 1;
    for (int j : {NUI_SKELETON_POSITION_SPINE, NUI_SKELETON_POSITION_HEAD, NUI_SKELETON_POSITION_KNEE_LEFT}) {
        float col = 0, row = 0;
        ASSERT_TRUE(project_to_depth_pixel(joint(*d, j), col, row));
        // Rows are stored one after another: row 240, column 320 is element 240 * 640 + 320 =
        // 153920.
        const std::uint16_t px =
            depth[static_cast<std::size_t>(std::lround(row)) * 640 + static_cast<std::size_t>(std::lround(col))];
        // The low three bits hold the player and the rest the depth in millimetres: 23201 is
        // player 1 at 2900 mm.
        EXPECT_EQ(px & 7, player) << j;
        const float mm = static_cast<float>(px >> 3);
        const float joint_mm = joint(*d, j).z * 1000.0f;
        EXPECT_LT(mm, joint_mm) << j;  // the surface in front of the joint
        // The surface may be nearer than the joint by the body's radius there plus 30 mm. With a
        // joint at 3000 mm and a radius of 0.1 m, the depth must lie between 2870 and 3000 mm.
        EXPECT_GT(mm, joint_mm - 1000.0f * body::joint_radius(j, 1.75f) - 30.0f) << j;
    }
}

}  // namespace
}  // namespace sim
