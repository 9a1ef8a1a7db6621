/*
 * Keeps five rows of sensor text in step with a set of typed editors and tests whether the right
 * hand lies inside one box. Selecting a row copies its cells into the editors; later editor
 * changes are written back as text to the row that selected names. The box takes its size and
 * visibility from the editors, not from the rows, and its centre from the hand while colocar is
 * on. Calling test with a refreshed coordinates table then updates the box centre or the
 * indicator.
 */
#include "tracker/core/virtual_sensor.h"

#include <algorithm>

#include "tracker/core/nui_config.h"
#include "tracker/core/tracker_core.h"

namespace tracker {

const std::array<const char*, kSensorColumns> kSensorHeaders = {"Name",   "Joint 1", "Joint 2", "Pos X", "Pos Y",
                                                                "Pos Z",  "Rot X",   "Rot Y",   "Rot Z", "Size X",
                                                                "Size Y", "Size Z",  "Enab",    "Vis"};

const std::array<const char*, 21> kSensorJointItems = {
    "None",    "Head",       "Shoulder Center", "Spine",  "Hip Center", "L Hand",  "L Wrist",
    "L Elbow", "L Shoulder", "L Hip",           "L Knee", "L Ankle",    "L Foot",  "R Hand",
    "R Wrist", "R Elbow",    "R Shoulder",      "R Hip",  "R Knee",     "R Ankle", "R Foot"};

const std::array<SensorNumberRange, 9> kSensorNumberRanges = {{{-10000, 1000},
                                                               {-10000, 1000},
                                                               {-10000, 1000},
                                                               {-360, 360},
                                                               {-360, 360},
                                                               {-360, 360},
                                                               {1, 10000},
                                                               {1, 10000},
                                                               {1, 10000}}};

namespace {

const char* flag_text(bool on) { return on ? "-1" : "0"; }
bool flag_of(const std::string& text) { return text_to_bool(text).value_or(false); }
// A row of the coordinates table, not a position in kSensorJointItems, where "R Hand" is item 13.
constexpr int kRightHand = 11;

}  // namespace

VirtualSensor::VirtualSensor() {
    for (int r = 0; r < kSensorRows; ++r) {
        Row& row = rows[static_cast<std::size_t>(r)];
        row[kSensorName] = "Sen " + std::to_string(r + 1);
        row[kSensorJoint1] = row[kSensorJoint2] = "None";
        // Positions and rotations start at 0 and sizes at 10, the same numbers SensorEditors
        // starts with, so row 0 and the numeric editors agree before any select.
        for (int c = 0; c < 9; ++c)
            row[static_cast<std::size_t>(kSensorPosX + c)] = c < 6 ? "0" : "10";
        row[kSensorEnab] = row[kSensorVis] = "-1";
    }
}

void VirtualSensor::select(int row) {
    if (row < 0 || row >= kSensorRows)
        return;
    selected = row;
    const Row& r = rows[static_cast<std::size_t>(row)];
    editors.name = r[kSensorName];
    editors.joint1 = r[kSensorJoint1];
    editors.joint2 = r[kSensorJoint2];
    // Unreadable text loads as 0 and nothing is clamped here, so the next write_numbers puts that
    // 0 into the row.
    for (std::size_t c = 0; c < 9; ++c)
        editors.numbers[c] = text_to_int(r[kSensorPosX + c]).value_or(0);
    editors.enabled = flag_of(r[kSensorEnab]);
    editors.visible = flag_of(r[kSensorVis]);
}

void VirtualSensor::set_name(const std::string& text) {
    editors.name = text;
    // An empty text stays in the editor alone; selecting the row again brings the old name back.
    if (!text.empty())
        rows[static_cast<std::size_t>(selected)][kSensorName] = text;
}

void VirtualSensor::set_joint(int which, const std::string& item) {
    (which == 1 ? editors.joint1 : editors.joint2) = item;
    rows[static_cast<std::size_t>(selected)][which == 1 ? kSensorJoint1 : kSensorJoint2] = item;
}

void VirtualSensor::write_numbers() {
    for (std::size_t c = 0; c < 9; ++c)
        rows[static_cast<std::size_t>(selected)][kSensorPosX + c] = std::to_string(editors.numbers[c]);
}

void VirtualSensor::set_number(int index, int value) {
    const SensorNumberRange range = kSensorNumberRanges[static_cast<std::size_t>(index)];
    // index must be 0 to 8, as it is not checked. A rotation of 400 is stored as 360, a size of 0
    // as 1.
    editors.numbers[static_cast<std::size_t>(index)] = std::clamp(value, range.min, range.max);
    write_numbers();
}

void VirtualSensor::set_enabled(bool on) {
    editors.enabled = on;
    Row& row = rows[static_cast<std::size_t>(selected)];
    row[kSensorEnab] = flag_text(editors.enabled);
    row[kSensorVis] = flag_text(editors.visible);
}

void VirtualSensor::set_visible(bool on) {
    editors.visible = on;
    write_numbers();
    rows[static_cast<std::size_t>(selected)][kSensorVis] = flag_text(editors.visible);
    box_visible = editors.visible;
}

void VirtualSensor::set_colocar(bool on) {
    editors.colocar = on;
    // Re-applies the current visibility so that box_visible, which starts false, catches up with
    // the editor.
    set_visible(editors.visible);
}

TVector3f VirtualSensor::box_size() const {
    // Sizes are whole centimetres: the default 10 gives 0.1 m.
    return {float(editors.numbers[6] / 100.0), float(editors.numbers[7] / 100.0), float(editors.numbers[8] / 100.0)};
}

void VirtualSensor::test(const CoordinatesTable& table) {
    const auto& cells = table.rows[kRightHand].cells;
    const auto x = text_to_int(cells[0]), y = text_to_int(cells[1]), z = text_to_int(cells[2]);
    // One unreadable coordinate leaves the box and the indicator as they were.
    if (!x || !y || !z)
        return;
    // The cells are in millimetres: 250 becomes 0.25 m, the unit of box_size.
    const TVector3f hand{float(*x / 1000.0), float(*y / 1000.0), float(*z / 1000.0)};
    if (editors.colocar)
        box_centre = hand;
    indicator_visible = false;
    if (!editors.visible || editors.colocar)
        return;
    const TVector3f half = geometry::scale(box_size(), 0.5);
    // Strict on both sides: a size of 10 gives a half extent of 0.05 m, so a hand 0.04 m from the
    // centre is inside and one 0.06 m away is not.
    const auto inside = [](float h, float c, float e) { return c - e < h && h < c + e; };
    indicator_visible = inside(hand.x, box_centre.x, half.x) && inside(hand.y, box_centre.y, half.y) &&
                        inside(hand.z, box_centre.z, half.z);
}

}  // namespace tracker
