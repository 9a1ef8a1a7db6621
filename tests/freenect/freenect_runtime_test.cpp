// The freenect runtime end to end: loaded as the application loads it, over
// libfreenect's replay library (fakenect) playing dumps the tests write.
// fakenect plays one device, once, in 11-bit depth and RGB only, and ends the
// process when its folder is missing; each test therefore writes its own dump
// and must run in its own process, as ctest runs them.
#include <gtest/gtest.h>

#include "tests/support/runtime_handles.h"
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nui/runtime_binding.h"
#include "platform/event.h"
#include "runtimes/freenect/fakenect_dump.h"
#include "runtimes/freenect/frame_conversion.h"

namespace {

constexpr DWORD kInitFlags = NUI_INITIALIZE_FLAG_USES_DEPTH_AND_PLAYER_INDEX | NUI_INITIALIZE_FLAG_USES_COLOR |
                             NUI_INITIALIZE_FLAG_USES_SKELETON;
constexpr int kWaitMs = 3000;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The dump's depth: every distance from 600 to 4100 mm across the frame,
// inside and outside the runtime's ranges.
int dump_mm(int column, int row) { return 600 + (column * 7 + row * 3) % 3501; }
// The dump's colour: red and green name the pixel, blue is fixed.
std::uint8_t dump_red(int column) { return static_cast<std::uint8_t>(column & 0xFF); }
std::uint8_t dump_green(int row) { return static_cast<std::uint8_t>(row & 0xFF); }
constexpr std::uint8_t kDumpBlue = 77;

// Removes the dumps of this process at its exit, after the runtime (created
// later, so destroyed earlier) has stopped playing them.
struct DumpCleanup {
    std::vector<std::string> dirs;
    ~DumpCleanup() {
        for (const std::string& d : dirs)
            std::filesystem::remove_all(d);
    }
};

std::string write_dump(const std::string& name, int frames) {
    static DumpCleanup cleanup;
    // One folder per process: other test runs may play the same test's dump.
    const std::string dir = testing::TempDir() + "freenect_" + name + "_" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    cleanup.dirs.push_back(dir);
    std::vector<std::uint16_t> depth(640 * 480);
    std::vector<std::uint8_t> bgrx(640 * 480 * 4);
    for (int r = 0; r < 480; ++r)
        for (int c = 0; c < 640; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * 640 + static_cast<std::size_t>(c);
            depth[i] = static_cast<std::uint16_t>(dump_mm(c, r) << 3);
            bgrx[i * 4] = kDumpBlue;
            bgrx[i * 4 + 1] = dump_green(r);
            bgrx[i * 4 + 2] = dump_red(c);
        }
    fnrt::FakenectDumpWriter writer;
    std::string error;
    EXPECT_TRUE(writer.open(dir, error)) << error;
    // A wide range, so that the dump holds readings the runtime must drop.
    const fnrt::DepthRange everything{300, 5000};
    for (int k = 0; k < frames; ++k)
        EXPECT_TRUE(writer.add_frame(1.0 + k / 30.0, depth.data(), 1280, bgrx.data(), 2560, everything, error))
            << error;
    EXPECT_TRUE(writer.close(error)) << error;
    return dir;
}

std::string bin_dir() {
    const char* dir = std::getenv("POSTURION_BIN_DIR");
    return dir ? std::string(dir) : std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/../bin";
}

// The runtime of this process, bound once over the library and dump given first.
nui::RuntimeLibrary* bind_runtime(const std::string& library, const std::string& dump) {
    static std::string bound_with;
    static nui::RuntimeLibrary* lib = nullptr;
    const std::string key = library + "|" + dump;
    if (lib)
        return bound_with == key ? lib : nullptr;
    setenv("POSTURION_FREENECT_LIBRARY", library.c_str(), 1);
    setenv("FAKENECT_PATH", dump.c_str(), 1);
    lib = new nui::RuntimeLibrary;  // stays loaded, as in the application
    const nui::BindResult result = lib->carga_runtime(bin_dir() + "/posturion_freenect_runtime.so");
    EXPECT_TRUE(result.ok) << result.error;
    bound_with = key;
    return lib;
}

using Sensor = test_support::ScopedSensor;
using Event = test_support::ScopedEvent;

class FreenectReplay : public testing::Test {
protected:
    // Binds the runtime over fakenect playing a dump of frames (30 a second).
    void play(int frames) {
        lib_ = bind_runtime(FAKENECT_LIBRARY,
                            write_dump(testing::UnitTest::GetInstance()->current_test_info()->name(), frames));
        if (!lib_)
            GTEST_SKIP() << "the runtime of this process already plays another dump; run one test a process";
        ASSERT_TRUE(lib_->bound());
    }
    const nui::NuiRuntime& api() const { return lib_->api(); }

