/*
 * Takes one observation from input to stored codes: tick() filters by tracking state, advances the
 * counters and the clock, classifies, and then appends the result to the history, the times and
 * the three chart series. An observation has the same index in all of these, so they grow together
 * and reset() empties them together. The charts read a segment's series against the shared times.
 */
#include "owas/core/observation_cycle.h"

#include "assessment/core/number_format.h"

namespace owas {

int observation_interval_ms(int frequency, FrequencyUnit unit) {
    // A frequency below 1 counts as 1, which keeps the divisor from being zero. 7 per second gives
    // 142.857 and so 143 ms; 16 per second gives 62.5, which rounds to the even 62 ms.
    const float per = unit == FrequencyUnit::Second ? 1000.0f : unit == FrequencyUnit::Minute ? 60000.0f : 3600000.0f;
    const float interval = per / static_cast<float>(frequency < 1 ? 1 : frequency);
    return assessment::round_half_even(interval);
}

bool holds_skeleton(const KeyJointStates& states, const geometry::JointPositions& joints) {
    if (states.never_filled)
        return false;
    for (const geometry::TVector3f& p : joints)
        if (p.x != 0 || p.y != 0 || p.z != 0)
            return true;
    return false;
}

ObservationCycle::ObservationCycle(std::size_t capacity)
    : history_(capacity), times_(capacity), trunk_(capacity), arms_(capacity), legs_(capacity) {}

TickOutcome ObservationCycle::tick(const TickInput& in) {
    TickOutcome out;
    if (!in.skeleton_tracked)
        return out;
    if (history_.full()) {
        out.kind = TickKind::CapacityReached;
        out.message = CapacityMessage{};
        return out;
    }
    // A set that holds no skeleton is never assessed, whatever the filter.
    const bool phantom = !holds_skeleton(in.key_joints, in.classification.joints);
    if (in.key_joints.inferred)
        ++cuenta_inferidos_;
    if (in.key_joints.not_tracked || phantom)
        ++cuenta_no_seguidos_;
    // The clock also runs on ticks that are then filtered out or left incomplete. At 200 ms, a
    // filtered tick followed by a stored one puts the first stored point at 400 ms, or 0.4 on the
    // chart.
    tiempo_owas_ += in.classification.interval_ms;

    if (phantom) {
        out.kind = TickKind::NoSkeletonInSet;
        return out;
    }

    if (!in.use_inferred && (in.key_joints.inferred || in.key_joints.not_tracked)) {
        out.kind = TickKind::Filtered;
        return out;
    }

    out.classification = classifier_.resultado(in.classification);
    const ClassificationResult& r = out.classification;
    // The arms test comes first, so store() is not called for a classification that ended before
    // the legs.
    if (r.stopped_at_arms || !history_.store(r.trunk, r.arms, r.legs, r.load)) {
        out.kind = TickKind::Incomplete;
        return out;
    }
    const std::size_t i = history_.size() - 1;
    times_[i] = tiempo_owas_;
    trunk_.append(static_cast<std::uint8_t>(r.trunk));
    arms_.append(static_cast<std::uint8_t>(r.arms));
    legs_.append(static_cast<std::uint8_t>(r.legs));
    out.kind = TickKind::Stored;
    out.chart_x = static_cast<double>(tiempo_owas_) / 1000.0;
    return out;
}

void ObservationCycle::reset() {
    // Must come before history_.reset(): the history's size says how many times there are to zero.
    times_.clear_prefix(history_.size());
    history_.reset();
    trunk_.clear();
    arms_.clear();
    legs_.clear();
    cuenta_inferidos_ = cuenta_no_seguidos_ = tiempo_owas_ = 0;
}

const MinMaxPyramid<std::uint8_t>& ObservationCycle::series(Segment s) const {
    return s == Segment::Trunk ? trunk_ : s == Segment::Arms ? arms_ : legs_;
}

std::vector<Column<std::uint8_t>> ObservationCycle::chart_columns(Segment s, double from, double to, int width) const {
    return decimate(chart_times(), series(s), from, to, width);
}

}  // namespace owas
