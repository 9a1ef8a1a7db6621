/*
 * Checks how the option row passes its settings on to the sensors and the tracker, with fake
 * sensors in place of devices. A test puts fakes into slots of the sensor table with attach, sets
 * fields of row_, calls one of its methods and looks at what the fakes recorded or at the state of
 * tracker_. Row and tracker keep their state between the steps of a test; gtest builds a new
 * fixture for each test.
 */
#include "app/option_row.h"
#include "platform/event.h"
#include "tests/support/fake_sensor.h"

#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

using namespace tracker;

namespace {

// Records every skeleton-tracking request it receives.
using RecordingSensor = test_support::FakeSensor;

class OptionRowTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (int k = 0; k < sensors::kSlotCount; ++k)
            if (events_[k] != platform::kInvalidHandle)
                platform::close_event(events_[k]);
    }
    RecordingSensor& attach(int k) {
        sensors_[k] = std::make_unique<RecordingSensor>();
        events_[k] = platform::create_event();
        // A reference is added for the pointer handed to the table, while the unique_ptr goes on
        // owning the fake.
        sensors_[k]->AddRef();
        table_.dispositivos[k].device = sensors::SensorRef::adopt(sensors_[k].get());
        table_.dispositivos[k].FSkeletonEvent = events_[k];
        return *sensors_[k];
    }

    // Declared before table_, so destroyed after it: the table holds raw pointers to these fakes
    // and must go first.
    std::array<std::unique_ptr<RecordingSensor>, sensors::kSlotCount> sensors_{};
    // Each slot is listed because an element left out would be zero-initialised, and TearDown
    // compares with kInvalidHandle.
    std::array<HANDLE, sensors::kSlotCount> events_{platform::kInvalidHandle, platform::kInvalidHandle,
                                                    platform::kInvalidHandle, platform::kInvalidHandle};
    sensors::SensorTable table_;
    TrackerCore tracker_;
    app::OptionRow row_;
};

TEST_F(OptionRowTest, SeatedAndNearSendTheirFlagsToEveryPresentSensorWithItsOwnEvent) {
    struct Case {
        bool seated, near_mode;
        DWORD flags;
    };
    // The flags add up from 1 as the base, 4 for seated and 8 for near mode, so both together give
    // 1 + 4 + 8 = 13.
    const Case cases[] = {{false, false, 1}, {true, false, 5}, {false, true, 9}, {true, true, 13}};
    RecordingSensor& first = attach(0);
    RecordingSensor& third = attach(2);
    for (const Case& c : cases) {
        // Cleared for each case, so that a size of 1 below means exactly one request per call.
        first.tracking.clear();
        third.tracking.clear();
        row_.seated = c.seated;
        row_.near_mode = c.near_mode;
        row_.apply_seated_near(table_, tracker_);

        EXPECT_EQ(row_.tracking_flags, c.flags);
        ASSERT_EQ(first.tracking.size(), 1u);
        EXPECT_EQ(first.tracking[0], std::make_pair(events_[0], c.flags));
        ASSERT_EQ(third.tracking.size(), 1u);
        EXPECT_EQ(third.tracking[0], std::make_pair(events_[2], c.flags));
        EXPECT_EQ(tracker_.options.seated, c.seated);
    }
}

TEST_F(OptionRowTest, SkeletonWaitIsTheEventWaitOnlyWhileAllSkeletonsIsOn) {
    row_.event_wait = 500;
    row_.all_skeletons = true;
    row_.apply_all_skeletons(tracker_);
    EXPECT_TRUE(tracker_.options.all_skeletons);
    EXPECT_EQ(tracker_.espera_evento, 500);

    row_.all_skeletons = false;
    row_.apply_all_skeletons(tracker_);
    EXPECT_FALSE(tracker_.options.all_skeletons);
    EXPECT_EQ(tracker_.espera_evento, 0);

    // A new wait of 120 must not get through while all_skeletons is still off from the step above.
    row_.event_wait = 120;
    row_.apply_event_wait(tracker_);
    EXPECT_EQ(tracker_.espera_evento, 0);
}

TEST_F(OptionRowTest, ChoosingTheMainDeviceShowsOnlyItsJointSetUnlessNearModeIsOn) {
    tracker_.joints(0).visible = true;
    row_.show_main_joint_set(2, tracker_);
    EXPECT_FALSE(tracker_.joints(0).visible);
    EXPECT_TRUE(tracker_.joints(2).visible);

    // Joint set 2 is still visible from the first step; with near mode on, choosing 1 adds to it
    // instead of replacing it.
    row_.near_mode = true;
    row_.show_main_joint_set(1, tracker_);
    EXPECT_TRUE(tracker_.joints(1).visible);
    EXPECT_TRUE(tracker_.joints(2).visible);
}

}  // namespace
