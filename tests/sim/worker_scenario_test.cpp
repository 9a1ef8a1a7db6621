/*
 * Follows a scenario from its text to what a skeleton sensor shows of it. parse_scenario yields
 * either people with steps or an error with a line number, and WorldSim lays those steps out on a
 * repeating timeline that can be asked for the people at a given time. The built-in scenarios are
 * then viewed through sensor_frame, and owas_of reads the posture digits back for comparison with
 * the code written in the step. Tests of poses, bystanders and repetition read the world directly,
 * without a sensor. No test leaves state behind for another, so their order is free.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/sim/worker_test_util.h"

namespace sim {
namespace {

using testing::centred;
using testing::first_tracked;
using testing::front_sensor;
using testing::owas_of;
using testing::sensor_frame;

// One faulty text and the error it must give. The line counts from 1, and message_part is only a
// fragment, so the rest of the wording may change without touching the table.
struct BadScenario {
    const char* text;
    int line;
    const char* message_part;
};

class ScenarioParserErrors : public ::testing::TestWithParam<BadScenario> {};

TEST_P(ScenarioParserErrors, NameTheLineAndTheFault) {
    const BadScenario& c = GetParam();
    const auto parsed = parse_scenario(c.text, "bad.scenario");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error.line, c.line);
    EXPECT_NE(parsed.error.message.find(c.message_part), std::string::npos) << parsed.error.message;
    EXPECT_EQ(parsed.error.text().rfind("bad.scenario:" + std::to_string(c.line) + ": ", 0), 0u) << parsed.error.text();
}

// Comment and blank lines count towards the line number: the 'jump' case has one of each before
// the person line and so reports 4. A person without steps is reported at its own line, 3 for
// "person v", although the fault shows only once the text ends.
INSTANTIATE_TEST_SUITE_P(Table, ScenarioParserErrors,
                         ::testing::Values(BadScenario{"person w\nposture a hold=x\n", 2, "'hold' needs a number"},
                                           BadScenario{"person w\nposture a hold=-1\n", 2, "between 0 and"},
                                           BadScenario{"person w\nposture a elbow=10\n", 2, "unknown key 'elbow'"},
                                           BadScenario{"posture a hold=1\n", 1, "needs a 'person' line"},
                                           BadScenario{"# c\n\nperson w\njump hold=1\n", 4, "unknown keyword 'jump'"},
                                           BadScenario{"person w\nwalk speed=1\n", 2, "needs to=x,z"},
                                           BadScenario{"person w\nwalk to=1\n", 2, "'to' needs x,z"},
                                           BadScenario{"person w\nposture a owas=5-1-2\n", 2, "trunk digit"},
                                           BadScenario{"person w\nposture a owas=1-1-1\n", 2, "legs digit"},
                                           BadScenario{"person w\nposture a owas=112\n", 2, "trunk-arms-legs"},
                                           BadScenario{"person w\nposture a hold=1 hold=2\n", 2, "given twice"},
                                           BadScenario{"person w\nposture a like=b\n", 2, "no earlier posture"},
                                           BadScenario{"person w height=3\nposture a\n", 1, "between 1 and 2.3"},
                                           BadScenario{"person w\nabsent\n", 2, "needs hold"},
                                           BadScenario{"person w\nposture a hold=1\nperson w\nposture b\n", 3,
                                                       "defined twice"},
                                           BadScenario{"person w\nposture a hold=1\nperson v\n", 3, "has no steps"}));

TEST(ScenarioParser, ReadsPosturesWalksAndCodes) {
    const auto parsed =
        parse_scenario("scenario demo\n"
                       "person w height=1.6 x=1 z=-2 heading=30\n"
                       "posture bend hold=2 transition=0.5 owas=2-1-2 trunk_flexion=40 r_knee=10  # trailing comment\n"
                       "walk to=0,-3 speed=1.5 owas=1-1-7\n"
                       "posture bend hold=1\n");
    ASSERT_TRUE(parsed) << parsed.error.text();
    // s refers into parsed, and the value is there only on success, hence the ASSERT before it.
    const Scenario& s = *parsed.value;
    EXPECT_EQ(s.name, "demo");
    ASSERT_EQ(s.people.size(), 1u);
    EXPECT_FLOAT_EQ(s.people[0].height, 1.6f);
    ASSERT_EQ(s.people[0].steps.size(), 3u);
    const Step& bend = s.people[0].steps[0];
    EXPECT_FLOAT_EQ(bend.pose.trunk_flexion, 40.0f);
    EXPECT_FLOAT_EQ(bend.pose.right.knee, 10.0f);
    // The extra parentheses keep the commas inside the braces from splitting the macro argument.
    EXPECT_EQ(bend.owas, (OwasCode{2, 1, 2}));
    EXPECT_FLOAT_EQ(s.people[0].steps[1].speed, 1.5f);
    // A bare posture name repeats the earlier posture.
    EXPECT_FLOAT_EQ(s.people[0].steps[2].pose.trunk_flexion, 40.0f);
}

TEST(BuiltinScenarios, AllParseAndTheDefaultIsTheWorkCycle) {
    for (const std::string& name : builtin_scenario_names())
        EXPECT_TRUE(builtin_scenario(name).has_value()) << name;
    EXPECT_EQ(kDefaultScenario, "work-cycle");
    const WorldSim world(*builtin_scenario("work-cycle"));
    EXPECT_GT(world.cycle_seconds(), 100.0);
    EXPECT_LT(world.cycle_seconds(), 140.0);
}

TEST(BuiltinScenarios, UnknownNameWithoutPathIsRefusedWithTheBuiltinNames) {
    const auto r = resolve_scenario("no-such-task");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error.message.find("work-cycle"), std::string::npos);
}

// Every held posture of every built-in scenario shows, to the default sensor,
// the OWAS code it claims.
class BuiltinGroundTruth : public ::testing::TestWithParam<std::string> {};

// Samples each coded hold and walk of the first person once, through a noise-free sensor, so the
// result is the same on each run.
TEST_P(BuiltinGroundTruth, HeldPosturesShowTheirCodeToTheDefaultSensor) {
    const WorldSim world(*builtin_scenario(GetParam()));
    for (const WorldSim::Segment& seg : world.timeline(0)) {
        // A blend lies between two postures and has no code of its own to compare; a step without
        // a code claims nothing.
        if (!seg.step->owas || seg.kind == WorldSim::Segment::Kind::Blend)
            continue;
        // The midpoint is as far as a sample can get from the blends on either side.
        const double mid = (seg.t0 + seg.t1) / 2;
        const auto frame = sensor_frame(world.people_at(mid), front_sensor());
        const NUI_SKELETON_DATA* d = first_tracked(frame);
        ASSERT_NE(d, nullptr) << seg.step->name << " at " << mid;
        const OwasCode want = *seg.step->owas;
        if (seg.kind == WorldSim::Segment::Kind::Walk) {
            // One skeleton can't show walking, so a second frame gives the hip speed. The walk
            // must last longer than 0.4 s for this later sample to fall inside it.
            const auto later = sensor_frame(world.people_at(mid + 0.2), front_sensor());
            const NUI_SKELETON_DATA* d2 = first_tracked(later);
            ASSERT_NE(d2, nullptr);
            const Vector4 a = d->SkeletonPositions[0], b = d2->SkeletonPositions[0];
            // Distance between the two hip centres over 0.2 s: a step of 0.3 m gives 1.5 m/s and
            // passes, while 0.2 m or less fails.
            const float speed = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z) / 0.2f;
            EXPECT_GT(speed, 1.0f) << "walk at " << mid;
            const OwasCode got = owas_of(centred(*d));
            EXPECT_EQ(got.trunk, want.trunk) << "walk at " << mid;
            EXPECT_EQ(got.arms, want.arms) << "walk at " << mid;
            // owas_of never returns 7 for the legs, so the claimed digit is checked here and the
            // speed above stands in for the measured one.
            EXPECT_EQ(want.legs, 7);
            continue;
        }
        // Blends and walks are dealt with above. A new segment kind would stop here instead of
        // being compared as a hold.
        ASSERT_EQ(seg.kind, WorldSim::Segment::Kind::Hold);
        const OwasCode got = owas_of(centred(*d));
        // All three digits must match. A legs reading of 0, which owas_of gives for one bent and
        // one straight knee with level feet, therefore fails.
        EXPECT_EQ(got, want) << GetParam() << " / " << seg.step->name << ": got " << got.trunk << "-" << got.arms << "-"
                             << got.legs;
    }
}

INSTANTIATE_TEST_SUITE_P(All, BuiltinGroundTruth,
                         ::testing::Values("work-cycle", "lifting-box", "overhead-assembly", "kneeling-floor-work",
                                           "standing"));

// Collects the digits claimed over exactly one cycle. The sets must be equal, so an extra digit
// fails as well as a missing one. Legs start at 2 because the parser refuses 1, as the 1-1-1 case
// in the error table shows.
TEST(WorkCycle, PassesThroughEveryOwasPosition) {
    const WorldSim world(*builtin_scenario("work-cycle"));
    std::set<int> trunk, arms, legs;
    for (const ExpectedSpan& s : world.expected_spans(world.cycle_seconds())) {
        trunk.insert(s.code.trunk);
        arms.insert(s.code.arms);
        legs.insert(s.code.legs);
    }
    EXPECT_EQ(trunk, (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(arms, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(legs, (std::set<int>{2, 3, 4, 5, 6, 7}));
}

// BuiltinGroundTruth skips steps without a code, so a forgotten code would pass there unnoticed;
// here it fails.
TEST(WorkCycle, EveryHeldPostureCarriesACode) {
    const WorldSim world(*builtin_scenario("work-cycle"));
    for (const WorldSim::Segment& seg : world.timeline(0)) {
        if (seg.kind == WorldSim::Segment::Kind::Hold || seg.kind == WorldSim::Segment::Kind::Walk) {
            EXPECT_TRUE(seg.step->owas.has_value()) << seg.step->name;
        }
    }
}

// Finds the first hold with this name, passing over walks and blends. The result refers into the
// world's timeline, so the world must outlive it. An unknown name throws, which fails the test
// instead of measuring some other pose.
const WorldSim::Segment& held(const WorldSim& world, const std::string& name) {
    for (const WorldSim::Segment& seg : world.timeline(0))
        if (seg.kind == WorldSim::Segment::Kind::Hold && seg.step->name == name)
            return seg;
    throw std::runtime_error("no posture " + name);
}

TEST(WorkCycle, PosesArePlausible) {
    const WorldSim world(*builtin_scenario("work-cycle"));
    // Returns the joints by value: the people list is a temporary and is gone when the lambda
    // ends.
    auto worker_at = [&](const std::string& name) {
        const auto& seg = held(world, name);
        return world.people_at((seg.t0 + seg.t1) / 2).front().joints;
    };
    // Relies on the joint order hip, knee, ankle, which holds for both legs. Both lines run down
    // the leg, so a straight leg gives an angle near 0 and a deep squat more than 90 degrees.
    auto knee_flexion = [](const body::Joints& j, int hip) {
        const TVector3f a = j[static_cast<std::size_t>(hip)], k = j[static_cast<std::size_t>(hip + 1)],
                        an = j[static_cast<std::size_t>(hip + 2)];
        const geometry::TVector3f ga{a.x, a.y, a.z}, gk{k.x, k.y, k.z}, gan{an.x, an.y, an.z};
        return geometry::anguloentrerectas(ga, gk, gk, gan);
    };
    const body::Joints squat = worker_at("squat");
    EXPECT_GT(knee_flexion(squat, NUI_SKELETON_POSITION_HIP_LEFT), 90.0f);
    EXPECT_GT(knee_flexion(squat, NUI_SKELETON_POSITION_HIP_RIGHT), 90.0f);

    const body::Joints kneel = worker_at("kneel-both");
    // World heights are measured from the floor at y = 0, so a knee below 0.1 m is resting on the
    // ground.
    EXPECT_LT(kneel[NUI_SKELETON_POSITION_KNEE_LEFT].y, 0.1f);
    EXPECT_LT(kneel[NUI_SKELETON_POSITION_KNEE_RIGHT].y, 0.1f);
    const body::Joints kneel_one = worker_at("kneel-one");
    EXPECT_LT(kneel_one[NUI_SKELETON_POSITION_KNEE_LEFT].y, 0.1f);

    const body::Joints up = worker_at("both-arms-up");
    // Stricter than the arms digit, which only compares elbow with shoulder: the hands must be 0.3
    // m above the shoulders.
    EXPECT_GT(up[NUI_SKELETON_POSITION_HAND_LEFT].y, up[NUI_SKELETON_POSITION_SHOULDER_LEFT].y + 0.3f);
    EXPECT_GT(up[NUI_SKELETON_POSITION_HAND_RIGHT].y, up[NUI_SKELETON_POSITION_SHOULDER_RIGHT].y + 0.3f);

    const body::Joints upright = worker_at("upright");
    // Assumes that the scenario's worker is 1.75 m tall: 0.92 * 1.75 = 1.61, so the head must lie
    // between 1.56 and 1.66 m.
    EXPECT_NEAR(upright[NUI_SKELETON_POSITION_HEAD].y, 0.92f * 1.75f, 0.05f);
    for (const body::Joints* j : {&squat, &kneel, &kneel_one, &up, &upright})
        for (const TVector3f& p : *j)
            EXPECT_GE(p.y, 0.0f);
}

TEST(WorkCycle, ABystanderEntersAndLeaves) {
    const WorldSim world(*builtin_scenario("work-cycle"));
    bool seen_alone = false, seen_both = false;
    // A visit shorter than the 0.5 s step could slip between two samples.
    for (double t = 0; t < world.cycle_seconds(); t += 0.5) {
        const auto people = world.people_at(t);
        seen_alone = seen_alone || people.size() == 1;
        seen_both = seen_both || people.size() == 2;
    }
    EXPECT_TRUE(seen_alone);
    EXPECT_TRUE(seen_both);
    EXPECT_EQ(world.people_at(0).size(), 1u);
    // Just before the end rather than at it, where time wraps to the start. With one person on
    // both sides of the wrap, nobody appears or vanishes there.
    EXPECT_EQ(world.people_at(world.cycle_seconds() - 0.1).size(), 1u);
}

TEST(WorldSim, RepeatsEveryCycle) {
    const WorldSim world(*builtin_scenario("lifting-box"));
    const double t = 4.321;
    const auto a = world.people_at(t).front().joints;
    // The tolerance below absorbs the rounding that comes with reducing the larger time to one
    // cycle.
    const auto b = world.people_at(t + 2 * world.cycle_seconds()).front().joints;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, 1e-4f);
        EXPECT_NEAR(a[i].y, b[i].y, 1e-4f);
    }
}

TEST(WorldSim, ExpectedSpansRepeatAndStopAtTheDuration) {
    const WorldSim world(*builtin_scenario("standing"));
    // 25 s cover two full spans of 10 s and half of a third, which is cut at 25000 ms.
    // Neighbouring spans with the same code are not merged, hence three.
    const auto spans = world.expected_spans(25.0);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].start_ms, 0);
    EXPECT_EQ(spans[1].start_ms, 10000);
    EXPECT_EQ(spans[2].end_ms, 25000);
    EXPECT_EQ(spans[2].code, (OwasCode{1, 1, 2}));
}

}  // namespace
}  // namespace sim
