#include <gtest/gtest.h>

#include <memory>

#include "assess/pipeline.h"
#include "tests/assess/assess_test_util.h"

using namespace assess;
using assess_test::frame;
using assess_test::Posture;

namespace {

// The filter hands out the raw positions when the maximum deviation is 0, so a
// posture shows in the very frame that carries it.
AssessSettings unsmoothed() {
    AssessSettings s;
    s.smoothing.max_deviation = 0;
    return s;
}

struct Seen {
    std::int64_t time_ms;
    int arms;
};

std::vector<Seen> arms_seen(const Pipeline& p) {
    std::vector<Seen> seen;
    const auto& h = p.cycle().history();
    for (std::size_t n = 1; n <= h.size(); ++n)
        seen.push_back({p.cycle().chart_times()[n - 1], h.codigo(n).brazos});
    return seen;
}

}  // namespace

// Frames at and just after each tick: a tick at k x 200 ms must see the frame
// stamped exactly k x 200 and none stamped later.
TEST(AssessPipeline, TickAtEachIntervalSeesEveryFrameUpToItsTimeAndNoLaterOne) {
    const Posture down, both_up{true, true}, left_up{true, false};
    recording::Recording rec;
    rec.frames = {frame(0, down),   frame(150, down),    frame(200, both_up), frame(201, down),
                  frame(350, down), frame(400, left_up), frame(401, both_up), frame(600, down)};
    Pipeline p(unsmoothed(), 64);
    p.run(rec);

    const std::vector<Seen> seen = arms_seen(p);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].time_ms, 200);
    EXPECT_EQ(seen[0].arms, 3);
    EXPECT_EQ(seen[1].time_ms, 400);
    EXPECT_EQ(seen[1].arms, 2);
    EXPECT_EQ(seen[2].time_ms, 600);
    EXPECT_EQ(seen[2].arms, 1);
    EXPECT_EQ(p.frames_delivered(), 8);
    EXPECT_EQ(p.ticks(), 3);
}

TEST(AssessPipeline, NoTickFallsAfterTheLastFrame) {
    recording::Recording rec;
    rec.frames = {frame(0, {}), frame(399, {})};
    Pipeline p(unsmoothed(), 64);
    p.run(rec);
    EXPECT_EQ(p.ticks(), 1);  // 400 lies after the last frame
    EXPECT_EQ(p.cycle().num_observaciones(), 1);
}

TEST(AssessPipeline, TicksBeforeTheFirstTrackedFrameNeitherObserveNorAdvanceTheClock) {
    recording::Recording rec;
    rec.frames = {assess_test::nobody(0), assess_test::nobody(300), frame(500, {}), frame(800, {})};
    Pipeline p(unsmoothed(), 64);
    p.run(rec);
    EXPECT_EQ(p.ticks(), 4);
    ASSERT_EQ(p.cycle().num_observaciones(), 2);
    // Ticks 600 and 800 saw the skeleton; the observation clock counts only those.
    EXPECT_EQ(p.cycle().chart_times()[0], 200);
    EXPECT_EQ(p.cycle().chart_times()[1], 400);
}

TEST(AssessPipeline, AYearOfNobodyIsCountedWithoutTickingThroughIt) {
    // 5 ticks a second for a year would take minutes one by one.
    constexpr std::int64_t kYear = 365LL * 24 * 3600 * 1000;
    recording::Recording rec;
    rec.frames = {frame(0, {}),           frame(200, {}),        assess_test::nobody(300), assess_test::nobody(kYear),
                  frame(kYear + 100, {}), frame(kYear + 200, {})};
    Pipeline p(unsmoothed(), 64);
    p.run(rec);
    EXPECT_EQ(p.ticks(), (kYear + 200) / 200);
    ASSERT_EQ(p.cycle().num_observaciones(), 2) << "the ticks at 200 ms and at the year's end";
    EXPECT_EQ(p.cycle().chart_times()[1], 400);
}

TEST(AssessPipeline, OnlyTheChosenSensorsFramesReachTheTracker) {
    recording::Recording rec;
    rec.frames = {frame(0, {}, 1), frame(0, {true, true}, 2), frame(200, {}, 1), frame(200, {true, true}, 2),
                  frame(400, {true, true}, 2)};
    AssessSettings s = unsmoothed();
    s.sensor = 2;
    Pipeline p(s, 64);
    p.run(rec);
    EXPECT_EQ(p.frames_delivered(), 3);
    ASSERT_EQ(p.cycle().num_observaciones(), 2);
    EXPECT_EQ(p.cycle().history().codigo(1).brazos, 3);
}

