/*
 * Carries joint tracking states as point colours and reads them back. colores_joint encodes a
 * state and joint_tracked recognises only the white of a tracked joint, so the two must change
 * together; cuenta_no_inferreds counts through that same test. The remaining functions read a
 * state from a sensor record and find a slot by name.
 */
#include "tracker/core/skeleton_model.h"

#include <cmath>

namespace tracker {

const std::array<const char*, kJointCount> kJointCaptions = {
    "Hip Center", "Spine",          "Shoulder Center", "Head",        "Left Shoulder", "Left elbow", "Left wrist",
    "Left hand",  "Right shoulder", "Right elbow",     "Right wrist", "Right hand",    "Left hip",   "Left Knee",
    "Left ankle", "Left foot",      "Right hip",       "Right knee",  "Right ankle",   "Right foot",
};

Rgba colores_joint(JointState state) {
    switch (state) {
    case JointState::Tracked: return {1, 1, 1, 1};
    case JointState::Inferred: return {1, 1, 0, 1};
    case JointState::NotTracked: break;
    }
    return {1, 0, 0, 1};
}

bool joint_tracked(const JointSet& set, int joint) {
    if (joint < 0 || static_cast<std::size_t>(joint) >= set.colours.size())
        return false;
    const Rgba& c = set.colours[static_cast<std::size_t>(joint)];
    // Rounding to 8 bits avoids comparing floats exactly: 0.999 becomes 255 and passes, 0.99
    // becomes 252 and fails. Inferred yellow fails on blue, and alpha is not looked at.
    auto byte = [](float v) { return std::lround(v * 255.0f); };
    return byte(c.r) == 255 && byte(c.g) == 255 && byte(c.b) == 255;
}

std::uint16_t cuenta_no_inferreds(const JointSet& set) {
    std::uint16_t n = 0;
    for (int j = 0; j < kJointCount; ++j)
        n = static_cast<std::uint16_t>(n + (joint_tracked(set, j) ? 1 : 0));
    return n;
}

// The indexes are not checked, so the caller must pass a skeleton and joint that exist in the
// frame.
JointState estado_joint(const sensors::Tdispositivo& record, int skeleton, int joint) {
    const auto state = record.FSkeletonFrame.SkeletonData[static_cast<std::size_t>(skeleton)]
                           .eSkeletonPositionTrackingState[static_cast<std::size_t>(joint)];
    if (state == NUI_SKELETON_POSITION_TRACKED)
        return JointState::Tracked;
    if (state == NUI_SKELETON_POSITION_INFERRED)
        return JointState::Inferred;
    return JointState::NotTracked;
}

int slot_for_name(const sensors::SensorTable& table, const std::string& name) {
    int found = -1;
    for (int k = 0; k < sensors::kSlotCount; ++k)
        if (table.dispositivos[static_cast<std::size_t>(k)].nombre == name)
            found = k;
    return found;
}

}  // namespace tracker
