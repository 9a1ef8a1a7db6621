/*
 * Fills a report request with either one row per observation, built at once or fetched on demand,
 * or one row per run of equal codes.
 */
#include "owas/charts/observation_table.h"

#include "owas/core/report_items.h"

namespace owas {

void set_observation_table(report::RunRequest& request, const ObservationCycle& cycle, bool summarised,
                           bool on_demand) {
    if (!summarised) {
        const report::RunRequest defaults;
        request.dataset = defaults.dataset;
        request.working_fields = defaults.working_fields;
        if (on_demand) {
            const ObservationHistory& history = cycle.history();
            request.row_count = history.size();
            // The lambda holds a reference to the cycle's history, so the cycle must outlive the
            // request; index 0 asks report_row for observation 1.
            request.row_at = [&history](std::size_t r) { return report_row(history, r + 1); };
        } else {
            request.rows = report_rows(cycle.history());
        }
        return;
    }
    request.dataset = report::kRunsDatasetName;
    request.working_fields = {"code", "category", "count", "from", "to"};
    request.rows = run_rows(observation_runs(cycle.history(), cycle.chart_times()));
}

}  // namespace owas
