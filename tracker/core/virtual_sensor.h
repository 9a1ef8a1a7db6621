// The virtual sensor: a table of five box definitions with editors beneath it,
// one translucent box in the scene, and the right-hand test that shows the
// "Rigth Hand Sensor" indicator while the hand is inside the box.
#pragma once

#include <array>
#include <string>

#include "tracker/core/skeleton_model.h"

namespace tracker {

struct CoordinatesTable;

inline constexpr int kSensorRows = 5;
inline constexpr int kSensorColumns = 14;  // the last, "Vis", is held but not shown

enum SensorColumn : int { kSensorName, kSensorJoint1, kSensorJoint2, kSensorPosX, kSensorEnab = 12, kSensorVis = 13 };

extern const std::array<const char*, kSensorColumns> kSensorHeaders;
// The joint lists' items: "None" first, then the joints in the lists' own order.
extern const std::array<const char*, 21> kSensorJointItems;

// Pos X..Z, Rot X..Z and Size X..Z (centimetres): the nine numeric editors.
struct SensorNumberRange {
    int min;
    int max;
};
extern const std::array<SensorNumberRange, 9> kSensorNumberRanges;

struct SensorEditors {
    std::string name;
    std::string joint1 = "None";
    std::string joint2 = "None";
    std::array<int, 9> numbers{0, 0, 0, 0, 0, 0, 10, 10, 10};
    bool enabled = true;
    bool visible = true;
    bool colocar = false;
};

class VirtualSensor {
public:
    using Row = std::array<std::string, kSensorColumns>;

    VirtualSensor();

    // Loads a row (0-based) into the editors; no row changes.
    void select(int row);
    // Editor changes write into the selected row.
    void set_name(const std::string& text);              // an empty text changes nothing
    void set_joint(int which, const std::string& item);  // which: 1 or 2
    void set_number(int index, int value);               // clamped to its range
    void set_enabled(bool on);
    void set_visible(bool on);
    void set_colocar(bool on);

    // The right-hand test on a refreshed coordinates table: places the box on
    // the hand while "Colocar" is ticked, else shows the indicator while the
    // hand is strictly inside the visible box.
    void test(const CoordinatesTable& table);

    // Box extents in metres, from the size editors.
    TVector3f box_size() const;

    std::array<Row, kSensorRows> rows;
    int selected = 0;
    SensorEditors editors;
    TVector3f box_centre{};
    bool box_visible = false;
    bool indicator_visible = true;

private:
    void write_numbers();
};

}  // namespace tracker
