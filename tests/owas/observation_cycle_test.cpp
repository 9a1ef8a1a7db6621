/*
 * Feeds ObservationCycle one TickInput at a time and checks what each tick leaves behind: its
 * outcome kind, the counters, the elapsed time, the chart series and the history. A tick is stored
 * only if a skeleton is tracked and present in the set, the joint filter lets it through, its
 * classification completes and there is room. Filtered and incomplete ticks, and those without a
 * skeleton in the set, still add to the elapsed time, so it can run ahead of the observation
 * count. The first tests cover two helpers, joint states from colours and the interval from a
 * frequency.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "owas/core/observation_cycle.h"
#include "tests/owas/pose.h"

using namespace owas;
using namespace owas_test;

namespace {

struct Colour {
    float r, g, b, a;
};
constexpr Colour kTracked{1, 1, 1, 1}, kInferred{1, 1, 0, 1}, kNotTracked{1, 0, 0, 1};

// The changes are written over twenty tracked entries, so a case with filled false must have none:
// its vector is empty and indexing it would be out of bounds. The name becomes part of the test
// name and may hold only letters, digits and underscores.
struct KeyCase {
    const char* name;
    std::vector<std::pair<int, Colour>> changes;  // joints that are not tracked normally
    bool filled;
    bool inferred, not_tracked;
};

// The instantiation registers this suite as Cases/KeyJoints, so the plain TEST under the name
// KeyJoints further down does not clash with the fixture.
class KeyJoints : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyJoints, StatesFromTheColourEntries) {
    const KeyCase& c = GetParam();
    std::vector<Colour> colours;
    if (c.filled)
        colours.assign(20, kTracked);
    for (const auto& [joint, colour] : c.changes)
        colours[static_cast<std::size_t>(joint)] = colour;
    const KeyJointStates s = key_joint_states(std::span<const Colour>(colours));
    EXPECT_EQ(s.inferred, c.inferred);
    EXPECT_EQ(s.not_tracked, c.not_tracked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyJoints,
    ::testing::Values(KeyCase{"all_tracked", {}, true, false, false}, KeyCase{"never_filled", {}, false, false, true},
                      KeyCase{"knee_inferred", {{13, kInferred}}, true, true, false},
                      KeyCase{"head_and_foot_do_not_count", {{3, kInferred}, {15, kNotTracked}}, true, false, false},
                      KeyCase{"one_inferred_one_not_tracked", {{5, kInferred}, {18, kNotTracked}}, true, true, true}),
    [](const auto& p) { return std::string(p.param.name); });

// Each of the 20 joints alone inferred, then alone not tracked: only the
// twelve key joints count.
TEST(KeyJoints, OnlyTheTwelveKeyJointsCount) {
    const std::vector<int> key = {0, 2, 4, 5, 8, 9, 12, 13, 14, 16, 17, 18};
    for (int j = 0; j < 20; ++j) {
        const bool counts = std::find(key.begin(), key.end(), j) != key.end();
        for (const Colour state : {kInferred, kNotTracked}) {
            std::vector<Colour> colours(20, kTracked);
            colours[static_cast<std::size_t>(j)] = state;
            const KeyJointStates s = key_joint_states(std::span<const Colour>(colours));
            const bool inferred = state.g != 0;
            EXPECT_EQ(s.inferred, counts && inferred) << "joint " << j;
            EXPECT_EQ(s.not_tracked, counts && !inferred) << "joint " << j;
        }
    }
}

struct IntervalCase {
    int frequency;
    FrequencyUnit unit;
    int ms;
};

class Interval : public ::testing::TestWithParam<IntervalCase> {};

// The interval is the unit's length in milliseconds divided by the frequency, to the nearest
// whole: 1000 / 7 = 142.86 gives 143, 1000 / 3 gives 333, and 3600000 / 59 = 61016.95 gives 61017.
TEST_P(Interval, RoundedFromTheSinglePrecisionDivision) {
    EXPECT_EQ(observation_interval_ms(GetParam().frequency, GetParam().unit), GetParam().ms);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Interval,
    ::testing::Values(IntervalCase{5, FrequencyUnit::Second, 200}, IntervalCase{7, FrequencyUnit::Second, 143},
                      IntervalCase{3, FrequencyUnit::Second, 333}, IntervalCase{5, FrequencyUnit::Minute, 12000},
                      IntervalCase{59, FrequencyUnit::Hour, 61017}, IntervalCase{1, FrequencyUnit::Second, 1000}));

// Builds a tick that is stored as it stands; tests then change the part they are about. Fields not
// set here keep their defaults, under which a tick adds 200 ms and inferred joints are used.
TickInput tracked_tick(const Pose& pose = {}) {
    TickInput t;
    t.skeleton_tracked = true;
    t.classification = input_for(posed(pose));
    return t;
}

TEST(Cycle, NoTrackedSkeletonDoesNothing) {
    ObservationCycle cycle(10);
    TickInput t = tracked_tick();
    t.skeleton_tracked = false;
    // Both flags are set to show that the skeleton check comes first: the inferred count and the
    // time stay at 0.
    t.key_joints = {true, true};
    EXPECT_EQ(cycle.tick(t).kind, TickKind::NoSkeleton);
    EXPECT_EQ(cycle.tiempo_owas(), 0);
    EXPECT_EQ(cycle.cuenta_inferidos(), 0);
    EXPECT_EQ(cycle.num_observaciones(), 0);
}

// A tracked skeleton elsewhere while the assessment set holds none: counted
// as not tracked and timed, never classified, whatever the filter says.
struct PhantomCase {
    const char* name;
    bool never_filled;
    bool at_origin;
    bool holds;
};

class Phantom : public ::testing::TestWithParam<PhantomCase> {};

TEST_P(Phantom, SetWithoutASkeletonIsNotObserved) {
    const PhantomCase& c = GetParam();
    ObservationCycle cycle(10);
    TickInput t = tracked_tick();
    t.key_joints.never_filled = c.never_filled;
    t.key_joints.not_tracked = c.never_filled;
    if (c.at_origin)
        t.classification.joints = {};
    EXPECT_EQ(holds_skeleton(t.key_joints, t.classification.joints), c.holds);
    EXPECT_EQ(cycle.tick(t).kind, c.holds ? TickKind::Stored : TickKind::NoSkeletonInSet);
    EXPECT_EQ(cycle.num_observaciones(), c.holds ? 1 : 0);
    // With every joint at the origin the not_tracked flag is clear, so this count comes from the
    // missing skeleton and not from the flag. When both apply, the tick is still counted once.
    EXPECT_EQ(cycle.cuenta_no_seguidos(), c.holds ? 0 : 1);
    EXPECT_EQ(cycle.tiempo_owas(), 200);
}

INSTANTIATE_TEST_SUITE_P(Cases, Phantom,
                         ::testing::Values(PhantomCase{"never_filled", true, false, false},
                                           PhantomCase{"every_joint_at_the_origin", false, true, false},
                                           PhantomCase{"never_filled_and_at_the_origin", true, true, false},
                                           PhantomCase{"a_skeleton", false, false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Phantom, OneJointOffTheOriginIsASkeleton) {
    // There is one offset for each axis, one of them negative, so looking at a single axis or only
    // for positive values would not pass. Joint 19 is the last of the twenty, so the check has to
    // cover the array to its end.
    for (const geometry::TVector3f p : {geometry::TVector3f{0, 0, 0.001f}, {0.001f, 0, 0}, {0, -0.001f, 0}}) {
        geometry::JointPositions j{};
        j[19] = p;
        EXPECT_TRUE(holds_skeleton({}, j)) << p.x << " " << p.y << " " << p.z;
    }
}

// Each segment's chart series holds that segment's digits.
TEST(Cycle, EachSegmentsSeriesHoldsItsOwnDigits) {
    ObservationCycle cycle(10);
    // Trunk bent (2), one arm over its shoulder (2), both knees bent (4).
    TickInput t = tracked_tick({.flexion = 30, .knee_left = 40, .knee_right = 40});
    t.classification.heights.elbow_left = "1600";
    ASSERT_EQ(cycle.tick(t).kind, TickKind::Stored);
    ASSERT_EQ(cycle.series(Segment::Trunk).size(), 1u);
    EXPECT_EQ(cycle.series(Segment::Trunk).value(0), 2);
    EXPECT_EQ(cycle.series(Segment::Arms).value(0), 2);
    EXPECT_EQ(cycle.series(Segment::Legs).value(0), 4);
}

TEST(Cycle, TenSecondsAtFivePerSecondStoreFiftyObservations) {
    ObservationCycle cycle(100);
    const TickInput t = tracked_tick({.flexion = 30});
    TickOutcome last;
    for (int i = 0; i < 50; ++i)
        last = cycle.tick(t);
    EXPECT_EQ(last.kind, TickKind::Stored);
    EXPECT_EQ(cycle.num_observaciones(), 50);
    // chart_x is in seconds and chart_times in milliseconds: 50 ticks of 200 ms end at 10.0 and
    // 10000.
    EXPECT_DOUBLE_EQ(last.chart_x, 10.0);
    ASSERT_EQ(cycle.chart_times().size(), 50u);
    EXPECT_EQ(cycle.chart_times().back(), 10000);
    EXPECT_EQ(cycle.history().codigo(50).espalda, 2);
    EXPECT_EQ(cycle.history().codigo(50).riesgo, 2);  // 2-1-2 load 1
    // Five columns over 10 s are 2 s wide; with an observation every 0.2 s each has about ten, so
    // none may be empty.
    const auto columns = cycle.chart_columns(Segment::Trunk, 0.0, 10.0, 5);
    for (const auto& c : columns) {
        EXPECT_FALSE(c.empty);
        EXPECT_EQ(c.min, 2);
    }
}

// Keeping only the last observation gives the earlier ones back but changes
// nothing the displays show, nor the observations stored after.
TEST(Cycle, KeepingOnlyTheLatestObservationShowsTheSameFigures) {
    constexpr int kTicks = 20000;
    ObservationCycle whole(kTicks), latest(kTicks);
    latest.keep_only_latest();
    const TickInput straight = tracked_tick(), bent = tracked_tick({.flexion = 30}),
                    knees = tracked_tick({.knee_left = 40, .knee_right = 40});
    for (int i = 0; i < kTicks; ++i) {
        // Multiples of 7 take precedence over multiples of 5, so i = 35 is bent. i = 0 is bent
        // too, which is why observation 1 has trunk digit 2 in the whole cycle at the end.
        const TickInput& t = i % 7 == 0 ? bent : i % 5 == 0 ? knees : straight;
        ASSERT_EQ(whole.tick(t).kind, TickKind::Stored);
        ASSERT_EQ(latest.tick(t).kind, TickKind::Stored);
        const auto n = static_cast<std::size_t>(i + 1);
        ASSERT_EQ(latest.chart_times()[n - 1], whole.chart_times()[n - 1]);
        // The comparison runs right after each store because latest gives older entries back as it
        // goes on.
        const observacion &a = latest.history().codigo(n), &b = whole.history().codigo(n);
        ASSERT_EQ(std::tie(a.espalda, a.brazos, a.piernas, a.carga, a.riesgo),
                  std::tie(b.espalda, b.brazos, b.piernas, b.carga, b.riesgo))
            << "observation " << n;
    }
    // These figures cover all 20000 observations, so latest has to get them from running
    // percentages and counts, not by going through stored entries again.
    const PercentDisplay pw = whole.percent_display(), pl = latest.percent_display();
    for (std::size_t k = 0; k < pw.rows.size(); ++k)
        EXPECT_EQ(pl.rows[k].label, pw.rows[k].label);
    const RiskDisplay rw = whole.risk_display(), rl = latest.risk_display();
    EXPECT_EQ(rl.counts, rw.counts);
    EXPECT_EQ(rl.percentages, rw.percentages);
    EXPECT_EQ(rl.global_diode, rw.global_diode);
    // The first observations' entries were given back.
    EXPECT_EQ(latest.history().codigo(1).espalda, 0);
    EXPECT_EQ(latest.chart_times()[0], 0);
    EXPECT_EQ(whole.history().codigo(1).espalda, 2);
}

TEST(Cycle, InferredJointWithoutUsingInferredOnlyCountsAndTimes) {
    ObservationCycle cycle(10);
    TickInput t = tracked_tick();
    t.use_inferred = false;
    t.key_joints = {.inferred = true, .not_tracked = false};
    EXPECT_EQ(cycle.tick(t).kind, TickKind::Filtered);
    EXPECT_EQ(cycle.cuenta_inferidos(), 1);
    EXPECT_EQ(cycle.num_observaciones(), 0);
    EXPECT_EQ(cycle.tiempo_owas(), 200);

    t.key_joints = {};
    const TickOutcome next = cycle.tick(t);
    EXPECT_EQ(next.kind, TickKind::Stored);
    // The time of the filtered tick is kept, so the first stored observation sits at 2 * 0.2 s =
    // 0.4 on the chart, not at 0.2.
    EXPECT_DOUBLE_EQ(next.chart_x, 0.4);
}

TEST(Cycle, UsingInferredStoresEveryTrackedTick) {
    ObservationCycle cycle(10);
    TickInput t = tracked_tick();
    t.key_joints = {.inferred = true, .not_tracked = true};
    EXPECT_EQ(cycle.tick(t).kind, TickKind::Stored);
    EXPECT_EQ(cycle.cuenta_inferidos(), 1);
    EXPECT_EQ(cycle.cuenta_no_seguidos(), 1);
    EXPECT_EQ(cycle.num_observaciones(), 1);
}

TEST(Cycle, ClassificationStoppedAtTheArmsIsTimedButNotStored) {
    ObservationCycle cycle(10);
    TickInput t = tracked_tick({.flexion = 30});
    // The dash leaves the right elbow without a usable height. The trunk digit is already found by
    // then and is reported in the outcome, but a partial result goes into neither the history nor
    // the chart, so the two stay in step.
    t.classification.heights.elbow_right = "-";
    const TickOutcome out = cycle.tick(t);
    EXPECT_EQ(out.kind, TickKind::Incomplete);
    EXPECT_EQ(out.classification.trunk, 2);
    EXPECT_EQ(cycle.num_observaciones(), 0);
    EXPECT_EQ(cycle.tiempo_owas(), 200);
    EXPECT_TRUE(cycle.chart_times().empty());
    EXPECT_EQ(cycle.series(Segment::Trunk).size(), 0u);
}

TEST(Cycle, FullHistoryRefusesEveryTickUntilReset) {
    ObservationCycle cycle(2);
    const TickInput t = tracked_tick();
    cycle.tick(t);
    EXPECT_EQ(cycle.tick(t).kind, TickKind::Stored);  // the last one fits
    for (int i = 0; i < 2; ++i) {
        const TickOutcome out = cycle.tick(t);
        EXPECT_EQ(out.kind, TickKind::CapacityReached);
        ASSERT_TRUE(out.message);
        EXPECT_EQ(out.message->text, "Max number of observations reached.");
        EXPECT_EQ(out.message->caption, "Warning");
    }
    // Refused ticks are not timed: 2 stored * 200 ms = 400, although four ticks ran.
    EXPECT_EQ(cycle.tiempo_owas(), 400);
    cycle.reset();
    const TickOutcome after = cycle.tick(t);
    EXPECT_EQ(after.kind, TickKind::Stored);
    EXPECT_EQ(cycle.num_observaciones(), 1);
    // A count of 1 shows that the new run does not add to the two observations from before the
    // reset.
    EXPECT_EQ(cycle.history().acumulados(1), (CategoryCounts{1, 0, 0, 0}));
}

TEST(Cycle, ResetKeepsTheClassifierState) {
    ObservationCycle cycle(10);
    TickInput t = tracked_tick({.knee_left = 40, .knee_right = 40});
    t.classification.hip_runtime = {0.5f, 0.9f, 2.0f};
    cycle.tick(t);
    t.key_joints = {true, true};
    cycle.tick(t);
    cycle.reset();
    EXPECT_EQ(cycle.num_observaciones(), 0);
    EXPECT_EQ(cycle.tiempo_owas(), 0);
    EXPECT_EQ(cycle.cuenta_inferidos(), 0);
    EXPECT_EQ(cycle.cuenta_no_seguidos(), 0);
    EXPECT_TRUE(cycle.chart_times().empty());
    EXPECT_EQ(cycle.classifier().last_legs(), 4);
    // The classifier remembers the hip in hundredths: 0.5, 0.9 and 2.0 become 50, 90 and 200.
    EXPECT_EQ(cycle.classifier().cadera_anterior(), (std::array<int, 3>{50, 90, 200}));

    // One knee bent on both feet keeps the legs digit from before Reset.
    TickInput one_bent = tracked_tick({.knee_right = 40});
    // The hip is where the classifier last saw it, so there is no movement to take for walking and
    // the remembered digit decides.
    one_bent.classification.hip_runtime = {0.5f, 0.9f, 2.0f};
    const TickOutcome out = cycle.tick(one_bent);
    EXPECT_EQ(out.classification.legs, 4);
    EXPECT_EQ(cycle.history().codigo(1).piernas, 4);
}

TEST(Cycle, SwitchClickSkipsTheWalkingTestOnce) {
    ObservationCycle cycle(10);
    TickInput t = tracked_tick();
    // The hip goes from 0.1 to 0.9 between the two ticks, 10 to 90 in the classifier's units. The
    // click in between keeps the next tick from judging that jump, so the straight legs give digit
    // 2.
    t.classification.hip_runtime = {0.1f, 0.9f, 2.0f};
    cycle.tick(t);
    cycle.switch_clicked();
    t.classification.hip_runtime = {0.9f, 0.9f, 2.0f};
    EXPECT_EQ(cycle.tick(t).classification.legs, 2);
}

}  // namespace
