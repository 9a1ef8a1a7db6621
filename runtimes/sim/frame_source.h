// What a simulated sensor sees: the producer of frame content, kept apart from
// the runtime's plumbing (streams, events, threads) so that a standing figure,
// a scripted worker or a replayed recording can stand behind the same sensors.
#pragma once

#include <cstdint>

#include "nui/nui_api.h"

namespace sim {

// Where a sensor stands in the world (metres, y up, floor at y = 0) and how it
// is set up at this moment.
struct SensorView {
    int index = 0;        // the sensor's place in the configuration (0: first
                          // [sensor]); unlike the runtime index, it does not
                          // shift when another sensor is unplugged
    float x = 0.0f;       // position of the sensor's optical centre
    float height = 0.8f;  // height of the optical centre above the floor
    float z = 0.0f;
    float heading_deg = 0.0f;  // 0: the sensor looks along world -z
    LONG tilt_deg = 0;         // motor elevation, -27..27, positive looks up
    DWORD tracking_flags = NUI_SKELETON_TRACKING_FLAG_SUPPRESS_NO_FRAME_DATA;
    bool skeleton_enabled = false;
};

// Buffers of one sensor frame, owned by the runtime. Image pointers are null
// when that stream is not open; pitches are in bytes and may exceed the row.
struct SensorFrame {
    NUI_SKELETON_FRAME* skeleton = nullptr;
    std::uint16_t* depth = nullptr;  // 640 x 480, millimetres << 3 | player index
    int depth_pitch = 0;
    std::uint8_t* color = nullptr;  // 640 x 480, blue, green, red, fourth byte
    int color_pitch = 0;
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Fills the frame that the sensor delivers at t_ms milliseconds of the
    // runtime's time. Called from the runtime's producer thread, once per sensor
    // and frame; implementations keep per-sensor state keyed by view.index.
    virtual void produce(std::int64_t t_ms, const SensorView& view, SensorFrame& frame) = 0;
};

}  // namespace sim