// The interval comes from the frequency: 7 per second is every 143 ms.
TEST(AssessPipeline, TicksFollowTheFrequencysRoundedInterval) {
    recording::Recording rec;
    for (std::int64_t t = 0; t <= 1000; t += 10)
        rec.frames.push_back(frame(t, {}));
    AssessSettings s = unsmoothed();
    s.frequency = 7;
    Pipeline p(s, 64);
    p.run(rec);
    EXPECT_EQ(p.interval_ms(), 143);
    EXPECT_EQ(p.ticks(), 6);  // 143 .. 858; 1001 is past the last frame
}

TEST(AssessPipeline, SmoothingTheRecordedSensorDelaysAPostureChange) {
    // With the default filter, a sudden arm raise reaches the elbows only
    // over a few frames: the first frame after the change still shows the
    // elbows below the shoulders.
    recording::Recording rec;
    for (std::int64_t t = 0; t <= 200; t += 33)
        rec.frames.push_back(frame(t, {}));
    rec.frames.push_back(frame(233, {true, true}));
    rec.frames.push_back(frame(400, {true, true}));
    AssessSettings smoothed;
    smoothed.smoothing = {9, 1, 0, 5, 100};
    Pipeline p(smoothed, 64);
    p.run(rec);
    ASSERT_EQ(p.cycle().num_observaciones(), 2);
    EXPECT_EQ(p.cycle().history().codigo(2).brazos, 1);

    Pipeline raw(unsmoothed(), 64);
    raw.run(rec);
    ASSERT_EQ(raw.cycle().num_observaciones(), 2);
    EXPECT_EQ(raw.cycle().history().codigo(2).brazos, 3);
}

TEST(AssessPipeline, TrackerTimeStampsFollowTheRecording) {
    auto clock = std::make_shared<platform::ManualClock>(46000.0);
    platform::Clock::set_instance(clock);
    recording::Recording rec;
    // The frame at 1500 ms comes after the last tick (1400) and is never read.
    rec.frames = {frame(0, {}), frame(1000, {}), frame(1500, {})};
    {
        Pipeline p(unsmoothed(), 64, clock.get());
        p.run(rec);
        EXPECT_DOUBLE_EQ(p.sensor_table().dispositivos[0].skeleton_tracked_time,
                         46000.0 + 1000.0 / platform::ManualClock::kMsPerDay);
    }
    platform::Clock::set_instance(nullptr);
}

TEST(AssessPipeline, RebaEvaluatesOnItsOwnTicksAndCountsTrackedTimeOnly) {
    // Nobody from 300 to 900 ms; the REBA interval at 3 a second is 333 ms.
    recording::Recording rec;
    rec.frames = {frame(0, {}), assess_test::nobody(300), frame(900, {}), frame(1400, {})};
    AssessSettings s = unsmoothed();
    s.method = Method::Both;
    s.reba_frequency = 3;
    Pipeline p(s, 64);
    std::vector<std::pair<std::int64_t, std::int64_t>> times;
    p.on_evaluation = [&](const RebaEvaluation& e) {
        times.emplace_back(e.time_ms, e.tracked_ms);
        EXPECT_EQ(e.steps, reba::kStepCount);
        EXPECT_TRUE(e.score);
    };
    p.run(rec);
    EXPECT_EQ(p.reba_interval_ms(), 333);
    EXPECT_EQ(p.reba_ticks(), 4);  // 333, 666, 999, 1332
    EXPECT_EQ(p.reba_distribution().evaluations, 2);
    EXPECT_EQ(p.tiempo_reba(), 666);
    EXPECT_EQ(times, (std::vector<std::pair<std::int64_t, std::int64_t>>{{999, 333}, {1332, 666}}));
    // The OWAS ticks are those of an OWAS-only run.
    Pipeline owas_only(unsmoothed(), 64);
    owas_only.run(rec);
    EXPECT_EQ(p.ticks(), owas_only.ticks());
    EXPECT_EQ(p.cycle().num_observaciones(), owas_only.cycle().num_observaciones());
}

TEST(AssessPipeline, EachMethodRunsOnlyItsOwnTicks) {
    recording::Recording rec;
    rec.frames = {frame(0, {}), frame(400, {}), frame(800, {}), frame(1000, {})};
    for (const auto& [method, owas_ticks, reba_ticks] :
         {std::tuple{Method::Owas, 5, 0}, std::tuple{Method::Reba, 0, 5}, std::tuple{Method::Both, 5, 5}}) {
        AssessSettings s = unsmoothed();
        s.method = method;
        Pipeline p(s, 64);
        int evaluations = 0;
        p.on_evaluation = [&](const RebaEvaluation&) { ++evaluations; };
        p.run(rec);
        EXPECT_EQ(p.ticks(), owas_ticks);
        EXPECT_EQ(p.cycle().num_observaciones(), owas_ticks);
        EXPECT_EQ(p.reba_ticks(), reba_ticks);
        EXPECT_EQ(evaluations, reba_ticks);
        EXPECT_EQ(p.reba_distribution().evaluations, reba_ticks);
    }
}

