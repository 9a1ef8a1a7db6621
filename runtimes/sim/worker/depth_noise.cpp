#include "runtimes/sim/worker/depth_noise.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
    return (sum / 65535.0f - 2.0f) * 1.7320508f;
}

float uniform_from(std::uint64_t h) { return static_cast<float>(h >> 40) / static_cast<float>(1ull << 24); }

// The sensor's focal length in 640 x 480 pixels.
constexpr float kFocalPx = 571.4f;

}  // namespace

float sensor_depth_mm(float mm, float normal_draw, float sigma_steps) {
    if (!(mm > 0))
        return 0;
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
            const std::uint64_t h = mix(base + static_cast<std::uint64_t>(row * 640 + col));
            const float mm = sensor_depth_mm(static_cast<float>(v >> 3), normal_from(h), noise.sigma_steps);
            const long out = std::lround(mm);
            line[col] = out >= lo_mm && out <= hi_mm
                            ? static_cast<std::uint16_t>(static_cast<unsigned>(out) << 3 | (v & 7u))
                            : std::uint16_t{0};
        }
    }
}

void apply_depth_artefacts(const DepthArtefacts& a, std::uint64_t key, std::int64_t t_ms, std::uint16_t* depth,
                           int pitch) {
    constexpr int kW = 640, kH = 480;
    const std::uint64_t base = mix(a.seed ^ mix(~key ^ mix(static_cast<std::uint64_t>(t_ms))));
    auto* bytes = reinterpret_cast<std::uint8_t*>(depth);
    auto line_of = [&](int row) {
        return reinterpret_cast<std::uint16_t*>(bytes + static_cast<std::ptrdiff_t>(row) * pitch);
    };
    std::vector<float> mm(static_cast<std::size_t>(kW) * kH);
    for (int row = 0; row < kH; ++row)
        for (int col = 0; col < kW; ++col)
            mm[static_cast<std::size_t>(row * kW + col)] = static_cast<float>(line_of(row)[col] >> 3);
    const float tan_steep = std::tan(a.steep_deg * 3.14159265f / 180.0f);
    for (int row = 0; row < kH; ++row) {
        std::uint16_t* line = line_of(row);
        const float* z = &mm[static_cast<std::size_t>(row * kW)];
        // Shadow: scanning away from the projector, a pixel whose projector
        // ray passes behind a nearer pixel already seen gets no pattern.
        float reach = -1e9f;
        for (int col = 0; col < kW; ++col) {
            if (z[col] <= 0)
                continue;
            const float projected = static_cast<float>(col) + kFocalPx * a.baseline_m * 1000.0f / z[col];
            if (projected < reach - 0.5f)
                line[col] = 0;
            reach = std::max(reach, projected);
        }
        for (int col = 1; col + 1 < kW; ++col) {
            if (line[col] == 0 || z[col] <= 0)
                continue;
            const std::uint64_t h = mix(base + static_cast<std::uint64_t>(row * kW + col));
            // Steepness along the row and the column, from the neighbours' depths.
            const float up = row > 0 ? mm[static_cast<std::size_t>((row - 1) * kW + col)] : 0.0f;
            const float down = row + 1 < kH ? mm[static_cast<std::size_t>((row + 1) * kW + col)] : 0.0f;
            const float pixel_mm = z[col] / kFocalPx;
            float slope = 0;
            if (z[col - 1] > 0 && z[col + 1] > 0 && std::abs(z[col + 1] - z[col - 1]) < 2 * a.jump_mm)
                slope = std::max(slope, std::abs(z[col + 1] - z[col - 1]) / (2 * pixel_mm));
            if (up > 0 && down > 0 && std::abs(down - up) < 2 * a.jump_mm)
                slope = std::max(slope, std::abs(down - up) / (2 * pixel_mm));
            if (slope > tan_steep) {
                const float angle = std::atan(slope) * 180.0f / 3.14159265f;
                if (uniform_from(h) < (angle - a.steep_deg) / (90.0f - a.steep_deg)) {
                    line[col] = 0;
                    continue;
                }
            }
            // Mixed pixel: the near side of a jump to a farther surface or to nothing.
            float far = 0;
            for (float n : {z[col - 1], z[col + 1], up, down})
                if (n > z[col] + a.jump_mm)
                    far = std::max(far, n);
            const bool edge = far > 0 || z[col - 1] <= 0 || z[col + 1] <= 0 || up <= 0 || down <= 0;
            if (edge && uniform_from(mix(h)) < a.mixed_share) {
                const float s = uniform_from(mix(h + 1));
                const float v = far > 0 ? z[col] + s * (far - z[col]) : (s < 0.5f ? 0.0f : z[col]);
                line[col] = static_cast<std::uint16_t>(static_cast<unsigned>(std::lround(v)) << 3 | (line[col] & 7u));
                if (v <= 0)
                    line[col] = 0;
            }
        }
    }
}

}  // namespace sim
