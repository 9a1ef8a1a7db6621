// The pictures of the OWAS report: the trunk, arms and legs digits over time,
// the percent-of-time scales with their risk bands and markers, and the shares
// of the action categories, as the chart items of owas.rav draw them.
#pragma once

#include <map>
#include <string>

#include "owas/core/observation_cycle.h"
#include "report/report_project.h"

namespace owas {

// Points per time chart at most; longer runs are drawn as one min/max stroke
// per column.
inline constexpr int kReportChartColumns = 600;

// By chart item name: "TrunkChart", "ArmsChart", "LegsChart", "TrunkPercent",
// "ArmsPercent", "LegsPercent", "CategoryChart".
std::map<std::string, report::ChartData> report_charts(const ObservationCycle& cycle);

}  // namespace owas
