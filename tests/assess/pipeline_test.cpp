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
    p.run(rec);
    EXPECT_EQ(p.reba_interval_ms(), 333);
    EXPECT_EQ(p.reba_ticks(), 4);  // 333, 666, 999, 1332
    std::vector<std::pair<std::int64_t, std::int64_t>> times;
    for (const RebaEvaluation& e : p.reba_evaluations()) {
        times.emplace_back(e.time_ms, e.tracked_ms);
        EXPECT_EQ(e.steps, reba::kStepCount);
        EXPECT_TRUE(e.score);
    }
    EXPECT_EQ(times, (std::vector<std::pair<std::int64_t, std::int64_t>>{{999, 333}, {1332, 666}}));
    // The OWAS ticks are those of an OWAS-only run.
    Pipeline owas_only(unsmoothed(), 64);
    owas_only.run(rec);
    EXPECT_EQ(p.ticks(), owas_only.ticks());
    EXPECT_EQ(p.cycle().num_observaciones(), owas_only.cycle().num_observaciones());
}

TEST(AssessPipeline, EachMethodRunsOnlyItsOwnTicks) {
    recording::Recording rec;
    rec.frames = {frame(0, {}), frame(1000, {})};
    for (const auto& [method, owas_ticks, reba_ticks] :
         {std::tuple{Method::Owas, 5, 0}, std::tuple{Method::Reba, 0, 5}, std::tuple{Method::Both, 5, 5}}) {
        AssessSettings s = unsmoothed();
        s.method = method;
        Pipeline p(s, 64);
        p.run(rec);
        EXPECT_EQ(p.ticks(), owas_ticks);
        EXPECT_EQ(p.reba_ticks(), reba_ticks);
        EXPECT_EQ(static_cast<int>(p.reba_evaluations().size()), reba_ticks);
    }
}
