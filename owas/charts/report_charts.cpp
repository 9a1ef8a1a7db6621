/*
 * Turns an observation cycle into the report's charts, keyed by name: three digit-over-time lines,
 * three sets of percentage scales and one column chart of categories. report_charts calls one
 * builder per chart, and the builders only read the cycle and share no state. The percentage
 * display is computed once and filtered by segment letter, while each line chart reads its own
 * series and picks an exact or a condensed drawing by the number of observations.
 */
#include "owas/charts/report_charts.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "assessment/core/number_format.h"
#include "owas/core/categories.h"
#include "owas/core/time_axis.h"

namespace owas {

using report::ChartBar;
using report::ChartData;

namespace {

std::string whole(double v) { return std::to_string(static_cast<long long>(std::llround(v))); }

ChartData time_chart(const owas::ObservationCycle& cycle, owas::Segment segment, int y_max) {
    ChartData c;
    c.kind = ChartData::Kind::Line;
    const auto times = cycle.chart_times();
    const auto& values = cycle.series(segment);
    // Times and values are paired by index, so the shorter length bounds both; with none, the axis
    // is built for 0 seconds and no point is drawn.
    const std::size_t n = std::min(times.size(), values.size());
    const double last = n ? static_cast<double>(times[n - 1]) / 1000.0 : 0.0;
    const owas::TimeAxis axis = owas::time_axis(last, 10);
    const double unit = axis.unit_seconds;
    c.x_max = axis.to;
    c.x_title = std::string(axis.unit);
    for (int k = 0; k < axis.ticks(); ++k)
        c.x_ticks.push_back({k * axis.step, whole(k * axis.step)});
    c.y_min = 1;
    c.y_max = y_max;
    for (int d = 1; d <= y_max; ++d)
        c.y_ticks.push_back({static_cast<double>(d), std::to_string(d)});

    // Up to kReportChartColumns observations are drawn exactly; beyond that, one vertical stroke
    // per column keeps the point count at twice the column count or less.
    if (n <= static_cast<std::size_t>(kReportChartColumns)) {
        // A step line: each digit holds until the next observation.
        c.points.reserve(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            const double x = static_cast<double>(times[i]) / 1000.0 / unit;
            const double y = values.value(i);
            // Repeats the previous digit at the new x, so the line runs flat and then jumps: digit
            // 1 at x 5 and 3 at x 10 give (5,1), (10,1), (10,3).
            if (i > 0)
                c.points.emplace_back(x, c.points.back().second);
            c.points.emplace_back(x, y);
        }
        return c;
    }
    // The axis end is in axis units; chart_columns and column_edge work in seconds here, and x is
    // divided by unit again below.
    const double to = axis.to * unit;
    const auto columns = cycle.chart_columns(segment, 0.0, to, kReportChartColumns);
    c.points.reserve(2 * columns.size());
    for (int k = 0; k < kReportChartColumns; ++k) {
        const auto& col = columns[static_cast<std::size_t>(k)];
        if (col.empty)
            continue;
        const double x = (owas::column_edge(0.0, to, kReportChartColumns, k) + to / kReportChartColumns / 2) / unit;
        // A column spanning 1 to 4 after a point at 3 starts at 4, since 1 is less than 2, and
        // then goes down to 1.
        double a = col.min, b = col.max;
        // Each stroke starts at the end nearer to the previous one.
        if (!c.points.empty() && std::abs(c.points.back().second - b) < std::abs(c.points.back().second - a))
            std::swap(a, b);
        c.points.emplace_back(x, a);
        if (b != a)
            c.points.emplace_back(x, b);
    }
    return c;
}

ChartData percent_scales(const owas::PercentDisplay& d, char segment) {
    ChartData c;
    c.kind = ChartData::Kind::Scales;
    c.y_min = 0;
    c.y_max = 100;
    // Positions count from 1 while the tables are indexed from 0, hence cual - 1; row_bands takes
    // the number itself.
    for (int cual = 1; cual <= owas::kPositions; ++cual) {
        const owas::PositionInfo& info = owas::positions()[static_cast<std::size_t>(cual - 1)];
        if (info.segment != segment)
            continue;
        const owas::PercentRow& row = d.rows[static_cast<std::size_t>(cual - 1)];
        ChartBar bar;
        bar.label = std::string(info.caption);
        bar.value = row.percent;
        bar.value_text = row.label;
        const owas::RowBands& bands = owas::row_bands(cual);
        for (int k = 0; k < bands.count; ++k) {
            const owas::Band& b = bands.bands[static_cast<std::size_t>(k)];
            bar.bands.push_back({b.from, b.to, b.colour});
        }
        c.bars.push_back(std::move(bar));
    }
    return c;
}

ChartData category_chart(const owas::ObservationCycle& cycle) {
    ChartData c;
    c.kind = ChartData::Kind::Columns;
    c.y_min = 0;
    c.y_max = 100;
    for (int p = 0; p <= 100; p += 25)
        c.y_ticks.push_back({static_cast<double>(p), std::to_string(p) + "%"});
    const owas::RiskDisplay rd = cycle.risk_display();
    const std::size_t n = cycle.history().size();
    // An empty history keeps zero counts and skips the division by n below; 3 of 12 observations
    // in a category give a column of 25.
    const owas::CategoryCounts counts = n ? cycle.history().acumulados(n) : owas::CategoryCounts{};
    for (int k = 1; k <= 4; ++k) {
        ChartBar bar;
        bar.label = std::to_string(k) + " " + std::string(owas::category_text(k));
        bar.value = n ? 100.0 * counts[static_cast<std::size_t>(k - 1)] / static_cast<double>(n) : 0.0;
        bar.value_text = n ? rd.percentages[static_cast<std::size_t>(k - 1)] : std::string("0%");
        bar.colour = owas::category_colour(k);
        c.bars.push_back(std::move(bar));
    }
    return c;
}

}  // namespace

std::map<std::string, ChartData> report_charts(const ObservationCycle& cycle) {
    std::map<std::string, ChartData> charts;
    charts["TrunkChart"] = time_chart(cycle, owas::Segment::Trunk, 4);
    charts["ArmsChart"] = time_chart(cycle, owas::Segment::Arms, 3);
    charts["LegsChart"] = time_chart(cycle, owas::Segment::Legs, 7);
    const owas::PercentDisplay pd = cycle.percent_display();
    charts["TrunkPercent"] = percent_scales(pd, 'T');
    charts["ArmsPercent"] = percent_scales(pd, 'A');
    charts["LegsPercent"] = percent_scales(pd, 'L');
    charts["CategoryChart"] = category_chart(cycle);
    return charts;
}

}  // namespace owas
