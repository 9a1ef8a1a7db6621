/*
 * Checks how two devices' skeletons are merged into one joint set, and how a virtual sensor box
 * reacts to the right hand. The merge tests work outwards: mezcla_skeletons is given the reference
 * joint, rotar_skeletons picks it from the shoulders, and fusion_tick first asks whether both
 * devices are recent enough. Joint states travel in the sets' colours, and tests of a refused
 * merge fill the output with a recognisable position beforehand. The sensor tests drive a
 * VirtualSensor through select, its setters and test; the setters act on the selected row, so
 * select comes first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/fake_sensor.h"
#include "tracker/core/fusion.h"
#include "tracker/core/tracker_core.h"
#include "tracker/core/virtual_sensor.h"

using namespace tracker;

namespace {

// A set with every joint tracked at its own spot, so a joint's origin shows.
JointSet tracked_set(float shift) {
    // Joint j stands at (0.01 j + shift, 0.05 j, 0), so joint 10 of an unshifted set is at (0.1,
    // 0.5, 0). Colours are appended in joint order, which gives set_state an entry to overwrite at
    // each joint's index.
    JointSet s;
    for (int j = 0; j < kJointCount; ++j) {
        s.positions[static_cast<std::size_t>(j)] = {0.01f * float(j) + shift, 0.05f * float(j), 0.0f};
        s.colours.push_back(colores_joint(JointState::Tracked));
    }
    return s;
}

// The state is stored as a colour, and that is what the merge goes by when it asks whether a joint
// is tracked. The entry must already exist, because the index is not checked.
void set_state(JointSet& s, int joint, JointState state) {
    s.colours[static_cast<std::size_t>(joint)] = colores_joint(state);
}

// Owns the three sets a merge writes into. The results appear in these members, so the Merge has
// to stay alive until its mix has been read.
struct Merge {
    JointSet mix{"joints_mix"}, aux1, aux2;
    FusionOutput out() { return {mix, aux1, aux2}; }
};

// The tolerance absorbs float rounding in the turn, yet is far below the 0.01 step between
// neighbouring joints of tracked_set, so a neighbour's position cannot pass for the right one.
void expect_near(TVector3f a, TVector3f b) {
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
}

// Device 2's reference joint turns onto Device 1's direction from either side.
TEST(Fusion, TurnsDeviceTwoOntoTheReferenceDirectionFromEitherSide) {
    // Both points are joint 4: base in Device 1, turned in Device 2. The heights are equal, so the
    // cases differ only in horizontal direction and length.
    struct Case {
        TVector3f base, turned;
    };
    const std::vector<Case> cases = {
        {{0.2f, 0.5f, 0}, {0, 0.5f, 0.2f}},     // a quarter turn one way
        {{0.2f, 0.5f, 0}, {0, 0.5f, -0.2f}},    // and the other: the unsigned angle turned this to (-0.2, y, 0)
        {{0.2f, 0.5f, 0}, {-0.2f, 0.5f, 0}},    // half a turn
        {{0.2f, 0.5f, 0}, {0.1f, 0.5f, 0.1f}},  // 45 degrees
        {{0, 0.5f, 0.2f}, {-0.1f, 0.5f, -0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.turned.x) + " " + std::to_string(c.turned.z));
        JointSet base = tracked_set(0), turned = tracked_set(0);
        base.positions[4] = c.base;
        turned.positions[4] = c.turned;
        set_state(base, 4, JointState::Inferred);  // so joints_mix shows the turned joint
        Merge m;
        ASSERT_TRUE(mezcla_skeletons(base, turned, 4, m.out()));
        const TVector3f got = m.mix.positions[4];
        // The turn takes only the direction from Device 1; height and horizontal length stay
        // Device 2's. For the 45 degree case the length is hypot(0.1, 0.1) = 0.1414 and the base
        // length 0.2, so the expected point is (0.1414, 0.5, 0), not Device 1's (0.2, 0.5, 0).
        const double length = std::hypot(c.turned.x, c.turned.z);
        const double base_length = std::hypot(c.base.x, c.base.z);
        expect_near(got, {float(c.base.x * length / base_length), c.turned.y, float(c.base.z * length / base_length)});
    }
}

TEST(Fusion, TakesOnlyTheJointsDeviceOneDoesNotTrackButDeviceTwoDoes) {
    // A shift of 1 separates the origins by x: joint 7 is at 0.07 in Device 1 and at 1.07 in
    // Device 2.
    JointSet base = tracked_set(0), turned = tracked_set(1);
    turned.positions[4] = {0.2f, 0.5f, 0};  // no turn: the reference directions agree
    base.positions[4] = {0.3f, 0.5f, 0};
    set_state(base, 7, JointState::Inferred);     // taken from Device 2
    set_state(base, 11, JointState::NotTracked);  // taken from Device 2
    set_state(base, 13, JointState::Inferred);
    set_state(turned, 13, JointState::Inferred);  // neither: Device 1's
    set_state(turned, 15, JointState::NotTracked);
    Merge m;
    ASSERT_TRUE(rotar_skeletons(base, turned, m.out()));
    for (int j = 0; j < kJointCount; ++j) {
        SCOPED_TRACE(j);
        // Joint 13 is inferred by both and joint 15 is tracked by Device 1, so both stay Device
        // 1's. So does the reference joint 4, which keeps x = 0.3.
        const bool from_turned = j == 7 || j == 11;
        expect_near(m.mix.positions[static_cast<std::size_t>(j)],
                    (from_turned ? turned : base).positions[static_cast<std::size_t>(j)]);
    }
    // The merge writes positions only; joints_mix gets no joint states of its own.
    EXPECT_TRUE(m.mix.colours.empty());
}

TEST(Fusion, ChoosesTheReferenceJointOrLeavesJointsMixUnchanged) {
    // No joint of either set lies here, so finding it after the call proves that nothing was
    // written.
    const TVector3f untouched{9, 9, 9};
    struct Case {
        const char* what;
        int joint;
        JointState base_state, turned_state;
        bool zero_reference;
        bool merges;
        bool right_shoulder;
    };
    // The shoulder centre has to be tracked by both devices before a shoulder is even considered.
    // A joint of -1 marks the row that spoils both shoulders in the branch below, where the two
    // state columns go unread.
    const std::vector<Case> cases = {
        {"shoulder centre inferred in Device 1", 2, JointState::Inferred, JointState::Tracked, false, false, false},
        {"shoulder centre not tracked in Device 2", 2, JointState::Tracked, JointState::NotTracked, false, false,
         false},
        {"left shoulder inferred in Device 2", 4, JointState::Tracked, JointState::Inferred, false, true, true},
        {"both shoulders unusable", -1, JointState::Tracked, JointState::Inferred, false, false, false},
        {"a reference joint straight above its origin", 4, JointState::Tracked, JointState::Tracked, true, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JointSet base = tracked_set(0), turned = tracked_set(0);
        // The left shoulders agree; the right shoulders are a quarter turn apart.
        base.positions[4] = turned.positions[4] = {0.2f, 0.5f, 0};
        base.positions[8] = {0.2f, 0.5f, 0};
        turned.positions[8] = {0, 0.5f, 0.2f};
        // Device 1 must not track joint 10, or the mix would show Device 1's own position and
        // reveal nothing about the turn.
        set_state(base, 10, JointState::Inferred);
        if (c.joint >= 0) {
            set_state(base, c.joint, c.base_state);
            set_state(turned, c.joint, c.turned_state);
        } else {
            // Inferred and NotTracked both make a shoulder unusable, even though Device 1 tracks
            // the two of them here.
            set_state(turned, 4, JointState::Inferred);
            set_state(turned, 8, JointState::NotTracked);
        }
        // The left shoulder is still tracked by both, so it remains the chosen reference. The
        // merge is then refused although the right shoulders have a direction: there is no second
        // try with them.
        if (c.zero_reference)
            turned.positions[4] = {0, 0.5f, 0};
        Merge m;
        m.mix.positions.fill(untouched);
        EXPECT_EQ(rotar_skeletons(base, turned, m.out()), c.merges);
        if (!c.merges) {
            expect_near(m.mix.positions[10], untouched);
            continue;
        }
        // Joint 10 comes from Device 2, turned by the right shoulders' quarter turn.
        const TVector3f p = turned.positions[10];
        // Turning (0, 0.2) onto (0.2, 0) in x and z maps (x, z) to (z, -x). Joint 10 at (0.1, 0.5,
        // 0) therefore lands at (0, 0.5, -0.1) with the right shoulder, and stays put with the
        // left.
        expect_near(m.mix.positions[10], c.right_shoulder ? TVector3f{p.z, p.y, -p.x} : p);
    }
}

// Each shoulder is usable only when both devices track it; the left one is
// preferred. Here the left shoulders agree and the right ones are a quarter
// turn apart, so the merged joint shows which reference was taken.
TEST(Fusion, TakesAShoulderAsReferenceOnlyWhenBothDevicesTrackIt) {
    struct Case {
        const char* what;
        std::vector<int> base_untracked, turned_untracked;
        enum { Left, Right, None } reference;
    };
    // In the two None rows each shoulder is tracked by one device only. Two halves from different
    // shoulders do not make a reference.
    const std::vector<Case> cases = {
        {"both shoulders in both", {}, {}, Case::Left},
        {"left shoulder inferred in Device 1", {4}, {}, Case::Right},
        {"left inferred in Device 2, right in Device 1", {8}, {4}, Case::None},
        {"left inferred in Device 1, right in Device 2", {4}, {8}, Case::None},
        {"right inferred in Device 2 only", {}, {8}, Case::Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JointSet base = tracked_set(0), turned = tracked_set(0);
        base.positions[4] = turned.positions[4] = {0.2f, 0.5f, 0};
        base.positions[8] = {0.2f, 0.5f, 0};
        turned.positions[8] = {0, 0.5f, 0.2f};
        set_state(base, 10, JointState::Inferred);
        // Device 1's listed joints become Inferred and Device 2's NotTracked, so both ways of
        // being untracked are exercised.
        for (int j : c.base_untracked)
            set_state(base, j, JointState::Inferred);
        for (int j : c.turned_untracked)
            set_state(turned, j, JointState::NotTracked);
        Merge m;
        m.mix.positions.fill({9, 9, 9});
        ASSERT_EQ(rotar_skeletons(base, turned, m.out()), c.reference != Case::None);
        const TVector3f p = turned.positions[10];
        if (c.reference == Case::Left)
            expect_near(m.mix.positions[10], p);
        else if (c.reference == Case::Right)
            expect_near(m.mix.positions[10], {p.z, p.y, -p.x});
        else
            expect_near(m.mix.positions[10], {9, 9, 9});
    }
}

// A reference joint with no horizontal direction in either device gives no turn.
TEST(Fusion, AReferenceJointAboveEitherOriginLeavesJointsMixUnchanged) {
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "Device 1" : "Device 2");
        JointSet base = tracked_set(0), turned = tracked_set(0);
        // Both references start with a usable direction, so only the device altered next can cause
        // the refusal.
        base.positions[4] = turned.positions[4] = {0.2f, 0.5f, 0.1f};
        (which == 0 ? base : turned).positions[4] = {0, 0.5f, 0};
        Merge m;
        m.mix.positions.fill({9, 9, 9});
        EXPECT_FALSE(mezcla_skeletons(base, turned, 4, m.out()));
        expect_near(m.mix.positions[10], {9, 9, 9});
        // Only x = z = 0 has no direction: either alone still turns.
        (which == 0 ? base : turned).positions[4] = {0, 0.5f, 0.1f};
        EXPECT_TRUE(mezcla_skeletons(base, turned, 4, m.out()));
        (which == 0 ? base : turned).positions[4] = {0.1f, 0.5f, 0};
        EXPECT_TRUE(mezcla_skeletons(base, turned, 4, m.out()));
    }
}

TEST(Fusion, MergesWhileBothDevicesAreFreshByTheTenSecondRule) {
    // Declared before the table so that they are destroyed after it, when its references to them
    // are gone.
    test_support::FakeSensor one, two;
    sensors::SensorTable table;
    one.AddRef();
    two.AddRef();
    table.dispositivos[0].device = sensors::SensorRef::adopt(&one);
    table.dispositivos[1].device = sensors::SensorRef::adopt(&two);
    // Times are counted in days, so an age in milliseconds is divided by the milliseconds of a day
    // before it is subtracted from now.
    const double day_ms = 86'400'000.0;
    const double now = 46'000.5;
    JointSet j1 = tracked_set(0), j2 = tracked_set(1), j3, j4;
    // Equal references mean no turn, so joint 9 must arrive exactly where Device 2 has it, at
    // (1.09, 0.45, 0).
    j2.positions[4] = j1.positions[4] = {0.2f, 0.5f, 0};
    set_state(j1, 9, JointState::Inferred);
    struct Case {
        double age1_ms, age2_ms;
        bool merges;
    };
    // The limit is exclusive: 9,999 ms is still fresh and 10,000 ms is not. Each device is tried
    // on both sides of it, since one stale device is enough to stop the merge.
    for (const Case c : {Case{0, 9'999, true}, Case{0, 10'000, false}, Case{10'000, 0, false}, Case{9'999, 1, true}}) {
        SCOPED_TRACE(std::to_string(c.age1_ms) + " " + std::to_string(c.age2_ms));
        table.dispositivos[0].skeleton_tracked_time = now - c.age1_ms / day_ms;
        table.dispositivos[1].skeleton_tracked_time = now - c.age2_ms / day_ms;
        Merge m;
        EXPECT_EQ(fusion_tick(table, {&j1, &j2, &j3, &j4}, now, m.out()), c.merges);
        if (c.merges) {
            // Device 1 is the base; the joint it only infers comes from Device 2.
            expect_near(m.mix.positions[0], j1.positions[0]);
            expect_near(m.mix.positions[9], j2.positions[9]);
        }
    }
    // A fresh Device 2 that tracks nothing while Device 1 tracks nothing either: no merge.
    table.dispositivos[0].skeleton_tracked_time = table.dispositivos[1].skeleton_tracked_time = now;
    JointSet empty1, empty2;
    Merge m;
    EXPECT_FALSE(fusion_tick(table, {&empty1, &empty2, &j3, &j4}, now, m.out()));
    EXPECT_FALSE(fusion_fresh(table.dispositivos[2], now));  // not present
    // A slot whose sensor was pulled out is not fresh, however recent its last skeleton.
    table.dispositivos[1].device = {};
    EXPECT_FALSE(fusion_fresh(table.dispositivos[1], now));
    EXPECT_FALSE(fusion_tick(table, {&j1, &j2, &j3, &j4}, now, m.out()));
}

// The right hand's row of a coordinates table, in millimetres.
CoordinatesTable hand_at(int x, int y, int z) {
    CoordinatesTable t;
    t.rows[11].cells = {std::to_string(x), std::to_string(y), std::to_string(z)};
    return t;
}

TEST(VirtualSensor, ShowsTheIndicatorOnlyWhileTheHandIsStrictlyInsideTheArmedBox) {
    VirtualSensor v;
    v.select(0);
    // Numbers 6 to 8 are the box sizes in centimetres, while the hand comes in millimetres and
    // box_centre is in metres. Sizes 10, 20 and 30 reach 50, 100 and 150 mm from the centre.
    v.set_number(6, 10);
    v.set_number(7, 20);
    v.set_number(8, 30);
    v.set_colocar(true);
    v.test(hand_at(0, 1000, 0));  // placing: the box follows the hand, the indicator stays hidden
    EXPECT_FALSE(v.indicator_visible);
    expect_near(v.box_centre, {0, 1, 0});
    v.set_colocar(false);
    struct Case {
        int x, y, z;
        bool inside;
    };
    // Around the centre (0, 1000, 0) the box spans x -50 to 50, y 900 to 1100 and z -150 to 150. A
    // hand on a face, such as x = 50 or y = 1100, counts as outside; (-49, 901, 149) is 1 mm
    // inside on three faces.
    const std::vector<Case> cases = {{40, 1090, -140, true}, {60, 1000, 0, false}, {50, 1000, 0, false},
                                     {-49, 901, 149, true},  {0, 1100, 0, false},  {0, 1000, -150, false},
                                     {0, 1000, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z));
        v.test(hand_at(c.x, c.y, c.z));
        EXPECT_EQ(v.indicator_visible, c.inside);
        expect_near(v.box_centre, {0, 1, 0});
    }
    // The hand is back at the centre, so only the visible flag can be what hides the indicator.
    v.set_visible(false);
    v.test(hand_at(0, 1000, 0));
    EXPECT_FALSE(v.indicator_visible);
    EXPECT_FALSE(v.box_visible);
}

TEST(VirtualSensor, EditsGoToTheSelectedRowAndSelectingChangesNoRow) {
    VirtualSensor v;
    // Rows count from 0 but names from 1. Flags are stored as text, "-1" for on and "0" for off.
    EXPECT_EQ(v.rows[4][kSensorName], "Sen 5");
    EXPECT_EQ(v.rows[2][kSensorPosX + 7], "10");
    EXPECT_EQ(v.rows[0][kSensorVis], "-1");
    v.select(0);
    v.set_name("Press");
    v.set_name("");  // an empty name changes nothing
    v.set_joint(2, "R Hand");
    v.set_number(0, 50'000);  // clamped to 1000
    v.set_number(4, -400);    // clamped to -360
    v.set_visible(false);
    v.set_enabled(false);
    const VirtualSensor::Row row1 = v.rows[0];
    EXPECT_EQ(row1[kSensorName], "Press");
    EXPECT_EQ(row1[kSensorJoint2], "R Hand");
    EXPECT_EQ(row1[kSensorPosX], "1000");
    EXPECT_EQ(row1[kSensorPosX + 4], "-360");
    EXPECT_EQ(row1[kSensorEnab], "0");
    EXPECT_EQ(row1[kSensorVis], "0");

    // Selecting copies a row into the editors. If that triggered the setters, values would be
    // written back into the old or the new row, and this comparison would show it.
    const auto before = v.rows;
    v.select(1);
    EXPECT_EQ(v.rows, before);
    EXPECT_EQ(v.editors.name, "Sen 2");
    EXPECT_EQ(v.editors.numbers[0], 0);
    EXPECT_TRUE(v.editors.visible);
    // The editors hold one row at a time, so the edits to row 0 can only come back from the table.
    v.select(0);
    EXPECT_EQ(v.editors.name, "Press");
    EXPECT_EQ(v.editors.joint2, "R Hand");
    EXPECT_FALSE(v.editors.enabled);
}

// Every number editor clamps to its own range: positions -10000..1000, angles
// -360..360, sizes 1..10000 cm.
TEST(VirtualSensor, EachNumberIsClampedToTheRangeOfItsColumn) {
    struct Range {
        int min, max;
    };
    const std::array<Range, 9> ranges = {{{-10000, 1000},
                                          {-10000, 1000},
                                          {-10000, 1000},
                                          {-360, 360},
                                          {-360, 360},
                                          {-360, 360},
                                          {1, 10000},
                                          {1, 10000},
                                          {1, 10000}}};
    VirtualSensor v;
    v.select(3);
    for (int c = 0; c < 9; ++c) {
        SCOPED_TRACE(kSensorHeaders[static_cast<std::size_t>(kSensorPosX + c)]);
        const Range r = ranges[static_cast<std::size_t>(c)];
        // Reads the table again at each call, so it sees the value just set.
        const auto cell = [&] { return v.rows[3][static_cast<std::size_t>(kSensorPosX + c)]; };
        // Probes both limits and one step past each. For a size column, 1 and 10000 are kept, 0
        // becomes 1 and 10001 becomes 10000. Cell and editor must agree on the clamped value.
        for (const auto& [value, kept] : {std::pair{r.min, r.min}, std::pair{r.max, r.max}, std::pair{r.min - 1, r.min},
                                          std::pair{r.max + 1, r.max}}) {
            v.set_number(c, value);
            EXPECT_EQ(cell(), std::to_string(kept)) << "set to " << value;
            EXPECT_EQ(v.editors.numbers[static_cast<std::size_t>(c)], kept);
        }
    }
    // Only the selected row changed; the others keep "0" and "10".
    for (int row : {0, 1, 2, 4})
        for (int c = 0; c < 9; ++c)
            EXPECT_EQ(v.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(kSensorPosX + c)],
                      c < 6 ? "0" : "10");
}

// Out-of-range rows select nothing; the editors keep the last selection.
TEST(VirtualSensor, SelectingARowOutsideTheTableKeepsTheSelection) {
    VirtualSensor v;
    v.select(2);
    // kSensorRows is the first index past the end, the likeliest off-by-one; the last valid row is
    // selected below.
    for (int row : {-1, kSensorRows, kSensorRows + 1}) {
        v.select(row);
        EXPECT_EQ(v.selected, 2);
        EXPECT_EQ(v.editors.name, "Sen 3");
    }
    v.select(kSensorRows - 1);
    EXPECT_EQ(v.editors.name, "Sen 5");
    // Joint numbers count from 1 here: 1 changes joint1 and leaves joint2 at its default "None".
    v.set_joint(1, "L Hand");
    EXPECT_EQ(v.rows[kSensorRows - 1][kSensorJoint1], "L Hand");
    EXPECT_EQ(v.rows[kSensorRows - 1][kSensorJoint2], "None");
    EXPECT_EQ(v.editors.joint1, "L Hand");
    EXPECT_EQ(v.editors.joint2, "None");
}

}  // namespace
