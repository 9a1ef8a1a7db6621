// Peak resident memory of each tool, and of the simulated runtime replaying a
// recording, on recordings of growing length (10 minutes, 2 hours, 10 hours of
// the work cycle, made by posturion-sim record in a temporary folder). Each
// run is a child process, so its peak (ru_maxrss from wait4) is its own; the
// replay runs in a child of this program that binds the runtime.
//
// POSTURION_BENCH_BIN names another folder of the programs (and the runtime),
// to measure another build with the same benchmark.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/child_process.h"
#include "nui/runtime_binding.h"
#include "platform/event.h"
#include "runtimes/sim/sim_control.h"

namespace {

namespace fs = std::filesystem;

using Run = bench::Child;
using bench::run_child;

fs::path self() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec);
}

// The programs of this build (bin/ beside bench/), or POSTURION_BENCH_BIN.
std::string program(const std::string& name) {
    if (const char* dir = std::getenv("POSTURION_BENCH_BIN"); dir && *dir)
        return (fs::path(dir) / name).string();
    return (self().parent_path().parent_path() / "bin" / name).string();
}

// The temporary folder of this run, with the recordings made so far; all of
// it goes at exit.
class Workspace {
public:
    Workspace() : dir_(fs::temp_directory_path() / ("posturion-bench-memory-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    fs::path file(const std::string& name) const { return dir_ / name; }

    // The work cycle recorded for seconds, made on first use; the record run
    // that made it is posturion-sim record's own measurement.
    struct Recording {
        fs::path path;
        Run made;
        double file_mb = 0;
    };
    const Recording& recording(std::int64_t seconds) {
        auto it = recordings_.find(seconds);
        if (it != recordings_.end())
            return it->second;
        Recording rec;
        rec.path = file("work-cycle-" + std::to_string(seconds) + "s.csv");
        rec.made = run_child({program("posturion-sim"), "record", "--scenario", "work-cycle", "--duration",
                              std::to_string(seconds), "--out", rec.path.string()});
        std::error_code ec;
        rec.file_mb = static_cast<double>(fs::file_size(rec.path, ec)) / 1e6;
        return recordings_.emplace(seconds, rec).first->second;
    }

private:
    fs::path dir_;
    std::map<std::int64_t, Recording> recordings_;
};

Workspace& workspace() {
    static Workspace w;
    return w;
}

void report(benchmark::State& state, const Run& r, const Workspace::Recording& rec) {
    state.counters["peak_rss_mb"] = r.peak_rss_mb;
    state.counters["file_mb"] = rec.file_mb;
}

// Runs the command made for the length's recording once per iteration, timed
// by its wall time; the largest peak.
template <class MakeArgs>
void measure(benchmark::State& state, MakeArgs make_args) {
    const Workspace::Recording& rec = workspace().recording(state.range(0));
    if (!rec.made.ok) {
        state.SkipWithError("posturion-sim record failed");
        return;
    }
    Run worst;
    for (auto _ : state) {
        const Run r = run_child(make_args(rec.path.string()));
        if (!r.ok) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(r.seconds);
        if (r.peak_rss_mb >= worst.peak_rss_mb)
            worst = r;
    }
    report(state, worst, rec);
}

void BM_Assess(benchmark::State& state) {
    measure(state, [](const std::string& csv) { return std::vector<std::string>{program("posturion-assess"), csv}; });
}

void BM_AssessBothMethods(benchmark::State& state) {
    measure(state, [](const std::string& csv) {
        return std::vector<std::string>{program("posturion-assess"), "--method", "both", csv};
    });
}

void BM_AssessTextReport(benchmark::State& state) {
    measure(state, [](const std::string& csv) {
        const fs::path out = workspace().file("report");
        std::error_code ec;
        fs::remove_all(out, ec);
        fs::create_directories(out, ec);
        return std::vector<std::string>{program("posturion-assess"), "--report", "txt", "--out", out.string(), csv};
    });
}

void BM_AssessCsv(benchmark::State& state) {
    measure(state, [](const std::string& csv) {
        const std::string out = workspace().file("measures.csv").string();
        std::error_code ec;
        fs::remove(out, ec);
        return std::vector<std::string>{program("posturion-assess"), "--csv", out, csv};
    });
}

// The run that made the recording.
void BM_SimRecord(benchmark::State& state) {
    const Workspace::Recording& rec = workspace().recording(state.range(0));
    if (!rec.made.ok) {
        state.SkipWithError("posturion-sim record failed");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(rec.made.seconds);
    report(state, rec.made, rec);
}

// The last second's frame: the reader finds its place near the end.
void BM_SimFrameOfRecording(benchmark::State& state) {
    const std::int64_t seconds = state.range(0);
    measure(state, [seconds](const std::string& csv) {
        return std::vector<std::string>{program("posturion-sim"),
                                        "frame",
                                        "--recording",
                                        csv,
                                        "--sensor",
                                        "1",
                                        "--time",
                                        std::to_string(seconds - 1),
                                        "--depth",
                                        workspace().file("frame.pgm").string()};
    });
}

void BM_SimCheck(benchmark::State& state) {
    measure(state, [](const std::string& csv) {
        return std::vector<std::string>{program("posturion-sim"), "check", csv};
    });
}

constexpr int kReplaySeconds = 60;

// The simulated runtime replaying the recording (looping, as by default) to
// its first sensor for a minute of its manual time, in a child of this program.
void BM_RuntimeReplay(benchmark::State& state) {
    measure(state, [](const std::string& csv) {
        return std::vector<std::string>{self().string(), "--replay-child", program("posturion_sim_runtime.so"), csv};
    });
}

// The child's side: exit status 0 once the replay delivered tracked skeletons.
int replay_child(const std::string& runtime, const std::string& csv) {
    nui::RuntimeLibrary library;
    if (!library.carga_runtime(runtime).ok)
        return 3;
    sim::SimControl control(library.handle());
    control.set_manual_time(true);
    if (!control.load_config("[runtime]\nrecording = " + csv + "\n[sensor]\n", "bench.sim").empty())
        return 4;
    INuiSensor* sensor = nullptr;
    if (library.api().NuiCreateSensorByIndex(0, &sensor) != S_OK)
        return 5;
    const HANDLE event = platform::create_event();
    int tracked = 0;
    if (sensor->NuiInitialize(NUI_INITIALIZE_FLAG_USES_SKELETON) == S_OK &&
        sensor->NuiSkeletonTrackingEnable(event, 0) == S_OK) {
        for (int k = 0; k < kReplaySeconds * 10; ++k) {
            if (control.advance(100) != S_OK)
                break;
            NUI_SKELETON_FRAME frame;
            if (sensor->NuiSkeletonGetNextFrame(0, &frame) != S_OK)
                continue;
            for (const NUI_SKELETON_DATA& d : frame.SkeletonData)
                tracked += d.eTrackingState == NUI_SKELETON_TRACKED;
        }
    }
    sensor->NuiShutdown();
    sensor->Release();
    platform::close_event(event);
    return tracked > 0 ? 0 : 6;
}

void lengths(benchmark::internal::Benchmark* b) {
    for (std::int64_t seconds : {600, 2 * 3600, 10 * 3600})
        b->Arg(seconds);
    b->ArgName("seconds")->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK(BM_SimRecord)->Apply(lengths);
BENCHMARK(BM_SimCheck)->Apply(lengths);
BENCHMARK(BM_SimFrameOfRecording)->Apply(lengths);
BENCHMARK(BM_RuntimeReplay)->Apply(lengths);
BENCHMARK(BM_Assess)->Apply(lengths);
BENCHMARK(BM_AssessBothMethods)->Apply(lengths);
BENCHMARK(BM_AssessTextReport)->Apply(lengths);
BENCHMARK(BM_AssessCsv)->Apply(lengths);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--replay-child")
        return replay_child(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
