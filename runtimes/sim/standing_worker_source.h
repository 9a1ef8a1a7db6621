// A stand-in scene: one worker standing about 2.2 m in front of every sensor,
// swaying and breathing a little and slowly moving his right arm, in an empty
// room with a floor and a back wall.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "runtimes/sim/frame_source.h"

namespace sim {

class StandingWorkerSource : public FrameSource {
public:
    void produce(std::int64_t t_ms, const SensorView& view, SensorFrame& frame) override;

    // The worker's 20 joints at t_ms in the skeleton space of a sensor at
    // height metres tilted by tilt_deg; exposed for tests.
    static std::array<Vector4, NUI_SKELETON_POSITION_COUNT> joints_at(std::int64_t t_ms, float height,
                                                                      LONG tilt_deg);

    static constexpr float kDistance = 2.2f;  // metres from the sensor
    static constexpr DWORD kTrackingId = 1;

private:
    // The empty room as this sensor sees it; rebuilt only when the sensor
    // moves or tilts.
    struct Background {
        float height = -1.0f;
        LONG tilt = 1000;
        std::vector<std::uint16_t> depth;  // packed, 640 x 480
        std::vector<std::uint32_t> color;  // BGRX, 640 x 480
    };
    struct Scratch {
        Background background;
        std::vector<std::uint16_t> depth;
        std::vector<std::uint8_t> player;
    };

    void render(const SensorView& view, const std::array<Vector4, NUI_SKELETON_POSITION_COUNT>& joints,
                Scratch& scratch);

    std::map<int, Scratch> scratch_;
};

}  // namespace sim
