/*
 * Checks time keeping with a clock moved by hand, so time passes in exact amounts and no test has
 * to sleep.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "platform/clock.h"

TEST(Clock, ManualClockMovesOnlyWhenAdvanced) {
    platform::ManualClock clock(45000.5);
    EXPECT_EQ(clock.monotonic_ms(), 0);
    EXPECT_DOUBLE_EQ(clock.now_datetime(), 45000.5);
    clock.advance_ms(43'200'000);  // half a day
    EXPECT_EQ(clock.monotonic_ms(), 43'200'000);
    EXPECT_DOUBLE_EQ(clock.now_datetime(), 45001.0);
}

TEST(Clock, InstalledClockIsTheProcessClockUntilRemoved) {
    auto manual = std::make_shared<platform::ManualClock>(100.0);
    platform::Clock::set_instance(manual);
    EXPECT_DOUBLE_EQ(platform::Clock::instance().now_datetime(), 100.0);
    // The installed clock serves the whole process, so it must be taken out again; a null pointer
    // brings the system clock back.
    platform::Clock::set_instance(nullptr);
    // The system clock counts days from 1899-12-30: any date after 2020 is above 43831.
    EXPECT_GT(platform::Clock::instance().now_datetime(), 43831.0);
}

TEST(Clock, DateTimeDifferencesAreWholeMilliseconds) {
    // The sum is rounded to a double, so the scaled difference is only close to 499, and plain
    // truncation could give 498.
    EXPECT_EQ(platform::datetime_diff_ms(1.0 + 499.0 / 86'400'000.0, 1.0), 499);
    EXPECT_EQ(platform::datetime_diff_ms(2.0, 1.0), 86'400'000);
    EXPECT_EQ(platform::datetime_diff_ms(1.0, 2.0), -86'400'000);
}
