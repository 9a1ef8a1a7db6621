/*
 * Takes raw frames from the runtime's thread, converts them and publishes them through the shared
 * stream machinery. Colour is published directly in on_video. Depth is too while skeletons are
 * off; otherwise on_depth copies it into a one-frame slot, and the tracker thread takes it from
 * there, so publish_depth can run on either thread.
 */
#include "runtimes/freenect/freenect_sensor.h"

#include <cstddef>
#include <cstring>

#include "bodytrack/body_tracker.h"

namespace fnrt {
namespace {

nuirt::SensorIdentity identity_of(const std::string& id, LONG tilt) {
    nuirt::SensorIdentity identity;
    // Widens the id character by character: KINECT-1 gives the connection id FREENECT\KINECT-1.
    identity.unique_id.assign(id.begin(), id.end());
    identity.connection_id = L"FREENECT\\" + identity.unique_id;
    identity.tilt = tilt;
    return identity;
}

}  // namespace

FreenectSensor::FreenectSensor(const std::string& id, LONG tilt, std::int64_t started_ms)
    : StreamSensor(identity_of(id, tilt)), id_(id), started_ms_(started_ms),
      producer_(std::make_unique<bodytrack::BodyTracker>()) {}

// Only stores the request; the runtime thread collects it through tilt_due and moves the motor.
void FreenectSensor::tilt_requested(LONG degrees) {
    std::lock_guard lock(tilt_mutex_);
    tilt_.request(degrees);
}

std::optional<LONG> FreenectSensor::tilt_due(std::int64_t now_ms) {
    std::lock_guard lock(tilt_mutex_);
    return tilt_.due(now_ms);
}

FreenectSensor::~FreenectSensor() {
    {
        std::lock_guard lock(work_mutex_);
        stop_ = true;
    }
    work_ready_.notify_all();
    // The thread exists only if a depth frame arrived while skeletons were on.
    if (tracker_thread_.joinable())
        tracker_thread_.join();
}

void FreenectSensor::on_depth(const void* raw, std::int64_t now_ms) {
    if (!skeleton_enabled()) {
        publish_depth(raw, now_ms, false);
        return;
    }
    {
        std::lock_guard lock(work_mutex_);
        // 640 x 480 values of two bytes, 614400 bytes in all. Copied because the tracker reads
        // them after this call has returned.
        waiting_raw_.resize(static_cast<std::size_t>(nuirt::kFrameWidth) * nuirt::kFrameHeight);
        std::memcpy(waiting_raw_.data(), raw, waiting_raw_.size() * sizeof(std::uint16_t));
        waiting_ms_ = now_ms;
        waiting_ = true;
        if (!tracker_thread_.joinable())
            tracker_thread_ = std::thread([this] { track(); });
    }
    work_ready_.notify_one();
}

void FreenectSensor::track() {
    std::unique_lock lock(work_mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return waiting_ || stop_; });
        if (stop_)
            return;
        // Swapping hands the previous buffer back to on_depth, so neither side allocates again
        // once both have their size.
        working_raw_.swap(waiting_raw_);
        const std::int64_t at = waiting_ms_;
        waiting_ = false;
        // Unlocked while tracking, so on_depth can replace the waiting frame meanwhile.
        lock.unlock();
        publish_depth(working_raw_.data(), at, true);
        lock.lock();
    }
}

void FreenectSensor::publish_depth(const void* raw, std::int64_t now_ms, bool track) {
    const bool near = near_range();
    FrameWrite frame;
    // The number offered is one past the last accepted frame; a refused frame uses up no number.
    if (!begin_frame(frame, false, true, track, depth_frames_.load() + 1))
        return;
    ++depth_frames_;
    std::uint16_t* out = frame.depth;
    int pitch = frame.depth_pitch;
    if (!out) {
        // Skeletons without the depth stream still need the depth.
        scratch_depth_.resize(static_cast<std::size_t>(nuirt::kFrameWidth) * nuirt::kFrameHeight);
        out = scratch_depth_.data();
        pitch = nuirt::kFrameWidth * 2;
    }
    (near ? near_table_ : default_table_).convert(raw, out, pitch);
    const std::int64_t t_ms = now_ms - started_ms_;
    if (frame.skeleton) {
        producer_->set_tracking_flags(frame.tracking_flags);
        // Runs before the player indices are merged, so the tracker sees depth with index 0.
        producer_->produce({out, nuirt::kFrameWidth, nuirt::kFrameHeight, pitch, true, t_ms}, skeleton_);
        if (const std::uint8_t* players = producer_->players(); players && frame.depth) {
            for (int row = 0; row < nuirt::kFrameHeight; ++row) {
                auto* line =
                    reinterpret_cast<std::uint16_t*>(reinterpret_cast<std::uint8_t*>(frame.depth) +
                                                     static_cast<std::size_t>(row) * static_cast<std::size_t>(pitch));
                const std::uint8_t* p = players + static_cast<std::size_t>(row) * nuirt::kFrameWidth;
                // The index fills the three low bits: 2000 mm is 16000, and with player 1 it
                // becomes 16001.
                for (int c = 0; c < nuirt::kFrameWidth; ++c)
                    line[c] = static_cast<std::uint16_t>(line[c] | (p[c] & NUI_IMAGE_PLAYER_INDEX_MASK));
            }
        }
    }
    end_frame(frame, t_ms, frame.skeleton ? &skeleton_ : nullptr);
}

void FreenectSensor::on_video(const std::uint8_t* rgb, std::int64_t now_ms) {
    FrameWrite frame;
    if (!begin_frame(frame, true, false, false, video_frames_ + 1))
        return;
    ++video_frames_;
    rgb_to_bgrx(rgb, frame.color, frame.color_pitch);
    end_frame(frame, now_ms - started_ms_, nullptr);
}

}  // namespace fnrt
