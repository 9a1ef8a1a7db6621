#include "runtimes/sim/worker/depth_noise.h"
#include "runtimes/sim/worker/render.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

namespace {

using body::BodyPart;
using body::Capsule;
using geometry::TVector3f;

// A standing worker about 2.2 m in front of the sensor, facing it, arms a little
// forward: 15 capsules and a head.
body::BodyShape standing_worker(float sway) {
    const float z = -2.2f;
    // The sway shifts the whole figure sideways by at most 2 cm and leaves its posture unchanged.
    const float x = 0.02f * std::sin(sway);
    auto cap = [](TVector3f a, TVector3f b, float r, BodyPart p) { return Capsule{a, b, r, 1, p}; };
    body::BodyShape b;
    // Larger z is nearer the sensor, so the hands and toes reach forward. Within an arm, each
    // capsule starts at the point where the previous one ends; move such a point in both places or
    // the limb comes apart.
    b.capsules = {
        cap({x, 0.95f, z}, {x, 1.15f, z}, 0.14f, BodyPart::Pelvis),
        cap({x, 1.15f, z}, {x, 1.42f, z}, 0.16f, BodyPart::Torso),
        cap({x, 1.42f, z}, {x, 1.52f, z}, 0.06f, BodyPart::Torso),
        cap({x - 0.19f, 1.42f, z}, {x + 0.19f, 1.42f, z}, 0.06f, BodyPart::Torso),
        cap({x - 0.2f, 1.42f, z}, {x - 0.24f, 1.15f, z + 0.05f}, 0.05f, BodyPart::UpperArm),
        cap({x - 0.24f, 1.15f, z + 0.05f}, {x - 0.22f, 0.95f, z + 0.25f}, 0.04f, BodyPart::Forearm),
        cap({x - 0.22f, 0.95f, z + 0.25f}, {x - 0.21f, 0.9f, z + 0.33f}, 0.04f, BodyPart::Hand),
        cap({x + 0.2f, 1.42f, z}, {x + 0.24f, 1.15f, z + 0.05f}, 0.05f, BodyPart::UpperArm),
        cap({x + 0.24f, 1.15f, z + 0.05f}, {x + 0.22f, 0.95f, z + 0.25f}, 0.04f, BodyPart::Forearm),
        cap({x + 0.22f, 0.95f, z + 0.25f}, {x + 0.21f, 0.9f, z + 0.33f}, 0.04f, BodyPart::Hand),
        cap({x - 0.1f, 0.92f, z}, {x - 0.1f, 0.5f, z}, 0.08f, BodyPart::Thigh),
        cap({x - 0.1f, 0.5f, z}, {x - 0.1f, 0.08f, z}, 0.06f, BodyPart::Shank),
        cap({x - 0.1f, 0.05f, z}, {x - 0.1f, 0.05f, z + 0.2f}, 0.045f, BodyPart::Foot),
        cap({x + 0.1f, 0.92f, z}, {x + 0.1f, 0.5f, z}, 0.08f, BodyPart::Thigh),
        cap({x + 0.1f, 0.5f, z}, {x + 0.1f, 0.08f, z}, 0.06f, BodyPart::Shank),
        cap({x + 0.1f, 0.05f, z}, {x + 0.1f, 0.05f, z + 0.2f}, 0.045f, BodyPart::Foot),
    };
    b.spheres = {{{x, 1.66f, z}, 0.11f, 1, BodyPart::Head}};
    return b;
}

// Share of one core that four sensors at 30 frames a second take: CPU
// seconds per frame * 120 (1.0 = a whole core).
void report_four_sensor_share(benchmark::State& state, std::clock_t cpu_start) {
    // cpu_start must be read just before the timed loop, or the setup is charged to the frames.
    // With 1000 iterations in 2 CPU seconds, a frame costs 0.002 s and the share is 0.002 * 120 =
    // 0.24 of a core.
    const double seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    state.counters["core_share_4x30fps"] = seconds / static_cast<double>(state.iterations()) * 120.0;
}

// One sensor frame: depth and colour, the worker moving a little each frame,
// the sensor still (the empty room comes from the cache).
void BM_SensorFrame(benchmark::State& state) {
    sim::SensorRenderer renderer;
    const sim::Camera camera{{0.0f, 0.8f, 0.0f}, 0.0f, 0.0f};
    const sim::Room room;
    std::vector<std::uint16_t> depth(640 * 480);
    std::vector<std::uint8_t> color(640 * 480 * 4);
    std::vector<body::BodyShape> bodies{standing_worker(0)};
    float sway = 0;
    const std::clock_t cpu_start = std::clock();
    for (auto _ : state) {
        // The phase grows by 0.1 a frame, which moves the body by no more than about 2 mm between
        // frames.
        bodies[0] = standing_worker(sway += 0.1f);
        // The last argument is the row length in bytes: 1280 for 16-bit depth, and 2560 for the
        // four-byte colour pixels below.
        renderer.render_depth(camera, room, bodies, {}, depth.data(), 640 * 2);
        renderer.render_color(camera, room, bodies, color.data(), 640 * 4);
        benchmark::DoNotOptimize(depth.data());
        benchmark::DoNotOptimize(color.data());
    }
    report_four_sensor_share(state, cpu_start);
}
BENCHMARK(BM_SensorFrame)->Unit(benchmark::kMillisecond);

// The same with the sensor tilting every frame: the empty room is rebuilt.
void BM_SensorFrameWhileTilting(benchmark::State& state) {
    sim::SensorRenderer renderer;
    sim::Camera camera{{0.0f, 0.8f, 0.0f}, 0.0f, 0.0f};
    const sim::Room room;
    std::vector<std::uint16_t> depth(640 * 480);
    std::vector<std::uint8_t> color(640 * 480 * 4);
    const std::vector<body::BodyShape> bodies{standing_worker(0)};
    int step = 0;
    for (auto _ : state) {
        // Steps from -10 to 9 degrees and then jumps back to -10, so two consecutive frames never
        // share a tilt.
        camera.tilt_deg = static_cast<float>(step++ % 20) - 10.0f;
        renderer.render_depth(camera, room, bodies, {}, depth.data(), 640 * 2);
        renderer.render_color(camera, room, bodies, color.data(), 640 * 4);
        benchmark::DoNotOptimize(depth.data());
        benchmark::DoNotOptimize(color.data());
    }
}
BENCHMARK(BM_SensorFrameWhileTilting)->Unit(benchmark::kMillisecond);

// The depth a real sensor would give of the same moving worker, against the
// exact depth of BM_ExactDepth in the same run: argument 1 with projector
// shadows, holes and mixed edge pixels, 0 with the steps and noise alone.
void BM_SensorDepth(benchmark::State& state) {
    sim::SensorRenderer renderer;
    const sim::Camera camera;
    const sim::Room room;
    std::vector<float> z(640 * 480);
    std::vector<std::uint8_t> reflectance(640 * 480);
    std::vector<std::uint16_t> depth(640 * 480);
    std::vector<body::BodyShape> bodies{standing_worker(0)};
    float sway = 0;
    std::int64_t t_ms = 0;
    sim::DepthArtefacts artefacts;
    artefacts.shadows = artefacts.holes = artefacts.mixed_edges = state.range(0) != 0;
    for (auto _ : state) {
        bodies[0] = standing_worker(sway += 0.1f);
        renderer.render_depth_z(camera, room, bodies, z.data(), reflectance.data());
        sim::sensor_depth_image(z.data(), reflectance.data(), {}, artefacts, 0, t_ms += 33, depth.data(), 640 * 2, 800,
                                4000);
        benchmark::DoNotOptimize(depth.data());
    }
}
BENCHMARK(BM_SensorDepth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ExactDepth(benchmark::State& state) {
    sim::SensorRenderer renderer;
    const sim::Camera camera;
    const sim::Room room;
    std::vector<std::uint16_t> depth(640 * 480);
    std::vector<body::BodyShape> bodies{standing_worker(0)};
    float sway = 0;
    for (auto _ : state) {
        bodies[0] = standing_worker(sway += 0.1f);
        renderer.render_depth(camera, room, bodies, {}, depth.data(), 640 * 2);
        benchmark::DoNotOptimize(depth.data());
    }
}
BENCHMARK(BM_ExactDepth)->Unit(benchmark::kMillisecond);

// Body-only depth for visibility decisions.
void BM_BodyDepth(benchmark::State& state) {
    sim::SensorRenderer renderer;
    const sim::Camera camera;
    const std::vector<body::BodyShape> bodies{standing_worker(0)};
    std::vector<float> z;
    // The argument is the image width and the height follows at 4:3: 160 gives 160 x 120, 320
    // gives 320 x 240.
    const int w = static_cast<int>(state.range(0));
    for (auto _ : state) {
        renderer.render_body_depth(camera, bodies, w, w * 3 / 4, z);
        benchmark::DoNotOptimize(z.data());
    }
}
BENCHMARK(BM_BodyDepth)->Arg(160)->Arg(320)->Unit(benchmark::kMicrosecond);

}  // namespace
