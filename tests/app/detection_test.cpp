/*
 * Runs device detection in PrincipalCore against scripted sensors, then checks the window model,
 * the slot table and the calls the sensors received. A typical test attaches sensors, calls
 * detect() and reads the results; calling detect() again repeats detection on the same core, which
 * is how changes between two detections are tested. The sensor list and the count result live in
 * one global fake state, so sensors must be attached before the detection meant to find them.
 * Tests that run several cases in one body reset that state by hand between cases.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "app/principal_core.h"
#include "platform/event.h"
#include "tests/support/fake_runtime.h"

namespace {

using test_support::fake_runtime;
using test_support::fake_state;
using test_support::FakeSensor;
using test_support::StreamOpen;

// Stands in for the window's views. It notes each close request in order, so a test can compare
// the whole sequence with one vector.
class RecordingHooks : public app::WindowHooks {
public:
    void stop_and_close_depth_view() override { calls.push_back("depth"); }
    void stop_and_close_colour_view() override {
        calls.push_back("colour");
        // The name is recorded before the throw, so a failing close still appears in the sequence.
        if (throw_in_colour)
            throw std::runtime_error("colour view failed to stop");
    }
    void stop_and_close_tracker() override { calls.push_back("tracker"); }
    void set_colour_frame_size(int w, int h) override { frame_size = {w, h}; }

    // Grows across detections; tests clear it just before the detection they want to measure.
    std::vector<std::string> calls;
    std::pair<int, int> frame_size{0, 0};
    bool throw_in_colour = false;
};

// Member order matters here: the core is declared last and so destroyed first, while the hooks and
// sensors it points to still exist.
class Detection : public ::testing::Test {
protected:
    void TearDown() override {
        // The core goes before the fake state because destroying it still releases sensors. A
        // second run, after a test has called TearDown itself, finds a null pointer and does
        // nothing more.
        core.reset();
        fake_state() = {};
    }

    // Attaches sensors with the given statuses, in runtime-index order.
    void attach(std::initializer_list<HRESULT> statuses) {
        for (HRESULT status : statuses) {
            // Ids count on from the sensors already owned, over separate calls too: the first is
            // SIM-0001 and the next SIM-0002.
            const int n = static_cast<int>(owned.size()) + 1;
            owned.push_back(std::make_unique<FakeSensor>(L"SIM-000" + std::to_wstring(n), status));
            // The runtime list holds plain pointers. They stay valid when the owning vector grows,
            // since each sensor has its own allocation.
            fake_state().sensors.push_back(owned.back().get());
        }
    }
    // The index is zero-based in attach order and must be below the number of sensors attached.
    FakeSensor& sensor(int index) { return *owned[static_cast<std::size_t>(index)]; }

    // The core is built on first use and then kept, so a later call is a redetection that starts
    // from the previous table and main choice. The returned reference is good until the core is
    // reset.
    app::PrincipalCore& detect() {
        if (!core)
            core = std::make_unique<app::PrincipalCore>(api, &hooks);
        core->detect_devices();
        return *core;
    }

    nui::NuiRuntime api = fake_runtime();
    RecordingHooks hooks;
    std::vector<std::unique_ptr<FakeSensor>> owned;  // outlive the core
    std::unique_ptr<app::PrincipalCore> core;
};

TEST_F(Detection, NoSensorShowsTheNoticeAndHidesThePanelsAndMenus) {
    const app::MainWindowModel& m = detect().model();
    EXPECT_EQ(m.connected_count, "0");
    EXPECT_TRUE(m.notice_visible);
    EXPECT_FALSE(m.windows_panel_visible);
    EXPECT_FALSE(m.applications_panel_visible);
    EXPECT_FALSE(m.windows_menu_visible);
    EXPECT_FALSE(m.applications_menu_visible);
    EXPECT_FALSE(m.rgb_menu_enabled);
    EXPECT_FALSE(m.depth_menu_enabled);
    EXPECT_FALSE(m.tracker_menu_enabled);
    EXPECT_FALSE(m.owas_menu_enabled);
    EXPECT_FALSE(m.kinect_studio_menu_enabled);
    EXPECT_EQ(core->table().sensores_conocidos, 0);
}

TEST_F(Detection, SensorThatIsNotReadyIsCountedAsKnownButGetsNoSlotAndNoStream) {
    attach({E_NUI_NOTREADY});
    const app::MainWindowModel& m = detect().model();
    EXPECT_EQ(m.connected_count, "0");
    // Two counts are kept apart: the known count includes every sensor the runtime reports, the
    // connected count only usable ones. One unready sensor gives 1 and 0.
    EXPECT_EQ(core->table().sensores_conocidos, 1);
    EXPECT_FALSE(core->table().dispositivos[0].device);
    EXPECT_EQ(m.rows[0].detected, "No");
    // Empty records show that the sensor was turned away on its status alone, before any
    // initialize, stream or tracking call.
    EXPECT_TRUE(sensor(0).opens.empty());
    EXPECT_TRUE(sensor(0).tracking.empty());
    EXPECT_TRUE(sensor(0).initialize_flags.empty());
    // The count starts at 1 for the runtime, so 1 here means detection gave back what it took.
    EXPECT_EQ(sensor(0).references(), 1) << "the refused sensor must be released";
    EXPECT_TRUE(m.notice_visible);
}

TEST_F(Detection, OneReadySensorFillsRowOne) {
    attach({S_OK});
    // A non-zero angle, so that the row's tilt can only match if it was read from the sensor.
    sensor(0).angle = 12;
    const app::MainWindowModel& m = detect().model();
    EXPECT_EQ(m.connected_count, "1");
    EXPECT_EQ(m.rows[0].detected, "Yes");
    EXPECT_EQ(m.rows[0].status, "S_OK");
    EXPECT_EQ(m.rows[0].name, "SIM-0001");
    EXPECT_EQ(m.rows[0].tilt, 12);
    EXPECT_TRUE(m.rows[0].tilt_enabled);
    // Comparing the whole vector also demands that the sensor was initialized exactly once.
    EXPECT_EQ(sensor(0).initialize_flags, std::vector<DWORD>{0x2B});
    EXPECT_TRUE(m.kinect_studio_button_enabled);
    EXPECT_TRUE(m.kinect_studio_menu_enabled);
    EXPECT_FALSE(m.notice_visible);
    EXPECT_TRUE(m.windows_panel_visible && m.applications_panel_visible);
    EXPECT_TRUE(m.windows_menu_visible && m.applications_menu_visible);
    EXPECT_TRUE(m.rgb_menu_enabled && m.depth_menu_enabled && m.tracker_menu_enabled && m.owas_menu_enabled);
    EXPECT_EQ(hooks.frame_size, std::make_pair(640, 480));
    // Starts at 1 because row 0 is the filled one; the others must show the text of an empty slot.
    for (int k = 1; k < sensors::kSlotCount; ++k) {
        EXPECT_EQ(m.rows[k].detected, "No");
        EXPECT_EQ(m.rows[k].status, "NUI_DEVICE_NOT_CONNECTED");
        EXPECT_TRUE(m.rows[k].name.empty());
    }
    // The main-sensor record points at the same sensor as slot 0 and shares its skeleton event
    // instead of having its own. Its name counts from one.
    EXPECT_EQ(core->table().principal.device.get(), &sensor(0));
    EXPECT_EQ(core->table().principal.nombre, "Device 1");
    EXPECT_EQ(core->table().principal.FSkeletonEvent, core->table().dispositivos[0].FSkeletonEvent);
}

TEST_F(Detection, FiveReadySensorsUseOnlyTheFirstFour) {
    attach({S_OK, S_OK, S_OK, S_OK, S_OK});
    const app::MainWindowModel& m = detect().model();
    EXPECT_EQ(m.connected_count, "4");
    // The known count is not capped at the slot count. Keeping 5 matters because later counts are
    // compared with it, and a 4 would look like a new sensor.
    EXPECT_EQ(core->table().sensores_conocidos, 5);
    // Index 4 is missing, so the fifth sensor is not even created.
    EXPECT_EQ(fake_state().created_indexes, (std::vector<int>{0, 1, 2, 3}));
    for (int k = 0; k < sensors::kSlotCount; ++k)
        EXPECT_EQ(core->table().dispositivos[k].device.get(), &sensor(k));
    EXPECT_TRUE(sensor(4).opens.empty());
}

TEST_F(Detection, FourReadySensorsEachOpenTheirStreams) {
    attach({S_OK, S_OK, S_OK, S_OK});
    detect();
    EXPECT_EQ(core->model().connected_count, "4");
    for (int k = 0; k < sensors::kSlotCount; ++k) {
        EXPECT_EQ(core->model().rows[k].status, "S_OK");
        EXPECT_EQ(sensor(k).opens.size(), 2u);
        EXPECT_EQ(sensor(k).tracking.size(), 1u);
    }
}

TEST_F(Detection, ReadyRowsEnableOnlyTheirOwnChoiceAndFriendlyName) {
    // One flag per row, so a status list shorter than four is matched by false for the rows left
    // over.
    struct Case {
        std::vector<HRESULT> statuses;
        std::vector<bool> enabled;
    };
    // Row k follows the sensor at runtime index k, without closing gaps: ready, not ready, ready
    // enables rows 1 and 3, not 1 and 2.
    const std::vector<Case> cases = {
        {{S_OK}, {true, false, false, false}},
        {{S_OK, S_OK}, {true, true, false, false}},
        {{S_OK, E_NUI_NOTREADY, S_OK}, {true, false, true, false}},
        {{E_NUI_NOTPOWERED, S_OK, S_OK, S_OK}, {false, true, true, true}},
    };
    for (const Case& c : cases) {
        // Each case gets a new core and an empty runtime. The sensors are freed only after the
        // core has let go of them, and clearing them restarts the ids and sensor() indexes.
        TearDown();
        owned.clear();
        for (HRESULT s : c.statuses)
            attach({s});
        const app::MainWindowModel& m = detect().model();
        for (int k = 0; k < sensors::kSlotCount; ++k) {
            SCOPED_TRACE("row " + std::to_string(k + 1));
            EXPECT_EQ(m.rows[k].main_enabled, c.enabled[k]);
            EXPECT_EQ(m.rows[k].friendly_enabled, c.enabled[k]);
            EXPECT_EQ(m.rows[k].tilt_enabled, c.enabled[k]);
            EXPECT_EQ(m.rows[k].detected, c.enabled[k] ? "Yes" : "No");
        }
    }
}

TEST_F(Detection, NotReadySensorBeforeAReadyOneLeavesItsRowEmptyAndTheReadyOneInItsOwnRow) {
    attach({E_NUI_NOTREADY, S_OK});
    const app::MainWindowModel& m = detect().model();
    EXPECT_EQ(m.connected_count, "1");
    EXPECT_FALSE(core->table().dispositivos[0].device);
    EXPECT_EQ(m.rows[0].detected, "No");
    // The row shows the empty slot's status, not the E_NUI_NOTREADY that the sensor itself
    // reported.
    EXPECT_EQ(m.rows[0].status, "NUI_DEVICE_NOT_CONNECTED");
    EXPECT_EQ(m.rows[1].detected, "Yes");
    EXPECT_EQ(m.rows[1].name, "SIM-0002");
    EXPECT_FALSE(m.kinect_studio_button_enabled) << "row 1 holds no sensor";
    EXPECT_EQ(sensor(1).opens.size(), 2u);
    // The choice stays on row 1, whose slot is empty.
    EXPECT_EQ(m.main_row, 0);
    EXPECT_FALSE(core->table().principal.device);
}

TEST_F(Detection, ChoiceOfAReadyRowOtherThanOneReturnsToRowOne) {
    attach({S_OK, S_OK});
    detect();
    // Takes a zero-based row, so 1 selects the second sensor.
    core->choose_main_row(1);
    EXPECT_EQ(core->table().principal.device.get(), &sensor(1));
    detect();
    // Row two is still ready, yet detection puts the choice back on the first row.
    EXPECT_EQ(core->model().main_row, 0);
    EXPECT_EQ(core->table().principal.device.get(), &sensor(0));
}

TEST_F(Detection, ChoiceOfARowWhoseSensorIsGoneFallsBackToRowOne) {
    attach({S_OK, S_OK});
    detect();
    core->choose_main_row(1);
    // Only the runtime's list loses the sensor. The fixture still owns it, so the core can release
    // its reference during the next detection.
    fake_state().sensors.pop_back();
    detect();
    EXPECT_EQ(core->model().main_row, 0);
    EXPECT_EQ(core->table().principal.device.get(), &sensor(0));
}

TEST_F(Detection, SensorThatStopsBeingReadyAfterInitializeKeepsItsRowDisabled) {
    attach({S_OK});
    // The sensor is ready when detection first asks, then changes its status inside NuiInitialize.
    // The row shows the initialize result as text but must not count as detected.
    sensor(0).initialize_result = E_NUI_ALREADY_INITIALIZED;
    sensor(0).status_after_initialize = E_NUI_NOTREADY;
    const app::MainWindowModel& m = detect().model();
    EXPECT_EQ(m.rows[0].status, "E_NUI_ALREADY_INITIALIZED");
    EXPECT_EQ(m.rows[0].detected, "No");
    EXPECT_FALSE(m.rows[0].main_enabled);
    EXPECT_FALSE(m.rows[0].tilt_enabled);
    EXPECT_FALSE(m.kinect_studio_button_enabled);
}

TEST_F(Detection, CreareventosOpensColourDepthAndSkeletonWithTheirOwnEvents) {
    attach({S_OK});
    detect();
    const sensors::Tdispositivo& slot = core->table().dispositivos[0];
    const FakeSensor& s = sensor(0);
    // A fatal check, because the lines below index both entries.
    ASSERT_EQ(s.opens.size(), 2u);
    EXPECT_EQ(s.opens[0].type, NUI_IMAGE_TYPE_COLOR);
    EXPECT_EQ(s.opens[1].type, NUI_IMAGE_TYPE_DEPTH_AND_PLAYER_INDEX);
    for (const StreamOpen& open : s.opens) {
        EXPECT_EQ(open.resolution, NUI_IMAGE_RESOLUTION_640x480);
        EXPECT_EQ(open.image_flags, 0u);
        EXPECT_EQ(open.frame_limit, 2u);
    }
    EXPECT_EQ(s.opens[0].event, slot.FCamVideoEvent);
    EXPECT_EQ(s.opens[1].event, slot.FDepthEvents);
    ASSERT_EQ(s.frame_flags.size(), 2u);
    // The fake numbers its streams by open call, 0x101 then 0x102, so swapped colour and depth
    // handles would be caught here.
    EXPECT_EQ(s.frame_flags[0], std::make_pair(slot.FCamVideoStream, DWORD{1}));
    EXPECT_EQ(s.frame_flags[1], std::make_pair(slot.FDepthStream, DWORD{1}));
    ASSERT_EQ(s.tracking.size(), 1u);
    EXPECT_EQ(s.tracking[0], std::make_pair(slot.FSkeletonEvent, DWORD{1}));
    // Three distinct, manual-reset, unsignalled events.
    for (HANDLE e : {slot.FCamVideoEvent, slot.FDepthEvents, slot.FSkeletonEvent}) {
        EXPECT_NE(e, platform::kInvalidHandle);
        EXPECT_FALSE(platform::is_signalled(e));
    }
    EXPECT_NE(slot.FCamVideoEvent, slot.FDepthEvents);
    EXPECT_NE(slot.FDepthEvents, slot.FSkeletonEvent);
}

TEST_F(Detection, RedetectionClosesTheViewsAndThePreviousEvents) {
    attach({S_OK});
    detect();
    // Copied by value, since the redetection overwrites the slot's handle.
    const HANDLE old_skeleton = core->table().dispositivos[0].FSkeletonEvent;
    hooks.calls.clear();
    detect();
    // The order is fixed: depth, colour, then tracker.
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"depth", "colour", "tracker"}));
    // With a zero timeout an open but unsignalled event would time out; a failed wait means the
    // handle was closed.
    EXPECT_EQ(platform::wait_for_event(old_skeleton, 0), platform::kWaitFailed) << "old event still open";
    EXPECT_NE(core->table().dispositivos[0].FSkeletonEvent, old_skeleton);
}

TEST_F(Detection, FailureWhileClosingAViewDoesNotStopTheTeardown) {
    attach({S_OK});
    detect();
    hooks.throw_in_colour = true;
    hooks.calls.clear();
    // The exception from the colour view must stay inside detection, which still closes the
    // tracker and then fills the row again.
    EXPECT_NO_THROW(detect());
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"depth", "colour", "tracker"}));
    EXPECT_EQ(core->model().rows[0].detected, "Yes");
}

// The old slots are already released and the rows reset when the count turns out to be
// unavailable. Whatever depends on the count, the panels and the known count of 1, keeps its
// earlier value.
TEST_F(Detection, UnavailableSensorCountLeavesTheGridResetAndThePanelsAsTheyWere) {
    attach({S_OK});
    detect();
    fake_state().count_result = E_FAIL;
    fake_state().sensors.push_back(owned[0].get());  // a count that would differ
    const app::MainWindowModel& m = detect().model();
    EXPECT_EQ(m.rows[0].detected, "No");
    EXPECT_EQ(m.rows[0].status, "NUI_DEVICE_NOT_CONNECTED");
    EXPECT_FALSE(m.rows[0].main_enabled);
    EXPECT_FALSE(m.kinect_studio_button_enabled);
    EXPECT_TRUE(m.windows_panel_visible) << "panels keep the previous detection's state";
    EXPECT_EQ(core->table().sensores_conocidos, 1);
    EXPECT_FALSE(core->table().dispositivos[0].device);
}

TEST_F(Detection, SlotsAndTheMainRecordGiveBackEveryReference) {
    attach({S_OK, S_OK});
    detect();
    EXPECT_EQ(sensor(0).references(), 3) << "runtime, slot and main-sensor record";
    EXPECT_EQ(sensor(1).references(), 2);
    // Old references must be returned when new ones are taken; otherwise the first sensor would go
    // from 3 to 5.
    detect();
    EXPECT_EQ(sensor(0).references(), 3);
    core.reset();
    EXPECT_EQ(sensor(0).references(), 1);
    EXPECT_EQ(sensor(1).references(), 1);
}

TEST_F(Detection, MissingKinectStudioDisablesItsButtonAndMenuEntry) {
    core = std::make_unique<app::PrincipalCore>(api, &hooks);
    EXPECT_FALSE(core->set_kinect_studio_command(""));
    EXPECT_FALSE(core->model().kinect_studio_button_enabled);
    EXPECT_FALSE(core->model().kinect_studio_menu_enabled);
    // The command has the form of a quoted program followed by a quoted argument placeholder; only
    // the first quoted part, without its quotes, becomes the path.
    EXPECT_TRUE(core->set_kinect_studio_command("\"/opt/ks/KinectStudio\" \"%1\""));
    EXPECT_EQ(core->ruta_kinect_studio(), "/opt/ks/KinectStudio");
}

TEST_F(Detection, ShutdownStopsAtTheFirstFailureOnlyWhenAsked) {
    struct Case {
        bool stop_at_failure;
        bool first_fails;
        bool ok;
        int second_shutdowns;
    };
    // With stop_at_failure set, a failing first sensor leaves the second untouched, giving 0
    // shutdowns. Without it the second is still shut down once, but the result is false all the
    // same.
    const Case cases[] = {{true, false, true, 1}, {true, true, false, 0}, {false, true, false, 1}};
    for (const Case& c : cases) {
        TearDown();
        owned.clear();
        attach({S_OK, S_OK});
        sensor(0).disable_result = c.first_fails ? E_FAIL : S_OK;
        detect();
        EXPECT_EQ(core->shutdown_sensors(c.stop_at_failure), c.ok);
        EXPECT_EQ(sensor(0).tracking_disables, 1);
        EXPECT_EQ(sensor(1).shutdowns, c.second_shutdowns);
        // Event handles are checked only after full success; the failing cases assert nothing
        // about them.
        if (c.ok) {
            for (const sensors::Tdispositivo& slot : core->table().dispositivos) {
                EXPECT_EQ(slot.FSkeletonEvent, platform::kInvalidHandle);
                EXPECT_EQ(slot.FDepthEvents, platform::kInvalidHandle);
                EXPECT_EQ(slot.FCamVideoEvent, platform::kInvalidHandle);
            }
        }
    }
}

TEST_F(Detection, SensorCountComparesWithTheKnownCount) {
    attach({S_OK});
    detect();
    // Starts at a value no count can have, so the check for 1 proves it was written.
    int count = -1;
    EXPECT_EQ(core->compare_sensor_count(count), 0);
    EXPECT_EQ(count, 1);
    attach({S_OK});
    // The result is the sign of the change against the known count: 2 against 1 gives 1, and 0
    // against 1 gives -1. Comparing does not update the known count, which is still 1 at the end.
    EXPECT_EQ(core->compare_sensor_count(count), 1);
    EXPECT_EQ(count, 2);
    fake_state().sensors.clear();
    EXPECT_EQ(core->compare_sensor_count(count), -1);
    fake_state().count_result = E_FAIL;
    EXPECT_EQ(core->compare_sensor_count(count), 0) << "an unavailable count changes nothing";
    EXPECT_EQ(core->table().sensores_conocidos, 1);
}

}  // namespace
