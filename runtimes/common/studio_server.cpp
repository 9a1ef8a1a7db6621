/*
 * Runs the link on one thread that accepts a connection, checks the peer's user and stays with
 * that connection until it ends. Inside a connection, one poll loop reacts to request lines, to a
 * second studio knocking and to a wake pipe. Other threads don't touch the socket: they leave rows
 * or flags under rows_mutex_ and write a byte to the pipe, and the link thread then collects and
 * sends them. Calls to the target are made with that mutex released, so a target may call deliver
 * from within them.
 */
#include "runtimes/common/studio_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

#include "platform/clock.h"
#include "recording/studio_link.h"

namespace nuirt {
namespace {

using studio_link::Kind;

// Rows a studio has not taken yet; beyond this the recording stops.
constexpr std::size_t kMaxQueuedRows = 16u << 20;
// A studio that takes nothing for this long is dropped.
constexpr int kSendTimeoutSeconds = 5;

std::string error_message(const std::string& text) {
    return studio_link::format_message({Kind::Error, text, false, 0});
}

std::string ok_message(const std::string& text = {}) { return studio_link::format_message({Kind::Ok, text, false, 0}); }

}  // namespace

// One connection's state, held on serve's stack and used by the link thread alone, so it needs no
// lock. What other threads must see, such as recording_, lives in the server under rows_mutex_
// instead.
struct StudioServer::Session {
    int fd = -1;
    bool greeted = false;
    State state = State::Idle;
    bool uploading = false;
    bool upload_too_large = false;
    bool upload_loop = false;
    std::string upload;
};

StudioServer::StudioServer(StudioTarget& target, uid_t allowed_uid) : target_(target), allowed_uid_(allowed_uid) {}

// The order matters: stop_ is set before the wake byte, so the thread that wakes from an unlimited
// poll finds it set. The descriptors are closed after the join because the thread polls them until
// it returns.
StudioServer::~StudioServer() {
    stop_ = true;
    if (wake_[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &c, 1);
    }
    if (thread_.joinable())
        thread_.join();
    for (int fd : {listen_fd_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
    // The number is still >= 0 after the close, so it tells whether open got as far as listening;
    // a path that was not taken is left alone.
    if (listen_fd_ >= 0)
        ::unlink(path_.c_str());
}

bool StudioServer::open(const std::string& path, std::string& error) {
    if (listen_fd_ >= 0) {
        error = "the link is already open at " + path_;
        return false;
    }
    // Non-blocking at both ends: the drain loops end when the pipe is empty, and a frame thread is
    // not held up by a full pipe. A byte lost to a full pipe does no harm, since the pipe is
    // readable already.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "pipe failed";
        return false;
    }
    listen_fd_ = studio_link::listen_private(path, error);
    if (listen_fd_ < 0)
        return false;
    path_ = path;
    thread_ = std::thread([this] { run(); });
    return true;
}

void StudioServer::deliver(int sensor, std::int64_t t_ms, const NUI_SKELETON_FRAME& frame) {
    {
        std::lock_guard lock(rows_mutex_);
        if (!recording_)
            return;
        // The first frame after a Record request sets time zero for all sensors: frames at 5000
        // and 5033 ms are recorded at 0 and 33.
        if (!have_start_) {
            have_start_ = true;
            start_ms_ = t_ms;
        }
        // Tested before appending, so the queue can pass 16 MiB by one frame's rows. Going over
        // only raises the flag here; flush_rows, on the link thread, stops the target and tells
        // the studio after the rows already queued.
        if (rows_.size() > kMaxQueuedRows) {
            recording_ = false;
            overflow_ = true;
        } else {
            std::string rows;
            recording::append_rows(rows, recording::record_frame(sensor, t_ms - start_ms_, frame));
            studio_link::append_row_messages(rows_, rows);
        }
    }
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &c, 1);
}

// Leaves a flag only; flush_rows turns it into a reply, and drops it when the session is no longer
// playing or paused.
void StudioServer::played_to_end() {
    {
        std::lock_guard lock(rows_mutex_);
        finished_ = true;
    }
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &c, 1);
}

