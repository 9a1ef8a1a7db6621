// Two-sensor fusion: Device 2's skeleton turned about the vertical onto Device
// 1's by one shoulder's horizontal direction, then Device 1's joints with
// those it does not track taken from the turned skeleton.
#pragma once

#include <optional>

#include "sensors/sensor_table.h"
#include "tracker/core/skeleton_model.h"

namespace tracker {

inline constexpr int kFusionPeriodMs = 200;
inline constexpr int kFusionFreshnessMs = 10'000;

// The sets a merge writes: joints_mix and the two work copies.
struct FusionOutput {
    JointSet& joints_mix;
    JointSet& auxiliar1;  // Device 2's set, turned
    JointSet& auxiliar2;  // Device 1's set
};

// A slot is fresh while present and tracked less than 10,000 ms before now.
bool fusion_fresh(const sensors::Tdispositivo& slot, double now);

// The fusion tick: merges joints1 and joints2 when both devices are fresh and
// some fresh device tracks a joint. Returns whether joints_mix was rebuilt.
bool fusion_tick(const sensors::SensorTable& table, const std::array<const JointSet*, sensors::kSlotCount>& joints,
                 double now, FusionOutput out);

// Chooses the reference joint (left shoulder, else right shoulder; the
// shoulder centre must be tracked in both) and merges.
bool rotar_skeletons(const JointSet& joints_base, const JointSet& joints_girar, FusionOutput out);
bool mezcla_skeletons(const JointSet& joints_base, const JointSet& joints_girar, int reference, FusionOutput out);

// The signed angle about the vertical, in radians, that turns w's horizontal
// direction onto u's under x' = x cos + z sin, z' = -x sin + z cos; none when
// either has no horizontal length.
std::optional<double> turn_angle(TVector3f u, TVector3f w);

}  // namespace tracker
