// The observation history: the posture code and category of every stored
// observation, the position percentages and cumulative category counts after
// each one. Tables are reserved for the whole capacity when constructed and
// filled in place; each observation is derived from the previous entry only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "owas/core/categories.h"
#include "owas/core/reserved_table.h"

namespace owas {

inline constexpr std::size_t kHistoryCapacity = 10'000'000;

// One record of `codigos`.
struct observacion {
    std::uint16_t espalda = 0, brazos = 0, piernas = 0, carga = 0, riesgo = 0;
};
static_assert(sizeof(observacion) == 10);

using PositionPercentages = std::array<float, kPositions>;  // by cual - 1
using CategoryCounts = std::array<std::int32_t, 4>;         // C1..C4

// The percentage of a position after observation n, from its percentage P
// after observation n - 1 and whether observation n is in it.
inline float nuevoporcentaje(std::size_t n, float previous, bool ahora) {
    const double now = ahora ? 1.0 : 0.0;
    if (n <= 1)
        return static_cast<float>(now * 100.0);
    const double before = static_cast<double>(n - 1);
    return static_cast<float>((before * previous / 100.0 + now) / static_cast<double>(n) * 100.0);
}

class ObservationHistory {
public:
    // Throws std::bad_alloc when the tables cannot be reserved.
    explicit ObservationHistory(std::size_t capacity = kHistoryCapacity);

    std::size_t capacity() const { return capacity_; }
    std::size_t size() const { return n_; }  // num_observaciones
    bool full() const { return n_ >= capacity_; }

    // Stores observation size() + 1: its digits, then its percentages
    // (calculaglobal), then its category and cumulative counts (pintariesgo).
    // Stores nothing and returns false when full or a digit is out of range.
    bool store(int trunk, int arms, int legs, int load);

    // Entries 1..size(); acumulados also 0, which is all zero.
    const observacion& codigo(std::size_t n) const { return codigos_[n]; }
    const PositionPercentages& porcentajes(std::size_t n) const { return porcentajes_[n]; }
    const CategoryCounts& acumulados(std::size_t n) const { return acumulados_[n]; }

    // (C1 + 2 C2 + 3 C3 + 4 C4) / n after the last observation; 0 when empty.
    double global_risk() const;

    // Back to no observation; only the pages that were written are touched.
    void reset();

    // Gives back the pages of the entries before observation n: they read as
    // zero afterwards. Observation n and later ones keep their entries, so
    // storing goes on as before and the displays still show the last one.
    void release_before(std::size_t n);

private:
    std::size_t capacity_;
    std::size_t n_ = 0;
    ReservedTable<observacion> codigos_;
    ReservedTable<PositionPercentages> porcentajes_;
    ReservedTable<CategoryCounts> acumulados_;
};

// What the percent panels and the "Members Global Risk" chart show.
struct PercentRow {
    float percent = 0;
    std::string label;     // "0.##" and "%"
    int marker_left = 51;  // pixels from the panel's left: 51 at 0 %, 398 at 100 %
};
struct SegmentBar {
    int risk = 1;
    platform::Rgb8 colour;
    std::string_view text;  // the risk's category text
};
struct PercentDisplay {
    std::array<PercentRow, kPositions> rows;  // by cual - 1
    SegmentBar trunk, arms, legs, all;
};
// For the last observation; the Reset state when there is none.
PercentDisplay percent_display(const ObservationHistory& history);

// What the "OWAS CODE", "RISK" and "GLOBAL RISK" panels show.
struct RiskDisplay {
    std::array<std::string, 4> code;  // trunk, arms, legs, load; "-" after Reset
    int instantaneous = 0;            // diode and "Risk" bar
    std::string instantaneous_diode;  // format "0"
    // Empty after Reset: the last text stays on screen until the next observation.
    std::string_view instantaneous_text;
    double global = 0;
    std::string global_diode;                        // format "0.00"
    std::string_view global_text;                    // "-" after Reset
    std::array<std::string, 4> counts, percentages;  // rows "Risk 1".."Risk 4"; "-" after Reset
};
RiskDisplay risk_display(const ObservationHistory& history);

// Shown when a tick finds the history full.
struct CapacityMessage {
    std::string_view text = "Max number of observations reached.";
    std::string_view caption = "Warning";
};

}  // namespace owas
