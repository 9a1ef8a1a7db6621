#include "runtimes/sim/worker/depth_noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "runtimes/sim/worker/scene_geometry.h"

namespace sim {
namespace {

// The real sensor's raw disparity d gives 1 / (kOffset - kStep * d) metres.
constexpr float kStep = 0.0030711016f;
constexpr float kOffset = 3.3309495161f;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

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

// Uniform in [0, 1) from the 16 bits of h at shift.
float uniform_from(std::uint64_t h, int shift) { return static_cast<float>((h >> shift) & 0xFFFF) * (1.0f / 65536.0f); }

// Two neighbouring pixels lie on one surface unless their depths jump by more
// than a steep surface's step between pixels.
bool same_surface(float a, float b) { return std::fabs(a - b) < 0.03f * std::min(a, b) + 0.02f; }

// Change of z per pixel from the neighbours on the same surface; 0 without any.
float slope(float before, float here, float after) {
    const bool b = same_surface(before, here), a = same_surface(after, here);
    if (a && b)
        return (after - before) * 0.5f;
    if (a)
        return after - here;
    if (b)
        return here - before;
    return 0.0f;
}

// The projector lights the points of a row in the order of their projector
// column col + baseline / (z * angle per pixel); a point whose projector
// column lies behind one already reached further left is hidden from it.
void shadow_row(const float* z, float baseline_px, std::array<bool, kWidth>& shadow) {
    float reached = -std::numeric_limits<float>::infinity();
    for (int col = 0; col < kWidth; ++col) {
        shadow[static_cast<std::size_t>(col)] = false;
        if (!(z[col] < std::numeric_limits<float>::infinity()))
            continue;
        const float p = static_cast<float>(col) + baseline_px / z[col];
        shadow[static_cast<std::size_t>(col)] = p < reached - 0.01f;
        reached = std::max(reached, p);
    }
}

// Millimetres reported for a surface at 1 / inverse_m metres. The raw
// disparity has 11 bits; below 0 it reads as 0.3 m, beyond about 1085 as no
// distance (0), both outside any range.
inline float sensed_mm(float inverse_m, float normal_draw, float sigma_steps) {
    const float raw = std::clamp((kOffset - inverse_m) * (1.0f / kStep) + normal_draw * sigma_steps, 0.0f, 2047.0f);
    const float inverse = kOffset - kStep * static_cast<float>(static_cast<int>(raw + 0.5f));
    return inverse > 0.0f ? 1000.0f / inverse : 0.0f;
}

}  // namespace

float sensor_depth_mm(float mm, float normal_draw, float sigma_steps) {
    return mm > 0 ? sensed_mm(1000.0f / mm, normal_draw, sigma_steps) : 0.0f;
}

void sensor_depth_image(const float* z, const std::uint8_t* reflectance, const DepthNoise& noise,
                        const DepthArtefacts& artefacts, std::uint64_t key, std::int64_t t_ms, std::uint16_t* out,
                        int pitch, int lo_mm, int hi_mm) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    constexpr float k = kDepthPixelAngle;
    const std::uint64_t base = mix(noise.seed ^ mix(key ^ mix(static_cast<std::uint64_t>(t_ms))));
    const float baseline_px = artefacts.baseline_m / k;
    const float cos_grazing = std::cos(artefacts.grazing_deg * 3.14159265f / 180.0f);
    std::array<bool, kWidth> shadow{};
    auto* bytes = reinterpret_cast<std::uint8_t*>(out);
    for (int row = 0; row < kHeight; ++row) {
        auto* line = reinterpret_cast<std::uint16_t*>(bytes + static_cast<std::ptrdiff_t>(row) * pitch);
        const float* zr = z + static_cast<std::ptrdiff_t>(row) * kWidth;
        const float* above = row > 0 ? zr - kWidth : zr;
        const float* below = row + 1 < kHeight ? zr + kWidth : zr;
        if (artefacts.shadows)
            shadow_row(zr, baseline_px, shadow);
        const float v = (static_cast<float>(kHeight) / 2.0f - static_cast<float>(row)) * k;
        for (int col = 0; col < kWidth; ++col) {
            const float here = zr[col];
            line[col] = 0;
            if (!(here < kInfinity) || shadow[static_cast<std::size_t>(col)])
                continue;
            const int left = std::max(col - 1, 0), right = std::min(col + 1, kWidth - 1);
            const std::uint64_t h = mix(base + static_cast<std::uint64_t>(row * kWidth + col));
            const std::uint64_t h2 = mix(h ^ 0x5851F42D4C957F2Dull);
            float depth = here;
            bool mixed = false;
            if (artefacts.mixed_edges) {
                // The nearest neighbour, when it is in front across an edge
                // (if any neighbour is, the nearest one is).
                const float front = std::min(std::min(zr[left], zr[right]), std::min(above[col], below[col]));
                if (front < here && !same_surface(front, here) && uniform_from(h2, 32) < artefacts.mixed_share) {
                    depth = here + uniform_from(h2, 48) * (front - here);
                    mixed = true;
                }
            }
            if (artefacts.holes && !mixed) {
                // The incidence of the surface through the neighbours' depths.
                const float u = (static_cast<float>(col) - static_cast<float>(kWidth) / 2.0f) * k;
                const float dz_col = slope(zr[left], here, zr[right]);
                const float dz_row = slope(above[col], here, below[col]);
                const float kz = k * here;
                const float nz = kz + dz_col * u - dz_row * v;
                // cos(incidence) = kz / sqrt(normal_and_ray); compared squared.
                const float normal_and_ray = (dz_col * dz_col + dz_row * dz_row + nz * nz) * (u * u + v * v + 1.0f);
                const float grazing = cos_grazing * (0.75f + 0.5f * uniform_from(h2, 0));
                // The least cos(incidence) that returns enough at this reflectance and distance.
                const float least = artefacts.min_return * (0.5f + uniform_from(h2, 16)) * here * here * 255.0f /
                                    static_cast<float>(reflectance[row * kWidth + col]);
                const float cos_least = std::max(grazing, least);
                if (!(kz * kz >= cos_least * cos_least * normal_and_ray))
                    continue;
            }
            const int reading = static_cast<int>(sensed_mm(1.0f / depth, normal_from(h), noise.sigma_steps) + 0.5f);
            if (reading >= lo_mm && reading <= hi_mm)
                line[col] = static_cast<std::uint16_t>(static_cast<unsigned>(reading) << 3);
        }
    }
}

}  // namespace sim
