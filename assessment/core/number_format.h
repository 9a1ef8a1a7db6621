// The display formats of the assessment's numbers: "0.##", "0.00", "#.##",
// "0", and percentages as "0.##" followed by "%".
#pragma once

#include <string>

namespace assessment {

// `value` with at least `min_decimals` and at most `max_decimals` decimals,
// trailing zeros beyond the minimum dropped, rounded to the nearest with exact
// halves to even. `leading_zero` false drops a lone integer zero, as a "#"
// pattern does (0.5 -> ".5", 0 -> ""). A result that rounds to zero carries no
// sign. Not-a-number and infinities read "NAN", "INF" and "-INF".
std::string format_decimal(double value, int min_decimals, int max_decimals, bool leading_zero = true);

// "0.##" followed by "%": 33.33%, 50%, 0%.
std::string format_percent(double value);

// Nearest integer with halves to even; 0 for a value that is not a number or
// does not fit.
int round_half_even(double value);

}  // namespace assessment