    nui::RuntimeLibrary* lib_ = nullptr;
};

TEST_F(FreenectReplay, TheReplayedSensorIsFoundReadyWithItsIdAndTakesTilts) {
    play(2);
    int count = -1;
    ASSERT_EQ(api().NuiGetSensorCount(&count), S_OK);
    ASSERT_EQ(count, 1);
    Sensor s(api(), 0);
    ASSERT_EQ(s.result, S_OK);
    EXPECT_STREQ(s->NuiUniqueId(), L"KINECT-1");
    EXPECT_EQ(s->NuiInstanceIndex(), 0);
    EXPECT_EQ(s->NuiStatus(), S_OK);
    EXPECT_EQ(s->NuiInitialize(kInitFlags), S_OK);
    EXPECT_EQ(Sensor(api(), 1).result, E_NUI_BADIINDEX);

    LONG angle = 99;
    ASSERT_EQ(s->NuiCameraElevationGetAngle(&angle), S_OK);
    EXPECT_EQ(angle, 0) << "fakenect's motor stands level";
    for (const auto& [asked, expected] : std::vector<std::pair<LONG, LONG>>{{40, 27}, {-5, -5}, {-90, -27}}) {
        EXPECT_EQ(s->NuiCameraElevationSetAngle(asked), S_OK);
        ASSERT_EQ(s->NuiCameraElevationGetAngle(&angle), S_OK);
        EXPECT_EQ(angle, expected) << asked;
    }
    EXPECT_NE(lib_->notice().find("own depth tracker"), std::string::npos) << lib_->notice();
    // No body-part forest beside the test programs: the notice names the file it looked for.
    EXPECT_NE(lib_->notice().find("tests/posturion_bodyparts.forest"), std::string::npos) << lib_->notice();
    EXPECT_NE(lib_->notice().find("tracks without it"), std::string::npos) << lib_->notice();
}

// What one stream gave: the first and last frame's number and time stamp.
struct StreamLog {
    int frames = 0;
    DWORD first_number = 0, last_number = 0;
    INT64 first_ms = 0, last_ms = 0;
    void add(const NUI_IMAGE_FRAME& f) {
        if (frames++ == 0) {
            first_number = f.dwFrameNumber;
            first_ms = f.liTimeStamp;
        }
        last_number = f.dwFrameNumber;
        last_ms = f.liTimeStamp;
    }
    double fps() const {
        return last_ms > first_ms ? 1000.0 * (last_number - first_number) / static_cast<double>(last_ms - first_ms)
                                  : 0.0;
    }
};

// Every pixel of a depth frame against the dump: inside the range within the
// raw format's quantisation, outside it 0, never a player index.
void check_depth(const NUI_IMAGE_FRAME& frame, fnrt::DepthRange range) {
    NUI_LOCKED_RECT rect;
    ASSERT_EQ(frame.pFrameTexture->LockRect(0, &rect, nullptr, 0), S_OK);
    ASSERT_EQ(rect.Pitch, 1280);
    int wrong = 0;
    for (int r = 0; r < 480 && wrong < 5; ++r)
        for (int c = 0; c < 640 && wrong < 5; ++c) {
            const auto v = reinterpret_cast<const std::uint16_t*>(rect.pBits + r * rect.Pitch)[c];
            const int d = dump_mm(c, r);
            const double step = fnrt::raw_step_mm(fnrt::mm_to_raw(d));
            const int mm = v >> NUI_IMAGE_PLAYER_INDEX_SHIFT;
            bool ok = (v & NUI_IMAGE_PLAYER_INDEX_MASK) == 0;
            if (d > range.lo_mm + step && d < range.hi_mm - step)
                ok = ok && std::fabs(mm - d) <= step / 2 + 1;
            else if (d < range.lo_mm - step || d > range.hi_mm + step)
                ok = ok && v == 0;
            if (!ok) {
                ADD_FAILURE() << "pixel " << c << "," << r << ": " << d << " mm came back as " << v << " (" << mm
                              << " mm)";
                ++wrong;
            }
        }
    frame.pFrameTexture->UnlockRect(0);
}

void check_colour(const NUI_IMAGE_FRAME& frame) {
    NUI_LOCKED_RECT rect;
    ASSERT_EQ(frame.pFrameTexture->LockRect(0, &rect, nullptr, 0), S_OK);
    ASSERT_EQ(rect.Pitch, 2560);
    for (const auto& [c, r] : std::vector<std::pair<int, int>>{{0, 0}, {100, 37}, {639, 479}, {321, 250}}) {
        const BYTE* p = rect.pBits + r * rect.Pitch + c * 4;
        EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{kDumpBlue, dump_green(r), dump_red(c), 255}))
            << "pixel " << c << "," << r << " as blue, green, red, fourth byte";
    }
    frame.pFrameTexture->UnlockRect(0);
}

