// Failures of the worker's text formats, as values: where and what.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace sim {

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

}  // namespace sim