void StudioServer::run() {
    while (!stop_) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // An interrupted poll leaves revents at the 0 they were initialised with, so the round
        // falls through to the next one.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(wake_[0], drain, sizeof(drain)) > 0) {}
        }
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Another user's process is refused before a byte is read.
        const auto uid = studio_link::peer_uid(fd);
        if (!uid || *uid != allowed_uid_) {
            ::close(fd);
            continue;
        }
        serve(fd);
        ::close(fd);
    }
}

void StudioServer::serve(int fd) {
    timeval timeout{kSendTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    Session session;
    session.fd = fd;
    studio_link::LineReader reader;
    // A connection that does not greet in time would hold the link for ever.
    auto now = [] { return platform::Clock::instance().monotonic_ms(); };
    const std::int64_t greet_by = now() + studio_link::kHandshakeMs;
    bool open = true;
    while (open && !stop_) {
        // Poll takes a negative timeout as no limit, hence the clamp to 0 for a deadline already
        // past. Once greeted, the connection may stay silent as long as it likes.
        const std::int64_t left = session.greeted ? -1 : std::max<std::int64_t>(0, greet_by - now());
        pollfd fds[3] = {{fd, POLLIN | POLLRDHUP, 0}, {wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        if (::poll(fds, 3, static_cast<int>(left)) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // What the studio sent comes first: a hello that arrived in time counts.
        if (fds[0].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) {
            char buffer[16384];
            const ssize_t n = ::read(fd, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            reader.feed(buffer, static_cast<std::size_t>(n));
            std::string line;
            // One read may hold several lines or part of one, so lines are handled until none is
            // complete or one ends the connection.
            while (open && reader.next(line))
                open = handle(session, line);
            if (open && reader.failed()) {
                reply(session, error_message(reader.error()));
                open = false;
            }
        }
        if (open && !session.greeted && now() >= greet_by) {
            reply(session, error_message("no hello within " + std::to_string(studio_link::kHandshakeMs) + " ms"));
            break;
        }
        // A studio that has closed frees the link for one that connects right after it.
        const bool closing = fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR);
        if (open && (fds[2].revents & POLLIN) && !closing) {
            // One studio at a time: a second one hears why and is let go.
            if (const int other = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC); other >= 0) {
                const auto uid = studio_link::peer_uid(other);
                if (uid && *uid == allowed_uid_)
                    studio_link::write_all(other, error_message("another studio is connected"));
                ::close(other);
            }
        }
        if (open && (fds[1].revents & POLLIN)) {
            char drain[256];
            // Drained before the queue is taken: a frame delivered in between leaves a new byte
            // and brings another round. The other way round, its wake-up could be swallowed and
            // its rows left waiting.
            while (::read(wake_[0], drain, sizeof(drain)) > 0) {}
            open = flush_rows(session);
        }
    }
    // Reached however the loop ends, so a lost connection also stops its recording or playback.
    finish(session);
}

bool StudioServer::flush_rows(Session& session) {
    std::string rows;
    bool overflow = false, finished = false;
    {
        std::lock_guard lock(rows_mutex_);
        // The queue is swapped out under the lock and sent after it, so a slow studio does not
        // block the threads calling deliver.
        rows.swap(rows_);
        overflow = overflow_;
        overflow_ = false;
        finished = finished_;
        finished_ = false;
    }
    if (finished && (session.state == State::Playing || session.state == State::Paused)) {
        session.state = State::Idle;
        rows += ok_message("finished");
    }
    if (overflow) {
        target_.set_recording(false);
        session.state = State::Idle;
        rows += error_message("recording stopped: the studio did not keep up with the frames");
    }
    return rows.empty() || studio_link::write_all(session.fd, rows);
}

bool StudioServer::reply(Session& session, const std::string& message) {
    return studio_link::write_all(session.fd, message);
}

// Returns to Idle from any state, and does nothing to the target when already there. It throws
// away queued rows, so a caller that wants them sent must call flush_rows first. recording_ goes
// off before the target is told, so frames still arriving are ignored.
void StudioServer::finish(Session& session) {
    {
        std::lock_guard lock(rows_mutex_);
        recording_ = false;
        rows_.clear();
        overflow_ = false;
        finished_ = false;
    }
    if (session.state == State::Recording)
        target_.set_recording(false);
    if (session.state == State::Playing || session.state == State::Paused)
        target_.stop_playing();
    session.state = State::Idle;
}

// A refused request gets an error reply and the connection goes on; false comes back when a write
// fails.
bool StudioServer::handle(Session& session, const std::string& line) {
    std::string error;
    const auto message = studio_link::parse_message(line, error);
    if (!message)
        return reply(session, error_message(error));
    const Kind kind = message->kind;
    if (session.uploading) {
        if (kind == Kind::Row) {
            // Once set, the flag holds until the upload ends, so no shorter row slips in after a
            // dropped one. Rows get no reply; the refusal is sent once, at the end.
            if (session.upload.size() + line.size() > studio_link::kMaxUploadBytes)
                session.upload_too_large = true;
            if (!session.upload_too_large) {
                session.upload += message->text;
                session.upload += '\n';
            }
            return true;
        }
        // Any message other than a row closes the upload. If it isn't End it is used up by the
        // error reply: a Stop sent here stops nothing.
        session.uploading = false;
        std::string text;
        text.swap(session.upload);
        if (kind != Kind::End)
            return reply(session, error_message("the recording to play ended without 'end'; nothing plays"));
        if (session.upload_too_large)
            return reply(session, error_message("the recording to play is larger than " +
                                                std::to_string(studio_link::kMaxUploadBytes >> 20) + " MiB"));
        auto parsed = recording::parse_recording(recording::recording_preamble() + text, "recording");
        if (!parsed)
            return reply(session, error_message(parsed.error.text()));
        if (parsed.value->frames.empty())
            return reply(session, error_message("the recording to play holds no frame"));
        const std::size_t frames = parsed.value->frames.size();
        // Whatever was recording or playing is ended only now, so a refused upload leaves it
        // running.
        finish(session);
        {
            // An end of an earlier playback not yet told is not this one's.
            std::lock_guard lock(rows_mutex_);
            finished_ = false;
        }
        target_.play(std::move(*parsed.value), session.upload_loop);
        session.state = State::Playing;
        return reply(session, ok_message("playing " + std::to_string(frames) + " frames"));
    }
    if (kind == Kind::Hello) {
        // A wrong version does not count as a greeting, so the handshake deadline keeps running
        // and the studio may try again.
        if (message->version != studio_link::kProtocolVersion)
            return reply(session, error_message("this runtime speaks protocol version " +
                                                std::to_string(studio_link::kProtocolVersion)));
        session.greeted = true;
        return reply(session, ok_message(std::to_string(studio_link::kProtocolVersion) + " sensors " +
                                         std::to_string(target_.sensor_count())));
    }
    if (!session.greeted)
        return reply(session, error_message("say hello first"));
    switch (kind) {
    case Kind::Record:
        finish(session);
        {
            std::lock_guard lock(rows_mutex_);
            // Set before the target starts, or deliver would drop the first frames. Rows wait for
            // flush_rows on this same thread, so the "recording" reply goes out ahead of them.
            recording_ = true;
            have_start_ = false;
        }
        target_.set_recording(true);
        session.state = State::Recording;
        return reply(session, ok_message("recording"));
    case Kind::Play:
        session.uploading = true;
        session.upload_too_large = false;
        session.upload_loop = message->loop;
        session.upload.clear();
        return true;
    case Kind::Pause:
    case Kind::Resume:
        if (session.state != State::Playing && session.state != State::Paused)
            return reply(session, error_message("nothing is playing"));
        target_.set_paused(kind == Kind::Pause);
        session.state = kind == Kind::Pause ? State::Paused : State::Playing;
        return reply(session, ok_message(kind == Kind::Pause ? "paused" : "playing"));
    case Kind::Stop:
        // Rows already queued go out before the reply.
        if (!flush_rows(session))
            return false;
        finish(session);
        return reply(session, ok_message("stopped"));
    case Kind::Status: {
        // Indexed by State, so the names must keep the enum's order: Paused is 3 and gives
        // "paused".
        static constexpr const char* kNames[] = {"idle", "recording", "playing", "paused"};
        return reply(session, ok_message(kNames[static_cast<int>(session.state)]));
    }
    // Rows and End outside an upload land here too. Without a space find gives npos, and substr
    // then quotes the whole line.
    default: return reply(session, error_message("'" + line.substr(0, line.find(' ')) + "' is not a request here"));
    }
}

}  // namespace nuirt
