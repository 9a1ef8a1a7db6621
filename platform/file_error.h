// Failures of the project's file formats, as values: where and what. Readers
// and writers return these; nothing throws across a format's interface.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace platform {

struct FileError {
    std::string file;  // empty when parsing text that has no file
    int line = 0;      // 1-based; 0 when the failure is not on a line (unreadable file)
    int column = 0;    // 1-based; 0 when the whole line is at fault
    std::string message;

    // "file:line:column: message", leaving out the parts that are not known.
    std::string text() const {
        std::string s = file;
        if (line > 0) {
            s += (s.empty() ? "line " : ":") + std::to_string(line);
            if (column > 0)
                s += (file.empty() ? ", column " : ":") + std::to_string(column);
        }
        if (!s.empty())
            s += ": ";
        return s + message;
    }
};

// A parsed value or the reason there is none.
template <class T>
struct Parsed {
    std::optional<T> value;
    FileError error;

    static Parsed ok(T v) { return Parsed{std::move(v), {}}; }
    static Parsed fail(FileError e) { return Parsed{std::nullopt, std::move(e)}; }
    explicit operator bool() const { return value.has_value(); }
};

// Success, or the reason for a failure.
class Status {
public:
    static Status ok() { return Status{}; }
    static Status fail(FileError e) { return Status{std::move(e)}; }
    static Status fail(std::string message) { return Status{FileError{{}, 0, 0, std::move(message)}}; }

    explicit operator bool() const { return !error_.has_value(); }
    const FileError& error() const { return *error_; }

private:
    Status() = default;
    explicit Status(FileError e) : error_(std::move(e)) {}
    std::optional<FileError> error_;
};

}  // namespace platform
