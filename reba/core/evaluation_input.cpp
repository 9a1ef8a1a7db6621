/*
 * Gathers an evaluation's input from the tracker core: joint positions, both ankles' table cells
 * and the caller's limits.
 */
#include "reba/core/evaluation_input.h"

#include <cstddef>

namespace reba {

EvaluationInput evaluation_input(const tracker::Acquisition& acquisition, const Thresholds& umbrales_reba) {
    const tracker::TrackerCore& core = acquisition.core();
    EvaluationInput in;
    in.joints = core.joints(0).positions;
    const auto& rows = core.table_model.rows;
    // The joint number is the row index, so the table's rows must keep the joints' order.
    in.ankle_left = rows[static_cast<std::size_t>(geometry::joint::ankle_left)].cells[1];
    in.ankle_right = rows[static_cast<std::size_t>(geometry::joint::ankle_right)].cells[1];
    in.umbrales_reba = umbrales_reba;
    return in;
}

}  // namespace reba
