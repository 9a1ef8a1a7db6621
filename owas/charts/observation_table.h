// The observation table of the OWAS report: one row per observation by
// default, or one row per run of equal codes when the user asks for a summary.
#pragma once

#include "owas/core/observation_cycle.h"
#include "report/report_run.h"

namespace owas {

// Fills the request's dataset, working fields and rows.
void set_observation_table(report::RunRequest& request, const ObservationCycle& cycle, bool summarised);

}  // namespace owas
