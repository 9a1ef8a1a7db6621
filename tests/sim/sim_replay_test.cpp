// A recording made with posturion-sim and replayed through the runtime gives
// back the skeletons it holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "nui/runtime_binding.h"
#include "platform/event.h"
#include "recording/recording.h"
#include "runtimes/sim/sim_control.h"
#include "tests/support/temp_dir.h"

namespace {

std::string bin_dir() {
    const char* dir = std::getenv("POSTURION_BIN_DIR");
    return dir ? std::string(dir) : std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/../bin";
}

TEST(SimReplay, RecordingOfTheWorkCycleReplaysToTheSameSkeletons) {
    namespace fs = std::filesystem;
    const test_support::TempDir dir("posturion-replay");
    const std::string csv = dir / "work-cycle.csv";
    const std::string command =
        bin_dir() + "/posturion-sim record --scenario work-cycle --duration 4 --out " + csv + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    auto recording = recording::load_recording(csv);
    ASSERT_TRUE(recording) << recording.error.text();
    ASSERT_GT(recording.value->frames.size(), 100u);

    nui::RuntimeLibrary runtime;
    ASSERT_TRUE(runtime.carga_runtime(bin_dir() + "/" + nui::kSimRuntimeFileName).ok);
    sim::SimControl control(runtime.handle());
    control.set_manual_time(true);
    ASSERT_EQ(control.load_config("[runtime]\nrecording = " + csv + "\nloop = no\n[sensor]\n"), "");

    INuiSensor* sensor = nullptr;
    ASSERT_EQ(runtime.api().NuiCreateSensorByIndex(0, &sensor), S_OK);
    ASSERT_EQ(sensor->NuiInitialize(NUI_INITIALIZE_FLAG_USES_SKELETON), S_OK);
    const HANDLE event = platform::create_event();
    ASSERT_EQ(sensor->NuiSkeletonTrackingEnable(event, NUI_SKELETON_TRACKING_FLAG_SUPPRESS_NO_FRAME_DATA), S_OK);

    // Each delivered frame is the recorded frame of its time, joint for joint.
    std::size_t next = 0;
    int compared = 0;
    const auto& frames = recording.value->frames;
    std::int64_t now_ms = 0;
    for (int k = 1; next < frames.size(); ++k) {
        // Step to the due time of frame k exactly, so no frame is overtaken.
        const std::int64_t due = (k * 1000 + 29) / 30;
        ASSERT_EQ(control.advance(static_cast<int>(due - now_ms)), S_OK);
        now_ms = due;
        NUI_SKELETON_FRAME frame;
        if (sensor->NuiSkeletonGetNextFrame(0, &frame) != S_OK)
            continue;
        while (next + 1 < frames.size() && frames[next + 1].time_ms <= frame.liTimeStamp)
            ++next;
        const recording::RecordedFrame delivered = recording::record_frame(1, frames[next].time_ms, frame);
        ASSERT_EQ(delivered, frames[next]) << "frame at " << frame.liTimeStamp << " ms";
        ++compared;
        ++next;
    }
    // The recording starts at 0 ms, the runtime's first frame at 33 ms: the
    // frame at 0 ms is superseded before it could be delivered.
    EXPECT_EQ(frames.front().time_ms, 0);
    EXPECT_EQ(compared, static_cast<int>(frames.size()) - 1);

    sensor->NuiShutdown();
    sensor->Release();
    platform::close_event(event);
    control.load_config("", "empty.sim");
}

}  // namespace
