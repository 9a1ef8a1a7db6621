// Failures of the report pack, as values: where and what. Nothing in the
// report code throws across its interface.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace report {

struct Error {
    std::string file;  // empty when the failure is not about a file
    int line = 0;      // 1-based; 0 when the failure is not on a line
    int column = 0;    // 1-based; 0 when the whole line is at fault
    std::string message;

    // "file:line:column: message", leaving out the parts that are not known.
    std::string text() const;
};

// Success, or the reason for a failure.
class Status {
public:
    static Status ok() { return Status{}; }
    static Status fail(Error e) { return Status{std::move(e)}; }
    static Status fail(std::string message) { return Status{Error{{}, 0, 0, std::move(message)}}; }

    explicit operator bool() const { return !error_.has_value(); }
    const Error& error() const { return *error_; }

private:
    Status() = default;
    explicit Status(Error e) : error_(std::move(e)) {}
    std::optional<Error> error_;
};

// A value, or the reason there is none.
template <class T>
struct Result {
    std::optional<T> value;
    Error error;

    static Result ok(T v) { return Result{std::move(v), {}}; }
    static Result fail(Error e) { return Result{std::nullopt, std::move(e)}; }
    explicit operator bool() const { return value.has_value(); }
};

}  // namespace report