TEST_F(FreenectReplay, ColourAndDepthArriveAtThirtyFramesASecondConvertedAsTheRuntimePromises) {
    play(60);
    Sensor s(api(), 0);
    ASSERT_EQ(s.result, S_OK);
    ASSERT_EQ(s->NuiInitialize(kInitFlags), S_OK);
    Event colour_ready, depth_ready, skeleton_ready;
    HANDLE colour = nullptr, depth = nullptr;
    ASSERT_EQ(s->NuiImageStreamOpen(NUI_IMAGE_TYPE_COLOR, NUI_IMAGE_RESOLUTION_640x480, 0, 2, colour_ready.h, &colour),
              S_OK);
    ASSERT_EQ(s->NuiImageStreamOpen(NUI_IMAGE_TYPE_DEPTH_AND_PLAYER_INDEX, NUI_IMAGE_RESOLUTION_640x480, 0, 2,
                                    depth_ready.h, &depth),
              S_OK);

    // A second of both streams as they come from the sensor, then skeletons too.
    StreamLog colour_log, depth_log;
    int skeleton_frames = 0;
    bool tracking = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (skeleton_frames == 0 && std::chrono::steady_clock::now() < give_up) {
        if (!tracking && colour_log.frames >= 30 && depth_log.frames >= 30) {
            ASSERT_EQ(s->NuiSkeletonTrackingEnable(skeleton_ready.h, NUI_SKELETON_TRACKING_FLAG_SUPPRESS_NO_FRAME_DATA),
                      S_OK);
            tracking = true;
        }
        platform::wait_for_event(depth_ready.h, 50);
        NUI_IMAGE_FRAME f;
        if (s->NuiImageStreamGetNextFrame(colour, 0, &f) == S_OK) {
            if (colour_log.frames == 0)
                check_colour(f);
            if (!tracking)
                colour_log.add(f);
            EXPECT_EQ(s->NuiImageStreamReleaseFrame(colour, &f), S_OK);
        }
        if (s->NuiImageStreamGetNextFrame(depth, 0, &f) == S_OK) {
            if (depth_log.frames == 0)
                check_depth(f, fnrt::kDefaultRange);
            if (!tracking)
                depth_log.add(f);
            EXPECT_EQ(s->NuiImageStreamReleaseFrame(depth, &f), S_OK);
        }
        NUI_SKELETON_FRAME skeleton;
        if (tracking && s->NuiSkeletonGetNextFrame(0, &skeleton) == S_OK) {
            ++skeleton_frames;
            // The dump's slope is no person.
            for (const NUI_SKELETON_DATA& d : skeleton.SkeletonData)
                EXPECT_EQ(d.eTrackingState, NUI_SKELETON_NOT_TRACKED);
        }
    }
    ASSERT_GE(colour_log.frames, 30) << depth_log.frames << " depth frames";
    ASSERT_GE(depth_log.frames, 30) << colour_log.frames << " colour frames";
    EXPECT_GT(skeleton_frames, 0);
    // fakenect plays at the dump's times: never ahead of them. How far behind
    // depends on how busy the machine is (a parallel test run, a sanitizer
    // build), so only a stream that plainly stalls fails here.
    EXPECT_LT(colour_log.fps(), 33.0);
    EXPECT_LT(depth_log.fps(), 33.0);
    if (!kSanitized) {
        EXPECT_GT(colour_log.fps(), 10.0);
        EXPECT_GT(depth_log.fps(), 10.0);
    }
}

