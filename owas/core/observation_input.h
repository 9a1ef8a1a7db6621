// An OWAS observation's input as the acquisition pipeline holds it: the OWAS
// window and posturion-assess build it here alike.
#pragma once

#include "owas/core/observation_cycle.h"
#include "tracker/core/acquisition.h"

namespace owas {

// What the assessment itself adds to the pipeline's state.
struct ObservationSettings {
    bool use_inferred = true;
    Thresholds thresholds;
    int load_index = 0;
    int interval_ms = 200;
};

// joints1 (positions and tracking colours), the table's Y cells of the
// shoulders, elbows and feet, and the main sensor's hip centre. A skeleton
// whose frame is older than the stale limit is not tracked.
TickInput observation_input(const tracker::Acquisition& acquisition, const ObservationSettings& settings);

}  // namespace owas
