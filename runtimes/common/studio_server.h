// The runtime's end of the studio link (docs/studio-protocol.md): one thread
// that listens on the private socket, serves one studio at a time, streams the
// runtime's skeleton frames while it records and hands recordings to play to
// the runtime. A studio that goes away takes its recording and its playback
// with it, so the runtime returns to its own source.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "nui/nui_api.h"
#include "recording/recording.h"

namespace nuirt {

// What the runtime does for the studio; called on the link's thread.
class StudioTarget {
public:
    virtual ~StudioTarget() = default;
    virtual int sensor_count() = 0;
    // While on, the runtime passes every skeleton frame to StudioServer::deliver.
    virtual void set_recording(bool on) = 0;
    virtual void play(recording::Recording recording, bool loop) = 0;
    virtual void set_paused(bool paused) = 0;
    // Back to the runtime's own source.
    virtual void stop_playing() = 0;
};

class StudioServer {
public:
    // Only processes of allowed_uid may talk to it.
    StudioServer(StudioTarget& target, uid_t allowed_uid);
    ~StudioServer();
    StudioServer(const StudioServer&) = delete;
    StudioServer& operator=(const StudioServer&) = delete;

    // Listens at path and starts the thread; false with error set when it cannot.
    bool open(const std::string& path, std::string& error);
    const std::string& path() const { return path_; }

    // Any thread, while recording: one skeleton frame of sensor (1-based) at the
    // runtime's time t_ms.
    void deliver(int sensor, std::int64_t t_ms, const NUI_SKELETON_FRAME& frame);
    // Any thread: a recording played once has passed its end and the runtime
    // is back on its own source; the studio hears "ok finished".
    void played_to_end();

private:
    enum class State { Idle, Recording, Playing, Paused };
    struct Session;

    void run();
    void serve(int fd);
    // False when the connection is to end.
    bool handle(Session& session, const std::string& line);
    void finish(Session& session);
    bool reply(Session& session, const std::string& message);
    bool flush_rows(Session& session);

    StudioTarget& target_;
    const uid_t allowed_uid_;
    std::string path_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;

    std::mutex rows_mutex_;
    bool recording_ = false;
    bool overflow_ = false;
    bool finished_ = false;
    bool have_start_ = false;
    std::int64_t start_ms_ = 0;
    std::string rows_;  // rows waiting to be sent
};

}  // namespace nuirt
