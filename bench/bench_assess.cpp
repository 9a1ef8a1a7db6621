// posturion-assess on a one-hour recording at 30 frames a second, against
// merely parsing that recording: the assessment should cost at most as much
// again as reading the file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "assess/assess_cli.h"
#include "recording/recording.h"
#include "runtimes/sim/worker/render.h"
#include "runtimes/sim/worker/scenario.h"
#include "runtimes/sim/worker/sensor_model.h"
#include "runtimes/sim/worker/world.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFps = 30;
constexpr std::int64_t kHourMs = 3'600'000;

// One cycle of the default scenario as the default sensor sees it, repeated
// back to back for an hour.
class HourRecording {
public:
    // Simulates one cycle, copies it until the hour is full and saves the result. An unresolved
    // scenario or a failed save leaves path_ empty, which the benchmark takes as the sign to skip.
    HourRecording() {
        auto scenario = sim::resolve_scenario(std::string(sim::kDefaultScenario));
        if (!scenario)
            return;
        const sim::WorldSim world(std::move(*scenario.value));
        sim::SensorView view;
        view.skeleton_enabled = true;
        sim::SensorRenderer renderer;
        sim::SensorModel model;
        NUI_SKELETON_FRAME frame;
        constexpr std::int64_t kCycleMs = 130'000;
        std::vector<recording::RecordedFrame> cycle;
        for (std::int64_t k = 0;; ++k) {
            // Each time is rounded from the frame index instead of adding a rounded step, so
            // errors do not pile up: frames 0 to 3 fall at 0, 33, 67 and 100 ms. The cycle ends up
            // with 3900 frames.
            const auto t = static_cast<std::int64_t>(std::llround(static_cast<double>(k) * 1000.0 / kFps));
            if (t >= kCycleMs)
                break;
            model.skeleton_frame(t, view, world.people_at(static_cast<double>(t) / 1000.0), renderer, frame);
            cycle.push_back(recording::record_frame(1, t, frame));
        }
        recording::Recording hour;
        // The hour holds 27 whole cycles and part of another: the last base is 3,510,000 ms, from
        // which only frames before 90,000 ms are kept. That makes 27 * 3900 + 2700 = 108,000
        // frames, exactly 30 a second.
        for (std::int64_t base = 0; base < kHourMs; base += kCycleMs)
            for (const recording::RecordedFrame& f : cycle)
                if (base + f.time_ms < kHourMs) {
                    hour.frames.push_back(f);
                    hour.frames.back().time_ms += base;
                }
        frames_ = hour.frames.size();
        // The process id keeps benchmarks running at the same time from writing to the same file.
        path_ = fs::temp_directory_path() / ("posturion-bench-assess-" + std::to_string(::getpid()) + ".csv");
        std::string error;
        if (!recording::save_recording(path_.string(), hour, error))
            path_.clear();
    }
    ~HourRecording() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path_.empty())
            fs::remove(path_, ec);
    }
    // A copy would share the path, and whichever object died first would delete the file under the
    // other.
    HourRecording(const HourRecording&) = delete;
    HourRecording& operator=(const HourRecording&) = delete;

    const fs::path& path() const { return path_; }
    std::size_t frames() const { return frames_; }

private:
    fs::path path_;
    std::size_t frames_ = 0;
};

const HourRecording& hour_recording() {
    // Built on the first call, outside the timed loop, and kept until the program exits, when its
    // destructor deletes the file.
    static const HourRecording recording;
    return recording;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both in one run, so that the ratio compares like with like.
void BM_AssessHourAgainstParse(benchmark::State& state) {
    const HourRecording& rec = hour_recording();
    if (rec.path().empty()) {
        state.SkipWithError("cannot write the hour recording");
        return;
    }
    assess::Environment env;
    double parse_s = 0, assess_s = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const auto parsed = recording::load_recording(rec.path().string());
        // Keeps the compiler from dropping the parse as unused work.
        benchmark::DoNotOptimize(parsed.value);
        parse_s += seconds_since(start);
        if (!parsed) {
            state.SkipWithError(parsed.error.text().c_str());
            return;
        }

        std::ostringstream out, err;
        start = std::chrono::steady_clock::now();
        // The assessment is given the path, not the frames parsed above, and writes into string
        // streams, so no terminal or output file adds to its time.
        const int code = assess::run_assess({rec.path().string()}, env, out, err);
        assess_s += seconds_since(start);
        if (code != assess::kExitOk) {
            state.SkipWithError(err.str().c_str());
            return;
        }
        benchmark::DoNotOptimize(out.str());
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["frames"] = static_cast<double>(rec.frames());
    state.counters["parse_ms"] = parse_s / n * 1000.0;
    state.counters["assess_ms"] = assess_s / n * 1000.0;
    // Both sums cover the same iterations, so the count cancels out and the ratio needs no
    // division by n.
    state.counters["assess_over_parse"] = assess_s / parse_s;
}
// The time the framework itself reports covers parsing and assessing together; the counters hold
// the separate figures.
BENCHMARK(BM_AssessHourAgainstParse)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
