/*
 * Talks to the application's sensor runtime over a socket, one text message per line. Connecting
 * blocks until the runtime has answered the greeting; from then on a socket notifier drives the
 * reading, which cuts the bytes into lines, stores recorded rows and turns replies into signals.
 * Commands go out as plain writes, and their replies come back later through the same reading
 * path. A failed write, a closed socket or an unreadable stream all end in drop, which puts the
 * object back in its unconnected state, ready for another connect_to.
 */
#include "studio/studio_client.h"

#include <poll.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace studio {

StudioClient::StudioClient(QObject* parent, uid_t listener_uid) : QObject(parent), listener_uid_(listener_uid) {}

StudioClient::~StudioClient() {
    // The notifier goes before the descriptor is closed, so that it never watches a number that is
    // no longer this link's.
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

bool StudioClient::connect_to(const std::string& path, QString& error) {
    // An existing link counts as success and is left alone, whatever path is given.
    if (connected())
        return true;
    const bool opened = open_link(path, error);
    last_error_ = opened ? QString() : error;
    return opened;
}

bool StudioClient::open_link(const std::string& path, QString& error) {
    if (path.empty()) {
        error = QStringLiteral("XDG_RUNTIME_DIR is not set, so there is no application to connect to.");
        return false;
    }
    std::string why;
    // In a folder others may write in, anyone could have put the socket.
    if (!studio_link::private_folder(path, ::geteuid(), why)) {
        error = QStringLiteral("The studio does not connect through %1: %2. The socket must be in a folder only you "
                               "can change (XDG_RUNTIME_DIR).")
                    .arg(QString::fromStdString(path), QString::fromStdString(why));
        return false;
    }
    const int fd = studio_link::connect_to(path, why);
    if (fd < 0) {
        error = QStringLiteral("No application is listening at %1. Start Posturion NUI, then connect again.")
                    .arg(QString::fromStdString(path));
        return false;
    }
    // Nothing is sent before the listener is known to be the user's own.
    const auto uid = studio_link::peer_uid(fd);
    if (!uid || *uid != listener_uid_) {
        ::close(fd);
        error = uid ? QStringLiteral("The program listening at %1 runs as another user (uid %2): the studio does not "
                                     "connect to it.")
                          .arg(QString::fromStdString(path))
                          .arg(*uid)
                    : QStringLiteral("The studio cannot tell which user listens at %1, so it does not connect.")
                          .arg(QString::fromStdString(path));
        return false;
    }
    // The greeting is answered at once by a runtime that listens. A runtime
    // that refuses the studio may have said why and closed before the greeting
    // went out: what it said is read all the same.
    studio_link::LineReader reader;
    std::string line;
    studio_link::write_all(
        fd, studio_link::format_message({studio_link::Kind::Hello, {}, false, studio_link::kProtocolVersion}));
    bool answered = true;
    // The reply may come in pieces, so bytes are fed until the reader has a whole line. A timeout,
    // a closed socket or a reader failure clears answered and ends the loop. kHandshakeMs limits
    // each wait for data, not their sum.
    while (answered && !reader.next(line)) {
        pollfd p{fd, POLLIN, 0};
        char buffer[512];
        ssize_t n = 0;
        answered = ::poll(&p, 1, studio_link::kHandshakeMs) > 0 && (n = ::read(fd, buffer, sizeof(buffer))) > 0;
        if (answered)
            reader.feed(buffer, static_cast<std::size_t>(n));
        answered = answered && !reader.failed();
    }
    std::string parse_error;
    const auto reply = answered ? studio_link::parse_message(line, parse_error) : std::nullopt;
    // A line that cannot be parsed leaves reply empty and is reported like silence; a parsed reply
    // other than Ok is a refusal, and its text is the reason shown.
    if (!reply || reply->kind != studio_link::Kind::Ok) {
        ::close(fd);
        error = reply
                    ? QStringLiteral("The application refused the studio: %1").arg(QString::fromStdString(reply->text))
                    : QStringLiteral("The application at %1 does not answer.").arg(QString::fromStdString(path));
        return false;
    }
    const std::size_t at = reply->text.find("sensors ");
    // The number starts 8 characters after the match, the length of "sensors " with its space:
    // "sensors 2" gives 2. A greeting without that word gives 0.
    sensors_ = at == std::string::npos ? 0 : std::atoi(reply->text.c_str() + at + 8);
    fd_ = fd;
    // Bytes that came in behind the reply are kept for the later reads, and a half line left from
    // an earlier link is discarded.
    reader_ = reader;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { read_ready(); });
    return true;
}

