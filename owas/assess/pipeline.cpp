#include "owas/assess/pipeline.h"

#include <algorithm>

#include "owas/assess/recorded_sensor.h"
#include "platform/event.h"

namespace assess {

std::vector<const recording::RecordedFrame*> frames_of(const recording::Recording& recording, int sensor) {
    std::vector<const recording::RecordedFrame*> frames;
    for (const recording::RecordedFrame& f : recording.frames)
        if (f.sensor == sensor)
            frames.push_back(&f);
    return frames;
}

Pipeline::Pipeline(const AssessSettings& settings, std::size_t capacity, platform::ManualClock* clock)
    : settings_(settings), interval_ms_(owas::observation_interval_ms(settings.frequency, settings.unit)),
      clock_(clock), skeleton_event_(platform::create_event()), sensor_(RecordedSensor::create(skeleton_event_)),
      cycle_(capacity) {
    // Device 1 holds the recorded sensor and is the main sensor, as the OWAS
    // command of the main window leaves it.
    sensors::Tdispositivo& slot = table_.dispositivos[0];
    slot.device = sensors::SensorRef::adopt(sensor_);
    slot.nombre = "Device 1";
    slot.FSkeletonEvent = skeleton_event_;
    for (int k = 1; k < sensors::kSlotCount; ++k)
        table_.dispositivos[static_cast<std::size_t>(k)].nombre = "Device " + std::to_string(k + 1);
    table_.principal = slot;
    table_.sensores_conocidos = 1;

    tracker::TrackerCore& tracker = acquisition_.core();
    tracker.options.all_skeletons = false;
    tracker.options.mixed = false;
    tracker.options.seated = settings.seated;
    tracker.options.centered = settings.centered;
    tracker.options.const_limb_length = settings.limb_length;
    tracker.options.skeleton_height_cm = settings.height_cm;
    tracker.espera_evento = 0;
    tracker.lee_suavizado(settings.smoothing);

    observation_ = {.use_inferred = settings.use_inferred,
                    .thresholds = settings.thresholds,
                    .load_index = settings.load - 1,
                    .interval_ms = interval_ms_};
}

Pipeline::~Pipeline() {
    // The table's references go first so that the sensor dies before its event.
    table_ = sensors::SensorTable{};
    platform::close_event(skeleton_event_);
}

void Pipeline::deliver(const recording::RecordedFrame& frame) {
    if (clock_ && frame.time_ms > clock_ms_) {
        clock_->advance_ms(frame.time_ms - clock_ms_);
        clock_ms_ = frame.time_ms;
    }
    sensor_->deliver(frame);
    acquisition_.tick();
    ++frames_delivered_;
}

owas::TickOutcome Pipeline::observe() {
    ++ticks_;
    owas::TickOutcome out = cycle_.tick(owas::observation_input(acquisition_, observation_));
    if (out.kind == owas::TickKind::CapacityReached)
        capacity_reached_ = true;
    return out;
}

void Pipeline::run(const recording::Recording& recording) {
    const std::vector<const recording::RecordedFrame*> frames = frames_of(recording, settings_.sensor);
    if (frames.empty())
        return;
    const std::int64_t last = frames.back()->time_ms;
    const auto interval = static_cast<std::int64_t>(interval_ms_);
    std::size_t next = 0;
    for (std::int64_t t = interval; t <= last; t += interval) {
        while (next < frames.size() && frames[next]->time_ms <= t)
            deliver(*frames[next++]);
        if (!acquisition_.core().skeleton_tracked) {
            // Ticks without a tracked skeleton change nothing but the tick
            // count: count them up to the next frame at once, so that a long
            // stretch of nobody (or a wild time stamp) costs nothing.
            const std::int64_t until = next < frames.size() ? frames[next]->time_ms : last + 1;
            const std::int64_t idle = (std::min(until, last + 1) - t + interval - 1) / interval;
            ticks_ += idle;
            t += (idle - 1) * interval;
            continue;
        }
        observe();
        if (capacity_reached_)
            return;
    }
}

}  // namespace assess
