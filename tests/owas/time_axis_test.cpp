/*
 * Checks that time_axis() turns the length of a run into a unit, a tick step and an end value that
 * cover the run with a few whole-number ticks. Every AxisCase goes through the one parameterised
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "owas/core/time_axis.h"

using namespace owas;

namespace {

struct AxisCase {
    double last_seconds;
    std::string_view unit;
    double step, to;
};

class TimeAxisOf : public ::testing::TestWithParam<AxisCase> {};

TEST_P(TimeAxisOf, TicksAtWholeRoundValues) {
    const AxisCase& c = GetParam();
    const TimeAxis a = time_axis(c.last_seconds);
    EXPECT_EQ(a.unit, c.unit) << c.last_seconds;
    EXPECT_EQ(a.step, c.step) << c.last_seconds;
    EXPECT_EQ(a.to, c.to) << c.last_seconds;
    // Covers the run, every tick is a whole number, at most six intervals.
    EXPECT_GE(a.to * a.unit_seconds, c.last_seconds);
    // Six intervals have seven ticks: 10.4 s gives step 2 up to 12, with ticks at 0, 2, 4, 6, 8,
    // 10 and 12.
    EXPECT_LE(a.ticks(), 7);
    for (int k = 0; k < a.ticks(); ++k)
        EXPECT_EQ(std::fmod(k * a.step, 1.0), 0.0);
}

// 180 s still reads in seconds; 181 s is 3.02 minutes, so with step 1 the axis must reach 4.
INSTANTIATE_TEST_SUITE_P(Cases, TimeAxisOf,
                         ::testing::Values(AxisCase{0, "seconds", 2, 10}, AxisCase{9.8, "seconds", 2, 10},
                                           AxisCase{10.4, "seconds", 2, 12}, AxisCase{29, "seconds", 5, 30},
                                           AxisCase{31, "seconds", 10, 40}, AxisCase{100, "seconds", 20, 100},
                                           AxisCase{180, "seconds", 30, 180}, AxisCase{181, "minutes", 1, 4},
                                           AxisCase{900, "minutes", 5, 15}, AxisCase{7200, "minutes", 20, 120},
                                           AxisCase{3 * 3600 + 1, "hours", 1, 4}, AxisCase{24 * 3600, "hours", 5, 25},
                                           AxisCase{555.5 * 3600, "hours", 100, 600}));

}  // namespace
