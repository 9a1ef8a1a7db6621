// The time axis of the segment charts: ticks at whole, round seconds, or
// minutes or hours on long runs, so that every label is a whole number.
#pragma once

#include <string_view>

namespace owas {

struct TimeAxis {
    double unit_seconds = 1;            // 1, 60 or 3600
    std::string_view unit = "seconds";  // "seconds", "minutes" or "hours"
    double step = 1;                    // tick spacing in units: 1, 2, 5, 10, 15, 20, 30, 60, ...
    double to = 10;                     // axis end in units, a whole number of steps
    int ticks() const { return static_cast<int>(to / step + 0.5) + 1; }
};

// The axis from 0 to at least `last_seconds` (10 s at least) with at most
// `max_intervals` steps.
TimeAxis time_axis(double last_seconds, int max_intervals = 6);

}  // namespace owas
