// The depth view's work per frame (range scan and colouring of 640 x 480
// packed values) against a plain copy of the same 614,400 bytes, in one run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "views/core/frame_bitmaps.h"

namespace {

// A frame like the sensor's: a floor and a wall from 0.8 m to 4 m, a few
// holes without a reading, player bits on a figure.
std::vector<std::uint8_t> sample_depth_frame() {
    std::vector<std::uint8_t> bytes(views::kFramePixels * 2);
    for (int y = 0; y < views::kFrameHeight; ++y)
        for (int x = 0; x < views::kFrameWidth; ++x) {
            int mm = 800 + (y * 3200) / views::kFrameHeight + ((x * 7 + y * 13) % 23);
            int player = 0;
            if (x > 250 && x < 390 && y > 60 && y < 460) {
                mm = 2500 + (x - 320) * (x - 320) / 20;
                player = 1;
            }
            if ((x * 31 + y * 17) % 97 == 0)
                mm = 0;
            const auto v = static_cast<std::uint16_t>(mm << 3 | player);
            const std::size_t i = 2 * (static_cast<std::size_t>(y) * views::kFrameWidth + x);
            bytes[i] = static_cast<std::uint8_t>(v & 0xFF);
            bytes[i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    return bytes;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Time per iteration of the work and of the copy, and their ratio.
void report(benchmark::State& state, const std::string& work, double work_s, double copy_s) {
    const auto n = static_cast<double>(state.iterations());
    state.counters["memcpy_us"] = copy_s / n * 1e6;
    state.counters[work + "_us"] = work_s / n * 1e6;
    state.counters[work + "_over_memcpy"] = work_s / copy_s;
}

void BM_DepthFrameAgainstMemcpy(benchmark::State& state) {
    const std::vector<std::uint8_t> depth = sample_depth_frame();
    std::vector<std::uint8_t> copy(depth.size());
    std::vector<std::uint32_t> picture(views::kFramePixels);
    const views::BitmapView view{reinterpret_cast<std::uint8_t*>(picture.data()), views::kFrameWidth,
                                 views::kFrameHeight, views::kFrameWidth * 4};
    views::DepthColours colours;
    double copy_s = 0, depth_s = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), depth.data(), depth.size());
        benchmark::ClobberMemory();
        copy_s += seconds_since(start);

        start = std::chrono::steady_clock::now();
        const views::DepthRange range = views::depth_range(depth.data(), views::kFramePixels);
        colours.set_range(range);
        colours.colour_rows(depth.data(), views::kFrameWidth * 2, view);
        benchmark::ClobberMemory();
        depth_s += seconds_since(start);
    }
    report(state, "depth", depth_s, copy_s);
}
BENCHMARK(BM_DepthFrameAgainstMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

// Shrinking a 640 x 480 picture into a camera view at its opening size, against
// a copy of the picture.
void BM_ShrinkPictureAgainstMemcpy(benchmark::State& state) {
    std::vector<std::uint32_t> picture(views::kFramePixels);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint32_t>(i * 2654435761u);
    std::vector<std::uint32_t> copy(picture.size());
    const int tw = 330, th = 247;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(tw) * th);
    double copy_s = 0, shrink_s = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), picture.data(), picture.size() * 4);
        benchmark::ClobberMemory();
        copy_s += seconds_since(start);

        start = std::chrono::steady_clock::now();
        views::shrink_picture(reinterpret_cast<const std::uint8_t*>(picture.data()), views::kFrameWidth,
                              views::kFrameHeight, views::kFrameWidth * 4,
                              {reinterpret_cast<std::uint8_t*>(out.data()), tw, th, tw * 4});
        benchmark::ClobberMemory();
        shrink_s += seconds_since(start);
    }
    report(state, "shrink", shrink_s, copy_s);
}
BENCHMARK(BM_ShrinkPictureAgainstMemcpy)->Unit(benchmark::kMicrosecond);
