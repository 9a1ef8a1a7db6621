// What both assessments read and show the same way: an angle and the whole
// degrees its cell shows, and a coordinates-table text read back as an integer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace assessment {

// An angle and the whole degrees it is shown as (empty when not a number).
struct ShownAngle {
    float degrees = 0;
    std::optional<int> shown;
    std::string text() const;  // the whole degrees, or "-"
};

// `degrees` with its whole degrees, halves to even; none when not a number.
ShownAngle shown(float degrees);

// A coordinates-table text read back as an integer: optional sign and decimal
// digits only, within 32 bits.
std::optional<int> parse_table_integer(std::string_view text);

// One spin edit of a thresholds panel: the field of the method's Thresholds it
// edits, where it sits and what it shows. Each method keeps one table of them
// that builds its panel and reads it back.
template <class Thresholds>
struct ThresholdSpec {
    int Thresholds::*field;
    std::string_view spin_edit;  // object name of its spin edit
    std::string_view group;      // panel group
    std::string_view caption;
    std::string_view hint;
    int minimum, maximum;
    int initial = 0;
    std::string_view unit = {};
};

}  // namespace assessment
