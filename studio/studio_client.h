// The studio's end of the studio link (docs/studio-protocol.md): connects to
// the application's runtime, records its rows and sends recordings to play.
// Replies arrive on the user-interface thread through a socket notifier.
#pragma once

#include <unistd.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "recording/recording.h"
#include "recording/studio_link.h"

class QSocketNotifier;

namespace studio {

class StudioClient : public QObject {
    Q_OBJECT
public:
    // listener_uid: the user whose runtime the studio talks to; ours but in tests.
    explicit StudioClient(QObject* parent = nullptr, uid_t listener_uid = ::geteuid());
    ~StudioClient() override;

    // Connects to the socket at path and greets the runtime; false with the
    // reason in error when nobody listens there, when the socket's folder is
    // not the user's own, or when another user's program listens there (it
    // would take whatever the studio records and plays).
    bool connect_to(const std::string& path, QString& error);
    bool connected() const { return fd_ >= 0; }
    // Why the last connection failed or ended; empty after a connection.
    const QString& last_error() const { return last_error_; }
    int sensors() const { return sensors_; }

    void record();
    // Ends what runs; a recording's rows arrive until the runtime says stopped.
    void stop();
    // False with error when the recording cannot be sent.
    bool play(const recording::Recording& recording, bool loop, QString& error);
    void pause(bool paused);

    bool recording() const { return recording_; }
    std::int64_t recorded_frames() const { return frames_; }
    std::int64_t recorded_ms() const { return last_ms_; }
    // What has been recorded so far, as a recording file's text.
    std::string recorded_text() const { return recording::recording_preamble() + rows_; }

Q_SIGNALS:
    void progress();                  // a recorded frame came in
    void replied(const QString& ok);  // an ok reply, without its "ok "
    void failed(const QString& error);
    void recording_stopped();
    // A recording played once has ended; the runtime is back on its own source.
    void playback_finished();
    void disconnected();

private:
    bool open_link(const std::string& path, QString& error);
    void read_ready();
    void handle(const std::string& line);
    void drop(const QString& why);
    bool send(const std::string& text);

    const uid_t listener_uid_;
    int fd_ = -1;
    int sensors_ = 0;
    QString last_error_;
    std::unique_ptr<QSocketNotifier> notifier_;
    studio_link::LineReader reader_;
    bool recording_ = false;
    std::string rows_;
    std::int64_t frames_ = 0;
    std::int64_t last_ms_ = 0;
    std::string last_key_;  // sensor and time of the last row: rows of one frame share it
};

}  // namespace studio
