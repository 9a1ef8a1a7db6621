/*
 * Keeps running statistics over stored observations and turns the latest entry into the values and
 * texts the panels show. Each accepted observation fills the same index in three parallel tables,
 * reading only the entry before it, so the cost of a store does not grow with the history. Entry 0
 * stays zero as the base for the first one. The display functions only read the history, and both
 * handle an empty one.
 */
#include "owas/core/history.h"

#include "assessment/core/number_format.h"

namespace owas {

// One slot more than the capacity, because observations are numbered from 1 and slot 0 is the zero
// base.
ObservationHistory::ObservationHistory(std::size_t capacity)
    : capacity_(capacity), codigos_(capacity + 1), porcentajes_(capacity + 1), acumulados_(capacity + 1) {}

bool ObservationHistory::store(int trunk, int arms, int legs, int load) {
    // Checked before anything is written, so a refused observation leaves no partial entry.
    // In-range digits also keep the category at 1 or more, which the `category - 1` index below
    // relies on.
    if (full() || !digits_in_range(trunk, arms, legs, load))
        return false;
    const std::size_t n = n_ + 1;

    ObservationCodes& record = codigos_[n];
    record.espalda = static_cast<std::uint16_t>(trunk);
    record.brazos = static_cast<std::uint16_t>(arms);
    record.piernas = static_cast<std::uint16_t>(legs);
    record.carga = static_cast<std::uint16_t>(load);

    // calculaglobal: entry n from entry n - 1.
    const int in_trunk = position_of_trunk(trunk), in_arms = position_of_arms(arms), in_legs = position_of_legs(legs);
    const PositionPercentages& before = porcentajes_[n - 1];
    PositionPercentages& after = porcentajes_[n];
    for (int cual = 1; cual <= kPositions; ++cual) {
        const auto i = static_cast<std::size_t>(cual - 1);
        // A legs digit of 1 has position 0, which matches no `cual`, so all legs percentages fall.
        // Example: 50 % after two observations becomes (2 x 0.5 + 1) / 3 = 66.67 % if the third is
        // in the position, else 33.33 %.
        after[i] = nuevoporcentaje(n, before[i], cual == in_trunk || cual == in_arms || cual == in_legs);
    }

    // pintariesgo: the category and the counts.
    const int category = categoria_owas(trunk, arms, legs, load);
    record.riesgo = static_cast<std::uint16_t>(category);
    CategoryCounts counts = acumulados_[n - 1];
    ++counts[static_cast<std::size_t>(category - 1)];
    acumulados_[n] = counts;

    // Advanced last, once all three entries for n are filled.
    n_ = n;
    return true;
}

double ObservationHistory::global_risk() const {
    if (n_ == 0)
        return 0.0;
    const CategoryCounts& c = acumulados_[n_];
    // Counts 2, 1, 0, 1 give (2 + 2 + 0 + 4) / 4 = 2.0.
    return (static_cast<double>(c[0]) + 2.0 * c[1] + 3.0 * c[2] + 4.0 * c[3]) / static_cast<double>(n_);
}

void ObservationHistory::reset() {
    // Entries 0 to n_, hence the + 1; n_ must be zeroed only after the three calls have used it.
    codigos_.clear_prefix(n_ + 1);
    porcentajes_.clear_prefix(n_ + 1);
    acumulados_.clear_prefix(n_ + 1);
    n_ = 0;
}

PercentDisplay percent_display(const ObservationHistory& history) {
    PercentDisplay d;
    const std::size_t n = history.size();
    PositionPercentages percent{};
    if (n > 0)
        percent = history.porcentajes(n);
    for (std::size_t i = 0; i < d.rows.size(); ++i) {
        PercentRow& row = d.rows[i];
        row.percent = percent[i];
        row.label = assessment::format_percent(percent[i]);
        // The scale is 347 pixels long and starts at 51: 20 % gives 69.4 + 51 = 120.4, drawn at
        // 120.
        row.marker_left = assessment::round_half_even(static_cast<double>(percent[i]) * 347.0 / 100.0 + 51.0);
    }
    const SegmentRisks risks = segment_risks(percent);
    auto bar = [](int risk) { return SegmentBar{risk, category_colour(risk), category_text(risk)}; };
    d.trunk = bar(risks.trunk);
    d.arms = bar(risks.arms);
    d.legs = bar(risks.legs);
    d.all = bar(risks.all());
    return d;
}

RiskDisplay risk_display(const ObservationHistory& history) {
    RiskDisplay d;
    const std::size_t n = history.size();
    // Returning here also avoids dividing by n = 0 below.
    if (n == 0) {
        d.code.fill("-");
        d.instantaneous_diode.assign(1, '0');
        d.global_diode = assessment::format_decimal(0.0, 2, 2);
        d.global_text = "-";
        d.counts.fill("-");
        d.percentages.fill("-");
        return d;
    }
    const ObservationCodes& record = history.codigo(n);
    d.code = {std::to_string(record.espalda), std::to_string(record.brazos), std::to_string(record.piernas),
              std::to_string(record.carga)};
    d.instantaneous = record.riesgo;
    d.instantaneous_diode = std::to_string(record.riesgo);
    d.instantaneous_text = category_text(record.riesgo);
    d.global = history.global_risk();
    d.global_diode = assessment::format_decimal(d.global, 2, 2);
    d.global_text = global_risk_text(d.global);
    const CategoryCounts& counts = history.acumulados(n);
    for (std::size_t k = 0; k < 4; ++k) {
        d.counts[k] = std::to_string(counts[k]);
        d.percentages[k] = assessment::format_percent(static_cast<double>(counts[k]) / static_cast<double>(n) * 100.0);
    }
    return d;
}

}  // namespace owas
