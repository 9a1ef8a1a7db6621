/*
 * Bridges the shared stream machinery and a frame source. The constructor turns settings into the
 * identity the base class starts with; after that, each produce call opens a frame, lets the
 * source draw straight into its buffers, and closes it, so begin_frame and end_frame must stay
 * paired around the drawing.
 */
#include "runtimes/sim/sim_sensor.h"

namespace sim {
namespace {

// Each character of the id is widened on its own, with no decoding, and connection_id is built
// from the finished unique_id.
nuirt::SensorIdentity identity_of(const SensorSettings& settings) {
    nuirt::SensorIdentity identity;
    identity.unique_id.assign(settings.id.begin(), settings.id.end());
    identity.connection_id = L"SIM\\" + identity.unique_id;
    identity.attached = settings.attached;
    identity.status = settings.status;
    identity.tilt = settings.tilt;
    identity.color_pitch = settings.color_pitch;
    identity.depth_pitch = settings.depth_pitch;
    return identity;
}

}  // namespace

SimSensor::SimSensor(const SensorSettings& settings) : StreamSensor(identity_of(settings)), settings_(settings) {}

const NUI_SKELETON_FRAME* SimSensor::produce(std::int64_t t_ms, FrameSource& source, int source_key) {
    FrameWrite write;
    if (!begin_frame(write, true, true, true))
        return nullptr;
    SensorView view;
    view.index = source_key;
    view.x = settings_.x;
    view.height = settings_.height;
    view.z = settings_.z;
    view.heading_deg = settings_.heading_deg;
    view.tilt_deg = write.tilt;
    view.tracking_flags = write.tracking_flags;
    view.skeleton_enabled = write.skeleton;

    SensorFrame frame;
    if (write.skeleton) {
        skeleton_scratch_ = NUI_SKELETON_FRAME{};
        frame.skeleton = &skeleton_scratch_;
    }
    frame.depth = write.depth;
    frame.depth_pitch = write.depth_pitch;
    frame.color = write.color;
    frame.color_pitch = write.color_pitch;
    source.produce(t_ms, view, frame);
    end_frame(write, t_ms, write.skeleton ? &skeleton_scratch_ : nullptr);
    // Points into the member scratch, which the next produce overwrites.
    return write.skeleton ? &skeleton_scratch_ : nullptr;
}

}  // namespace sim
