#include "owas/core/time_axis.h"

#include <array>
#include <cmath>

namespace owas {

TimeAxis time_axis(double last_seconds, int max_intervals) {
    if (!(last_seconds > 10))
        last_seconds = 10;
    if (max_intervals < 1)
        max_intervals = 1;
    TimeAxis a;
    // Seconds up to three minutes, minutes up to three hours, then hours.
    if (last_seconds > 3 * 3600) {
        a.unit_seconds = 3600;
        a.unit = "hours";
    } else if (last_seconds > 180) {
        a.unit_seconds = 60;
        a.unit = "minutes";
    }
    const double span = last_seconds / a.unit_seconds;
    // Seconds and minutes step as a clock reads well, hours by 1-2-5.
    static constexpr std::array<double, 7> kClockSteps = {1, 2, 5, 10, 15, 20, 30};
    auto fits = [&](double s) { return std::ceil(span / s - 1e-9) <= max_intervals; };
    double step = 0;
    if (a.unit_seconds < 3600)
        for (double s : kClockSteps)
            if (step == 0 && fits(s))
                step = s;
    for (double decade = 1; step == 0; decade *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (step == 0 && fits(m * decade))
                step = m * decade;
    a.step = step;
    a.to = step * std::ceil(span / step - 1e-9);
    return a;
}

}  // namespace owas
