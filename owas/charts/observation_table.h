// The observation table of the OWAS report: one row per observation by
// default, or one row per run of equal codes when the user asks for a summary.
#pragma once

#include "owas/core/observation_cycle.h"
#include "report/report_run.h"

namespace owas {

// Fills the request's dataset, working fields and rows. With on_demand the
// unsummarised rows are read from the cycle as the report takes them, so the
// cycle must outlive the run unchanged.
void set_observation_table(report::RunRequest& request, const ObservationCycle& cycle, bool summarised,
                           bool on_demand = false);

}  // namespace owas
