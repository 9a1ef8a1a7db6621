#include "runtimes/sim/sim_runtime.h"
#include "runtimes/sim/standing_worker_source.h"

namespace sim {

// Every configuration gets the standing worker for now; the scenario text is
// kept for the scripted worker that will take over here.
std::shared_ptr<FrameSource> make_frame_source(const RuntimeSettings&) {
    return std::make_shared<StandingWorkerSource>();
}

}  // namespace sim