// False means that nothing more can be sent. When the write itself failed, drop has already
// emitted failed and disconnected by the time the caller sees the result.
bool StudioClient::send(const std::string& text) {
    if (!connected())
        return false;
    if (!studio_link::write_all(fd_, text)) {
        drop(QStringLiteral("The application closed the link."));
        return false;
    }
    return true;
}

void StudioClient::record() {
    rows_.clear();
    frames_ = 0;
    last_ms_ = 0;
    last_key_.clear();
    // Set before the command goes out: handle ignores rows while it is false, and a failing send
    // must find it set so that drop reports the end of the recording.
    recording_ = true;
    send("record\n");
}

// recording_ stays true here, because rows still on their way belong to the recording until the
// runtime answers "stopped".
void StudioClient::stop() { send("stop\n"); }

void StudioClient::pause(bool paused) { send(paused ? "pause\n" : "resume\n"); }

bool StudioClient::play(const recording::Recording& recording, bool loop, QString& error) {
    std::string text = loop ? "play loop\n" : "play once\n";
    std::string rows;
    for (const auto& frame : recording.frames)
        recording::append_rows(rows, frame);
    // Checked before anything is sent, so a recording that is too long never leaves the runtime
    // with half an upload. Only the rows count, not the message framing added below.
    if (rows.size() > studio_link::kMaxUploadBytes) {
        error = QStringLiteral("The recording is too long to play (more than %1 MiB of rows).")
                    .arg(studio_link::kMaxUploadBytes >> 20);
        return false;
    }
    studio_link::append_row_messages(text, rows);
    text += "end\n";
    if (!send(text)) {
        error = QStringLiteral("The application closed the link.");
        return false;
    }
    return true;
}

void StudioClient::read_ready() {
    char buffer[65536];
    const ssize_t n = ::read(fd_, buffer, sizeof(buffer));
    if (n <= 0) {
        drop(QStringLiteral("The application closed the link."));
        return;
    }
    reader_.feed(buffer, static_cast<std::size_t>(n));
    std::string line;
    // A slot called from handle may send a command, and if that fails the link is dropped; the
    // remaining lines are then left unread.
    while (connected() && reader_.next(line))
        handle(line);
    if (connected() && reader_.failed())
        drop(QStringLiteral("The application sent a message the studio cannot read: %1")
                 .arg(QString::fromStdString(reader_.error())));
}

void StudioClient::handle(const std::string& line) {
    std::string error;
    const auto message = studio_link::parse_message(line, error);
    if (!message) {
        Q_EMIT failed(QString::fromStdString(error));
        return;
    }
    switch (message->kind) {
    case studio_link::Kind::Row: {
        if (!recording_)
            return;
        rows_ += message->text;
        rows_ += '\n';
        // sensor,time_ms,... : a new frame where the two first fields change.
        const std::size_t second = message->text.find(',', message->text.find(',') + 1);
        // For "0,1500,..." the key is "0,1500" and the time 1500. Further rows with the same key
        // add to the text but not to the frame count. Two sensors at the same time count as two
        // frames, since the sensor is part of the key.
        std::string key = message->text.substr(0, second);
        if (key != last_key_) {
            ++frames_;
            last_key_ = std::move(key);
            const std::size_t first = last_key_.find(',');
            last_ms_ = first == std::string::npos ? last_ms_ : std::atoll(last_key_.c_str() + first + 1);
            Q_EMIT progress();
        }
        return;
    }
    case studio_link::Kind::Ok:
        // A playback that is stopped gets the same word; recording_ tells the two apart, so only a
        // recording emits recording_stopped.
        if (message->text == "stopped" && recording_) {
            recording_ = false;
            Q_EMIT recording_stopped();
        }
        if (message->text == "finished")
            Q_EMIT playback_finished();
        Q_EMIT replied(QString::fromStdString(message->text));
        return;
    case studio_link::Kind::Error:
        // Only an error that begins with this text ends the recording; after others the rows keep
        // counting. The reason is emitted last, so a listener that shows both signals ends with
        // the reason.
        if (message->text.rfind("recording stopped", 0) == 0 && recording_) {
            recording_ = false;
            Q_EMIT recording_stopped();
        }
        Q_EMIT failed(QString::fromStdString(message->text));
        return;
    default: return;
    }
}

void StudioClient::drop(const QString& why) {
    last_error_ = why;
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // The whole state is reset before the first signal, so slots already see an unconnected client
    // that is not recording. The rows are kept, and recorded_text still returns what came in
    // before the link ended.
    const bool was_recording = recording_;
    recording_ = false;
    if (was_recording)
        Q_EMIT recording_stopped();
    Q_EMIT failed(why);
    Q_EMIT disconnected();
}

}  // namespace studio
