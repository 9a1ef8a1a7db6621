// What a real depth sensor does to the distances it measures: it measures
// disparity in whole steps, so depth comes in steps that grow with the square
// of the distance, and its noise grows the same way.
#pragma once

#include <cstdint>

namespace sim {

struct DepthNoise {
    float sigma_steps = 0.4f;  // standard deviation of the disparity noise, in disparity steps
    std::uint64_t seed = 1;
};

// The distance in millimetres the real sensor reports for a surface at mm,
// given a standard normal draw.
float sensor_depth_mm(float mm, float normal_draw, float sigma_steps);

// Noise and quantisation over a rendered 640 x 480 frame (millimetres << 3 |
// player index); player bits are kept, readings leaving the packed range
// lo_mm..hi_mm become 0. Deterministic in seed, key and time.
void apply_depth_noise(const DepthNoise& noise, std::uint64_t key, std::int64_t t_ms, std::uint16_t* depth, int pitch,
                       int lo_mm, int hi_mm);

// What the real sensor does not see, over a rendered 640 x 480 frame
// (millimetres << 3 | player index) before its noise: no reading where the
// projector beside the camera is hidden behind a nearer surface (a shadow
// beside near edges), holes where a surface is seen nearly edge-on, and
// mixed pixels at depth jumps, which take a depth between the near and the
// far surface. Deterministic in seed, key and time.
struct DepthArtefacts {
    float baseline_m = 0.075f;  // projector to camera, along the rows
    float steep_deg = 75.0f;    // surfaces steeper than this lose readings, all of them at 90
    float mixed_share = 0.5f;   // of the pixels on the near side of a jump
    float jump_mm = 60.0f;      // a depth jump between neighbours
    std::uint64_t seed = 1;
};

void apply_depth_artefacts(const DepthArtefacts& artefacts, std::uint64_t key, std::int64_t t_ms, std::uint16_t* depth,
                           int pitch);

}  // namespace sim
