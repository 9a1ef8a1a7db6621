/*
 * Measures an ObservationCycle in four ways: the memory it takes once built, the time of one tick
 * on a short and on a long history, the time of the panel figures, and the time of a chart query.
 * The benchmarks that need a history feed it the same eight made-up postures, taken in turn by
 * index modulo eight. They do so before the timed loop, so that only the operation in question is
 * measured.
 */
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "owas/core/observation_cycle.h"

namespace {

using namespace owas;

// Reads the process's resident size from the kernel's status text, where it stands in kB, and
// returns -1 if the line is not found. stod skips the blanks before the number and stops at the
// unit.
double resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

// A few different postures so that the classification takes its varied paths.
std::vector<TickInput> inputs() {
    std::vector<TickInput> v;
    for (int k = 0; k < 8; ++k) {
        TickInput t;
        t.skeleton_tracked = true;
        ClassificationInput& c = t.classification;
        namespace j = geometry::joint;
        // The lean grows with k up to 0.35, which brings the shoulders from 1.45 down to 1.345 and
        // moves them forward by the same 0.35.
        const float lean = 0.05f * static_cast<float>(k);
        c.joints[j::hip_center] = {0.0f, 0.95f, 0.0f};
        c.joints[j::hip_left] = {-0.125f, 0.95f, 0.0f};
        c.joints[j::hip_right] = {0.125f, 0.95f, 0.0f};
        c.joints[j::shoulder_center] = {0.02f * static_cast<float>(k % 3), 1.45f - lean * 0.3f, -lean};
        c.joints[j::shoulder_left] = {-0.2f, 1.45f - lean * 0.3f, -lean + 0.01f * static_cast<float>(k)};
        c.joints[j::shoulder_right] = {0.2f, 1.45f - lean * 0.3f, -lean};
        c.joints[j::knee_left] = {-0.125f, 0.5f, 0.0f};
        c.joints[j::knee_right] = {0.125f, 0.5f, 0.0f};
        c.joints[j::ankle_left] = {-0.125f, 0.05f, 0.05f * static_cast<float>(k % 4)};
        c.joints[j::ankle_right] = {0.125f, 0.05f, 0.0f};
        // The remainders by 2, 3 and 4 change at different rates, so heights, feet and load do not
        // all switch together.
        c.heights = {"1450", k % 2 ? "1460" : "1150", "1450", "1150", "0", k % 3 ? "0" : "80"};
        c.hip_runtime = {0.1f + 0.1f * static_cast<float>(k % 2), 0.9f, 2.0f};
        c.load_index = k % 3;
        v.push_back(t);
    }
    return v;
}

// Resident memory once the product's history is reserved.
void BM_ResidentMemoryWithHistoryReserved(benchmark::State& state) {
    const double before = resident_mb();
    // Declared outside the loop so that the cycle is still alive when memory is read below. The
    // benchmark is fixed to one iteration, so just one cycle is built between the two readings.
    std::unique_ptr<ObservationCycle> cycle;
    for (auto _ : state)
        cycle = std::make_unique<ObservationCycle>();
    state.counters["VmRSS_MB"] = resident_mb();
    state.counters["added_MB"] = resident_mb() - before;
}
BENCHMARK(BM_ResidentMemoryWithHistoryReserved)->Iterations(1)->Unit(benchmark::kMillisecond);

// One observation (classification, storage, running figures, chart series)
// with `range(0)` observations already stored.
void BM_ObservationAt(benchmark::State& state) {
    const auto start = static_cast<std::size_t>(state.range(0));
    ObservationCycle cycle;
    const std::vector<TickInput> in = inputs();
    // Fills the history before timing starts; the timed ticks then go on adding to it.
    for (std::size_t i = 0; i < start; ++i)
        cycle.tick(in[i % in.size()]);
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cycle.tick(in[k++ % in.size()]).kind);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["n_end"] = static_cast<double>(cycle.num_observaciones());
}
// The fixed iteration count bounds how far the history grows during timing: from 10 to 500,010
// ticks, or from 9,000,000 to 9,500,000. It also spares the long fill from being repeated while
// the framework searches for a count.
BENCHMARK(BM_ObservationAt)->Arg(10)->Arg(9'000'000)->Iterations(500'000)->Unit(benchmark::kNanosecond);

// What the window asks for once per tick: the percent panels and risk panels.
void BM_DisplaysAfterObservation(benchmark::State& state) {
    ObservationCycle cycle(1000);
    const std::vector<TickInput> in = inputs();
    for (std::size_t i = 0; i < 500; ++i)
        cycle.tick(in[i % in.size()]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cycle.percent_display());
        benchmark::DoNotOptimize(cycle.risk_display());
    }
}
BENCHMARK(BM_DisplaysAfterObservation);

// A 1000-pixel chart over the whole of a long run.
void BM_ChartQuery(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    ObservationCycle cycle(n);
    const std::vector<TickInput> in = inputs();
    for (std::size_t i = 0; i < n; ++i)
        cycle.tick(in[i % in.size()]);
    // Turns the cycle's elapsed time into the chart's unit, so that the query from 0 to end spans
    // the whole run.
    const double end = static_cast<double>(cycle.tiempo_owas()) / 1000.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cycle.chart_columns(Segment::Legs, 0.0, end, 1000));
}
BENCHMARK(BM_ChartQuery)->Arg(10'000)->Arg(5'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
