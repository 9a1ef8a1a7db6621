#include <filesystem>

#include "runtimes/sim/sim_runtime.h"
#include "runtimes/sim/worker/scenario_source.h"

namespace sim {
namespace {

// A relative file name is read beside the configuration that names it; a
// built-in scenario name is left as it is.
std::string beside_config(const std::string& name, const std::string& base_dir) {
    namespace fs = std::filesystem;
    if (name.empty() || base_dir.empty() || fs::path(name).is_absolute())
        return name;
    const fs::path candidate = fs::path(base_dir) / name;
    std::error_code ec;
    return fs::exists(candidate, ec) ? candidate.string() : name;
}

}  // namespace

std::shared_ptr<FrameSource> make_frame_source(const RuntimeSettings& settings, std::string& error) {
    WorkerConfig config;
    config.scenario = beside_config(settings.scenario, settings.base_dir);
    config.recording = beside_config(settings.recording, settings.base_dir);
    config.loop = settings.loop;
    config.noise.tracked_m = settings.noise_mm / 1000.0f;
    config.noise.inferred_m = 5.0f * settings.noise_mm / 1000.0f;
    config.noise.seed = settings.seed;
    return make_worker_source(config, error);
}

}  // namespace sim
