// One first-generation sensor behind libfreenect, as the application sees it:
// the shared stream machinery, fed by libfreenect's frame callbacks on the
// runtime's thread. Colour arrives as RGB and leaves as blue, green, red,
// 0xFF; depth arrives as 11-bit raw and leaves as packed millimetres, with
// the player indices and skeletons of our own depth tracker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bodytrack/skeleton_producer.h"
#include "runtimes/common/stream_sensor.h"
#include "runtimes/freenect/device_policy.h"
#include "runtimes/freenect/frame_conversion.h"

struct _freenect_device;

namespace fnrt {

class FreenectSensor final : public nuirt::StreamSensor {
public:
    // started_ms: the runtime clock when the sensor was opened; frame times
    // count from there.
    FreenectSensor(const std::string& id, LONG tilt, std::int64_t started_ms);

    const std::string& id() const { return id_; }

    // Runtime thread: one frame from libfreenect, raw 640 x 480 11-bit depth
    // or 640 x 480 RGB, at the runtime clock's now_ms. While skeleton
    // tracking is on, depth goes to the tracker's own thread, so that the
    // tracker never holds up libfreenect's pump; a frame that comes while the
    // tracker is busy replaces the one waiting.
    void on_depth(const void* raw, std::int64_t now_ms);
    void on_video(const std::uint8_t* rgb, std::int64_t now_ms);
    // The tilt to send the motor now, if any.
    std::optional<LONG> tilt_due(std::int64_t now_ms);

    // Runtime thread only: the libfreenect device and what it runs.
    _freenect_device* device = nullptr;
    bool depth_running = false;
    bool video_running = false;
    int led = -1;

private:
    ~FreenectSensor() override;
    void tilt_requested(LONG degrees) override;
    // Converts, tracks (track: on the tracker's thread, while tracking is on)
    // and publishes one depth frame.
    void publish_depth(const void* raw, std::int64_t now_ms, bool track);
    void track();

    const std::string id_;
    const std::int64_t started_ms_;
    std::mutex tilt_mutex_;
    TiltLimiter tilt_;

    const RawDepthTable default_table_{kDefaultRange};
    const RawDepthTable near_table_{kNearRange};
    std::atomic<DWORD> depth_frames_{0};
    DWORD video_frames_ = 0;  // runtime thread only

    // The tracker's thread and the one raw frame waiting for it.
    std::mutex work_mutex_;
    std::condition_variable work_ready_;
    std::vector<std::uint16_t> waiting_raw_;
    std::int64_t waiting_ms_ = 0;
    bool waiting_ = false;
    bool stop_ = false;
    std::thread tracker_thread_;
    // Tracker thread only.
    std::unique_ptr<bodytrack::SkeletonProducer> producer_;  // our own depth tracker
    std::vector<std::uint16_t> working_raw_;
    std::vector<std::uint16_t> scratch_depth_;
    NUI_SKELETON_FRAME skeleton_;
};

}  // namespace fnrt
