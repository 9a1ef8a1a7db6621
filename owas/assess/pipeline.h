// The headless OWAS assessment of a skeleton recording: the chosen sensor's
// frames go through the tracker's acquisition exactly as the runtime would
// deliver them (one sensor, "All Skeletons" off), and the OWAS observation
// tick runs at every multiple of the observation interval of recording time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "owas/core/observation_cycle.h"
#include "owas/core/observation_input.h"
#include "platform/clock.h"
#include "recording/recording.h"
#include "sensors/sensor_table.h"
#include "tracker/core/acquisition.h"

namespace assess {

class RecordedSensor;

struct AssessSettings {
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
};

// The frames of one sensor, in recording order.
std::vector<const recording::RecordedFrame*> frames_of(const recording::Recording& recording, int sensor);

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

    // The whole run: observation k (k = 1, 2, ...) at k x interval ms up to the
    // last frame's time, after every frame at or before it went through one
    // tracker tick. Stops early when the history is full.
    void run(const recording::Recording& recording);

    // One frame through one tracker acquisition tick.
    void deliver(const recording::RecordedFrame& frame);
    // One OWAS observation tick on the tracker's current state.
    owas::TickOutcome observe();

    int interval_ms() const { return interval_ms_; }
    const AssessSettings& settings() const { return settings_; }
    const owas::ObservationCycle& cycle() const { return cycle_; }
    const tracker::Acquisition& acquisition() const { return acquisition_; }
    const sensors::SensorTable& sensor_table() const { return table_; }

    std::int64_t frames_delivered() const { return frames_delivered_; }
    std::int64_t ticks() const { return ticks_; }
    bool capacity_reached() const { return capacity_reached_; }

private:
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
    std::int64_t frames_delivered_ = 0;
    std::int64_t ticks_ = 0;
    bool capacity_reached_ = false;
};

}  // namespace assess