TEST_F(FreenectReplay, NearRangeKeepsFourHundredToThreeThousandMillimetres) {
    play(5);
    Sensor s(api(), 0);
    ASSERT_EQ(s->NuiInitialize(kInitFlags), S_OK);
    Event ready;
    HANDLE depth = nullptr;
    ASSERT_EQ(s->NuiImageStreamOpen(NUI_IMAGE_TYPE_DEPTH_AND_PLAYER_INDEX, NUI_IMAGE_RESOLUTION_640x480,
                                    NUI_IMAGE_STREAM_FLAG_ENABLE_NEAR_MODE, 2, ready.h, &depth),
              S_OK);
    ASSERT_EQ(platform::wait_for_event(ready.h, kWaitMs), platform::kWaitObject0);
    NUI_IMAGE_FRAME f;
    ASSERT_EQ(s->NuiImageStreamGetNextFrame(depth, 0, &f), S_OK);
    check_depth(f, fnrt::kNearRange);
    EXPECT_EQ(s->NuiImageStreamReleaseFrame(depth, &f), S_OK);
}

// What the device-status callback saw.
struct StatusLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<HRESULT, std::wstring>> reports;

    static void record(HRESULT status, const wchar_t*, const wchar_t* device, void* self) {
        auto* log = static_cast<StatusLog*>(self);
        std::lock_guard lock(log->mutex);
        log->reports.emplace_back(status, device ? device : L"");
        log->changed.notify_all();
    }
};

TEST_F(FreenectReplay, TheEndOfTheDumpFailsThePumpAndRemovesTheSensorForGood) {
    // Long enough that a busy machine still opens the stream before the end.
    play(60);
    StatusLog log;
    api().NuiSetDeviceStatusCallback(&StatusLog::record, &log);
    Sensor s(api(), 0);
    ASSERT_EQ(s->NuiInitialize(kInitFlags), S_OK);
    Event ready;
    HANDLE depth = nullptr;
    ASSERT_EQ(s->NuiImageStreamOpen(NUI_IMAGE_TYPE_DEPTH_AND_PLAYER_INDEX, NUI_IMAGE_RESOLUTION_640x480, 0, 2, ready.h,
                                    &depth),
              S_OK);
    {
        std::unique_lock lock(log.mutex);
        ASSERT_TRUE(log.changed.wait_for(lock, std::chrono::seconds(20), [&] { return !log.reports.empty(); }));
        EXPECT_EQ(log.reports.front(), (std::pair<HRESULT, std::wstring>{E_NUI_NOTCONNECTED, L"KINECT-1"}));
    }
    int count = -1;
    ASSERT_EQ(api().NuiGetSensorCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(s->NuiStatus(), E_NUI_NOTCONNECTED);
    NUI_IMAGE_FRAME f;
    EXPECT_EQ(s->NuiImageStreamGetNextFrame(depth, 0, &f), E_NUI_STREAM_NOT_ENABLED);
    // fakenect still lists its device; the next polls must not bring it back.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    ASSERT_EQ(api().NuiGetSensorCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.reports.size(), 1u);
    api().NuiSetDeviceStatusCallback(nullptr, nullptr);
}

TEST(FreenectWithoutLibrary, FindsNoSensorAndEveryCallSaysSo) {
    nui::RuntimeLibrary* lib = bind_runtime("/nonexistent/libfreenect.so.0.5", "/nonexistent");
    if (!lib)
        GTEST_SKIP() << "the runtime of this process already plays a dump; run one test a process";
    const nui::NuiRuntime& api = lib->api();
    int count = -1;
    ASSERT_EQ(api.NuiGetSensorCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    Sensor s(api, 0);
    EXPECT_EQ(s.result, E_NUI_BADIINDEX);
    EXPECT_EQ(s.p, nullptr);
    EXPECT_EQ(api.NuiInitialize(kInitFlags), E_NUI_NOTCONNECTED);
    EXPECT_EQ(api.NuiCameraElevationSetAngle(5), E_NUI_NOTCONNECTED);
    EXPECT_EQ(lib->startup_error(), "");
}

}  // namespace
