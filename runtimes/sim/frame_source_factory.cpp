/*
 * Turns the runtime settings into a worker configuration and makes the frame source from that.
 */
#include "runtimes/sim/sim_runtime.h"
#include "runtimes/sim/worker/scenario_source.h"

namespace sim {

std::shared_ptr<FrameSource> make_frame_source(const RuntimeSettings& settings, std::string& error) {
    return make_worker_source(worker_config_for(settings), error);
}

}  // namespace sim
