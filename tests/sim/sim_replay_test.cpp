// A recording made with posturion-sim and replayed through the runtime gives
// back the skeletons it holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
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

// Written as it is made, in blocks: the file is the whole recording, every
// frame of both sensors, in the writer's own form.
TEST(SimRecord, ARecordingWrittenAsItIsMadeHoldsEveryFrameInTheWritersForm) {
    const test_support::TempDir dir("posturion-record");
    const std::string sim = dir / "two.sim";
    test_support::write_text(sim, "[sensor]\n[sensor]\nposition = 2.0 1.1 -1.5\nheading = 90\n");
    const std::string csv = dir / "two.csv";
    const std::string command = bin_dir() + "/posturion-sim record --sim " + sim +
                                " --scenario lifting-box --duration 12 --out " + csv + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string text = test_support::read_text(csv);
    ASSERT_GT(text.size(), 4u << 16);  // several blocks
    const auto recording = recording::parse_recording(text, csv);
    ASSERT_TRUE(recording) << recording.error.text();
    ASSERT_EQ(recording.value->frames.size(), 2u * 12 * 30);
    EXPECT_EQ(recording.value->frames.back().sensor, 2);
    EXPECT_EQ(recording.value->frames.back().time_ms, 11967);
    EXPECT_TRUE(recording::write_recording(*recording.value) == text);
    // Nothing but the recording is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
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
