// The depth tracker on the situations a real room gives: someone walking in
// after the start, seen from behind or turning away, a hand in front of the
// body, kneeling, sitting (on a chair too, and seated when first seen), a
// sensor looking down, a second person half out of the picture. Seen from behind, the simulator's skeleton is a
// sensor's: the person taken as facing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "bodytrack/body_tracker.h"
#include "tests/bodytrack/sim_scene.h"

namespace {

using bodytrack::BodyTracker;
using bodytrack_test::at;
using bodytrack_test::first_tracked;
using bodytrack_test::mean_joint_error;
using bodytrack_test::parsed;
using bodytrack_test::SimScene;

// Chair: where the worker sits at the end. Cabinet: a person's size, 1 m
// beside the worker.
enum class Prop { None, Chair, Cabinet };

struct EdgeCase {
    const char* name;
    const char* scenario;
    std::int64_t appears_ms;  // the worker comes into view here
    std::int64_t end_ms;      // the last second before this is in the posture held
    float max_mean_error_m;
    float sensor_height = 0.8f;
    int tilt_deg = 0;
    Prop prop = Prop::None;  // there from the start
    // Before the worker appears, no skeleton from here on (what stands
    // there may be taken for a person at first).
    std::int64_t quiet_from_ms = 0;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

// The tracked skeleton nearest the one wanted, within half a metre.
const NUI_SKELETON_DATA* nearest(const NUI_SKELETON_FRAME& got, const NUI_SKELETON_DATA& want) {
    const NUI_SKELETON_DATA* best = nullptr;
    float best_d = 0.5f;
    for (const NUI_SKELETON_DATA& d : got.SkeletonData)
        if (d.eTrackingState == NUI_SKELETON_TRACKED) {
            const float dist = geometry::distancef(at(d.Position), at(want.Position));
            if (dist < best_d) {
                best_d = dist;
                best = &d;
            }
        }
    return best;
}

// A chair of bars (seat, legs, a backrest with two posts) under a seated
// body's thighs and behind its pelvis.
body::BodyShape chair_under(const body::Joints& seated) {
    const geometry::TVector3f hip =
        (seated[NUI_SKELETON_POSITION_HIP_LEFT] + seated[NUI_SKELETON_POSITION_HIP_RIGHT]) * 0.5f;
    const geometry::TVector3f knee =
        (seated[NUI_SKELETON_POSITION_KNEE_LEFT] + seated[NUI_SKELETON_POSITION_KNEE_RIGHT]) * 0.5f;
    constexpr float kBar = 0.02f, kHalfWidth = 0.22f;
    const float top = std::min(hip.y, knee.y) - 0.09f;  // under the thighs' surface
    const float front = knee.z + (knee.z > hip.z ? -0.08f : 0.08f);
    const float back = hip.z + (hip.z - front) * 0.35f;
    body::BodyShape chair;
    const auto bar = [&chair](geometry::TVector3f a, geometry::TVector3f b, float radius) {
        body::Capsule c;
        c.a = a;
        c.b = b;
        c.radius = radius;
        c.player = 0;
        chair.capsules.push_back(c);
    };
    for (int i = 0; i <= 6; ++i) {
        const float z = front + (back - front) * static_cast<float>(i) / 6.0f;
        bar({hip.x - kHalfWidth, top - kBar, z}, {hip.x + kHalfWidth, top - kBar, z}, kBar);
    }
    for (float x : {hip.x - kHalfWidth, hip.x + kHalfWidth}) {
        for (float z : {front, back})
            bar({x, 0.0f, z}, {x, top - kBar, z}, 0.015f);
        bar({x, top, back}, {x, top + 0.45f, back}, 0.018f);
    }
    for (float y : {top + 0.25f, top + 0.42f})
        bar({hip.x - kHalfWidth, y, back}, {hip.x + kHalfWidth, y, back}, 0.03f);
    return chair;
}

body::BodyShape cabinet() {
    body::BodyShape shape;
    for (float x : {0.7f, 0.9f, 1.1f}) {
        body::Capsule c;
        c.a = {x, 0.1f, -3.0f};
        c.b = {x, 1.2f, -3.0f};
        c.radius = 0.1f;
        c.player = 0;
        shape.capsules.push_back(c);
    }
    return shape;
}

class EdgeCases : public testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeCases, TheWorkerIsFoundAtOnceAndFollowed) {
    const EdgeCase& c = GetParam();
    sim::SensorView view;
    view.height = c.sensor_height;
    view.tilt_deg = c.tilt_deg;
    SimScene scene(parsed(c.scenario), view);
    if (c.prop == Prop::Chair)
        scene.props.push_back(
            chair_under(scene.world.people_at(static_cast<double>(c.end_ms - 500) / 1000.0).front().joints));
    if (c.prop == Prop::Cabinet)
        scene.props.push_back(cabinet());
    BodyTracker tracker;
    tracker.set_joint_offsets(nullptr);  // the simulator's skeletons are the body's own joints
    NUI_SKELETON_FRAME got;
    std::int64_t first_seen = -1;
    float worst = 0;
    for (std::int64_t t = 0; t <= c.end_ms; t += 33) {
        tracker.produce(scene.frame(t), got);
        const NUI_SKELETON_DATA* want = first_tracked(scene.truth);
        if (t < c.appears_ms) {
            if (t >= c.quiet_from_ms) {
                ASSERT_EQ(first_tracked(got), nullptr) << "a skeleton before anyone came, at " << t << " ms";
            }
            continue;
        }
        ASSERT_NE(want, nullptr) << t << " ms";
        const NUI_SKELETON_DATA* have = nearest(got, *want);
        if (have != nullptr && first_seen < 0)
            first_seen = t;
        if (first_seen >= 0) {
            ASSERT_NE(have, nullptr) << "lost at " << t << " ms";
        }
        if (t >= c.end_ms - 1000)
            worst = std::max(worst, mean_joint_error(*want, *have));
    }
    ASSERT_GE(first_seen, 0);
    EXPECT_LE(first_seen - c.appears_ms, 1000) << "first skeleton " << first_seen << " ms";
    EXPECT_LT(worst, c.max_mean_error_m);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EdgeCases,
    testing::Values(
        EdgeCase{"enters_after_the_start",
                 "scenario enter\nperson w height=1.70 x=0.3 z=-2.8\nabsent hold=2\n"
                 "posture upright hold=4 l_elbow=20 r_elbow=20\n",
                 2000, 5000, 0.03f},
        EdgeCase{"seen_from_behind_from_the_start",
                 "scenario behind\nperson w height=1.80 x=0 z=-3.0 heading=180\n"
                 "posture upright hold=4 l_shoulder_abduction=15 r_shoulder_abduction=15 l_elbow=30\n",
                 0, 4000, 0.06f},
        EdgeCase{"turning_their_back_to_the_sensor",
                 "scenario turn\nperson w height=1.80 x=0 z=-3.0 heading=0\nposture upright hold=1\n"
                 "posture away transition=2.5 hold=1 heading=180 l_shoulder_abduction=15 r_shoulder_abduction=15\n"
                 "posture reach transition=1 hold=3 like=away r_shoulder_flexion=70 r_elbow=30 trunk_flexion=25\n",
                 0, 8500, 0.03f},
        EdgeCase{"a_hand_in_front_of_the_body",
                 "scenario hands\nperson w height=1.75 x=0 z=-2.6\nposture upright hold=1\n"
                 "posture across transition=1 hold=3 r_shoulder_flexion=30 r_elbow=110 l_shoulder_flexion=15 "
                 "l_elbow=95\n",
                 0, 5000, 0.03f},
        EdgeCase{"kneeling_on_one_knee",
                 "scenario kneel\nperson w height=1.75 x=0 z=-2.8\nposture upright hold=1\n"
                 "posture kneel-one transition=2 hold=4 l_hip_flexion=70 l_knee=160 l_ankle=170 r_hip_flexion=84 "
                 "r_knee=0 r_ankle=-20 l_shoulder_flexion=30 r_shoulder_flexion=30 l_elbow=30 r_elbow=30\n",
                 0, 7000, 0.04f},
        EdgeCase{"sitting",
                 "scenario sit\nperson w height=1.75 x=0 z=-2.6\nposture upright hold=1\n"
                 "posture seated transition=2 hold=3 l_hip_flexion=90 r_hip_flexion=90 l_knee=90 r_knee=90 "
                 "l_shoulder_flexion=30 r_shoulder_flexion=30 l_elbow=60 r_elbow=60\n",
                 0, 6000, 0.03f},
        // Seated from the first sight on (the sensor switched on at a desk):
        // not a small person standing.
        EdgeCase{"seated_when_first_seen",
                 "scenario seated\nperson w height=1.75 x=0 z=-2.6\nabsent hold=1\n"
                 "posture seated hold=5 l_hip_flexion=90 r_hip_flexion=90 l_knee=90 r_knee=90 "
                 "l_shoulder_flexion=30 r_shoulder_flexion=30 l_elbow=60 r_elbow=60\n",
                 1000, 6000, 0.015f},
        // The chair seen empty becomes background; one never seen empty is
        // depth beside and under the body the fit must not take for it.
        EdgeCase{"sitting_down_on_a_chair_seen_empty",
                 "scenario chair\nperson w height=1.75 x=0 z=-2.6\nabsent hold=1\n"
                 "posture seated hold=5 l_hip_flexion=90 r_hip_flexion=90 l_knee=90 r_knee=90 "
                 "l_shoulder_flexion=30 r_shoulder_flexion=30 l_elbow=60 r_elbow=60\n",
                 1000, 6000, 0.015f, 0.8f, 0, Prop::Chair, 500},
        EdgeCase{"seated_on_a_chair_from_the_start",
                 "scenario chair\nperson w height=1.75 x=0 z=-2.6\n"
                 "posture seated hold=5 l_hip_flexion=90 r_hip_flexion=90 l_knee=90 r_knee=90 "
                 "l_shoulder_flexion=30 r_shoulder_flexion=30 l_elbow=60 r_elbow=60\n",
                 0, 2000, 0.03f, 0.8f, 0, Prop::Chair},
        // Taken for a person at first, it never moves and no body fits it.
        EdgeCase{"a_cabinet_the_size_of_a_person",
                 "scenario cabinet\nperson w height=1.70 x=0 z=-2.8\nabsent hold=2\n"
                 "posture upright hold=3 l_elbow=20 r_elbow=20\n",
                 2000, 5000, 0.03f, 0.8f, 0, Prop::Cabinet, 1500},
        EdgeCase{"a_sensor_looking_down",
                 "scenario down\nperson w height=1.75 x=0 z=-2.8\nposture upright hold=1\n"
                 "posture bend transition=1.5 hold=3 trunk_flexion=40 l_shoulder_flexion=70 r_shoulder_flexion=70\n",
                 0, 5500, 0.03f, 1.4f, -12},
        EdgeCase{"a_second_person_half_out_of_view",
                 "scenario two\nperson w height=1.75 x=-0.2 z=-2.8\nposture upright hold=1\n"
                 "posture reach transition=1 hold=3 r_shoulder_flexion=90 r_elbow=10\n"
                 "person other height=1.70 x=1.55 z=-2.5 heading=-30\nposture stand hold=5 l_elbow=20\n",
                 0, 5000, 0.03f}),
    [](const testing::TestParamInfo<EdgeCase>& p) { return std::string(p.param.name); });

}  // namespace
