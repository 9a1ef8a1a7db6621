#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "body/rotation.h"
#include "bodytrack/body_tracker.h"
#include "bodytrack/joint_offsets.h"
#include "bodytrack/scene.h"
#include "runtimes/sim/worker/depth_noise.h"
#include "runtimes/sim/worker/scenario_source.h"
#include "runtimes/sim/worker/sensor_model.h"
#include "tests/bodytrack/sim_scene.h"

namespace {

using bodytrack::BodyTracker;
using bodytrack::DepthFrame;
using bodytrack_test::at;
using bodytrack_test::builtin;
using bodytrack_test::first_tracked;
using bodytrack_test::follow;
using bodytrack_test::mean_joint_error;
using bodytrack_test::parsed;
using bodytrack_test::SimScene;

// An offset up a segment moves its end joint towards the joint it hangs
// from, however the body is turned and bent.
TEST(JointOffsets, MoveEachJointInTheFrameOfTheSegmentItEnds) {
    body::Pose pose;
    pose.heading = 70;
    pose.trunk_flexion = 40;
    pose.trunk_lateral = 15;
    pose.trunk_torsion = -20;
    pose.left = {60, 30, 80, 0, 70, 20, 90, 0};
    pose.right = {-30, 10, 20, 0, 10, 5, 40, 0};
    const body::Joints joints = body::pose_joints(body::dimensions_for_height(1.7f), pose);
    bodytrack::JointOffsets up;
    for (auto& o : up.offset)
        o = {0, 0.1f, 0};
    const body::Joints moved = bodytrack::offset_joints(pose, bodytrack::kOffsetHeight, joints, up);
    const std::pair<int, int> hanging[] = {
        {NUI_SKELETON_POSITION_SPINE, NUI_SKELETON_POSITION_SHOULDER_CENTER},
        {NUI_SKELETON_POSITION_ELBOW_LEFT, NUI_SKELETON_POSITION_SHOULDER_LEFT},
        {NUI_SKELETON_POSITION_WRIST_RIGHT, NUI_SKELETON_POSITION_ELBOW_RIGHT},
        {NUI_SKELETON_POSITION_HAND_LEFT, NUI_SKELETON_POSITION_WRIST_LEFT},
        {NUI_SKELETON_POSITION_KNEE_RIGHT, NUI_SKELETON_POSITION_HIP_RIGHT},
        {NUI_SKELETON_POSITION_ANKLE_LEFT, NUI_SKELETON_POSITION_KNEE_LEFT},
    };
    for (const auto& [joint, towards] : hanging) {
        const auto j = static_cast<std::size_t>(joint), t = static_cast<std::size_t>(towards);
        // The spine lies on the trunk's axis, below the shoulder centre.
        const geometry::TVector3f along = joints[t] - joints[joint == NUI_SKELETON_POSITION_SPINE ? 0 : j];
        const geometry::TVector3f want = along * (0.1f / geometry::lengthf(along));
        EXPECT_LT(geometry::distancef(moved[j] - joints[j], want), 1e-4f) << "joint " << joint;
    }
}

// Offsets are learned for one height: a taller body moves its joints further.
TEST(JointOffsets, GrowWithTheBodysHeight) {
    const body::Pose pose;
    const body::Joints joints = body::pose_joints(body::dimensions_for_height(1.9f), pose);
    bodytrack::JointOffsets forward;
    for (auto& o : forward.offset)
        o = {0, 0, 0.05f};
    for (const float height : {1.5f, bodytrack::kOffsetHeight, 1.9f}) {
        const body::Joints moved = bodytrack::offset_joints(pose, height, joints, forward);
        for (std::size_t j = 0; j < joints.size(); ++j)
            EXPECT_NEAR(geometry::distancef(moved[j], joints[j]), 0.05f * height / bodytrack::kOffsetHeight, 1e-5f)
                << "joint " << j << " at " << height << " m";
    }
}

// The sensor's foot does not pitch with the shank: a foot's offset keeps the
// heading's frame, as the hip centre's does, while the ankle's turns with a
// bent knee.
TEST(JointOffsets, KeepTheFootLevelAsTheShankTilts) {
    body::Pose pose;
    pose.heading = 30;
    pose.left.hip_flexion = pose.right.hip_flexion = 40;
    pose.left.knee = pose.right.knee = 70;
    const body::Joints joints = body::pose_joints(body::dimensions_for_height(1.7f), pose);
    bodytrack::JointOffsets forward;
    for (auto& o : forward.offset)
        o = {0, 0, 0.05f};
    const body::Joints moved = bodytrack::offset_joints(pose, bodytrack::kOffsetHeight, joints, forward);
    const auto shift = [&](int j) { return moved[static_cast<std::size_t>(j)] - joints[static_cast<std::size_t>(j)]; };
    const geometry::TVector3f level = shift(NUI_SKELETON_POSITION_HIP_CENTER);
    for (const int foot : {NUI_SKELETON_POSITION_FOOT_LEFT, NUI_SKELETON_POSITION_FOOT_RIGHT})
        EXPECT_LT(geometry::distancef(shift(foot), level), 1e-5f) << "joint " << foot;
    for (const int ankle : {NUI_SKELETON_POSITION_ANKLE_LEFT, NUI_SKELETON_POSITION_ANKLE_RIGHT})
        EXPECT_GT(geometry::distancef(shift(ankle), level), 0.02f) << "joint " << ankle;
}

// The sensor sees a bent trunk less bent: part of an offset grows with the
// trunk's flexion, none of it on an upright trunk.
TEST(JointOffsets, PartOfThemGrowsWithTheTrunksFlexion) {
    bodytrack::JointOffsets bending;
    for (auto& o : bending.per_flexion)
        o = {0, 0, 0.09f};
    for (const float flexion : {0.0f, 30.0f, 90.0f}) {
        body::Pose pose;
        pose.trunk_flexion = flexion;
        const body::Joints joints = body::pose_joints(body::dimensions_for_height(1.7f), pose);
        const body::Joints moved = bodytrack::offset_joints(pose, bodytrack::kOffsetHeight, joints, bending);
        for (std::size_t j = 0; j < joints.size(); ++j)
            EXPECT_NEAR(geometry::distancef(moved[j], joints[j]), 0.09f * flexion / 90.0f, 1e-5f)
                << "joint " << j << " at " << flexion << " degrees";
    }
}

// Beyond kDeepFlexion a bend adds a part of its own, nothing before it.
TEST(JointOffsets, ADeepBendAddsAPartOfItsOwn) {
    bodytrack::JointOffsets deep;
    for (auto& o : deep.per_deep_flexion)
        o = {0, 0, 0.09f};
    const std::pair<float, float> moves[] = {{0, 0}, {30, 0}, {45, 0}, {60, 0.015f}, {90, 0.045f}};
    for (const auto& [flexion, want] : moves) {
        body::Pose pose;
        pose.trunk_flexion = flexion;
        const body::Joints joints = body::pose_joints(body::dimensions_for_height(1.7f), pose);
        const body::Joints moved = bodytrack::offset_joints(pose, bodytrack::kOffsetHeight, joints, deep);
        for (std::size_t j = 0; j < joints.size(); ++j)
            EXPECT_NEAR(geometry::distancef(moved[j], joints[j]), want, 1e-5f)
                << "joint " << j << " at " << flexion << " degrees";
    }
}

// The real sensor's hip centre drops faster once the trunk is bent deep (as
// in picking something up) than a line through the shallower bends says.
TEST(JointOffsets, TheSensorsHipCentreDropsFasterInADeepBend) {
    const auto hip_drop = [](float flexion) {
        body::Pose pose;
        pose.trunk_flexion = flexion;
        const body::Joints joints = body::pose_joints(body::dimensions_for_height(1.65f), pose);
        const body::Joints moved = bodytrack::offset_joints(pose, 1.65f, joints, bodytrack::sensor_joint_offsets());
        return moved[NUI_SKELETON_POSITION_HIP_CENTER].y - joints[NUI_SKELETON_POSITION_HIP_CENTER].y;
    };
    const float shallow = (hip_drop(0) - hip_drop(45)) / 45.0f, deep = (hip_drop(45) - hip_drop(75)) / 30.0f;
    EXPECT_GT(shallow, 0.0f);
    EXPECT_GT(deep, 2.0f * shallow);
}

struct FloorCase {
    float height;
    int tilt;
};

class FloorFit : public testing::TestWithParam<FloorCase> {};

TEST_P(FloorFit, FindsTheFloorTheSensorStandsOver) {
    sim::SensorView view;
    view.height = GetParam().height;
    view.tilt_deg = GetParam().tilt;
    // The script has to name a person, but the only step is absent, so the depth shows the bare
    // room.
    SimScene scene(parsed("scenario empty\nperson p x=9 z=9\nabsent hold=5\n"), view);
    bodytrack::WorkImage image;
    ASSERT_TRUE(bodytrack::to_work_image(scene.frame(0), image));
    const bodytrack::FloorPlane floor = bodytrack::fit_floor(image, {});
    ASSERT_TRUE(floor.fitted);
    const Vector4 want = sim::floor_plane(sim::camera_for(view));
    EXPECT_NEAR(floor.d, want.w, 0.02f);
    // For unit normals the sum is the cosine of the angle between them, so it must exceed cos 1°,
    // about 0.99985. A normal that points the other way gives a negative value and fails as well.
    EXPECT_GT(floor.normal.x * want.x + floor.normal.y * want.y + floor.normal.z * want.z,
              std::cos(1.0f * body::kDegToRad));
}

INSTANTIATE_TEST_SUITE_P(Table, FloorFit,
                         testing::Values(FloorCase{0.8f, 0}, FloorCase{1.2f, -10}, FloorCase{0.6f, 8},
                                         FloorCase{1.5f, -20}));

struct PostureCase {
    const char* scenario;
    double seconds;  // tracked from the start up to here
    float max_mean_error_m;
};

class TrackingFollows : public testing::TestWithParam<PostureCase> {};

TEST_P(TrackingFollows, TheWorkerThroughHisPostures) {
#if defined(__SANITIZE_ADDRESS__)
    // A minute of frames takes many minutes instrumented; the shorter cases run the same code.
    if (GetParam().seconds > 30)
        GTEST_SKIP() << "too long for the sanitizer build";
#endif
    SimScene scene(builtin(GetParam().scenario));
    BodyTracker tracker;
    tracker.set_joint_offsets(nullptr);  // the simulator's skeletons are the body's own joints
    NUI_SKELETON_FRAME got;
    float worst = 0;
    const auto end = static_cast<std::int64_t>(GetParam().seconds * 1000);
    for (std::int64_t t = 0; t <= end; t += 33) {
        tracker.produce(scene.frame(t), got);
        const NUI_SKELETON_DATA* want = first_tracked(scene.truth);
        const NUI_SKELETON_DATA* have = first_tracked(got);
        ASSERT_NE(want, nullptr);
        ASSERT_NE(have, nullptr) << "lost at " << t << " ms";
        if (t >= end - 1000)  // the last second, in the posture held
            worst = std::max(worst, mean_joint_error(*want, *have));
    }
    EXPECT_LT(worst, GetParam().max_mean_error_m);
}

INSTANTIATE_TEST_SUITE_P(Table, TrackingFollows,
                         testing::Values(PostureCase{"standing", 2.0, 0.02f},
                                         PostureCase{"overhead-assembly", 9.0, 0.04f},  // both arms up
                                         PostureCase{"work-cycle", 14.0, 0.05f},        // bent and reaching
                                         // a minute of edge readings floating over the head
                                         PostureCase{"work-cycle", 62.0, 0.05f}));

// A fit from the previous frame's pose starts near its minimum; it must still
// take its step there, or the body stands still while the worker moves.
TEST(BodyTracker, MovesTheBodyOnEveryFrameTheWorkerMoves) {
    SimScene scene(builtin("work-cycle"));
    BodyTracker tracker;
    tracker.set_joint_offsets(nullptr);
    NUI_SKELETON_FRAME got;
    std::optional<body::Pose> last;
    int still = 0, frames = 0;
    for (std::int64_t t = 0; t <= 4000; t += 33) {
        tracker.produce(scene.frame(t), got);
        const bodytrack::BodyModel* model = tracker.model_in_slot(0);
        ASSERT_NE(model, nullptr) << "lost at " << t << " ms";
        if (last) {
            ++frames;
            const body::Pose& p = model->pose;
            still += p.x == last->x && p.z == last->z && p.heading == last->heading &&
                     p.trunk_flexion == last->trunk_flexion && p.left.shoulder_flexion == last->left.shoulder_flexion &&
                     p.right.shoulder_flexion == last->right.shoulder_flexion && p.left.knee == last->left.knee &&
                     p.right.knee == last->right.knee;
        }
        last = model->pose;
    }
    EXPECT_LE(still, frames / 40) << still << " of " << frames << " frames left the body where it was";
}

// A worker turned aside and bent over, his shoulders held twisted against
// his hips (or square, for the contrast): the fitted trunk keeps the twist
// the depth shows, and makes none up.
struct TwistCase {
    float heading, flexion, torsion;
};

class BentTwist : public testing::TestWithParam<TwistCase> {};

TEST_P(BentTwist, IsFittedAsTheDepthShowsIt) {
    const TwistCase c = GetParam();
    char posture[256];
    std::snprintf(posture, sizeof posture,
                  "posture bent transition=1.5 hold=2.5 heading=%g trunk_flexion=%g trunk_torsion=%g "
                  "l_hip_flexion=30 r_hip_flexion=30 l_knee=25 r_knee=25 l_shoulder_flexion=60 r_shoulder_flexion=75 "
                  "l_elbow=30 r_elbow=20\n",
                  static_cast<double>(c.heading), static_cast<double>(c.flexion), static_cast<double>(c.torsion));
    SimScene scene(parsed(std::string("scenario bent-twist\nperson worker height=1.74 x=-0.1 z=-2.5 heading=0\n"
                                      "posture upright hold=1 l_elbow=15 r_elbow=15\n") +
                          posture));
    BodyTracker tracker;
    tracker.set_joint_offsets(nullptr);
    NUI_SKELETON_FRAME got;
    float lowest = 1e9f, highest = -1e9f;
    for (std::int64_t t = 0; t <= 4800; t += 33) {
        tracker.produce(scene.frame(t), got);
        const bodytrack::BodyModel* model = tracker.model_in_slot(0);
        ASSERT_NE(model, nullptr) << "lost at " << t << " ms";
        if (t >= 3300) {  // the posture held
            lowest = std::min(lowest, model->pose.trunk_torsion);
            highest = std::max(highest, model->pose.trunk_torsion);
        }
    }
    EXPECT_GT(lowest, c.torsion - 4.0f);
    EXPECT_LT(highest, c.torsion + 4.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, BentTwist,
                         testing::Values(TwistCase{-40, 55, -15}, TwistCase{30, 70, 18}, TwistCase{-40, 55, 0}));

// A worker whose legs are longer than the standard ones of his height (his
// trunk as much shorter) stands facing the sensor, then bends and twists:
// his legs are measured where the gap between them ends, and the bent trunk
// is fitted from the hips he has. Standard legs stay standard.
struct LegsCase {
    float legs;
    float found_within;
};

class LegLength : public testing::TestWithParam<LegsCase> {};

TEST_P(LegLength, IsMeasuredWhereTheGapBetweenTheLegsEnds) {
    SimScene scene(parsed("scenario long-legs\nperson worker height=1.70 x=0.15 z=-2.4 heading=0\n"
                          "posture upright hold=2 l_elbow=10 r_elbow=10\n"
                          "posture bent transition=1.2 hold=1.5 heading=-30 trunk_flexion=50 trunk_torsion=-20 "
                          "l_shoulder_flexion=60 r_shoulder_flexion=80 l_elbow=30 r_elbow=20\n"));
    scene.legs = GetParam().legs;
    BodyTracker tracker;
    tracker.set_joint_offsets(nullptr);
    float worst_hips = 0;
    const auto lost = follow(scene, tracker, 4600, [&](std::int64_t t, const auto& want, const auto& have) {
        if (t >= 3300)  // bent and twisted
            worst_hips =
                std::max(worst_hips, geometry::distancef(at(want.SkeletonPositions[NUI_SKELETON_POSITION_HIP_CENTER]),
                                                         at(have.SkeletonPositions[NUI_SKELETON_POSITION_HIP_CENTER])));
    });
    ASSERT_FALSE(lost) << "lost at " << *lost << " ms";
    const bodytrack::BodyModel* model = tracker.model_in_slot(0);
    ASSERT_NE(model, nullptr);
    EXPECT_NEAR(model->legs, GetParam().legs, GetParam().found_within);
    EXPECT_LT(worst_hips, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Table, LegLength,
                         testing::Values(LegsCase{1.1f, 0.02f}, LegsCase{1.05f, 0.02f}, LegsCase{1.0f, 0.0f}));

struct QuickMove {
    const char* name;
    const char* posture;     // reached in 0.4 s from standing, held, and left as quickly
    float max_mean_error_m;  // of every joint, while the worker moves
};

class QuickMoves : public testing::TestWithParam<QuickMove> {};

// A fit from the frame before trails a worker who moves fast, by a frame or
// more; a fit from where the body's own motion carries it keeps up.
TEST_P(QuickMoves, AreFollowedWithoutFallingBehind) {
    const std::string text = std::string("scenario quick\nperson w height=1.75 x=0 z=-2.5 heading=0\n") +
                             "posture upright hold=1\nposture down transition=0.4 hold=0.6 " + GetParam().posture +
                             "\nposture up transition=0.4 hold=0.6\n";
    SimScene scene(parsed(text));
    BodyTracker tracker;
    tracker.set_joint_offsets(nullptr);
    float sum = 0;
    int moving = 0;
    const auto lost = follow(scene, tracker, 3000, [&](std::int64_t t, const auto& want, const auto& have) {
        if ((t > 1000 && t < 1400) || (t > 2000 && t < 2400)) {
            sum += mean_joint_error(want, have);
            ++moving;
        }
    });
    ASSERT_FALSE(lost) << "lost at " << *lost << " ms";
    EXPECT_LT(sum / static_cast<float>(moving), GetParam().max_mean_error_m);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuickMoves,
    testing::Values(QuickMove{"squat",
                              "trunk_flexion=35 l_hip_flexion=105 r_hip_flexion=105 l_knee=115 r_knee=115 "
                              "l_shoulder_flexion=50 r_shoulder_flexion=50",
                              0.028f},  // fitted from the frame before alone it trails by 3.7 cm
                    QuickMove{"bend", "trunk_flexion=80 l_shoulder_flexion=70 r_shoulder_flexion=70",
                              0.011f}),  // and here by 1.4 cm
    [](const testing::TestParamInfo<QuickMove>& p) { return std::string(p.param.name); });

// A deep squat with the arms held out, seen as published recordings give it
// (320 x 240, cut out of the room along an outline), by a worker whose
// surface is not the model's: a fuller trunk, slimmer limbs, closed hands.
// The outline is the model's own, so round the slimmer limbs and beyond the
// fists it keeps pixels that see the room far behind, as a real cut-out
// keeps a rim of mixed pixels. The model's points over them float far in
// front of that depth; the fit must still follow the worker down and keep
// his arms out.
struct SquatSurfaceCase {
    bodytrack_test::Surface surface;
};

class SquatOnARealSurface : public testing::TestWithParam<SquatSurfaceCase> {};

TEST_P(SquatOnARealSurface, IsFollowedDownWithTheArmsHeldOut) {
    SimScene scene(parsed("scenario deep-squat\nperson w height=1.63 x=0 z=-2.85 heading=0\n"
                          "posture upright hold=1\n"
                          "posture down transition=1 hold=1.5 trunk_flexion=35 l_hip_flexion=115 r_hip_flexion=115 "
                          "l_knee=130 r_knee=130 l_shoulder_flexion=90 r_shoulder_flexion=90\n"),
                   sim::SensorView{.height = 1.05f});
    scene.surface = GetParam().surface;
    BodyTracker tracker;
    tracker.set_joint_offsets(nullptr);
    NUI_SKELETON_FRAME got;
    std::vector<std::uint16_t> labelled(640 * 480), cut(320 * 240);
    float error = 0, hands = 0;
    int held = 0;
    for (std::int64_t t = 0; t <= 3400; t += 33) {
        const DepthFrame full = scene.frame(t);
        // The outline: the body's own shapes.
        scene.renderer.render_depth(sim::camera_for(scene.view), sim::Room{}, scene.model.shapes(), {}, labelled.data(),
                                    1280);
        for (int row = 0; row < 240; ++row)
            for (int col = 0; col < 320; ++col) {
                const std::size_t i = static_cast<std::size_t>(row * 2 * 640 + col * 2);
                cut[static_cast<std::size_t>(row * 320 + col)] =
                    labelled[i] & 7u ? static_cast<std::uint16_t>(full.pixels[i] >> 3) : 0;
            }
        tracker.produce({cut.data(), 320, 240, 640, false, t}, got);
        const NUI_SKELETON_DATA* want = first_tracked(scene.truth);
        const NUI_SKELETON_DATA* have = first_tracked(got);
        ASSERT_NE(want, nullptr);
        ASSERT_NE(have, nullptr) << "lost at " << t << " ms";
        if (t > 2200) {  // the squat held
            error += mean_joint_error(*want, *have);
            for (int hand : {NUI_SKELETON_POSITION_HAND_LEFT, NUI_SKELETON_POSITION_HAND_RIGHT})
                hands += geometry::distancef(at(want->SkeletonPositions[static_cast<std::size_t>(hand)]),
                                             at(have->SkeletonPositions[static_cast<std::size_t>(hand)])) /
                         2;
            ++held;
        }
    }
    EXPECT_LT(error / static_cast<float>(held), 0.035f);
    EXPECT_LT(hands / static_cast<float>(held), 0.04f);
}

// With every centimetre a point floats counted, however far, the fit's hands
// stood 6 to 11 cm off here, and its joints up to 21 cm.
INSTANTIATE_TEST_SUITE_P(Table, SquatOnARealSurface,
                         testing::Values(SquatSurfaceCase{{1.15f, 0.8f, 0.4f}}, SquatSurfaceCase{{1.2f, 0.8f, 0.4f}},
                                         SquatSurfaceCase{{1.2f, 0.8f, 0.3f}}));

// A worker turns his back to the sensor and raises one arm forward: in front
// of his body the arm has no depth until its hand shows above the shoulder.
// The fitted arm goes on rising as it rose while seen, and does not wait
// below (or stay there for good) until the hand shows.
struct HiddenReachCase {
    const char* side;  // "l" or "r"
    float heading, reach, seconds;
    float within;  // degrees the fitted arm may trail the true one
};

class HiddenReach : public testing::TestWithParam<HiddenReachCase> {};

TEST_P(HiddenReach, FollowsTheArmItNoLongerSees) {
    const HiddenReachCase c = GetParam();
    // Facing the sensor, turned away over 1.2 s, then the reach from 2.8 s on.
    std::ostringstream text;
    text << "scenario hidden-reach\nperson worker height=1.86 x=0.15 z=-2.7 heading=" << c.heading - 170
         << "\nposture facing hold=1 heading=" << c.heading - 170
         << "\nposture away transition=1.2 hold=0.6 heading=" << c.heading << "\nposture reach transition=" << c.seconds
         << " hold=1.5 heading=" << c.heading << ' ' << c.side << "_shoulder_flexion=" << c.reach << ' ' << c.side
         << "_elbow=10\n";
    SimScene scene(parsed(text.str()));
    BodyTracker tracker;
    tracker.set_joint_offsets(nullptr);
    NUI_SKELETON_FRAME got;
    const bool left = c.side[0] == 'l';
    float worst = 0;
    std::int64_t worst_at = 0;
    for (std::int64_t t = 0; t <= 2800 + static_cast<std::int64_t>(c.seconds * 1000) + 300; t += 33) {
        tracker.produce(scene.frame(t), got);
        const bodytrack::BodyModel* model = tracker.model_in_slot(0);
        ASSERT_NE(model, nullptr) << "lost at " << t << " ms";
        const body::Pose truth = scene.world.people_at(static_cast<double>(t) / 1000.0).front().pose;
        const float want = left ? truth.left.shoulder_flexion : truth.right.shoulder_flexion;
        const float have = left ? model->pose.left.shoulder_flexion : model->pose.right.shoulder_flexion;
        if (std::abs(have - want) > worst) {
            worst = std::abs(have - want);
            worst_at = t;
        }
    }
    EXPECT_LT(worst, c.within) << "at " << worst_at << " ms";
}

INSTANTIATE_TEST_SUITE_P(Table, HiddenReach,
                         testing::Values(HiddenReachCase{"r", 170, 130, 1.2f, 20},
                                         HiddenReachCase{"l", 180, 115, 1.0f, 20},
                                         HiddenReachCase{"l", 165, 110, 0.8f, 40}));

// Frames as other sources give them.
enum class FrameKind {
    CutOut,       // only the person's own pixels keep a reading, in plain millimetres, as in published recordings
    QuarterSize,  // 320 x 240
};

class OtherFrames : public testing::TestWithParam<FrameKind> {};

TEST_P(OtherFrames, StillFollowTheWorker) {
    SimScene scene(builtin("standing"));
    BodyTracker tracker;
    tracker.set_joint_offsets(nullptr);
    NUI_SKELETON_FRAME got;
    std::vector<std::uint16_t> buffer, labelled(640 * 480);
    for (std::int64_t t = 0; t <= 1000; t += 33) {
        const DepthFrame full = scene.frame(t);
        if (GetParam() == FrameKind::CutOut) {
            scene.renderer.render_depth(sim::camera_for(scene.view), sim::Room{}, scene.model.shapes(), {},
                                        labelled.data(), 1280);
            buffer.assign(640 * 480, 0);
            for (std::size_t i = 0; i < buffer.size(); ++i)
                if (labelled[i] & 7u)
                    buffer[i] = static_cast<std::uint16_t>(full.pixels[i] >> 3);
            tracker.produce({buffer.data(), 640, 480, 1280, false, t}, got);
        } else {
            buffer.resize(320 * 240);
            for (int row = 0; row < 240; ++row)
                for (int col = 0; col < 320; ++col)
                    buffer[static_cast<std::size_t>(row * 320 + col)] = full.pixels[(row * 2) * 640 + col * 2];
            tracker.produce({buffer.data(), 320, 240, 640, true, t}, got);
        }
    }
    const NUI_SKELETON_DATA* have = first_tracked(got);
    ASSERT_NE(have, nullptr);
    EXPECT_LT(mean_joint_error(*first_tracked(scene.truth), *have), 0.04f);
}

INSTANTIATE_TEST_SUITE_P(Table, OtherFrames, testing::Values(FrameKind::CutOut, FrameKind::QuarterSize));

TEST(BodyTracker, TracksTwoPeopleAndMarksTheirPixels) {
    SimScene scene(builtin("work-cycle"));
    BodyTracker tracker;
    NUI_SKELETON_FRAME got;
    // The bystander comes into view behind the worker at about 40 s and stops there.
    for (std::int64_t t = 40000; t <= 44500; t += 33)
        tracker.produce(scene.frame(t), got);
    int tracked = 0;
    for (const NUI_SKELETON_DATA& d : got.SkeletonData)
        tracked += d.eTrackingState == NUI_SKELETON_TRACKED;
    EXPECT_EQ(tracked, 2);
    // Every pixel of a person, and nothing else, carries a player index; a
    // pixel without a reading (shadow, hole) can carry none.
    std::vector<std::uint16_t> labelled(640 * 480);
    scene.renderer.render_depth(sim::camera_for(scene.view), sim::Room{}, scene.model.shapes(), {}, labelled.data(),
                                1280);
    int wrong = 0, people = 0;
    for (std::size_t i = 0; i < labelled.size(); ++i) {
        if (scene.depth[i] == 0)
            continue;
        const bool person = (labelled[i] & 7u) != 0;
        people += person;
        wrong += person != (tracker.players()[i] != 0);
    }
    ASSERT_GT(people, 0);
    EXPECT_LT(static_cast<double>(wrong) / people, 0.05);
}

TEST(BodyTracker, ReportsJointsOutsideTheViewNotTrackedAndTheEdgeCrossed) {
    // Close to the sensor and well to one side: one arm leaves the image.
    SimScene scene(parsed("scenario side\nperson w height=1.75 x=1.05 z=-2.0 heading=0\n"
                          "posture upright hold=5 l_shoulder_abduction=80 r_shoulder_abduction=80\n"));
    BodyTracker tracker;
    NUI_SKELETON_FRAME got;
    for (std::int64_t t = 0; t <= 1000; t += 33)
        tracker.produce(scene.frame(t), got);
    const NUI_SKELETON_DATA* have = first_tracked(got);
    const NUI_SKELETON_DATA* want = first_tracked(scene.truth);
    ASSERT_NE(have, nullptr);
    ASSERT_NE(want, nullptr);
    // The truth itself must be clipped, or the comparison that follows could pass with the flag
    // clear on both sides.
    EXPECT_NE(want->dwQualityFlags & NUI_SKELETON_QUALITY_CLIPPED_LEFT, 0u);
    EXPECT_EQ(have->dwQualityFlags & NUI_SKELETON_QUALITY_CLIPPED_LEFT,
              want->dwQualityFlags & NUI_SKELETON_QUALITY_CLIPPED_LEFT);
    // The worker faces the sensor, so his left hand is at its image's far side.
    EXPECT_EQ(want->eSkeletonPositionTrackingState[NUI_SKELETON_POSITION_HAND_LEFT], NUI_SKELETON_POSITION_NOT_TRACKED);
    EXPECT_EQ(have->eSkeletonPositionTrackingState[NUI_SKELETON_POSITION_HAND_LEFT], NUI_SKELETON_POSITION_NOT_TRACKED);
    EXPECT_EQ(have->eSkeletonPositionTrackingState[NUI_SKELETON_POSITION_HEAD], NUI_SKELETON_POSITION_TRACKED);
}

TEST(BodyTracker, GivesNoSkeletonForAnEmptyRoomOrAFrameOfAnotherSize) {
    SimScene scene(parsed("scenario empty\nperson p x=9 z=9\nabsent hold=5\n"));
    BodyTracker tracker;
    NUI_SKELETON_FRAME got;
    for (std::int64_t t = 0; t <= 300; t += 33)
        tracker.produce(scene.frame(t), got);
    EXPECT_EQ(first_tracked(got), nullptr);
    EXPECT_GT(got.vFloorClipPlane.w, 0.7f);
    EXPECT_EQ(tracker.state(), bodytrack::TrackerState::NoPerson);
    std::vector<std::uint16_t> odd(100 * 100, 1000);
    tracker.produce({odd.data(), 100, 100, 200, false, 400}, got);
    EXPECT_EQ(first_tracked(got), nullptr);
}

// Speckles, lone readings and short streaks anywhere in the range, as a
// sensor's noise gives them over an empty view: never a person.
TEST(BodyTracker, GivesNoSkeletonFromNoise) {
    BodyTracker tracker;
    NUI_SKELETON_FRAME got;
    std::uint64_t h = 12345;
    auto next = [&h] {
        return h = h * 6364136223846793005ull + 1442695040888963407ull, static_cast<unsigned>(h >> 33);
    };
    std::vector<std::uint16_t> frame(640 * 480);
    for (std::int64_t t = 0; t <= 2000; t += 33) {
        std::fill(frame.begin(), frame.end(), std::uint16_t{0});
        for (int k = 0; k < 6000; ++k) {
            const unsigned at = next() % (640 * 470), len = 1 + next() % 6, mm = 800 + next() % 3200;
            for (unsigned i = 0; i < len; ++i)
                frame[at + i * 640] = static_cast<std::uint16_t>(mm + next() % 40);
        }
        tracker.produce({frame.data(), 640, 480, 1280, false, t}, got);
        ASSERT_EQ(first_tracked(got), nullptr) << t << " ms";
    }
    EXPECT_EQ(tracker.state(), bodytrack::TrackerState::NoPerson);
}

// A person 3.5 m away is beyond near range's 3 m: no skeleton, and the
// tracker says why; in the default range he is tracked.
TEST(BodyTracker, SaysWhenThePersonIsOutOfRange) {
    SimScene scene(parsed("scenario far\nperson p x=0 z=-3.5\nposture upright hold=5\n"));
    BodyTracker tracker;
    tracker.set_tracking_flags(NUI_SKELETON_TRACKING_FLAG_ENABLE_IN_NEAR_RANGE);
    NUI_SKELETON_FRAME got;
    std::int64_t t = 0;
    for (; t <= 600; t += 33)
        tracker.produce(scene.frame(t), got);
    EXPECT_EQ(first_tracked(got), nullptr);
    EXPECT_EQ(tracker.state(), bodytrack::TrackerState::OutOfRange);
    EXPECT_NE(std::string(bodytrack::tracker_state_text(tracker.state())).find("0.8 to 4 m"), std::string::npos);
    tracker.set_tracking_flags(0);
    for (; t <= 1200; t += 33)
        tracker.produce(scene.frame(t), got);
    EXPECT_NE(first_tracked(got), nullptr);
    EXPECT_EQ(tracker.state(), bodytrack::TrackerState::Tracking);
}

struct StepCase {
    float mm;
    float step_min_mm, step_max_mm;
};

class SensorDepth : public testing::TestWithParam<StepCase> {};

// Zero for the last two arguments turns the noise off, which leaves only the rounding to the
// sensor's steps.
TEST_P(SensorDepth, ComesInStepsThatGrowWithTheSquareOfTheDistance) {
    const float mm = GetParam().mm;
    const float v = sim::sensor_depth_mm(mm, 0.0f, 0.0f);
    // Rounding to the nearest step is off by at most half a step; the 0.5 mm is slack.
    EXPECT_NEAR(v, mm, GetParam().step_max_mm / 2 + 0.5f);
    // The next reading up is one step further.
    float next = v;
    // Moves up by half a millimetre until the reading changes. The 200 mm bound ends the search if
    // it never does, and the zero step then fails the minimum.
    for (float probe = v; next == v && probe < v + 200; probe += 0.5f)
        next = sim::sensor_depth_mm(probe, 0.0f, 0.0f);
    EXPECT_GE(next - v, GetParam().step_min_mm);
    EXPECT_LE(next - v, GetParam().step_max_mm);
    // Noise of one step's standard deviation moves the reading by about a step.
    EXPECT_NEAR(sim::sensor_depth_mm(mm, 1.0f, 1.0f) - v, next - v, 0.6f * (next - v));
}

// A step of 3.1 mm at 1 m, scaled by the square of the distance, gives 12.4 mm at 2 m, 27.9 mm at
// 3 m and about 47 mm at 3.9 m, each within its row's bounds.
INSTANTIATE_TEST_SUITE_P(Table, SensorDepth,
                         testing::Values(StepCase{1000, 2.5f, 3.7f}, StepCase{2000, 11, 14}, StepCase{3000, 25, 30},
                                         StepCase{3900, 43, 51}));

}  // namespace
