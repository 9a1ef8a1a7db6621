// A REBA evaluation's input as the acquisition pipeline holds it: the REBA
// window and posturion-assess build it here alike.
#pragma once

#include "reba/core/segment_scores.h"
#include "tracker/core/acquisition.h"

namespace reba {

// joints1's positions and the coordinates table's Y cells of both ankles.
EvaluationInput evaluation_input(const tracker::Acquisition& acquisition, const Thresholds& umbrales_reba);

}  // namespace reba
