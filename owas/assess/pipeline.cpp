#include "owas/assess/pipeline.h"

#include <algorithm>

#include <span>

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

    tracker_.options.all_skeletons = false;
    tracker_.options.mixed = false;
    tracker_.options.seated = settings.seated;
    tracker_.options.centered = settings.centered;
    tracker_.options.const_limb_length = settings.limb_length;
    tracker_.options.skeleton_height_cm = settings.height_cm;
    tracker_.espera_evento = 0;
    tracker_.lee_suavizado(settings.smoothing);

    input_.use_inferred = settings.use_inferred;
    input_.classification.thresholds = settings.thresholds;
    input_.classification.load_index = settings.load - 1;
    input_.classification.interval_ms = interval_ms_;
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
    tracker_.tick(table_);
    ++frames_delivered_;
}

owas::TickOutcome Pipeline::observe() {
    ++ticks_;
    const tracker::JointSet& joints1 = tracker_.joints(0);
    input_.skeleton_tracked = tracker_.skeleton_tracked;
    input_.key_joints = owas::key_joint_states(std::span<const tracker::Rgba>(joints1.colours));
    owas::ClassificationInput& c = input_.classification;
    c.joints = joints1.positions;
    const auto& rows = tracker_.table_model.rows;
    auto y_cell = [&](int joint) { return rows[static_cast<std::size_t>(joint)].cells[1]; };
    c.heights.shoulder_left = y_cell(NUI_SKELETON_POSITION_SHOULDER_LEFT);
    c.heights.elbow_left = y_cell(NUI_SKELETON_POSITION_ELBOW_LEFT);
    c.heights.shoulder_right = y_cell(NUI_SKELETON_POSITION_SHOULDER_RIGHT);
    c.heights.elbow_right = y_cell(NUI_SKELETON_POSITION_ELBOW_RIGHT);
    c.heights.foot_left = y_cell(NUI_SKELETON_POSITION_FOOT_LEFT);
    c.heights.foot_right = y_cell(NUI_SKELETON_POSITION_FOOT_RIGHT);
    const Vector4& hip =
        table_.principal.FSkeletonFrame.SkeletonData[static_cast<std::size_t>(tracker_.skeleton_actual)]
            .SkeletonPositions[NUI_SKELETON_POSITION_HIP_CENTER];
    c.hip_runtime = {hip.x, hip.y, hip.z};
    owas::TickOutcome out = cycle_.tick(input_);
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
        if (!tracker_.skeleton_tracked) {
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
