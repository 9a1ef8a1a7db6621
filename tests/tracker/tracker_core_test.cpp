/*
 * Drives the tracker core with fake sensors and a clock moved by hand, then checks the joint sets,
 * coordinates table, status, polylines and time stamps it leaves behind. The usual path is attach,
 * which fills a table slot with a sensor and a signalled event, then choose_main, which copies
 * that slot into the main record, then a tick and the expectations. Because of the copy, that
 * order matters. The free tests further down check the rounding to millimetres and the limb
 * lengths on a joint set built without a sensor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "platform/event.h"
#include "tests/support/fake_sensor.h"
#include "tracker/core/acquisition.h"
#include "tracker/core/tracker_core.h"

using namespace tracker;

namespace {

// A standing skeleton in runtime space, 2 m in front of the sensor, with every
// joint tracked; offset moves the whole body.
NUI_SKELETON_DATA standing(float offset = 0.0f) {
    // Rows follow the runtime's joint order: 0 to 3 run from the hip centre to the head, 4 to 7
    // and 8 to 11 are the left and right arms, 12 to 15 and 16 to 19 the legs. The right ankle
    // (18) is 0.02 m lower than the left one (14), so a test can tell which ankle the centring
    // puts on the floor.
    static const float pos[20][3] = {
        {0.00f, 0.00f, 2.0f},   {0.00f, 0.12f, 2.0f},   {0.00f, 0.50f, 2.0f},   {0.00f, 0.70f, 2.0f},
        {-0.18f, 0.48f, 2.0f},  {-0.22f, 0.20f, 2.0f},  {-0.24f, -0.05f, 2.0f}, {-0.25f, -0.12f, 2.0f},
        {0.18f, 0.48f, 2.0f},   {0.22f, 0.20f, 2.0f},   {0.24f, -0.05f, 2.0f},  {0.25f, -0.12f, 2.0f},
        {-0.10f, -0.05f, 2.0f}, {-0.11f, -0.50f, 2.0f}, {-0.11f, -0.90f, 2.0f}, {-0.11f, -0.95f, 1.9f},
        {0.10f, -0.05f, 2.0f},  {0.11f, -0.50f, 2.0f},  {0.11f, -0.92f, 2.0f},  {0.11f, -0.97f, 1.9f},
    };
    NUI_SKELETON_DATA d;
    d.eTrackingState = NUI_SKELETON_TRACKED;
    for (int j = 0; j < 20; ++j) {
        d.SkeletonPositions[j] = {pos[j][0] + offset, pos[j][1], pos[j][2], 1.0f};
        d.eSkeletonPositionTrackingState[j] = NUI_SKELETON_POSITION_TRACKED;
    }
    return d;
}

class Tracker : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Clock::set_instance(clock_);
        // The tracker finds the joint set of a sensor by its name, so the slots need different
        // names; the test that wants a clash renames one itself.
        for (int k = 0; k < sensors::kSlotCount; ++k)
            table_.dispositivos[k].nombre = "Device " + std::to_string(k + 1);
    }
    void TearDown() override {
        for (auto& s : sensors_)
            if (s.second != platform::kInvalidHandle)
                platform::close_event(s.second);
        // The clock is shared by the whole process; without this, a later test in the same program
        // could still run on this fixture's hand-driven time.
        platform::Clock::set_instance(nullptr);
    }

    // Puts a fake sensor with a signalled skeleton event into slot k.
    test_support::FakeSensor& attach(int k) {
        auto& entry = sensors_[k];
        entry.first = std::make_unique<test_support::FakeSensor>();
        entry.second = platform::create_event();
        // The event stays signalled after a read, so further ticks read next_frame again until a
        // test resets it.
        platform::set_event(entry.second);
        sensors::Tdispositivo& slot = table_.dispositivos[k];
        // adopt takes over a reference that already exists, so one is added here for the table to
        // give back; the unique_ptr goes on owning the object itself.
        entry.first->AddRef();
        slot.device = sensors::SensorRef::adopt(entry.first.get());
        slot.FSkeletonEvent = entry.second;
        return *entry.first;
    }
    // Copies the slot as it is now: call it after attach, because a device or event put into the
    // slot later does not reach the main record by itself.
    void choose_main(int k) { table_.principal = table_.dispositivos[k]; }

    std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>(46000.0);
    // Declared before the table, so the sensors outlive the references it holds.
    std::array<std::pair<std::unique_ptr<test_support::FakeSensor>, HANDLE>, sensors::kSlotCount> sensors_{};
    sensors::SensorTable table_;
    TrackerCore tracker_;
};

TEST_F(Tracker, FirstTrackedSkeletonIsTakenAndLaterOnesAreNotLookedAt) {
    auto& sensor = attach(0);
    sensor.next_frame.SkeletonData[3] = standing(0.5f);
    sensor.next_frame.SkeletonData[4] = standing(-0.5f);
    // A probe: if the scan went on past skeleton 3, this flag would turn clipped_top on.
    sensor.next_frame.SkeletonData[4].dwQualityFlags = NUI_SKELETON_QUALITY_CLIPPED_TOP;
    choose_main(0);
    tracker_.options.all_skeletons = false;
    // Limb lengths stay as sent, so the expected heights follow from the raw data: the right ankle
    // at -0.92 goes to 0 and the left one at -0.90 to 0.02.
    tracker_.options.const_limb_length = false;

    tracker_.tick(table_);

    EXPECT_TRUE(tracker_.skeleton_tracked);
    EXPECT_EQ(tracker_.skeleton_actual, 3);
    EXPECT_EQ(tracker_.status.text, "Tracked");
    EXPECT_EQ(tracker_.status.colour, StatusColour::Lime);
    EXPECT_FALSE(tracker_.status.clipped_top) << "skeleton 4 must not be looked at";
    EXPECT_EQ(sensor.smooth_calls, 1);
    // Centred: the hip centre sits at x = z = 0 and the lower ankle on the floor.
    EXPECT_FLOAT_EQ(tracker_.joints(0).positions[0].x, 0.0f);
    EXPECT_FLOAT_EQ(tracker_.joints(0).positions[0].z, 0.0f);
    EXPECT_FLOAT_EQ(tracker_.joints(0).positions[NUI_SKELETON_POSITION_ANKLE_RIGHT].y, 0.0f);
    EXPECT_NEAR(tracker_.joints(0).positions[NUI_SKELETON_POSITION_ANKLE_LEFT].y, 0.02f, 1e-6f);
    EXPECT_EQ(tracker_.joints(0).colours.size(), 20u);
    EXPECT_EQ(cuenta_no_inferreds(tracker_.joints(0)), 20);
}

TEST_F(Tracker, FrameWithoutTrackedSkeletonShowsNotTrackedAndClearsWarnings) {
    auto& sensor = attach(0);
    sensor.next_frame.SkeletonData[0].eTrackingState = NUI_SKELETON_POSITION_ONLY;
    choose_main(0);
    tracker_.options.all_skeletons = false;
    tracker_.status.clipped_left = true;
    tracker_.skeleton_tracked = true;

    tracker_.tick(table_);

    EXPECT_FALSE(tracker_.skeleton_tracked);
    EXPECT_EQ(tracker_.status.text, "Not Tracked");
    EXPECT_EQ(tracker_.status.colour, StatusColour::Red);
    EXPECT_FALSE(tracker_.status.clipped_left);
    EXPECT_EQ(sensor.smooth_calls, 0) << "only frames with a tracked skeleton are smoothed";
    EXPECT_TRUE(tracker_.joints(0).colours.empty());
}

TEST_F(Tracker, UnsignalledEventOrFailedReadChangesNothing) {
    auto& sensor = attach(0);
    sensor.next_frame.SkeletonData[0] = standing();
    choose_main(0);
    tracker_.options.all_skeletons = false;
    tracker_.tick(table_);
    ASSERT_EQ(sensor.frames_read, 1);
    ASSERT_TRUE(tracker_.skeleton_tracked);

    // 100 ms keeps the last frame inside the half-second limit, so the skeleton is not dropped for
    // its age and the unsignalled event alone is under test.
    clock_->advance_ms(100);
    platform::reset_event(table_.principal.FSkeletonEvent);
    tracker_.tick(table_);
    EXPECT_EQ(sensor.frames_read, 1);

    platform::set_event(table_.principal.FSkeletonEvent);
    // Here the event is signalled but the read itself fails; the tick leaves the result of the
    // last good frame in place and does not report a lost skeleton.
    sensor.frame_result = E_NUI_FRAME_NO_DATA;
    tracker_.tick(table_);
    EXPECT_TRUE(tracker_.skeleton_tracked);
    EXPECT_EQ(tracker_.status.text, "Tracked");
    EXPECT_EQ(tracker_.status.colour, StatusColour::Lime);
}

// A sensor pulled out mid-run delivers no more frames; its last skeleton must
// not go on being assessed as a worker standing still.
TEST_F(Tracker, ASensorSilentForMoreThanHalfASecondIsNotTracked) {
    auto& sensor = attach(0);
    sensor.next_frame.SkeletonData[0] = standing();
    choose_main(0);
    tracker_.options.all_skeletons = false;
    tracker_.tick(table_);
    ASSERT_TRUE(tracker_.skeleton_tracked);

    platform::reset_event(table_.principal.FSkeletonEvent);
    // The steps add up to 300, 500 and 501 ms of silence. Exactly 500 ms still counts as tracked;
    // the first tick beyond it drops the skeleton.
    for (const auto& [advance, tracked] : {std::pair{300, true}, std::pair{200, true}, std::pair{1, false}}) {
        clock_->advance_ms(advance);
        tracker_.tick(table_);
        EXPECT_EQ(tracker_.skeleton_tracked, tracked) << "after " << advance << " ms more";
    }
    EXPECT_EQ(tracker_.status.text, "Not Tracked");
    EXPECT_EQ(tracker_.status.colour, StatusColour::Red);

    // Frames coming back track again at once.
    platform::set_event(table_.principal.FSkeletonEvent);
    tracker_.tick(table_);
    EXPECT_TRUE(tracker_.skeleton_tracked);
    EXPECT_EQ(tracker_.status.text, "Tracked");
}

// Nothing may tick the pipeline (the tracker window closed, a detection that
// stopped it): a reader still never gets a skeleton older than the limit.
TEST_F(Tracker, AcquisitionReadsAsStaleOnceTheLastFrameIsOlderThanHalfASecondWithoutAnyTick) {
    auto& sensor = attach(0);
    sensor.next_frame.SkeletonData[0] = standing();
    choose_main(0);
    // Acquisition has a tracker core of its own, so the options are set through core() and the
    // fixture's tracker_ plays no part here.
    Acquisition acquisition(table_);
    acquisition.core().options.all_skeletons = false;
    EXPECT_EQ(acquisition.tracking(), Tracking::NotTracked) << "nothing read yet";
    acquisition.tick();
    ASSERT_TRUE(acquisition.core().skeleton_tracked);

    for (const auto& [advance, expected] :
         {std::pair{0, Tracking::Tracked}, std::pair{500, Tracking::Tracked}, std::pair{1, Tracking::Stale}}) {
        clock_->advance_ms(advance);
        // The age is worked out when tracking() is called: at 0 and 500 ms the answer is Tracked,
        // at 501 ms Stale, with no tick in between to update the core.
        EXPECT_EQ(acquisition.tracking(), expected) << "after " << advance << " ms more";
        EXPECT_EQ(acquisition.skeleton_tracked(), expected == Tracking::Tracked);
    }

    // The next frame read is fresh again; one without a skeleton is not tracked.
    acquisition.tick();
    EXPECT_EQ(acquisition.tracking(), Tracking::Tracked);
    sensor.next_frame.SkeletonData[0].eTrackingState = NUI_SKELETON_NOT_TRACKED;
    // Two seconds make the earlier frame stale, so an answer of NotTracked and not Stale has to
    // come from the frame read by the next tick.
    clock_->advance_ms(2000);
    acquisition.tick();
    EXPECT_EQ(acquisition.tracking(), Tracking::NotTracked);
}

TEST_F(Tracker, ASkeletonWithAJointThatIsNotANumberIsNotTrackedForThatFrame) {
    auto& sensor = attach(0);
    choose_main(0);
    tracker_.options.all_skeletons = false;
    tracker_.options.const_limb_length = false;
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        for (const int coordinate : {0, 1, 2}) {
            // Rebuilt each round, so one coordinate at a time is bad: three values times three
            // coordinates give nine frames.
            sensor.next_frame.SkeletonData[0] = standing();
            Vector4& knee = sensor.next_frame.SkeletonData[0].SkeletonPositions[NUI_SKELETON_POSITION_KNEE_LEFT];
            (coordinate == 0 ? knee.x : coordinate == 1 ? knee.y : knee.z) = bad;
            tracker_.tick(table_);
            EXPECT_FALSE(tracker_.skeleton_tracked) << bad << " in coordinate " << coordinate;
            EXPECT_EQ(tracker_.status.text, "Not Tracked");
            for (const TVector3f& q : tracker_.joints(0).positions)
                EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
        }
    }
    // A later skeleton of the same frame that is whole is taken.
    sensor.next_frame.SkeletonData[1] = standing(0.3f);
    tracker_.tick(table_);
    EXPECT_TRUE(tracker_.skeleton_tracked);
    EXPECT_EQ(tracker_.skeleton_actual, 1);
}

TEST_F(Tracker, ClippingFlagsShowExactlyTheirWarnings) {
    auto& sensor = attach(0);
    sensor.next_frame.SkeletonData[0] = standing();
    sensor.next_frame.SkeletonData[0].dwQualityFlags =
        NUI_SKELETON_QUALITY_CLIPPED_BOTTOM | NUI_SKELETON_QUALITY_CLIPPED_LEFT;
    choose_main(0);
    tracker_.tick(table_);
    EXPECT_TRUE(tracker_.status.clipped_bottom);
    EXPECT_TRUE(tracker_.status.clipped_left);
    EXPECT_FALSE(tracker_.status.clipped_top);
    EXPECT_FALSE(tracker_.status.clipped_right);
}

// Real Time off in the window, or frames that no assessment tick reads in a
// headless run: the sets and the table freeze, the rest moves on.
class TrackerFreeze : public Tracker, public ::testing::WithParamInterface<bool> {};

TEST_P(TrackerFreeze, SetsAndTableWhileStatusAndStampsMove) {
    auto& sensor = attach(0);
    sensor.next_frame.SkeletonData[0] = standing();
    choose_main(0);
    tracker_.options.all_skeletons = false;
    tracker_.tick(table_);
    const auto frozen = tracker_.joints(0).positions;
    const auto table_before = tracker_.table_model.revision;
    const std::string cell = tracker_.table_model.rows[3].cells[1];

    // Both candidates are bool lvalues, so the conditional expression names one of them and the
    // assignment switches that one off: true stops options.real_time, false stops fill_sets.
    const bool real_time_off = GetParam();
    (real_time_off ? tracker_.options.real_time : tracker_.fill_sets) = false;
    clock_->advance_ms(1000);
    sensor.next_frame.SkeletonData[0] = standing(0.3f);
    // The 0.3 m offset disappears in centring, so the head is also raised relative to the other
    // joints.
    sensor.next_frame.SkeletonData[0].SkeletonPositions[3].y += 0.2f;
    sensor.next_frame.SkeletonData[0].dwQualityFlags = NUI_SKELETON_QUALITY_CLIPPED_RIGHT;
    tracker_.tick(table_);

    EXPECT_EQ(std::memcmp(&frozen, &tracker_.joints(0).positions, sizeof frozen), 0);
    EXPECT_EQ(tracker_.table_model.revision, table_before);
    EXPECT_EQ(tracker_.table_model.rows[3].cells[1], cell);
    EXPECT_TRUE(tracker_.status.clipped_right);
    EXPECT_TRUE(tracker_.skeleton_tracked);
    EXPECT_DOUBLE_EQ(table_.dispositivos[0].skeleton_tracked_time, clock_->now_datetime());
}

INSTANTIATE_TEST_SUITE_P(RealTimeOffOrUnreadFrame, TrackerFreeze, ::testing::Bool());

TEST_F(Tracker, AllSkeletonsLoopVisitsEveryPresentSlotAndRestoresTheMainRecord) {
    auto& first = attach(0);
    auto& third = attach(2);
    first.next_frame.SkeletonData[0] = standing();
    third.next_frame.SkeletonData[1] = standing(0.4f);
    third.next_frame.SkeletonData[1].SkeletonPositions[3].y = 0.9f;
    choose_main(0);
    // 77 marks the main record's frame. The loop reads a frame from each of the two sensors on its
    // way, so finding the same bytes afterwards shows that the record was put back.
    table_.principal.FSkeletonFrame.dwFrameNumber = 77;
    const sensors::Tdispositivo before = table_.principal;

    tracker_.tick(table_);

    EXPECT_EQ(first.frames_read, 1);
    EXPECT_EQ(third.frames_read, 1);
    EXPECT_EQ(std::memcmp(&before.FSkeletonFrame, &table_.principal.FSkeletonFrame, sizeof before.FSkeletonFrame), 0);
    EXPECT_EQ(table_.principal.device.get(), before.device.get());
    EXPECT_EQ(table_.principal.nombre, before.nombre);
    EXPECT_EQ(table_.principal.skeleton_tracked_time, before.skeleton_tracked_time);
    EXPECT_GT(table_.dispositivos[2].skeleton_tracked_time, 0.0);
    EXPECT_EQ(tracker_.skeleton_actual, 1) << "describes the last sensor visited";
    EXPECT_EQ(tracker_.table_model.revision, 0u) << "the table is not refreshed with All Skeletons on";
    EXPECT_EQ(tracker_.joints(2).colours.size(), 20u);
}

TEST_F(Tracker, SkeletonGoesToTheHigherSlotWhenTwoSlotsShareAName) {
    auto& sensor = attach(0);
    sensor.next_frame.SkeletonData[0] = standing();
    // Slot 3 now has the name of slot 0. The search by name ends on the higher slot, so the joints
    // read from slot 0's sensor land in set 3, and both slots get the time stamp.
    table_.dispositivos[3].nombre = "Device 1";
    choose_main(0);
    tracker_.options.all_skeletons = false;
    tracker_.tick(table_);
    EXPECT_TRUE(tracker_.joints(0).colours.empty());
    EXPECT_EQ(tracker_.joints(3).colours.size(), 20u);
    EXPECT_GT(table_.dispositivos[0].skeleton_tracked_time, 0.0);
    EXPECT_GT(table_.dispositivos[3].skeleton_tracked_time, 0.0);
}

TEST_F(Tracker, InferredAndNotTrackedJointsCarryTheirColours) {
    auto& sensor = attach(0);
    sensor.next_frame.SkeletonData[0] = standing();
    sensor.next_frame.SkeletonData[0].eSkeletonPositionTrackingState[5] = NUI_SKELETON_POSITION_INFERRED;
    sensor.next_frame.SkeletonData[0].eSkeletonPositionTrackingState[6] = NUI_SKELETON_POSITION_NOT_TRACKED;
    choose_main(0);
    tracker_.options.all_skeletons = false;
    tracker_.tick(table_);
    const JointSet& set = tracker_.joints(0);
    // An inferred joint is yellow in the joint set but orange in the table, so the two need
    // separate colour mappings; red for an untracked joint is the same in both.
    EXPECT_EQ(set.colours[5], (Rgba{1, 1, 0, 1}));
    EXPECT_EQ(set.colours[6], (Rgba{1, 0, 0, 1}));
    EXPECT_FALSE(joint_tracked(set, 5));
    EXPECT_EQ(cuenta_no_inferreds(set), 18);
    EXPECT_EQ(tracker_.table_model.rows[5].colour, (platform::Rgb8{255, 128, 0}));
    EXPECT_EQ(tracker_.table_model.rows[6].colour, (platform::Rgb8{255, 0, 0}));
    EXPECT_EQ(tracker_.table_model.rows[0].colour, (platform::Rgb8{255, 255, 255}));
}

// In millimetres the inputs are 0.5, 1.5, -2.5 and 1234.4. Rounding halves away from zero would
// give 1 and -3 for the first and third.
TEST(Table, MillimetresRoundHalvesToEven) {
    EXPECT_EQ(metres_to_mm(0.0005f), 0);
    EXPECT_EQ(metres_to_mm(0.0015f), 2);
    EXPECT_EQ(metres_to_mm(-0.0025f), -2);
    EXPECT_EQ(metres_to_mm(1.2344f), 1234);
}

TEST(Table, CellsStartAsDashes) {
    const CoordinatesTable table;
    for (const auto& row : table.rows)
        for (const auto& cell : row.cells)
            EXPECT_EQ(cell, "-");
}

JointSet filled_set() {
    JointSet set;
    const auto d = standing();
    for (int j = 0; j < 20; ++j)
        set.positions[j] = {d.SkeletonPositions[j].x, d.SkeletonPositions[j].y + 1.0f, d.SkeletonPositions[j].z};
    return set;
}

double distance(const JointSet& s, int a, int b) { return geometry::length(s.positions[a] - s.positions[b]); }

TEST(LimbLengths, StandingBonesTakeTheirShareOfTheHeight) {
    JointSet set = filled_set();
    const auto hip = set.positions[0];
    // With a height of 175 cm the bone from hip centre to spine gets 0.07 x 1.75 = 0.1225 m and
    // the thigh 0.16 x 1.75 = 0.28 m. The hip centre is the root of the chain, so its bytes must
    // not change.
    normaliza_miembros(set, 175, false);
    EXPECT_NEAR(distance(set, 1, 0), 0.1225, 1e-6);
    EXPECT_NEAR(distance(set, 17, 16), 0.28, 1e-6);
    EXPECT_NEAR(distance(set, 19, 18), 0.07 * 1.75, 1e-6);
    EXPECT_EQ(std::memcmp(&hip, &set.positions[0], sizeof hip), 0);
}

TEST(LimbLengths, SeatedListMovesOnlyTheUpperBodyWithALongerHead) {
    JointSet set = filled_set();
    const JointSet before = set;
    normaliza_miembros(set, 175, true);
    EXPECT_NEAR(distance(set, 3, 2), 0.14, 1e-6);
    // These joints lie outside the seated bones' reach; joints 3 to 11, the head and the arms, are
    // left out of the list because they may move.
    for (int j : {0, 1, 2, 12, 13, 14, 15, 16, 17, 18, 19})
        EXPECT_EQ(std::memcmp(&before.positions[j], &set.positions[j], sizeof set.positions[j]), 0) << j;
}

TEST(LimbLengths, ZeroLengthBoneLeavesNoNaN) {
    JointSet set = filled_set();
    // A bone of length zero has no direction to stretch along, and dividing by its length would
    // give NaN. The knee therefore stays on the hip, and the shank is laid out from there.
    set.positions[13] = set.positions[12];  // knee on the hip
    normaliza_miembros(set, 175, false);
    for (const auto& p : set.positions)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_EQ(std::memcmp(&set.positions[13], &set.positions[12], sizeof set.positions[12]), 0);
    EXPECT_NEAR(distance(set, 14, 13), 0.28, 1e-6) << "the shank still hangs from the knee";
}

TEST_F(Tracker, PolylinesHaveThirtyTwoNodesStandingAndFourteenSeated) {
    auto& sensor = attach(0);
    sensor.next_frame.SkeletonData[0] = standing();
    choose_main(0);
    tracker_.options.all_skeletons = false;
    tracker_.tick(table_);
    // tick fills the joint sets; the polylines and the visible flags are brought up to date by
    // this separate call, which therefore comes after it.
    tracker_.refresca_skeletons(table_, clock_->now_datetime());
    EXPECT_EQ(tracker_.line(0).node_count, 32);
    EXPECT_EQ(std::memcmp(&tracker_.line(0).nodes[31], &tracker_.joints(0).positions[19], sizeof(TVector3f)), 0);
    EXPECT_TRUE(tracker_.joints(0).visible);

    tracker_.options.seated = true;
    tracker_.refresca_skeletons(table_, clock_->now_datetime());
    EXPECT_EQ(tracker_.line(0).node_count, 14);
}

TEST_F(Tracker, AllSkeletonsHidesASetAfterFiveHundredMillisecondsButKeepsItsPolyline) {
    auto& first = attach(0);
    auto& second = attach(1);
    first.next_frame.SkeletonData[0] = standing();
    second.next_frame.SkeletonData[0] = standing(0.5f);
    choose_main(0);
    tracker_.tick(table_);
    tracker_.refresca_skeletons(table_, clock_->now_datetime());
    ASSERT_TRUE(tracker_.joints(1).visible);
    ASSERT_EQ(tracker_.line(1).node_count, 32);

    // Device 2 stops delivering; Device 1 keeps tracking.
    platform::reset_event(table_.dispositivos[1].FSkeletonEvent);
    // 600 ms is past the limit for Device 2, whereas the tick below gives Device 1 a new stamp
    // before the refresh looks at the ages.
    clock_->advance_ms(600);
    tracker_.tick(table_);
    tracker_.refresca_skeletons(table_, clock_->now_datetime());
    EXPECT_TRUE(tracker_.joints(0).visible);
    EXPECT_FALSE(tracker_.joints(1).visible);
    EXPECT_TRUE(tracker_.joints_mix.visible);
    EXPECT_EQ(tracker_.line(1).node_count, 32);
}

TEST_F(Tracker, SmoothingEditsMapToTheirParameters) {
    // The first three values are tenths and the last two hundredths: 3 becomes 0.3 and 4 becomes
    // 0.04.
    tracker_.lee_suavizado({10, 0, 3, 100, 4});
    EXPECT_FLOAT_EQ(tracker_.parametros_suavizado.fSmoothing, 1.0f);
    EXPECT_FLOAT_EQ(tracker_.parametros_suavizado.fCorrection, 0.0f);
    EXPECT_FLOAT_EQ(tracker_.parametros_suavizado.fPrediction, 0.3f);
    EXPECT_FLOAT_EQ(tracker_.parametros_suavizado.fJitterRadius, 1.0f);
    EXPECT_FLOAT_EQ(tracker_.parametros_suavizado.fMaxDeviationRadius, 0.04f);
}

TEST_F(Tracker, SeatedCentringPutsTheShoulderCentreOneMetreUp) {
    auto& sensor = attach(0);
    sensor.next_frame.SkeletonData[0] = standing(0.2f);
    choose_main(0);
    tracker_.options.all_skeletons = false;
    tracker_.options.seated = true;
    tracker_.options.const_limb_length = false;
    tracker_.tick(table_);
    // The raw shoulder centre is (0.2, 0.5, 2.0). Seated, it is the reference for the centring in
    // place of hip and ankles, so the body moves by -0.2, +0.5 and -2.0.
    const auto& sc = tracker_.joints(0).positions[NUI_SKELETON_POSITION_SHOULDER_CENTER];
    EXPECT_FLOAT_EQ(sc.x, 0.0f);
    EXPECT_FLOAT_EQ(sc.y, 1.0f);
    EXPECT_FLOAT_EQ(sc.z, 0.0f);
}

}  // namespace
