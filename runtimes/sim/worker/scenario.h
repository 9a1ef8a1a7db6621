// Scenarios: what the simulated people do, as a timeline of postures held for
// a while with smooth transitions between them, walks along a path, and
// absences. A scenario repeats for as long as it is played.
#pragma once

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "body/body.h"
#include "platform/file_error.h"

namespace sim {

// The OWAS trunk, arms and legs digits a posture is meant to show under the
// default thresholds.
struct OwasCode {
    int trunk = 1, arms = 1, legs = 2;
    friend bool operator==(const OwasCode&, const OwasCode&) = default;
};

enum class StepKind { Posture, Walk, Absent };

struct Step {
    StepKind kind = StepKind::Posture;
    int line = 0;      // line in the scenario file, 0 for built-ins
    std::string name;  // posture name; empty for walks and absences
    body::Pose pose;   // angles; x, z, heading only where has_* says so
    bool has_position = false;
    bool has_heading = false;
    float transition_s = 1.0f;  // blend from the previous state into this one
    float hold_s = 0.0f;        // postures and absences
    float to_x = 0, to_z = 0;   // walks
    float speed = 1.2f;         // walks, m/s
    std::optional<OwasCode> owas;
};

struct PersonScript {
    std::string name;
    float height = 1.75f;
    float x = 0, z = -3.0f, heading = 0;  // where the person starts
    std::vector<Step> steps;
};

struct Scenario {
    std::string name;
    std::string description;
    std::vector<PersonScript> people;  // the first is the worker
};

// Parses the text of a scenario file; errors name the line. file_name goes
// into error messages and, without a "scenario" line, names the scenario.
platform::Parsed<Scenario> parse_scenario(std::string_view text, const std::string& file_name = {});
// A scenario is a hand-written timeline; nothing sensible comes near this.
inline constexpr std::uintmax_t kMaxScenarioBytes = 16ull << 20;

platform::Parsed<Scenario> load_scenario_file(const std::string& path);

// Built-in scenarios by name ("work-cycle", "lifting-box", "overhead-assembly",
// "kneeling-floor-work", "standing").
std::optional<Scenario> builtin_scenario(std::string_view name);
std::vector<std::string> builtin_scenario_names();
inline constexpr std::string_view kDefaultScenario = "work-cycle";

// A built-in name, or else a file path.
platform::Parsed<Scenario> resolve_scenario(const std::string& name_or_path);

}  // namespace sim
