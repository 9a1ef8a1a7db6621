// The OWAS observation tick without its window: the tracking filter, the
// counters and clock, the capacity check, one classification and its storage,
// and the time series of the three segment charts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "owas/core/classification.h"
#include "owas/core/decimator.h"
#include "owas/core/history.h"

namespace owas {

// Joints whose tracking state decides whether a tick may be used.
inline constexpr std::array<int, 12> kKeyJoints = {0, 2, 4, 8, 9, 12, 16, 13, 17, 14, 18, 5};

struct KeyJointStates {
    bool inferred = false;      // at least one key joint inferred
    bool not_tracked = false;   // at least one key joint not tracked
    bool never_filled = false;  // the set has no colour entries: it never held a skeleton
};

// From the colour entries of the assessment joint set (anything with float
// members g and b): green 0 is not tracked, else blue 0 is inferred. A joint
// without a colour entry (the set was never filled) counts as not tracked.
template <typename Colour>
KeyJointStates key_joint_states(std::span<const Colour> colours) {
    KeyJointStates s;
    s.never_filled = colours.empty();
    for (int j : kKeyJoints) {
        const auto i = static_cast<std::size_t>(j);
        if (i >= colours.size() || colours[i].g == 0)
            s.not_tracked = true;
        else if (colours[i].b == 0)
            s.inferred = true;
    }
    return s;
}

// Whether a joint set holds a skeleton: it was filled, and not every joint is
// at the origin.
bool holds_skeleton(const KeyJointStates& states, const geometry::JointPositions& joints);

enum class FrequencyUnit { Second, Minute, Hour };

// The timer interval for `frequency` observations per unit: the division in
// single precision, rounded to the nearest with halves to even.
int observation_interval_ms(int frequency, FrequencyUnit unit);

struct TickInput {
    bool skeleton_tracked = false;
    KeyJointStates key_joints;
    bool use_inferred = true;            // "Use inferred observations"
    ClassificationInput classification;  // its interval_ms is the timer's interval
};

enum class TickKind {
    NoSkeleton,       // nothing happens but the thumbnails
    CapacityReached,  // show `message`, turn the switch Off and stop the timer
    Filtered,         // counted and timed, not classified
    NoSkeletonInSet,  // the joint set holds no skeleton: counted as not tracked and timed, not classified
    Incomplete,       // classification stopped at the arms: trunk shown, nothing stored or charted
    Stored,           // observation num_observaciones() stored and charted
};

struct TickOutcome {
    TickKind kind = TickKind::NoSkeleton;
    std::optional<CapacityMessage> message;
    ClassificationResult classification;  // Incomplete and Stored
    double chart_x = 0;                   // Stored: the charts' x, seconds
};

enum class Segment { Trunk, Arms, Legs };

class ObservationCycle {
public:
    // Throws std::bad_alloc when the history cannot be reserved.
    explicit ObservationCycle(std::size_t capacity = kHistoryCapacity);

    TickOutcome tick(const TickInput& in);

    // Empties the history, the counters, the clock and the time series. The
    // classifier's digits and previous hip position are kept.
    void reset();

    // From now on only the last observation is kept: every earlier one, its
    // time and the chart series are given back as the history grows, so that
    // memory stays flat whatever the number of observations. The counters,
    // the clock and the displays go on as before; history() and the series no
    // longer hold the earlier observations.
    void keep_only_latest() { only_latest_ = true; }

    // The enable switch was clicked.
    void switch_clicked() { classifier_.forget_previous_hip(); }

    std::int64_t num_observaciones() const { return static_cast<std::int64_t>(history_.size()); }
    std::int64_t cuenta_inferidos() const { return cuenta_inferidos_; }
    std::int64_t cuenta_no_seguidos() const { return cuenta_no_seguidos_; }
    std::int64_t tiempo_owas() const { return tiempo_owas_; }  // milliseconds

    const ObservationHistory& history() const { return history_; }
    const Classifier& classifier() const { return classifier_; }

    // Time (ms) of each stored observation, in order: the charts' x axis.
    std::span<const std::int64_t> chart_times() const { return times_.first(history_.size()); }
    const MinMaxPyramid<std::uint8_t>& series(Segment s) const;
    // One min/max per pixel column of a segment's time chart over [from, to] seconds.
    std::vector<Column<std::uint8_t>> chart_columns(Segment s, double from, double to, int width) const;

    PercentDisplay percent_display() const { return owas::percent_display(history_); }
    RiskDisplay risk_display() const { return owas::risk_display(history_); }

private:
    Classifier classifier_;
    ObservationHistory history_;
    ReservedTable<std::int64_t> times_;
    MinMaxPyramid<std::uint8_t> trunk_, arms_, legs_;
    std::int64_t cuenta_inferidos_ = 0, cuenta_no_seguidos_ = 0, tiempo_owas_ = 0;
    bool only_latest_ = false;
};

}  // namespace owas
