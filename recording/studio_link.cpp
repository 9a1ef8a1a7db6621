/*
 * Turns the link's text lines into Message values and back, and opens, checks and drives the Unix
 * stream sockets that carry them. Received bytes go in through LineReader::feed, come out of next
 * as whole lines, and such a line is what parse_message expects. In the other direction
 * format_message and append_row_messages build text ready for write_all. One table of words serves
 * both parsing and formatting, and listen_private uses connect_to to probe a path before it claims
 * it.
 */
#include "recording/studio_link.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace studio_link {
namespace {

struct Word {
    std::string_view name;
    Kind kind;
    // Permits text but does not demand it: a bare "ok" parses, while a bare "row" is refused later
    // by its own case in parse_message.
    bool takes_text;
};

// Searched by name when parsing and by kind when formatting. A new Kind needs an entry here,
// because format_message uses the search result without checking that one was found.
constexpr Word kWords[] = {
    {"hello", Kind::Hello, true},    {"record", Kind::Record, false}, {"play", Kind::Play, true},
    {"row", Kind::Row, true},        {"end", Kind::End, false},       {"pause", Kind::Pause, false},
    {"resume", Kind::Resume, false}, {"stop", Kind::Stop, false},     {"status", Kind::Status, false},
    {"ok", Kind::Ok, true},          {"error", Kind::Error, true},
};

bool fill_address(const std::string& path, sockaddr_un& address, std::string& error) {
    address = {};
    address.sun_family = AF_UNIX;
    // The size must stay below the array's, not equal it: the copy brings no terminator, so the
    // zero left by clearing the struct has to follow the path.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        error = path.empty() ? "no socket path" : path + ": the socket path is too long";
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Reads errno, so it has to run before close or another call that may change it; the callers build
// the error first and close afterwards.
std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string default_socket_path() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    // An empty variable fails here too, as its first character is the terminator, so path.back()
    // below has a character to look at.
    if (!dir || dir[0] != '/')
        return {};
    std::string path = dir;
    if (path.back() != '/')
        path += '/';
    return path + kSocketFileName;
}

std::optional<Message> parse_message(std::string_view line, std::string& error) {
    const std::size_t blank = line.find(' ');
    const std::string_view head = line.substr(0, blank);
    // A missing blank and a trailing blank both leave rest empty; blank itself keeps them apart,
    // so "stop" is accepted and "stop " is refused.
    const std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    const auto word = std::find_if(std::begin(kWords), std::end(kWords), [&](const Word& w) { return w.name == head; });
    if (word == std::end(kWords)) {
        error = "unknown message '" + std::string(head.substr(0, 32)) + "'";
        return std::nullopt;
    }
    if (blank != std::string_view::npos && rest.empty()) {
        error = "a blank with nothing after it";
        return std::nullopt;
    }
    if (!word->takes_text && blank != std::string_view::npos) {
        error = "'" + std::string(head) + "' takes nothing after it";
        return std::nullopt;
    }
    Message m;
    m.kind = word->kind;
    m.text = std::string(rest);
    switch (m.kind) {
    case Kind::Hello: {
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), m.version);
        // The comparison with to_string refuses spellings from_chars accepts: "01" reads as 1 but
        // is not "1". Text after the number, an overflow and an empty rest fail in the earlier
        // conditions.
        if (ec != std::errc() || end != rest.data() + rest.size() || m.version < 1 ||
            rest != std::to_string(m.version)) {
            error = "hello needs a protocol version, a whole number from 1";
            return std::nullopt;
        }
        break;
    }
    case Kind::Play:
        if (rest != "once" && rest != "loop") {
            error = "play needs 'once' or 'loop'";
            return std::nullopt;
        }
        m.loop = rest == "loop";
        break;
    case Kind::Row:
        if (rest.empty()) {
            error = "row needs a recording row";
            return std::nullopt;
        }
        break;
    default: break;
    }
    return m;
}

// Text goes out as given, so it must hold no newline: one inside it would end the message early
// and start a second line.
std::string format_message(const Message& message) {
    const auto word =
        std::find_if(std::begin(kWords), std::end(kWords), [&](const Word& w) { return w.kind == message.kind; });
    std::string out(word->name);
    if (message.kind == Kind::Hello)
        out += ' ' + std::to_string(message.version);
    else if (message.kind == Kind::Play)
        out += message.loop ? " loop" : " once";
    else if (word->takes_text && !message.text.empty())
        out += ' ' + message.text;
    out += '\n';
    return out;
}

