// Our depth tracker's time per frame on the work cycle seen by the simulated
// sensor, as the share of a 30 frames a second budget one person takes on
// one core (1.0 = the whole 33 ms), and against the 15 ms a frame it aims at;
// without the body-part forest (argument 0) and with the built one (1).
#include <benchmark/benchmark.h>
#include <cstdint>
#include <ctime>
#include <vector>

#include "bodytrack/body_tracker.h"
#include "bodytrack/part_forest.h"
#include "runtimes/sim/worker/scenario_source.h"

namespace {

// The frames of a stretch of the work cycle (reach, twist, lean, bend), rendered once.
std::vector<std::vector<std::uint16_t>> work_cycle_frames(std::int64_t from_ms, int count) {
    sim::WorldSim world(*sim::builtin_scenario("work-cycle"));
    sim::SensorView view;
    view.skeleton_enabled = true;
    sim::SensorRenderer renderer;
    sim::SensorModel model(sim::NoiseSettings{0, 0, 1});
    NUI_SKELETON_FRAME truth;
    std::vector<std::vector<std::uint16_t>> frames(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const std::int64_t t = from_ms + 33 * k;
        model.skeleton_frame(t, view, world.people_at(static_cast<double>(t) / 1000.0), renderer, truth);
        sim::render_sensor_depth(renderer, view, sim::Room{}, model.shapes(), 1, t,
                                 frames[static_cast<std::size_t>(k)]);
    }
    return frames;
}

void BM_TrackFrame(benchmark::State& state) {
    static const auto frames = work_cycle_frames(0, 1200);
    static const auto forest = bodytrack::load_part_forest(POSTURION_BIN_DIR "/posturion_bodyparts.forest");
    bodytrack::BodyTracker tracker;
    if (state.range(0) != 0 && !forest) {
        state.SkipWithError(forest.error.text().c_str());
        return;
    }
    tracker.set_part_forest(state.range(0) != 0 ? &*forest.value : nullptr);
    NUI_SKELETON_FRAME out;
    std::size_t k = 0;
    const std::clock_t cpu_start = std::clock();
    for (auto _ : state) {
        const std::vector<std::uint16_t>& f = frames[k % frames.size()];
        tracker.produce({f.data(), 640, 480, 1280, true, static_cast<std::int64_t>(k) * 33}, out);
        benchmark::DoNotOptimize(out);
        ++k;
    }
    const double ms = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC /
                      static_cast<double>(state.iterations());
    state.counters["share_of_33ms"] = ms / (1000.0 / 30.0);
    state.counters["share_of_15ms_aim"] = ms / 15.0;
}
BENCHMARK(BM_TrackFrame)->Arg(0)->Arg(1)->Iterations(1200)->Unit(benchmark::kMillisecond);

}  // namespace
