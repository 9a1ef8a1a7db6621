// What an OWAS run hands the report: the named texts of the summary and one
// row per stored observation. The window and posturion-assess both print
// through these, so a report reads the same whichever made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "owas/core/classification.h"
#include "owas/core/observation_cycle.h"

namespace owas {

// The settings a report names besides the cycle's figures.
struct ReportSettings {
    int frequency = 5;
    FrequencyUnit unit = FrequencyUnit::Second;
    int load_index = 0;  // 0..2; anything else counts as item 0
    Thresholds thresholds;
};

// "second", "minute" or "hour".
std::string_view unit_text(FrequencyUnit unit);
// "5 per second".
std::string frequency_text(int frequency, FrequencyUnit unit);
// The observed time in whole seconds, halves to even: "12 seconds".
std::string observed_seconds(std::int64_t tiempo_owas_ms);
// The load choice's item text.
std::string_view load_text(int load_index);

std::map<std::string, std::string> report_items(const ObservationCycle& cycle, const ReportSettings& settings);
// Trunk, arms, legs, load, category and number of each stored observation.
std::vector<std::vector<std::string>> report_rows(const ObservationHistory& history);
// The same for observation n alone.
std::vector<std::string> report_row(const ObservationHistory& history, std::size_t n);

// Consecutive observations with the same four digits, hence the same category:
// one row of the summarised observation table.
struct ObservationRun {
    observacion codes;
    std::size_t first = 0;  // number of its first observation, from 1
    std::size_t count = 0;
    std::int64_t from_ms = 0, to_ms = 0;  // observation clock at its first and last observation
};

// The stored observations folded into runs, in order. times_ms holds each
// observation's clock (ObservationCycle::chart_times); an observation without
// one is left out.
std::vector<ObservationRun> observation_runs(const ObservationHistory& history, std::span<const std::int64_t> times_ms);

// The observation clock (never negative) as "m:ss.mmm", from one hour "h:mm:ss.mmm".
std::string clock_text(std::int64_t ms);

// Code ("2131"), category, count, from and to of each run.
std::vector<std::vector<std::string>> run_rows(const std::vector<ObservationRun>& runs);

}  // namespace owas
