// The studio link: the private local socket through which posturion-studio
// records from and plays into a sensor runtime (docs/studio-protocol.md). Its
// messages, their bounded reader, and the socket calls both ends share.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace studio_link {

inline constexpr int kProtocolVersion = 1;
// One message, newline included. A recording row fits with room to spare.
inline constexpr std::size_t kMaxMessageBytes = 2048;
// The rows of one recording sent for playing.
inline constexpr std::size_t kMaxUploadBytes = 256u << 20;
inline constexpr const char* kSocketFileName = "posturion-runtime.sock";
// A studio says hello within this long of connecting, and the runtime answers
// within this long; either end gives up on the other after it.
inline constexpr int kHandshakeMs = 2000;

// $XDG_RUNTIME_DIR/posturion-runtime.sock, or "" when XDG_RUNTIME_DIR is unset
// or not an absolute path.
std::string default_socket_path();

enum class Kind {
    // From the studio.
    Hello,   // hello VERSION
    Record,  // record
    Play,    // play once | play loop
    Row,     // row CSV-ROW (also from the runtime, while it records)
    End,     // end: the last row of a recording to play
    Pause,   // pause
    Resume,  // resume
    Stop,    // stop
    Status,  // status
    // From the runtime.
    Ok,     // ok [WORDS]
    Error,  // error TEXT
};

struct Message {
    Kind kind = Kind::Ok;
    std::string text;   // what follows the first word and its blank
    bool loop = false;  // play loop
    int version = 0;    // hello
};

// One message from one line (without its newline), or nullopt with error set.
std::optional<Message> parse_message(std::string_view line, std::string& error);
std::string format_message(const Message& message);

// Appends each newline-terminated recording row of rows as a row message.
void append_row_messages(std::string& out, std::string_view rows);

// Cuts a byte stream into lines. A line longer than kMaxMessageBytes or with a
// byte outside printable ASCII fails the stream for good: the peer is broken
// or hostile, and the connection is to be closed.
class LineReader {
public:
    void feed(const char* data, std::size_t size);
    // The next whole line, without its newline.
    bool next(std::string& line);
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // Bytes received that do not yet end a line.
    bool partial() const { return !pending_.empty(); }

private:
    std::string pending_;
    std::string ready_;  // whole lines not yet taken, newline-terminated
    std::size_t taken_ = 0;
    std::string error_;
};

// Sockets. Every call returns -1 / false and sets error on failure.

// Listens at path, a socket only the user can open (mode 0600). A stale socket
// left by a runtime that ended is replaced; one another process still listens
// on is left alone.
int listen_private(const std::string& path, std::string& error);
int connect_to(const std::string& path, std::string& error);
// The folder of the socket at path is owner's and no other user may write in
// it, so no one else can have put a socket there; false with error set when
// it is not.
bool private_folder(const std::string& path, uid_t owner, std::string& error);
// The user id of the process at the other end.
std::optional<uid_t> peer_uid(int fd);
// Writes all of data; false when the peer is gone.
bool write_all(int fd, std::string_view data);

}  // namespace studio_link
