// The texts of the built-in scenarios, in the scenario file format.
#pragma once

#include <span>
#include <string_view>

namespace sim {

struct BuiltinScenarioText {
    std::string_view name;
    std::string_view text;
};

std::span<const BuiltinScenarioText> builtin_scenario_texts();

}  // namespace sim
