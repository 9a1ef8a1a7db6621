/*
 * Pins down how numbers become display text and how halves round. Two tables feed one
 * parameterized test of format_decimal, and plain tests cover the percent form and rounding to an
 * integer.
 */
#include <gtest/gtest.h>

#include <limits>

#include "assessment/core/number_format.h"

using namespace assessment;

namespace {

// max_decimals is where the value is rounded, and min_decimals how many places stay even when
// zero: 3 with 2 and 2 gives "3.00", 50 with 0 and 2 gives "50". Without leading_zero, 0.5 becomes
// ".5" and 0 becomes an empty text.
struct FormatCase {
    double value;
    int min_decimals, max_decimals;
    bool leading_zero;
    const char* text;
};

class Format : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Format, MatchesThePattern) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(assessment::format_decimal(c.value, c.min_decimals, c.max_decimals, c.leading_zero), c.text) << c.value;
}

INSTANTIATE_TEST_SUITE_P(ZeroHashHash, Format,
                         ::testing::Values(FormatCase{static_cast<float>(100.0 / 3), 0, 2, true, "33.33"},
                                           FormatCase{static_cast<float>(200.0 / 3), 0, 2, true, "66.67"},
                                           FormatCase{50, 0, 2, true, "50"}, FormatCase{0, 0, 2, true, "0"},
                                           FormatCase{100, 0, 2, true, "100"}, FormatCase{12.5, 0, 2, true, "12.5"},
                                           FormatCase{12.10, 0, 2, true, "12.1"},
                                           // Exact binary halves go to even; others to the nearest.
                                           FormatCase{0.125, 0, 2, true, "0.12"}, FormatCase{0.375, 0, 2, true, "0.38"},
                                           FormatCase{2.675, 0, 2, true, "2.67"}, FormatCase{0.005, 0, 2, true, "0.01"},
                                           FormatCase{99.999, 0, 2, true, "100"}, FormatCase{-0.001, 0, 2, true, "0"},
                                           FormatCase{-1.5, 0, 2, true, "-1.5"}));

// With no decimals, 1.5 and 2.5 both give "2", the even neighbour. NaN and infinity come out as
// words.
INSTANTIATE_TEST_SUITE_P(OtherPatterns, Format,
                         ::testing::Values(FormatCase{3, 2, 2, true, "3.00"}, FormatCase{2.125, 2, 2, true, "2.12"},
                                           FormatCase{0.5, 0, 2, false, ".5"}, FormatCase{0, 0, 2, false, ""},
                                           FormatCase{3.25, 0, 2, false, "3.25"}, FormatCase{1.5, 0, 0, true, "2"},
                                           FormatCase{2.5, 0, 0, true, "2"},
                                           FormatCase{std::numeric_limits<double>::quiet_NaN(), 0, 2, true, "NAN"},
                                           FormatCase{-std::numeric_limits<double>::infinity(), 0, 2, true, "-INF"}));

TEST(Format, PercentAppendsThePercentSign) {
    // The argument is already on the 0 to 100 scale; nothing multiplies it by 100.
    EXPECT_EQ(assessment::format_percent(100.0 / 3), "33.33%");
    EXPECT_EQ(assessment::format_percent(0), "0%");
}

TEST(Rounding, HalvesGoToEvenAndUnrepresentableValuesToZero) {
    EXPECT_EQ(assessment::round_half_even(0.5), 0);
    EXPECT_EQ(assessment::round_half_even(1.5), 2);
    EXPECT_EQ(assessment::round_half_even(2.5), 2);
    // Rounding halves away from zero would give -3 here.
    EXPECT_EQ(assessment::round_half_even(-2.5), -2);
    EXPECT_EQ(assessment::round_half_even(224.5), 224);
    EXPECT_EQ(assessment::round_half_even(std::numeric_limits<double>::quiet_NaN()), 0);
    // Too large for a 32-bit int, so the result is 0 rather than a clamped limit.
    EXPECT_EQ(assessment::round_half_even(1e12), 0);
}

}  // namespace
