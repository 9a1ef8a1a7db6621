/*
 * Formats numbers by letting printf round to the maximum number of decimals and then trimming the
 * text, and rounds doubles to int.
 */
#include "assessment/core/number_format.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace assessment {

std::string format_decimal(double value, int min_decimals, int max_decimals, bool leading_zero) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    if (max_decimals < 0)
        max_decimals = 0;
    if (min_decimals > max_decimals)
        min_decimals = max_decimals;

    // printf converts the exact binary value and rounds ties to even in the
    // default rounding mode.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", max_decimals, value);
    std::string text(buffer);

    const auto point = text.find('.');
    if (point != std::string::npos) {
        std::size_t keep = text.size();
        // With a minimum of 0, "2.50" becomes "2.5", while "2.00" shrinks to "2." and then loses
        // the point as well.
        while (keep > point + 1 + static_cast<std::size_t>(min_decimals) && text[keep - 1] == '0')
            --keep;
        if (keep == point + 1)
            --keep;
        text.resize(keep);
    }
    // Must follow the rounding: -0.001 at two decimals prints as "-0.00", and only the text shows
    // that nothing but zeros is left.
    if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-')
        text.erase(0, 1);
    if (!leading_zero) {
        const std::size_t digits = text.front() == '-' ? 1 : 0;
        if (text.compare(digits, 1, "0") == 0 && (text.size() == digits + 1 || text[digits + 1] == '.'))
            text.erase(digits, 1);
        if (text == "-")
            text.clear();
    }
    return text;
}

std::string format_percent(double value) { return format_decimal(value, 0, 2) + "%"; }

int round_half_even(double value) {
    const double r = std::nearbyint(value);
    // Written as a negated range test so that a NaN, which fails every comparison, also returns 0
    // before the cast, which would be undefined for it.
    if (!(r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(r);
}

}  // namespace assessment
