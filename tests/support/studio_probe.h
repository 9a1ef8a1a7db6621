// What the studio-link tests play and look at: a recorded frame whose hip
// stands at a marked x, and the hip x a sensor delivers now.
#pragma once

#include <cstdint>

#include "nui/nui_api.h"
#include "recording/recording.h"

namespace test_support {

inline recording::RecordedFrame marker_frame(int sensor, std::int64_t t_ms, float hip_x) {
    recording::RecordedFrame f;
    f.sensor = sensor;
    f.time_ms = t_ms;
    recording::RecordedSkeleton sk;
    for (std::size_t j = 0; j < sk.positions.size(); ++j) {
        sk.positions[j] = {hip_x, 0.1f * static_cast<float>(j) - 1.0f, 2.5f};
        sk.states[j] = NUI_SKELETON_POSITION_TRACKED;
    }
    f.skeletons.push_back(sk);
    return f;
}

// The first tracked skeleton's hip centre x of the sensor's next frame; -100
// without a frame, -50 with nobody tracked.
inline float delivered_hip_x(INuiSensor* sensor) {
    NUI_SKELETON_FRAME frame{};
    if (sensor->NuiSkeletonGetNextFrame(0, &frame) != S_OK)
        return -100.0f;
    for (const auto& d : frame.SkeletonData)
        if (d.eTrackingState == NUI_SKELETON_TRACKED)
            return d.SkeletonPositions[0].x;
    return -50.0f;
}

}  // namespace test_support