// Frames every 100 ms up to 1000 and from 5000 to 6000: the sensor was
// unplugged in between. Live, the skeleton is lost 500 ms after the last frame.
TEST(AssessPipeline, AGapStopsObservingAtTheStaleLimitAsLiveDoes) {
    recording::Recording rec;
    for (std::int64_t t = 0; t <= 1000; t += 100)
        rec.frames.push_back(frame(t, {}));
    for (std::int64_t t = 5000; t <= 6000; t += 100)
        rec.frames.push_back(frame(t, {}));
    AssessSettings s = unsmoothed();
    s.method = Method::Both;
    Pipeline p(s, 64);
    std::vector<std::pair<std::int64_t, std::int64_t>> gap_of;  // observation time, its gap
    p.on_observation = [&](const owas::TickOutcome&) {
        gap_of.emplace_back(p.cycle().chart_times()[p.cycle().history().size() - 1], p.tick_gap_ms());
    };
    std::vector<std::int64_t> evaluated;
    p.on_evaluation = [&](const RebaEvaluation& e) { evaluated.push_back(e.time_ms); };
    p.run(rec);

    EXPECT_EQ(p.ticks(), 30);
    // Every tick up to a second, two more while the last frame is still fresh, none in the
    // gap, and every tick again once frames come back at 5 s.
    ASSERT_EQ(p.cycle().num_observaciones(), 13);
    EXPECT_EQ(p.cycle().tiempo_owas(), 13 * 200);
    EXPECT_EQ(evaluated,
              (std::vector<std::int64_t>{200, 400, 600, 800, 1000, 1200, 1400, 5000, 5200, 5400, 5600, 5800, 6000}));
    // The observations taken inside the gap are those it covers.
    for (std::size_t k = 0; k < gap_of.size(); ++k)
        EXPECT_EQ(gap_of[k].second, k == 5 || k == 6 ? 4000 : 0) << "observation " << k + 1;
    EXPECT_EQ(p.gaps().count, 1);
    EXPECT_EQ(p.gaps().longest_ms, 4000);
    EXPECT_EQ(p.gaps().total_ms, 4000);
}

// The stale limit is exclusive: a tick 500 ms after the last frame still sees
// its skeleton, one 1000 ms after does not.
TEST(AssessPipeline, ATickSeesAFrameUpToTheStaleLimitOld) {
    recording::Recording rec;
    rec.frames = {frame(0, {}), frame(1000, {}), frame(2001, {}), frame(2500, {})};
    AssessSettings s = unsmoothed();
    s.frequency = 2;  // every 500 ms
    Pipeline p(s, 64);
    std::vector<std::int64_t> gap_of;
    p.on_observation = [&](const owas::TickOutcome&) { gap_of.push_back(p.tick_gap_ms()); };
    p.run(rec);
    EXPECT_EQ(p.ticks(), 5);
    // 500, 1000, 1500 and 2500; 2000 falls 1000 ms after the frame at 1000.
    EXPECT_EQ(gap_of, (std::vector<std::int64_t>{1000, 0, 1001, 0}));
    EXPECT_EQ(p.gaps().count, 2);
    EXPECT_EQ(p.gaps().longest_ms, 1001);
    EXPECT_EQ(p.gaps().total_ms, 2001);
}

// Two frames almost 32 years apart: the ticks between them cost nothing and
// keep nothing, whatever the method, instead of filling every history.
TEST(AssessPipeline, AnAbsurdSpanCostsItsFramesNotItsTicks) {
    // The shorter span keeps the test quick should the ticks ever run one by one again.
    for (const auto& [last, one_point] : {std::pair{999'999'999'999LL, false}, std::pair{999'999'999LL, true}}) {
        recording::Recording rec;
        rec.frames = {frame(0, {}), frame(last, {})};
        if (one_point)  // all twenty joints at one point: tracked, but no skeleton to assess
            for (recording::RecordedFrame& f : rec.frames)
                f.skeletons[0].positions.fill({0.5f, 0.1f, 2.5f});
        AssessSettings s = unsmoothed();
        s.method = Method::Both;
        Pipeline p(s, 64);
        p.run(rec);
        EXPECT_FALSE(p.capacity_reached());
        EXPECT_EQ(p.ticks(), last / 200);
        EXPECT_EQ(p.reba_ticks(), last / 200);
        EXPECT_EQ(p.cycle().num_observaciones(), one_point ? 0 : 2);
        EXPECT_EQ(p.cycle().cuenta_no_seguidos(), one_point ? 2 : 0);
        EXPECT_EQ(p.cycle().tiempo_owas(), 400) << "only the ticks at 200 and 400 ms saw a skeleton";
        EXPECT_EQ(p.reba_distribution().evaluations, 2);
        EXPECT_EQ(p.gaps().longest_ms, last);
    }
}