void append_row_messages(std::string& out, std::string_view rows) {
    while (!rows.empty()) {
        // Without a newline find gives npos, and the minimum then picks the last byte, so an
        // unterminated tail is still copied, with no newline added. "a\nb" becomes "row a\nrow b".
        const std::size_t end = std::min(rows.find('\n'), rows.size() - 1);
        out += "row ";
        out += rows.substr(0, end + 1);
        rows.remove_prefix(end + 1);
    }
}

void LineReader::feed(const char* data, std::size_t size) {
    if (failed())
        return;
    // Lines already handed out are dropped here in one erase per feed, not in next, which just
    // moves taken_ forward.
    if (taken_ > 0) {
        ready_.erase(0, taken_);
        taken_ = 0;
    }
    for (std::size_t i = 0; i < size; ++i) {
        // Unsigned, so that a byte above 0x7F is reported by its value, 0xC3 as 195. A carriage
        // return is refused as well, as byte 13.
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == '\n') {
            ready_ += pending_;
            ready_ += '\n';
            pending_.clear();
            continue;
        }
        if (c < 0x20 || c > 0x7E) {
            error_ = "a message holds a byte that is not printable text (" + std::to_string(c) + ")";
            return;
        }
        // The added one stands for the newline: 2047 characters and their newline make the full
        // 2048 bytes, and one more character fails. Lines completed before a failure can still be
        // taken with next.
        if (pending_.size() + 1 >= kMaxMessageBytes) {
            error_ = "a message is longer than " + std::to_string(kMaxMessageBytes) + " bytes";
            return;
        }
        pending_ += static_cast<char>(c);
    }
}

bool LineReader::next(std::string& line) {
    if (taken_ >= ready_.size())
        return false;
    // ready_ holds whole lines only, so the search finds a newline. An empty line is returned as
    // true with an empty string.
    const std::size_t end = ready_.find('\n', taken_);
    line.assign(ready_, taken_, end - taken_);
    taken_ = end + 1;
    return true;
}

int listen_private(const std::string& path, std::string& error) {
    sockaddr_un address;
    if (!fill_address(path, address, error))
        return -1;
    // A socket file someone still answers on belongs to another runtime.
    std::string ignored;
    // Must come before the unlink below: a successful connection shows a live listener, whose
    // socket file may not be removed.
    if (const int probe = connect_to(path, ignored); probe >= 0) {
        ::close(probe);
        error = path + ": another application already listens there";
        return -1;
    }
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link counts as "not a socket" and is neither
    // followed nor removed.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path + ": exists and is not a socket";
            return -1;
        }
        ::unlink(path.c_str());
    }
    // The steps that follow depend on their order: bind creates the file, chmod narrows its mode,
    // and listen comes last, so no connection can be made before the mode is set.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = system_error("socket");
        return -1;
    }
    // The folder is the user's own; the mode and the peer check guard the rest.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
        error = system_error(path);
        ::close(fd);
        return -1;
    }
    return fd;
}

int connect_to(const std::string& path, std::string& error) {
    sockaddr_un address;
    if (!fill_address(path, address, error))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = system_error("socket");
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        error = system_error(path);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool private_folder(const std::string& path, uid_t owner, std::string& error) {
    const std::size_t slash = path.rfind('/');
    // "a.sock" gives ".", "/a.sock" gives "/", and "/run/x/a.sock" gives "/run/x".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        error = system_error(folder);
        return false;
    }
    char mode[8];
    std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if (!S_ISDIR(st.st_mode))
        error = folder + ": not a folder";
    else if (st.st_uid != owner)
        error = folder + ": the folder belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        error = folder + ": other users may write in the folder (mode " + mode + ")";
    else
        return true;
    return false;
}

// The kernel supplies these credentials, not the peer's messages. For a connected Unix stream
// socket they date from the time the connection was made.
std::optional<uid_t> peer_uid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials))
        return std::nullopt;
    return credentials.uid;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
        // error return instead of a SIGPIPE that would by default end the process.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace studio_link
