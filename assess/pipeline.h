// The headless assessment of a skeleton recording: the chosen sensor's frames
// go through the tracker's acquisition exactly as the runtime would deliver
// them (one sensor, "All Skeletons" off); the OWAS observation tick runs at
// every multiple of the observation interval of recording time, and the REBA
// evaluation tick at every multiple of its own interval.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "owas/core/observation_cycle.h"
#include "owas/core/observation_input.h"
#include "platform/clock.h"
#include "reba/core/published.h"
#include "recording/recording.h"
#include "sensors/sensor_table.h"
#include "tracker/core/acquisition.h"

namespace assess {

class RecordedSensor;

enum class Method { Owas, Reba, Both };

inline bool has_owas(Method m) { return m != Method::Reba; }
inline bool has_reba(Method m) { return m != Method::Owas; }

struct AssessSettings {
    Method method = Method::Owas;
    int sensor = 1;  // the recording's sensor that acts as Device 1
    int frequency = 5;
    owas::FrequencyUnit unit = owas::FrequencyUnit::Second;
    int load = 1;  // load digit 1..3
    bool use_inferred = true;
    owas::Thresholds thresholds;
    tracker::SmoothingEdits smoothing;
    int height_cm = 175;
    bool limb_length = true;
    bool seated = false;
    bool centered = true;
    int reba_frequency = 5;  // evaluations per second, 1..10
    reba::Thresholds reba_thresholds;
    reba::TaskScores reba_task;
};

// One REBA evaluation, as the REBA window would make it on the same tick.
struct RebaEvaluation {
    std::int64_t time_ms = 0;              // recording time of the tick
    std::int64_t tracked_ms = 0;           // the REBA clock after the tick: tracked time only
    int steps = 0;                         // reba::kStepCount when it ran to its end
    reba::Puntuaciones p;                  // what the window's cells would show
    std::optional<reba::RebaScore> score;  // complete evaluations only
};

// The frames of one sensor, in recording order.
std::vector<const recording::RecordedFrame*> frames_of(const recording::Recording& recording, int sensor);

// The next tick of a periodic evaluation; an interval of 0 never ticks.
struct TickClock {
    std::int64_t interval = 0;
    std::int64_t next = std::numeric_limits<std::int64_t>::max();
    explicit TickClock(std::int64_t every) : interval(every) {
        if (every > 0)
            next = every;
    }
};

class Pipeline {
public:
    // clock, when given, is advanced to each frame's recording time before the
    // tracker reads it, so that the tracker's time stamps follow the recording;
    // it must be the installed clock for that to matter.
    explicit Pipeline(const AssessSettings& settings, std::size_t capacity = owas::kHistoryCapacity,
                      platform::ManualClock* clock = nullptr);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // The whole run: observation k (k = 1, 2, ...) at k x interval ms and
    // evaluation k at k x the REBA interval, as the method asks, up to the last
    // frame's time, after every frame at or before it went through one tracker
    // tick. Stops early when the OWAS history is full.
    void run(const recording::Recording& recording);
    // The same run frame by frame, as a recording is read: every frame in
    // file order (other sensors' frames are skipped), then finish().
    void feed(const recording::RecordedFrame& frame);
    void finish();

    // One frame through one tracker acquisition tick.
    void deliver(const recording::RecordedFrame& frame);
    // One OWAS observation tick on the tracker's current state.
    owas::TickOutcome observe();
    // Told of every stored observation as it is made, with its outcome.
    std::function<void(const owas::TickOutcome&)> on_observation;
    // One REBA evaluation tick at recording time time_ms; false when no
    // skeleton is tracked (nothing happens then).
    bool evaluate(std::int64_t time_ms);

    int interval_ms() const { return interval_ms_; }
    int reba_interval_ms() const { return reba_interval_ms_; }
    const std::vector<RebaEvaluation>& reba_evaluations() const { return reba_; }
    std::int64_t reba_ticks() const { return reba_ticks_; }
    const AssessSettings& settings() const { return settings_; }
    const owas::ObservationCycle& cycle() const { return cycle_; }
    const tracker::Acquisition& acquisition() const { return acquisition_; }
    const sensors::SensorTable& sensor_table() const { return table_; }

    std::int64_t frames_delivered() const { return frames_delivered_; }
    // Frames of the chosen sensor read, and the first and last one's time.
    std::int64_t frames_seen() const { return frames_seen_; }
    std::int64_t first_ms() const { return first_ms_; }
    std::int64_t last_ms() const { return last_ms_; }
    std::int64_t ticks() const { return ticks_; }
    bool capacity_reached() const { return capacity_reached_; }

private:
    void tick_until(std::int64_t until);  // every tick before `until` ms
    // read false: no tick reads the joint sets and table this frame leaves.
    void deliver(const recording::RecordedFrame& frame, bool read);

    AssessSettings settings_;
    int interval_ms_;
    platform::ManualClock* clock_;
    std::int64_t clock_ms_ = 0;
    HANDLE skeleton_event_;
    RecordedSensor* sensor_;  // referenced by the table's slot and record
    sensors::SensorTable table_;
    tracker::Acquisition acquisition_{table_};
    owas::ObservationCycle cycle_;
    owas::ObservationSettings observation_;
    int reba_interval_ms_;
    reba::Puntuaciones puntuaciones_;
    std::vector<RebaEvaluation> reba_;
    std::int64_t tiempo_reba_ = 0;
    std::int64_t reba_ticks_ = 0;
    TickClock owas_clock_;
    TickClock reba_clock_;
    std::int64_t frames_seen_ = 0, first_ms_ = 0, last_ms_ = 0;
    recording::RecordedFrame pending_;  // read, not yet delivered
    std::int64_t frames_delivered_ = 0;
    std::int64_t ticks_ = 0;
    bool capacity_reached_ = false;
};

}  // namespace assess
