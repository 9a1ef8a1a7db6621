// The simulated runtime as the application meets it: loaded from the
// application's folder through nui::RuntimeLibrary, driven in manual time.
#include <gtest/gtest.h>

#include "tests/support/runtime_handles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nui/runtime_binding.h"
#include "platform/event.h"
#include "runtimes/sim/sim_control.h"

namespace {

// Covers the depth, colour and skeleton streams opened by the tests below, so one set of flags
// serves them all.
constexpr DWORD kInitFlags = NUI_INITIALIZE_FLAG_USES_DEPTH_AND_PLAYER_INDEX | NUI_INITIALIZE_FLAG_USES_COLOR |
                             NUI_INITIALIZE_FLAG_USES_SKELETON | NUI_INITIALIZE_FLAG_USES_DEPTH;
// For the few steps taken in a test, each one crosses exactly one frame time: 34, 68 and 102 ms
// lie just past 33.3, 66.7 and 100 ms.
constexpr int kFrameMs = 34;  // a little more than one frame at 30 fps

// The lambda runs once, on the first call, and later calls return the same library. The tests in
// this process therefore share one runtime and its state.
nui::RuntimeLibrary& runtime() {
    static nui::RuntimeLibrary* library = [] {
        auto* lib = new nui::RuntimeLibrary;  // stays loaded, as in the application
        // ctest names the application's folder; run by hand, it is next to tests/.
        const char* dir = std::getenv("POSTURION_BIN_DIR");
        // Without the variable, the folder comes from the path of the running test program, which
        // /proc/self/exe links to on Linux: a program in build/tests looks in build/tests/../bin.
        const std::string bin =
            dir ? std::string(dir) : std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/../bin";
        const std::string path = bin + "/" + nui::kSimRuntimeFileName;
        const nui::BindResult bound = lib->carga_runtime(path);
        // ASSERT cannot be used in a function that returns a value. A failed load is recorded
        // here, and SetUp() then stops the test on bound().
        EXPECT_TRUE(bound.ok) << bound.error;
        return lib;
    }();
    return *library;
}

// A sensor of the simulated runtime bound for this process.
class Sensor : public test_support::ScopedSensor {
public:
    Sensor() = default;
    // The index counts attached sensors only. The outcome of the creation is kept in result, and p
    // is null when there is no such sensor, so check result before using the arrow.
    explicit Sensor(int index) : ScopedSensor(runtime().api(), index) {}
};

using Event = test_support::ScopedEvent;

// What the device-status callback saw.
struct StatusLog {
    struct Report {
        HRESULT status;
        std::wstring device;
        std::thread::id thread;
    };
    // Guards reports, which the callback fills from a thread of the runtime while the test reads
    // it.
    std::mutex mutex;
    std::vector<Report> reports;

    // Static so that it fits a plain function pointer; the log itself comes back through the last
    // argument, the pointer registered together with the callback.
    static void record(HRESULT status, const wchar_t*, const wchar_t* device, void* self) {
        auto* log = static_cast<StatusLog*>(self);
        std::lock_guard lock(log->mutex);
        // The device name is copied into the report, so the runtime's string need not outlive the
        // call. A null name becomes an empty string. The thread id lets tests check that the call
        // came from elsewhere.
        log->reports.push_back({status, device ? device : L"", std::this_thread::get_id()});
    }
    // Hands over the reports and leaves the list empty in one locked step, so a second call shows
    // only what arrived in between.
    std::vector<Report> taken() {
        std::lock_guard lock(mutex);
        return std::exchange(reports, {});
    }
};

// The runtime outlives each test, so a test loads its own configuration and TearDown() leaves one
// without sensors for the next.
class SimRuntime : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime().bound());
        ASSERT_TRUE(control.ok());
        // From here simulated time moves only through control.advance(), so frames and scheduled
        // events do not depend on how fast the test runs.
        control.set_manual_time(true);
    }
    void TearDown() override {
        // This must come before the configuration is replaced. A StatusLog declared in the test
        // body is already destroyed by now, and a status report caused by the sensors going away
        // would write to it.
        api.NuiSetDeviceStatusCallback(nullptr, nullptr);
        control.load_config("", "empty.sim");
    }
    // An empty string from load_config() means success; otherwise it is the error text, which the
    // failed comparison prints.
    void load(const std::string& text) { ASSERT_EQ(control.load_config(text), ""); }

    const nui::NuiRuntime& api = runtime().api();
    sim::SimControl control{runtime().handle()};
};

