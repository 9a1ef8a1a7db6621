// What a real depth sensor does to the distances it measures. It measures
// disparity in whole steps, so depth comes in steps that grow with the square
// of the distance, and its noise grows the same way. Its projector sits beside
// the camera, so surfaces the projector cannot light have no reading; surfaces
// that return too little of the pattern (dark, steep or far) have none either;
// and pixels on a silhouette's edge mix the two depths either side of it.
#pragma once

#include <cstdint>

namespace sim {

struct DepthNoise {
    float sigma_steps = 0.4f;  // standard deviation of the disparity noise, in disparity steps
    std::uint64_t seed = 1;
};

struct DepthArtefacts {
    // The infrared projector 7.5 cm to the sensor's own right of its camera
    // (skeleton -x): shadows fall right of near edges in the image.
    bool shadows = true;
    float baseline_m = 0.075f;
    // Holes where the surface is steeper to the view ray than about
    // grazing_deg (a few degrees either way, pixel by pixel), or where
    // reflectance * cos(incidence) / (z / 1 m)^2 falls below about min_return.
    bool holes = true;
    float grazing_deg = 78.0f;
    float min_return = 0.008f;
    // Behind a silhouette edge this share of the pixels takes a depth between
    // the two surfaces.
    bool mixed_edges = true;
    float mixed_share = 0.5f;
};

// The distance in millimetres the real sensor reports for a surface at mm,
// given a standard normal draw.
float sensor_depth_mm(float mm, float normal_draw, float sigma_steps);

// The 640 x 480 depth a real sensor gives of a scene (millimetres << 3, no
// player index; 0 for no reading) from its skeleton z in metres (+infinity
// where nothing is) and infrared reflectance 0..255, both 640 x 480 without
// padding. Readings leaving lo_mm..hi_mm become 0. pitch in bytes.
// Deterministic in seed, key and time.
void sensor_depth_image(const float* z, const std::uint8_t* reflectance, const DepthNoise& noise,
                        const DepthArtefacts& artefacts, std::uint64_t key, std::int64_t t_ms, std::uint16_t* out,
                        int pitch, int lo_mm, int hi_mm);

}  // namespace sim
