// Joint sets and the tracker-wide values that the views and assessments read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/vector3.h"
#include "nui/nui_api.h"
#include "platform/colour.h"
#include "sensors/sensor_table.h"

namespace tracker {

using geometry::TVector3f;

inline constexpr int kJointCount = NUI_SKELETON_POSITION_COUNT;

using platform::Rgba;

enum class JointState { NotTracked = 0, Inferred = 1, Tracked = 2 };

// colores_joint: a joint's tracking state travels as the colour of its point.
Rgba colores_joint(JointState state);

// A point list of the tracker scene: 20 positions in metres and, once filled,
// one colour per joint.
struct JointSet {
    std::string name;
    std::array<TVector3f, kJointCount> positions{};
    std::vector<Rgba> colours;  // empty until the first fill; capacity for 20 kept
    bool visible = false;
    float point_size = 5.0f;

    JointSet() { colours.reserve(kJointCount); }
    explicit JointSet(std::string n) : name(std::move(n)) { colours.reserve(kJointCount); }
};

// True when the joint's colour, in 8-bit channels, is white; a joint without a
// colour entry is not tracked.
bool joint_tracked(const JointSet& set, int joint);
// How many of the set's joints are tracked (inferred ones do not count).
std::uint16_t cuenta_no_inferreds(const JointSet& set);

// Runtime joint state of skeleton i, joint j of a record's frame: 2, 1 or 0.
JointState estado_joint(const sensors::Tdispositivo& record, int skeleton, int joint);

// The slot whose nombre equals name, testing Device 1..4 with the last match
// winning; -1 when none matches.
int slot_for_name(const sensors::SensorTable& table, const std::string& name);

// Coordinates-table captions, in joint order.
extern const std::array<const char*, kJointCount> kJointCaptions;

}  // namespace tracker
