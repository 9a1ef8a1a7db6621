// The simulated runtime behind the exports: the configured sensors, the
// producer thread that paces frames and scheduled events, and the device-status
// notifications. One instance per process, created on first use.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "nui/nui_api.h"
#include "runtimes/common/studio_server.h"
#include "runtimes/sim/frame_source.h"
#include "runtimes/sim/sim_config.h"
#include "runtimes/sim/sim_sensor.h"

namespace sim {

// The worker the sensors see: the configured scenario or recording. Null, with
// error set, when the scenario or recording cannot be read.
std::shared_ptr<FrameSource> make_frame_source(const RuntimeSettings& settings, std::string& error);

class PlaybackSource;

class Runtime final : public nuirt::StudioTarget {
public:
    static Runtime& instance();

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime() override;

    int attached_count();
    Ref<SimSensor> attached_sensor(int index);
    Ref<SimSensor> attached_sensor(std::wstring_view id);
    // Any sensor of the configuration, attached or not.
    Ref<SimSensor> sensor(std::string_view id);
    void set_status_callback(NuiStatusProc callback, void* user_data);
    // Null when the configuration was fine; the text stays valid for the life
    // of the process.
    const char* startup_error();

    // Test control.
    HRESULT load_config(std::string_view text, std::string_view file_name);
    HRESULT reload_from_environment();
    HRESULT plug(std::string_view id, HRESULT status);
    HRESULT unplug(std::string_view id);
    HRESULT set_status(std::string_view id, HRESULT status);
    void set_manual_time(bool manual);
    HRESULT advance(std::int64_t ms);
    std::int64_t time_ms();

    // Offers the studio link at path; the error, or "" when it listens.
    std::string open_studio_link(const std::string& path);

    // The studio's requests, on the link's thread.
    int sensor_count() override { return attached_count(); }
    void set_recording(bool on) override;
    void play(recording::Recording recording, bool loop) override;
    void set_paused(bool paused) override;
    void stop_playing() override;

private:
    using SteadyClock = std::chrono::steady_clock;

    struct Note {
        HRESULT status;
        std::wstring instance_name;
        std::wstring device_name;
    };

    Runtime();
    void run();
    void install(platform::Parsed<SimConfig> parsed, std::string_view error_prefix);
    void load_from_environment();
    void step_to(std::int64_t target, std::unique_lock<std::mutex>& lock);
    void fire(const ScheduledEvent& event);
    void deliver_notes(std::unique_lock<std::mutex>& lock);
    // Applies an attachment or status change and queues its notification.
    HRESULT change(std::string_view id, EventAction action, std::optional<HRESULT> status);
    void wait_for_delivery(std::unique_lock<std::mutex>& lock);
    void wait_until_idle(std::unique_lock<std::mutex>& lock);
    void reindex();
    std::int64_t frame_time(std::int64_t frame) const;
    std::int64_t real_sim_time(SteadyClock::time_point now) const;

    std::mutex mutex_;
    std::condition_variable wake_;      // the producer: work or a stop is waiting
    std::condition_variable progress_;  // callers: a step ended or notes were delivered
    bool stop_ = false;

    std::vector<Ref<SimSensor>> sensors_;       // configuration order; attached or not
    std::shared_ptr<FrameSource> source_;       // the configuration's own
    std::shared_ptr<PlaybackSource> playback_;  // the studio's, while it plays
    std::atomic<bool> recording_{false};
    std::unique_ptr<nuirt::StudioServer> studio_;
    int fps_ = 30;
    std::vector<ScheduledEvent> events_;
    std::size_t next_event_ = 0;
    std::deque<std::string> errors_;  // every error ever reported, so pointers stay valid
    const char* error_ = nullptr;

    NuiStatusProc callback_ = nullptr;
    void* callback_data_ = nullptr;
    std::deque<Note> notes_;
    std::uint64_t notes_queued_ = 0;
    std::uint64_t notes_delivered_ = 0;

    std::int64_t sim_ms_ = 0;       // the runtime's time
    std::int64_t next_frame_ = 1;   // frame k is due at k / fps seconds
    std::uint64_t generation_ = 0;  // bumped by every configuration load
    bool stepping_ = false;
    bool manual_ = false;
    std::int64_t advance_target_ = 0;
    std::int64_t base_sim_ms_ = 0;  // real time: sim_ms at base_steady_
    SteadyClock::time_point base_steady_;

    std::thread producer_;
};

}  // namespace sim