TEST_F(SimRuntime, ExportsTheInterfaceVersion) {
    // Looked up in the loaded library itself, so the comparison is between what that library was
    // built with and the constant this test was built with.
    auto version =
        reinterpret_cast<PosturionNuiInterfaceVersionFn>(dlsym(runtime().handle(), kNuiInterfaceVersionExport));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version(), kNuiInterfaceVersion);
}

TEST_F(SimRuntime, FiveConfiguredSensorsAreAllCounted) {
    load("[sensor]\n[sensor]\n[sensor]\n[sensor]\n[sensor]\n");
    // Starts at an impossible count, so a call that succeeds without writing it is noticed.
    int count = -1;
    ASSERT_EQ(api.NuiGetSensorCount(&count), S_OK);
    EXPECT_EQ(count, 5);
    Sensor last(4);
    ASSERT_EQ(last.result, S_OK);
    EXPECT_STREQ(last->NuiUniqueId(), L"SIM-0005");
    EXPECT_EQ(last->NuiInstanceIndex(), 4);
    // One past the last valid index, since five sensors have the indices 0 to 4.
    Sensor beyond(5);
    EXPECT_EQ(beyond.result, E_NUI_BADIINDEX);
    EXPECT_EQ(beyond.p, nullptr);
}

// A sensor that is not ready can still be created and asked for its status. Only initialising it
// fails, with the same code that the status gives.
TEST_F(SimRuntime, ANotReadySensorReportsItsStatusAndDoesNotInitialise) {
    load("[sensor]\nstatus = ready\n[sensor]\nstatus = not-ready\n");
    Sensor ready(0);
    Sensor not_ready(1);
    ASSERT_EQ(not_ready.result, S_OK);
    EXPECT_EQ(ready->NuiStatus(), S_OK);
    EXPECT_EQ(ready->NuiInitialize(kInitFlags), S_OK);
    EXPECT_EQ(not_ready->NuiStatus(), E_NUI_NOTREADY);
    EXPECT_EQ(not_ready->NuiInitialize(kInitFlags), E_NUI_NOTREADY);
}

TEST_F(SimRuntime, SensorsNotAttachedAreNotCounted) {
    load("[sensor]\nid = A\nattached = no\n[sensor]\nid = B\n");
    EXPECT_EQ(control.attached_count(), 1);
    // A is configured first but not attached, so index 0 goes to B.
    Sensor first(0);
    ASSERT_EQ(first.result, S_OK);
    EXPECT_STREQ(first->NuiUniqueId(), L"B");
}

struct TiltCase {
    LONG asked;
    LONG expected;
};

void PrintTo(const TiltCase& t, std::ostream* os) { *os << t.asked << " gives " << t.expected; }

// Combines the fixture with the table's parameter. TestWithParam cannot be used here, as it would
// bring in testing::Test a second time.
class SimTilt : public SimRuntime, public testing::WithParamInterface<TiltCase> {};

