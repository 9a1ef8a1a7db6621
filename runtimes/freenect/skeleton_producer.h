// Where the freenect runtime's skeletons come from: one depth frame in, one
// skeleton frame out, per sensor, on the thread that delivers the sensor's
// frames. Until a depth-based tracker fills this in, the runtime's producer
// finds nobody, so every skeleton frame has no tracked skeleton.
#pragma once

#include <cstdint>
#include <memory>

#include "nui/nui_api.h"

namespace fnrt {

struct DepthFrame {
    const std::uint16_t* pixels = nullptr;  // millimetres << 3, player index 0; 0 is no reading
    int width = 640, height = 480;
    int pitch = 1280;  // bytes per row
    std::int64_t time_ms = 0;
};

class SkeletonProducer {
public:
    virtual ~SkeletonProducer() = default;
    // Fills frame (floor plane, up to six people) from one depth frame; the
    // runtime sets the time stamp and frame number.
    virtual void produce(const DepthFrame& depth, NUI_SKELETON_FRAME& frame) = 0;
    // The player index (skeleton slot + 1, 0 for nobody) of each pixel of the
    // last frame, row by row at its size; null when nobody was found.
    virtual const std::uint8_t* players() const = 0;
    // Sensor tracking flags (near range, seated) as the application sets them.
    virtual void set_tracking_flags(DWORD flags) = 0;
    // False for a producer that never tracks anyone.
    virtual bool tracks_people() const = 0;
};

// The producer each sensor of the runtime gets.
std::unique_ptr<SkeletonProducer> make_skeleton_producer();

}  // namespace fnrt
