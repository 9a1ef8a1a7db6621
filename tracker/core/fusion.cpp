/*
 * Merges the skeletons of two sensors into one. The tick checks that both devices are fresh, a
 * reference shoulder tracked by both is chosen, and the second skeleton is turned by the angle
 * between the two shoulder directions before its joints fill the gaps of the first. Each stage
 * returns false when it cannot go on, before anything is written to the output sets.
 */
#include "tracker/core/fusion.h"

#include <cmath>

#include "platform/clock.h"

namespace tracker {

bool fusion_fresh(const sensors::Tdispositivo& slot, double now) {
    return slot.device && platform::datetime_diff_ms(now, slot.skeleton_tracked_time) < kFusionFreshnessMs;
}

bool fusion_tick(const sensors::SensorTable& table, const std::array<const JointSet*, sensors::kSlotCount>& joints,
                 double now, FusionOutput out) {
    int most = 0;
    for (int k = 0; k < sensors::kSlotCount; ++k)
        if (fusion_fresh(table.dispositivos[k], now))
            most = std::max<int>(most, cuenta_no_inferreds(*joints[k]));
    // The count covers the fresh slots, but the merge needs slots 0 and 1 in particular.
    if (most == 0 || !fusion_fresh(table.dispositivos[0], now) || !fusion_fresh(table.dispositivos[1], now))
        return false;
    return rotar_skeletons(*joints[0], *joints[1], out);
}

bool rotar_skeletons(const JointSet& joints_base, const JointSet& joints_girar, FusionOutput out) {
    constexpr int kShoulderCenter = 2, kLeftShoulder = 4, kRightShoulder = 8;
    if (!joint_tracked(joints_base, kShoulderCenter) || !joint_tracked(joints_girar, kShoulderCenter))
        return false;
    if (joint_tracked(joints_base, kLeftShoulder) && joint_tracked(joints_girar, kLeftShoulder))
        return mezcla_skeletons(joints_base, joints_girar, kLeftShoulder, out);
    if (joint_tracked(joints_base, kRightShoulder) && joint_tracked(joints_girar, kRightShoulder))
        return mezcla_skeletons(joints_base, joints_girar, kRightShoulder, out);
    return false;
}

std::optional<double> turn_angle(TVector3f u, TVector3f w) {
    // With w = (0, 0, 1) and u = (1, 0, 0), cross is 1 and dot is 0, so the angle is +90 degrees,
    // which turns w's z axis onto u's x axis.
    const double cross = double(w.z) * u.x - double(w.x) * u.z;
    const double dot = double(w.x) * u.x + double(w.z) * u.z;
    if ((u.x == 0 && u.z == 0) || (w.x == 0 && w.z == 0))
        return std::nullopt;
    return std::atan2(cross, dot);
}

bool mezcla_skeletons(const JointSet& joints_base, const JointSet& joints_girar, int reference, FusionOutput out) {
    const std::size_t r = static_cast<std::size_t>(reference);
    const auto angle = turn_angle(joints_base.positions[r], joints_girar.positions[r]);
    if (!angle)
        return false;  // no direction to turn by: joints_mix keeps its last merge
    out.auxiliar1.positions = joints_girar.positions;
    out.auxiliar2.positions = joints_base.positions;
    const double c = std::cos(*angle), s = std::sin(*angle);
    // The turn is about the vertical through the origin, with no shift: heights stay. The braces
    // compute all three values before p is assigned, so z still uses the old x.
    for (TVector3f& p : out.auxiliar1.positions)
        p = {float(p.x * c + p.z * s), p.y, float(-p.x * s + p.z * c)};
    out.joints_mix.positions = out.auxiliar1.positions;
    // The turned joint stays only where the base lacks it and the other set tracks it; a joint
    // tracked by neither comes from the base.
    for (int j = 0; j < kJointCount; ++j)
        if (joint_tracked(joints_base, j) || !joint_tracked(joints_girar, j))
            out.joints_mix.positions[static_cast<std::size_t>(j)] = joints_base.positions[static_cast<std::size_t>(j)];
    return true;
}

}  // namespace tracker