TEST_P(SimTilt, IsClampedAndReadsBack) {
    load("[sensor]\ntilt = 5\n");
    Sensor s(0);
    LONG angle = 0;
    ASSERT_EQ(s->NuiCameraElevationGetAngle(&angle), S_OK);
    EXPECT_EQ(angle, 5);
    // An angle outside -27 to 27 is not an error: the call returns S_OK and the sensor goes to the
    // nearest limit, so 40 reads back as 27.
    EXPECT_EQ(s->NuiCameraElevationSetAngle(GetParam().asked), S_OK);
    ASSERT_EQ(s->NuiCameraElevationGetAngle(&angle), S_OK);
    EXPECT_EQ(angle, GetParam().expected);
    // The control interface, addressing the sensor by id, must agree with what the application
    // reads.
    EXPECT_EQ(control.tilt("SIM-0001"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SimTilt,
                         testing::Values(TiltCase{12, 12}, TiltCase{-27, -27}, TiltCase{40, 27}, TiltCase{-90, -27}));

TEST_F(SimRuntime, AConfigurationThatDoesNotParseGivesNoSensorsAndSaysWhy) {
    EXPECT_EQ(control.load_config("[sensor]\n[sensor]\ntilt = 99\n", "bad.sim"),
              "Simulated sensor configuration bad.sim:3: 'tilt' must be a whole number from -27 to 27, not '99'");
    // The first section was valid, yet it gives no sensor either: a configuration is taken whole
    // or not at all.
    EXPECT_EQ(control.attached_count(), 0);
    // The application asks the library for this text and the test asks the control; both must give
    // the same message.
    EXPECT_STREQ(runtime().startup_error().c_str(), control.startup_error().c_str());
    // A valid configuration after a refused one loads without error, so a failure does not stick.
    EXPECT_EQ(control.load_config("[sensor]\n"), "");
}

TEST_F(SimRuntime, TheConfigurationIsReadFromTheFileNamedByPosturionSim) {
    const std::string path = testing::TempDir() + "sim_runtime_test.sim";
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[sensor]\n[sensor]\nstatus = not-powered\n", f);
        std::fclose(f);
    }
    // The runtime is loaded into this process, so it sees the changed environment at the next
    // reload_config().
    setenv("POSTURION_SIM", path.c_str(), 1);
    EXPECT_EQ(control.reload_config(), "");
    EXPECT_EQ(control.attached_count(), 2);

    // The variable still names the file, which is now gone. The reload must report that and also
    // drop the two sensors loaded before, not keep them.
    std::remove(path.c_str());
    EXPECT_EQ(control.reload_config(),
              "Simulated sensor configuration " + path + ": cannot open the sim configuration");
    EXPECT_EQ(control.attached_count(), 0);
    // A folder is not a configuration of no sensors: it is refused by name.
    const std::string folder = testing::TempDir();
    setenv("POSTURION_SIM", folder.c_str(), 1);
    EXPECT_EQ(control.reload_config(),
              "Simulated sensor configuration " + folder + ": is a folder, not a sim configuration");
    EXPECT_EQ(control.attached_count(), 0);
    // The environment belongs to the whole process, so a name left here would reach later tests
    // that reload.
    unsetenv("POSTURION_SIM");
}

TEST_F(SimRuntime, ADepthFrameArrivesThroughTheEventAndHonoursThePitch) {
    load("[runtime]\nscenario = standing\n[sensor]\ndepth_pitch = 1400\n");
    Sensor s(0);
    ASSERT_EQ(s->NuiInitialize(kInitFlags), S_OK);
    // Player indices are given only while skeleton tracking runs.
    Event skeleton;
    ASSERT_EQ(s->NuiSkeletonTrackingEnable(skeleton.h, NUI_SKELETON_TRACKING_FLAG_SUPPRESS_NO_FRAME_DATA), S_OK);
    Event ready;
    HANDLE stream = nullptr;
    // The 2 is the number of frames the caller may hold at once, and the event is signalled when a
    // frame is waiting.
    ASSERT_EQ(s->NuiImageStreamOpen(NUI_IMAGE_TYPE_DEPTH_AND_PLAYER_INDEX, NUI_IMAGE_RESOLUTION_640x480, 0, 2, ready.h,
                                    &stream),
              S_OK);
    NUI_IMAGE_FRAME frame;
    // No simulated time has passed yet, so there is neither a signal nor a frame.
    EXPECT_FALSE(ready.signalled());
    EXPECT_EQ(s->NuiImageStreamGetNextFrame(stream, 0, &frame), E_NUI_FRAME_NO_DATA);

    ASSERT_EQ(control.advance(kFrameMs), S_OK);
    ASSERT_TRUE(ready.signalled());
    ASSERT_EQ(s->NuiImageStreamGetNextFrame(stream, 0, &frame), S_OK);
    EXPECT_FALSE(ready.signalled()) << "taking the only frame resets the event";
    EXPECT_EQ(frame.eImageType, NUI_IMAGE_TYPE_DEPTH_AND_PLAYER_INDEX);
    EXPECT_EQ(frame.eResolution, NUI_IMAGE_RESOLUTION_640x480);
    EXPECT_EQ(frame.dwFrameNumber, 1u);
    // The stamp is the frame's own time, 1000 / 30 cut to 33, and not the 34 ms to which the clock
    // was advanced.
    EXPECT_EQ(frame.liTimeStamp, 33);

    NUI_LOCKED_RECT rect;
    ASSERT_EQ(frame.pFrameTexture->LockRect(0, &rect, nullptr, 0), S_OK);
    EXPECT_EQ(rect.Pitch, 1400);
    // The size counts the padded rows: 1400 * 480 = 672000 bytes.
    EXPECT_EQ(rect.size, 1400 * 480);
    // Rows start Pitch bytes apart, not 640 * 2 = 1280: here 120 bytes of padding end each row,
    // and ignoring them would read from the wrong place. memcpy reads the two bytes without
    // assuming alignment.
    auto pixel = [&](int column, int row) {
        std::uint16_t v;
        std::memcpy(&v, rect.pBits + row * rect.Pitch + column * 2, 2);
        return v;
    };
    // The standing worker's belly is straight ahead, about 2.9 m away; beside
    // him the floor or wall carries no player.
    const std::uint16_t body = pixel(320, 200);
    // A depth pixel carries the player index in its low 3 bits and the distance in millimetres
    // above them. Player 1 at 2880 mm would be 2880 * 8 + 1 = 23041.
    EXPECT_EQ(body & NUI_IMAGE_PLAYER_INDEX_MASK, 1);
    EXPECT_NEAR(body >> NUI_IMAGE_PLAYER_INDEX_SHIFT, 2880, 150);
    for (int row : {0, 200, 479})
        EXPECT_EQ(pixel(20, row) & NUI_IMAGE_PLAYER_INDEX_MASK, 0) << row;
    EXPECT_EQ(frame.pFrameTexture->UnlockRect(0), S_OK);
    EXPECT_EQ(s->NuiImageStreamReleaseFrame(stream, &frame), S_OK);
    EXPECT_EQ(s->NuiImageStreamReleaseFrame(stream, &frame), E_INVALIDARG) << "released twice";
}

// Uses the functions that take no sensor object. Here the runtime hands out a pointer to its
// frame, whereas the sensor's method fills a struct of the caller.
TEST_F(SimRuntime, ColourFramesAreBgrxAtTheDefaultPitch) {
    load("[sensor]\n");
    EXPECT_EQ(api.NuiInitialize(kInitFlags), S_OK);
    Event ready;
    HANDLE stream = nullptr;
    ASSERT_EQ(api.NuiImageStreamOpen(NUI_IMAGE_TYPE_COLOR, NUI_IMAGE_RESOLUTION_640x480, 0, 2, ready.h, &stream), S_OK);
    ASSERT_EQ(control.advance(kFrameMs), S_OK);
    const NUI_IMAGE_FRAME* frame = nullptr;
    ASSERT_EQ(api.NuiImageStreamGetNextFrame(stream, 0, &frame), S_OK);
    NUI_LOCKED_RECT rect;
    ASSERT_EQ(frame->pFrameTexture->LockRect(0, &rect, nullptr, 0), S_OK);
    EXPECT_EQ(rect.Pitch, 2560);
    // The fourth byte of the last pixel: 479 * 2560 + 639 * 4 + 3 = 1228799, the very end of a 640
    // x 480 image of 4 bytes per pixel. It is filled with 0xFF.
    EXPECT_EQ(rect.pBits[479 * rect.Pitch + 639 * 4 + 3], 0xFF);
    EXPECT_EQ(api.NuiImageStreamReleaseFrame(stream, frame), S_OK);
    api.NuiShutdown();
}

// The stream is opened with a limit of 2. Two frames are held, so the third request is refused
// until one is released, and the refusal must not use up the waiting frame.
TEST_F(SimRuntime, AtMostTheFrameLimitIsOutAtOnce) {
    load("[sensor]\n");
    Sensor s(0);
    ASSERT_EQ(s->NuiInitialize(kInitFlags), S_OK);
    Event ready;
    HANDLE stream = nullptr;
    ASSERT_EQ(s->NuiImageStreamOpen(NUI_IMAGE_TYPE_COLOR, NUI_IMAGE_RESOLUTION_640x480, 0, 2, ready.h, &stream), S_OK);
    NUI_IMAGE_FRAME first, second, third;
    ASSERT_EQ(control.advance(kFrameMs), S_OK);
    ASSERT_EQ(s->NuiImageStreamGetNextFrame(stream, 0, &first), S_OK);
    ASSERT_EQ(control.advance(kFrameMs), S_OK);
    ASSERT_EQ(s->NuiImageStreamGetNextFrame(stream, 0, &second), S_OK);
    // Both frames are still held, so they must not share a texture, or the second would overwrite
    // the first.
    EXPECT_NE(first.pFrameTexture, second.pFrameTexture);
    ASSERT_EQ(control.advance(kFrameMs), S_OK);
    EXPECT_EQ(s->NuiImageStreamGetNextFrame(stream, 0, &third), E_NUI_FRAME_LIMIT_EXCEEDED);
    EXPECT_TRUE(ready.signalled()) << "the waiting frame is still there";
    ASSERT_EQ(s->NuiImageStreamReleaseFrame(stream, &first), S_OK);
    ASSERT_EQ(s->NuiImageStreamGetNextFrame(stream, 0, &third), S_OK);
    EXPECT_GT(third.dwFrameNumber, second.dwFrameNumber);
    EXPECT_EQ(s->NuiImageStreamReleaseFrame(stream, &second), S_OK);
    EXPECT_EQ(s->NuiImageStreamReleaseFrame(stream, &third), S_OK);
}

// The limit is 1 and the first frame is never released before the shutdown. If it still counted,
// the new stream would refuse its first frame with E_NUI_FRAME_LIMIT_EXCEEDED.
TEST_F(SimRuntime, FramesTakenBeforeAShutdownDoNotCountAgainstTheNextStream) {
    load("[sensor]\n");
    Sensor s(0);
    Event ready;
    HANDLE stream = nullptr;
    ASSERT_EQ(s->NuiInitialize(kInitFlags), S_OK);
    ASSERT_EQ(s->NuiImageStreamOpen(NUI_IMAGE_TYPE_COLOR, NUI_IMAGE_RESOLUTION_640x480, 0, 1, ready.h, &stream), S_OK);
    NUI_IMAGE_FRAME before, after;
    ASSERT_EQ(control.advance(kFrameMs), S_OK);
    ASSERT_EQ(s->NuiImageStreamGetNextFrame(stream, 0, &before), S_OK);

    s->NuiShutdown();
    ASSERT_EQ(s->NuiInitialize(kInitFlags), S_OK);
    ASSERT_EQ(s->NuiImageStreamOpen(NUI_IMAGE_TYPE_COLOR, NUI_IMAGE_RESOLUTION_640x480, 0, 1, ready.h, &stream), S_OK);
    ASSERT_EQ(control.advance(kFrameMs), S_OK);
    ASSERT_EQ(s->NuiImageStreamGetNextFrame(stream, 0, &after), S_OK);
    EXPECT_NE(before.pFrameTexture, after.pFrameTexture) << "the frame still held is not written over";
    // The frame comes from the earlier stream, but it can still be given back, exactly once,
    // through the handle of the new one.
    EXPECT_EQ(s->NuiImageStreamReleaseFrame(stream, &before), S_OK);
    EXPECT_EQ(s->NuiImageStreamReleaseFrame(stream, &before), E_INVALIDARG);
    EXPECT_EQ(s->NuiImageStreamReleaseFrame(stream, &after), S_OK);
}

TEST_F(SimRuntime, ShutdownStopsTheFrames) {
    load("[sensor]\n");
    Sensor s(0);
    ASSERT_EQ(s->NuiInitialize(kInitFlags), S_OK);
    Event ready;
    ASSERT_EQ(s->NuiSkeletonTrackingEnable(ready.h, NUI_SKELETON_TRACKING_FLAG_SUPPRESS_NO_FRAME_DATA), S_OK);
    s->NuiShutdown();
    // Long enough for a frame to fall due, so an unsignalled event shows that tracking stopped and
    // not merely that no time passed.
    ASSERT_EQ(control.advance(kFrameMs), S_OK);
    EXPECT_FALSE(ready.signalled());
    EXPECT_FALSE(control.skeleton_enabled("SIM-0001"));
}

TEST_F(SimRuntime, SkeletonFramesHonourTheWait) {
    load("[runtime]\nscenario = standing\n[sensor]\n");
    Sensor s(0);
    ASSERT_EQ(s->NuiInitialize(kInitFlags), S_OK);
    Event ready;
    ASSERT_EQ(s->NuiSkeletonTrackingEnable(ready.h, NUI_SKELETON_TRACKING_FLAG_ENABLE_SEATED_SUPPORT), S_OK);
    EXPECT_TRUE(control.skeleton_enabled("SIM-0001"));
    EXPECT_EQ(control.tracking_flags("SIM-0001"), NUI_SKELETON_TRACKING_FLAG_ENABLE_SEATED_SUPPORT);

    NUI_SKELETON_FRAME frame;
    EXPECT_EQ(s->NuiSkeletonGetNextFrame(0, &frame), E_NUI_FRAME_NO_DATA);
    // The 20 ms wait passes in real time. Simulated time stands still meanwhile, so no frame can
    // arrive and the wait runs out.
    EXPECT_EQ(s->NuiSkeletonGetNextFrame(20, &frame), E_NUI_FRAME_NO_DATA);

    // A frame produced while the caller waits ends the wait.
    std::thread producer([this] { control.advance(kFrameMs); });
    // The result is kept and the thread joined before it is checked: a failing ASSERT returns at
    // once, and destroying a thread that is still joinable ends the program. The call succeeds
    // whether the frame is made before or during the wait.
    const HRESULT waited = s->NuiSkeletonGetNextFrame(platform::kInfinite, &frame);
    producer.join();
    ASSERT_EQ(waited, S_OK);
    EXPECT_FALSE(ready.signalled());
    const NUI_SKELETON_DATA& worker = frame.SkeletonData[0];
    EXPECT_EQ(worker.eTrackingState, NUI_SKELETON_TRACKED);
    EXPECT_NE(worker.dwTrackingID, 0u);
    EXPECT_EQ(worker.eSkeletonPositionTrackingState[NUI_SKELETON_POSITION_HEAD], NUI_SKELETON_POSITION_TRACKED);
    EXPECT_EQ(worker.eSkeletonPositionTrackingState[NUI_SKELETON_POSITION_KNEE_LEFT], NUI_SKELETON_POSITION_NOT_TRACKED)
        << "seated tracking leaves the legs out";
    EXPECT_NEAR(worker.SkeletonPositions[NUI_SKELETON_POSITION_HEAD].z, 3.0f, 0.1f);
    // The scenario has one worker, who takes slot 0; the remaining slots must be marked as empty.
    for (int i = 1; i < NUI_SKELETON_COUNT; ++i)
        EXPECT_EQ(frame.SkeletonData[static_cast<std::size_t>(i)].eTrackingState, NUI_SKELETON_NOT_TRACKED);
}

// Without the seated flag the legs are tracked as well, so no joint may be left out. The
// comparisons below fix the axes: x grows towards the worker's right and y grows upwards.
TEST_F(SimRuntime, AllJointsOfTheStandingWorkerAreTrackedAndTheRightSideIsAtLargerX) {
    load("[sensor]\n");
    ASSERT_EQ(api.NuiInitialize(kInitFlags), S_OK);
    Event ready;
    ASSERT_EQ(api.NuiSkeletonTrackingEnable(ready.h, NUI_SKELETON_TRACKING_FLAG_SUPPRESS_NO_FRAME_DATA), S_OK);
    ASSERT_EQ(control.advance(kFrameMs), S_OK);
    NUI_SKELETON_FRAME frame;
    ASSERT_EQ(api.NuiSkeletonGetNextFrame(0, &frame), S_OK);
    const NUI_SKELETON_DATA& d = frame.SkeletonData[0];
    for (auto state : d.eSkeletonPositionTrackingState)
        EXPECT_EQ(state, NUI_SKELETON_POSITION_TRACKED);
    EXPECT_GT(d.SkeletonPositions[NUI_SKELETON_POSITION_SHOULDER_RIGHT].x,
              d.SkeletonPositions[NUI_SKELETON_POSITION_SHOULDER_LEFT].x);
    EXPECT_GT(d.SkeletonPositions[NUI_SKELETON_POSITION_HEAD].y,
              d.SkeletonPositions[NUI_SKELETON_POSITION_HIP_CENTER].y);
    api.NuiShutdown();
}

TEST_F(SimRuntime, PluggingAndUnpluggingIsReportedFromAnotherThread) {
    load("[sensor]\n[sensor]\nid = SECOND\n");
    StatusLog log;
    api.NuiSetDeviceStatusCallback(&StatusLog::record, &log);

    // The log is read straight after this call without waiting, so the report has to be delivered
    // before unplug() returns, although it comes from another thread.
    ASSERT_EQ(control.unplug("SIM-0001"), S_OK);
    EXPECT_EQ(control.attached_count(), 1);
    // The remaining sensor moves up to index 0.
    Sensor first(0);
    EXPECT_STREQ(first->NuiUniqueId(), L"SECOND");
    auto reports = log.taken();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, E_NUI_NOTCONNECTED);
    EXPECT_EQ(reports[0].device, L"SIM-0001");
    EXPECT_NE(reports[0].thread, std::this_thread::get_id());

    ASSERT_EQ(control.plug("SIM-0001", E_NUI_NOTPOWERED), S_OK);
    EXPECT_EQ(control.attached_count(), 2);
    reports = log.taken();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, E_NUI_NOTPOWERED);
    EXPECT_NE(reports[0].thread, std::this_thread::get_id());
    // The sensor plugged in again is back at index 0, ahead of SECOND, and carries the status
    // given to plug().
    Sensor replugged(0);
    EXPECT_EQ(replugged->NuiStatus(), E_NUI_NOTPOWERED);

    ASSERT_EQ(control.set_status("SIM-0001", S_OK), S_OK);
    // The object was created before the change, so status is looked up at the call and not fixed
    // at creation.
    EXPECT_EQ(replugged->NuiStatus(), S_OK);
    EXPECT_EQ(log.taken().size(), 1u);
    EXPECT_EQ(control.unplug("NOBODY"), E_INVALIDARG);
}

