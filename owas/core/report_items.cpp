/*
 * Turns an observation cycle into the strings of a report, without changing the cycle.
 * report_items() fills the named summary fields from the percent and risk displays. The
 * observation table comes either from report_rows(), one row per observation, or from
 * observation_runs() followed by run_rows(), one row per run. Observations are numbered from 1 in
 * the history, while the times beside them are indexed from 0.
 */
#include "owas/core/report_items.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>

#include "assessment/core/number_format.h"

namespace owas {

std::string_view unit_text(FrequencyUnit unit) {
    switch (unit) {
    case FrequencyUnit::Second: return "second";
    case FrequencyUnit::Minute: return "minute";
    case FrequencyUnit::Hour: return "hour";
    }
    // Reached only by a value outside the three enumerators. The switch has no default, so a
    // compiler can warn when an enumerator is added and not handled.
    return "second";
}

std::string frequency_text(int frequency, FrequencyUnit unit) {
    return std::to_string(frequency) + " per " + std::string(unit_text(unit));
}

std::string observed_seconds(std::int64_t tiempo_owas_ms) {
    // 12500 ms is 12.5 and gives 12 seconds, while 13500 ms is 13.5 and gives 14.
    return std::to_string(assessment::round_half_even(static_cast<double>(tiempo_owas_ms) / 1000.0)) + " seconds";
}

std::string_view load_text(int load_index) {
    // A button group with nothing checked reports -1; that lands on item 0 instead of indexing
    // outside the array.
    return kLoadItems[static_cast<std::size_t>(load_index >= 0 && load_index < 3 ? load_index : 0)];
}

std::map<std::string, std::string> report_items(const ObservationCycle& cycle, const ReportSettings& s) {
    const PercentDisplay pd = cycle.percent_display();
    const RiskDisplay rd = cycle.risk_display();
    std::map<std::string, std::string> items;
    items["Text3"] = std::to_string(cycle.num_observaciones());
    items["Text5"] = frequency_text(s.frequency, s.unit);
    items["Text7"] = observed_seconds(cycle.tiempo_owas());
    items["Text37"] = std::string(load_text(s.load_index));

    // Percent rows by cual, then the category rows.
    static constexpr std::array<const char*, kPositions> kPercentItems = {
        "Text15", "Text16", "Text17", "Text18", "Text19", "Text20", "Text21",
        "Text28", "Text29", "Text30", "Text31", "Text23", "Text40"};
    // Position in the list ties an item name to a percent row, and the names do not run in numeric
    // order: row 11 goes to Text23 and row 12 to Text40. Sorting the list would put figures beside
    // the wrong captions.
    for (std::size_t i = 0; i < kPercentItems.size(); ++i)
        items[kPercentItems[i]] = pd.rows[i].label;
    static constexpr std::array<const char*, 4> kCountItems = {"Text45", "Text46", "Text47", "Text49"};
    static constexpr std::array<const char*, 4> kShareItems = {"Text50", "Text51", "Text53", "Text52"};
    // The share names swap at the end: index 2 goes to Text53 and index 3 to Text52, while the
    // count names run upwards.
    for (std::size_t k = 0; k < 4; ++k) {
        items[kCountItems[k]] = rd.counts[k];
        items[kShareItems[k]] = rd.percentages[k];
    }
    items["Text57"] = assessment::format_decimal(cycle.history().global_risk(), 0, 2, false);
    items["Text58"] = std::string(rd.global_text);

    const auto degrees = [](int v) { return std::to_string(v) + "\u00b0"; };
    items["ThresholdTrunkStraight"] = degrees(s.thresholds.trunk_straight);
    items["ThresholdTrunkLateral"] = degrees(s.thresholds.lateralisation);
    items["ThresholdTrunkTorsion"] = degrees(s.thresholds.torsion);
    items["ThresholdFeetHeight"] = std::to_string(s.thresholds.feet_cm) + " cm";
    items["ThresholdLegsStraight"] = degrees(s.thresholds.knee_straight);
    return items;
}

std::vector<std::vector<std::string>> report_rows(const ObservationHistory& history) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(history.size());
    for (std::size_t n = 1; n <= history.size(); ++n) {
        const ObservationCodes& r = history.codigo(n);
        rows.push_back({std::to_string(r.espalda), std::to_string(r.brazos), std::to_string(r.piernas),
                        std::to_string(r.carga), std::to_string(r.riesgo), std::to_string(n)});
    }
    return rows;
}

namespace {

bool same_code(const ObservationCodes& a, const ObservationCodes& b) {
    return a.espalda == b.espalda && a.brazos == b.brazos && a.piernas == b.piernas && a.carga == b.carga;
}

}  // namespace

std::vector<ObservationRun> observation_runs(const ObservationHistory& history,
                                             std::span<const std::int64_t> times_ms) {
    std::vector<ObservationRun> runs;
    // The shorter of the two lengths bounds the loop, so times_ms[k - 1] stays in range.
    const std::size_t n = std::min(history.size(), times_ms.size());
    for (std::size_t k = 1; k <= n; ++k) {
        const ObservationCodes& c = history.codigo(k);
        const std::int64_t t = times_ms[k - 1];
        // Compares with the latest run alone, so a posture that comes back later opens a new run.
        // Codes 2131, 2131, 1121, 2131 give three runs that start at observations 1, 3 and 4, with
        // counts 2, 1 and 1.
        if (!runs.empty() && same_code(runs.back().codes, c)) {
            ++runs.back().count;
            runs.back().to_ms = t;
        } else {
            runs.push_back(ObservationRun{c, k, 1, t, t});
        }
    }
    return runs;
}

std::string clock_text(std::int64_t ms) {
    // Clamped before the cast, since a negative value would turn into a huge unsigned one.
    const auto a = static_cast<unsigned long long>(std::max<std::int64_t>(ms, 0));
    // 3725042 ms is 3725 s and 42 ms: h = 1, m = 62 % 60 = 2, sec = 5, printed as "1:02:05.042".
    // 65042 ms has no hour and prints as "1:05.042".
    const unsigned long long s = a / 1000, h = s / 3600, m = s / 60 % 60, sec = s % 60, milli = a % 1000;
    char buf[64];
    if (h > 0)
        std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu.%03llu", h, m, sec, milli);
    else
        std::snprintf(buf, sizeof buf, "%llu:%02llu.%03llu", m, sec, milli);
    return buf;
}

std::vector<std::vector<std::string>> run_rows(const std::vector<ObservationRun>& runs) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(runs.size());
    for (const ObservationRun& r : runs) {
        const ObservationCodes& c = r.codes;
        std::string code;
        for (int d : {c.espalda, c.brazos, c.piernas, c.carga})
            code += std::to_string(d);
        rows.push_back({std::move(code), std::to_string(c.riesgo), std::to_string(r.count), clock_text(r.from_ms),
                        clock_text(r.to_ms)});
    }
    return rows;
}

}  // namespace owas
