// The shape every skeleton source behind a sensor runtime takes: one depth
// frame in, one skeleton frame out. A runtime without skeletons of its own
// (a real sensor on libfreenect, the simulator's tracked mode) calls one of
// these per sensor, on the thread that delivers the sensor's frames.
#pragma once

#include <cstdint>

#include "nui/nui_api.h"

namespace bodytrack {

struct DepthFrame {
    const std::uint16_t* pixels = nullptr;
    int width = 640, height = 480;  // 640 x 480 or 320 x 240, the sensor's field of view
    int pitch = 1280;               // bytes per row
    bool packed = true;             // true: millimetres << 3 | player bits; false: plain millimetres
    std::int64_t time_ms = 0;       // the frame's time stamp
};

class SkeletonProducer {
public:
    virtual ~SkeletonProducer() = default;
    // Fills frame (time stamp, frame number, floor plane, up to six people,
    // two of them with all 20 joints) from one depth frame; 0 is no reading.
    virtual void produce(const DepthFrame& depth, NUI_SKELETON_FRAME& frame) = 0;
    // The player index (skeleton slot + 1, 0 for nobody) of each pixel of the
    // last frame, at that frame's size, row by row.
    virtual const std::uint8_t* players() const = 0;
    // Sensor tracking flags (near range, seated) as the application sets them.
    virtual void set_tracking_flags(DWORD flags) = 0;
};

}  // namespace bodytrack