TEST_F(SimRuntime, AScheduledEventFiresAtItsTime) {
    load("[sensor]\nid = LATE\nattached = no\n[events]\nat 0.5 plug LATE\nat 0.6 plug EXTRA not-ready\n");
    StatusLog log;
    api.NuiSetDeviceStatusCallback(&StatusLog::record, &log);
    EXPECT_EQ(control.attached_count(), 0);
    // Stops 1 ms before the event at 0.5 seconds; the next step of 1 ms reaches 500 exactly.
    // Together they show that it fires neither early nor late.
    ASSERT_EQ(control.advance(499), S_OK);
    EXPECT_EQ(control.attached_count(), 0);
    EXPECT_TRUE(log.taken().empty());

    ASSERT_EQ(control.advance(1), S_OK);
    EXPECT_EQ(control.attached_count(), 1);
    auto reports = log.taken();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, S_OK);
    EXPECT_EQ(reports[0].device, L"LATE");
    EXPECT_NE(reports[0].thread, std::this_thread::get_id());

    // Reaches 600 ms, when EXTRA appears. It has no section of its own and takes the index after
    // LATE.
    ASSERT_EQ(control.advance(100), S_OK);
    EXPECT_EQ(control.attached_count(), 2);
    Sensor extra(1);
    EXPECT_STREQ(extra->NuiUniqueId(), L"EXTRA");
    EXPECT_EQ(extra->NuiStatus(), E_NUI_NOTREADY);
}

// The conversion needs no sensor, so no configuration is loaded. The depth value is passed packed,
// with the distance above the 3 bits of the player index, and only the column shifts.
TEST_F(SimRuntime, ColourCoordinatesOfADepthPixelFollowTheCameraOffset) {
    LONG x = 0;
    LONG y = 0;
    // 2 m away the 2.5 cm offset is 7 depth pixels at 640 x 480.
    ASSERT_EQ(api.NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolution(
                  NUI_IMAGE_RESOLUTION_640x480, NUI_IMAGE_RESOLUTION_640x480, nullptr, 300, 200, 2000 << 3, &x, &y),
              S_OK);
    EXPECT_EQ(x, 307);
    EXPECT_EQ(y, 200);
    // From 320 x 240 to 1280 x 960 coordinates scale by 4, so (100, 50) becomes (400, 200). A
    // depth of 0 adds no offset.
    ASSERT_EQ(api.NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolution(
                  NUI_IMAGE_RESOLUTION_1280x960, NUI_IMAGE_RESOLUTION_320x240, nullptr, 100, 50, 0, &x, &y),
              S_OK);
    EXPECT_EQ(x, 400) << "no reading: the pixel maps straight across";
    EXPECT_EQ(y, 200);
}

}  // namespace
