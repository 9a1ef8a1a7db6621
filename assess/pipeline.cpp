#include "assess/pipeline.h"

#include <algorithm>
#include <limits>

#include "assess/recorded_sensor.h"
#include "platform/event.h"
#include "reba/core/evaluation_input.h"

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
      cycle_(capacity), reba_interval_ms_(reba::evaluation_interval_ms(settings.reba_frequency)),
      owas_clock_(has_owas(settings.method) ? interval_ms_ : 0),
      reba_clock_(has_reba(settings.method) ? reba_interval_ms_ : 0) {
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

void Pipeline::deliver(const recording::RecordedFrame& frame) { deliver(frame, true); }

void Pipeline::deliver(const recording::RecordedFrame& frame, bool read) {
    acquisition_.core().fill_sets = read;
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
    if (out.kind == owas::TickKind::Stored && on_observation)
        on_observation(out);
    return out;
}

bool Pipeline::evaluate(std::int64_t time_ms) {
    ++reba_ticks_;
    if (!acquisition_.core().skeleton_tracked)
        return false;
    tiempo_reba_ += reba_interval_ms_;
    RebaEvaluation& e = reba_.emplace_back();
    e.time_ms = time_ms;
    e.tracked_ms = tiempo_reba_;
    e.steps = reba::resultado(reba::evaluation_input(acquisition_, settings_.reba_thresholds), puntuaciones_);
    e.p = puntuaciones_;
    if (e.steps == reba::kStepCount)
        e.score = reba::reba_score(puntuaciones_, acquisition_.core().joints(0).positions, settings_.reba_task);
    return true;
}

void Pipeline::run(const recording::Recording& recording) {
    for (const recording::RecordedFrame& f : recording.frames)
        feed(f);
    finish();
}

void Pipeline::feed(const recording::RecordedFrame& frame) {
    if (frame.sensor != settings_.sensor || capacity_reached_)
        return;
    if (frames_seen_ == 0)
        first_ms_ = frame.time_ms;
    ++frames_seen_;
    last_ms_ = frame.time_ms;
    // A frame is read by the first tick at or after its time: the ticks
    // before it see the frames delivered so far.
    if (frames_seen_ > 1) {
        tick_until(pending_.time_ms);
        // Only the ticks before this frame read what the pending one leaves.
        if (!capacity_reached_)
            deliver(pending_, std::min(owas_clock_.next, reba_clock_.next) < frame.time_ms);
    }
    pending_ = frame;
}

void Pipeline::finish() {
    if (frames_seen_ == 0 || capacity_reached_)
        return;
    tick_until(pending_.time_ms);
    // The last frame only matters to a tick at its very time.
    if (!capacity_reached_ && std::min(owas_clock_.next, reba_clock_.next) == pending_.time_ms) {
        deliver(pending_);
        tick_until(pending_.time_ms + 1);
    }
}

void Pipeline::tick_until(std::int64_t until) {
    while (!capacity_reached_) {
        const std::int64_t t = std::min(owas_clock_.next, reba_clock_.next);
        if (t >= until)
            return;
        if (!acquisition_.core().skeleton_tracked) {
            // Ticks without a tracked skeleton change nothing but the tick
            // counts: count them up to the next frame at once, so that a long
            // stretch of nobody (or a wild time stamp) costs nothing.
            for (auto [clock, count] : {std::pair{&owas_clock_, &ticks_}, std::pair{&reba_clock_, &reba_ticks_}})
                if (clock->next < until) {
                    const std::int64_t idle = (until - clock->next + clock->interval - 1) / clock->interval;
                    *count += idle;
                    clock->next += idle * clock->interval;
                }
            continue;
        }
        if (owas_clock_.next == t) {
            observe();
            if (capacity_reached_)
                return;
            owas_clock_.next += owas_clock_.interval;
        }
        if (reba_clock_.next == t) {
            evaluate(t);
            reba_clock_.next += reba_clock_.interval;
        }
    }
}

}  // namespace assess
