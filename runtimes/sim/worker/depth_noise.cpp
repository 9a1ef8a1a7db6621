/*
 * Turns ideal rendered depths into sensor-like readings by going to disparity, adding noise,
 * rounding to a whole step and going back. The frame pass hashes seed, key, time and pixel
 * position into each draw and keeps no state between calls, so equal inputs repeat exactly.
 */
#include "runtimes/sim/worker/depth_noise.h"

#include <cmath>

namespace sim {
namespace {

// The real sensor's raw disparity d gives 1 / (kOffset - kStep * d) metres.
constexpr double kStep = 0.0030711016;
constexpr double kOffset = 3.3309495161;

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Near-normal draw from the four 16-bit quarters of a hash (sum of uniforms).
float normal_from(std::uint64_t h) {
    const float sum = static_cast<float>(h & 0xFFFF) + static_cast<float>((h >> 16) & 0xFFFF) +
                      static_cast<float>((h >> 32) & 0xFFFF) + static_cast<float>(h >> 48);
    // The four uniforms sum to 0..4 with mean 2 and variance 1/3; scaling by sqrt(3) gives unit
    // variance and limits draws to about +-3.46.
    return (sum / 65535.0f - 2.0f) * 1.7320508f;
}

}  // namespace

float sensor_depth_mm(float mm, float normal_draw, float sigma_steps) {
    if (!(mm > 0))
        return 0;
    // Without noise, 2000 mm gives raw 921.80, rounds to 922 and returns about 2002.4 mm; step 921
    // would be about 1990.2 mm.
    const double raw = (kOffset - 1000.0 / mm) / kStep + static_cast<double>(normal_draw * sigma_steps);
    const double inverse = kOffset - kStep * std::round(raw);
    return inverse > 0 ? static_cast<float>(1000.0 / inverse) : 0.0f;
}

void apply_depth_noise(const DepthNoise& noise, std::uint64_t key, std::int64_t t_ms, std::uint16_t* depth, int pitch,
                       int lo_mm, int hi_mm) {
    const std::uint64_t base = mix(noise.seed ^ mix(key ^ mix(static_cast<std::uint64_t>(t_ms))));
    auto* bytes = reinterpret_cast<std::uint8_t*>(depth);
    for (int row = 0; row < 480; ++row) {
        auto* line = reinterpret_cast<std::uint16_t*>(bytes + static_cast<std::ptrdiff_t>(row) * pitch);
        for (int col = 0; col < 640; ++col) {
            const unsigned v = line[col];
            if (v == 0)
                continue;
            // Hashing the position rather than a running count keeps a pixel's noise unchanged
            // when other pixels become empty.
            const std::uint64_t h = mix(base + static_cast<std::uint64_t>(row * 640 + col));
            const float mm = sensor_depth_mm(static_cast<float>(v >> 3), normal_from(h), noise.sigma_steps);
            const long out = std::lround(mm);
            line[col] = out >= lo_mm && out <= hi_mm
                            ? static_cast<std::uint16_t>(static_cast<unsigned>(out) << 3 | (v & 7u))
                            : std::uint16_t{0};
        }
    }
}

}  // namespace sim
