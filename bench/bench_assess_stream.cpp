// posturion-assess on a two-hour recording against `cat` of the same file,
// side by side in one run, as separate processes: the time ratio, and the
// program's peak resident memory (which must stay flat whatever the length).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/child_process.h"

namespace {

namespace fs = std::filesystem;

using bench::Child;

// The programs beside this benchmark's build folder.
fs::path program(const std::string& name) {
    std::error_code ec;
    // Drops the executable's name and then its folder: /b/bench/x leads to /b/bin followed by the
    // name.
    return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "bin" / name;
}

class TwoHourRecording {
public:
    TwoHourRecording()
        : path_(fs::temp_directory_path() / ("posturion-bench-2h-" + std::to_string(::getpid()) + ".csv")) {
        ok_ = bench::run_child({program("posturion-sim").string(), "record", "--scenario", "work-cycle", "--duration",
                                "7200", "--out", path_.string()})
                  .ok;
    }
    ~TwoHourRecording() {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    TwoHourRecording(const TwoHourRecording&) = delete;
    TwoHourRecording& operator=(const TwoHourRecording&) = delete;
    bool ok() const { return ok_; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    bool ok_ = false;
};

void BM_AssessTwoHoursAgainstCat(benchmark::State& state) {
    static const TwoHourRecording rec;
    if (!rec.ok()) {
        state.SkipWithError("cannot record two hours with posturion-sim");
        return;
    }
    double cat_s = 0, assess_s = 0, peak = 0;
    for (auto _ : state) {
        const Child cat = bench::run_child({"cat", rec.path().string()});
        const Child assess = bench::run_child({program("posturion-assess").string(), rec.path().string()});
        if (!cat.ok || !assess.ok) {
            state.SkipWithError("cat or posturion-assess failed");
            return;
        }
        cat_s += cat.seconds;
        assess_s += assess.seconds;
        peak = std::max(peak, assess.peak_rss_mb);
    }
    const auto n = static_cast<double>(state.iterations());
    std::error_code ec;
    state.counters["file_mb"] = static_cast<double>(fs::file_size(rec.path(), ec)) / 1e6;
    state.counters["cat_ms"] = cat_s / n * 1000.0;
    state.counters["assess_ms"] = assess_s / n * 1000.0;
    state.counters["assess_over_cat"] = assess_s / cat_s;
    state.counters["assess_peak_rss_mb"] = peak;
}
BENCHMARK(BM_AssessTwoHoursAgainstCat)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
