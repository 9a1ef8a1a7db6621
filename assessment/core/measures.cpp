/*
 * Rounds angles to the whole degrees shown for them and reads table texts back as integers, with
 * an empty optional wherever there is no usable number.
 */
#include "assessment/core/measures.h"

#include <charconv>
#include <cmath>

#include "assessment/core/number_format.h"

namespace assessment {

std::string ShownAngle::text() const { return shown ? std::to_string(*shown) : std::string("-"); }

ShownAngle shown(float degrees) {
    ShownAngle a;
    a.degrees = degrees;
    if (std::isfinite(degrees))
        a.shown = round_half_even(degrees);
    return a;
}

std::optional<int> parse_table_integer(std::string_view text) {
    const bool plus = !text.empty() && text.front() == '+';
    if (plus)
        text.remove_prefix(1);
    // std::from_chars accepts a minus but no plus, hence the stripping above. Without the sign
    // test "+-5" would be read as -5.
    if (text.empty() || text.front() == '+' || (plus && text.front() == '-'))
        return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace assessment
