// Reading the project's text formats: lines (LF or CRLF ends, a UTF-8
// byte-order mark on the first line), numbers that must fill a field, and
// whole files. Every reader of a text format uses these, so they all accept
// the same line ends and spell numbers the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_error.h"

// Size limits are in bytes; these spell them.
inline constexpr std::uintmax_t operator""_KiB(unsigned long long n) { return n << 10; }
inline constexpr std::uintmax_t operator""_MiB(unsigned long long n) { return n << 20; }
inline constexpr std::uintmax_t operator""_GiB(unsigned long long n) { return n << 30; }

namespace platform {

// The lines of a text. A line end at the very end does not start another line.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // The next line without its line end (and the first without a byte-order
    // mark); false after the last line.
    bool next(std::string_view& line);
    // 1-based number of the line next() gave last; 0 before the first.
    int number() const { return number_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int number_ = 0;
};

// s as a whole is a finite number: an optional '+' or '-', then what
// std::from_chars reads (a fraction and an exponent for floating types).
template <class T>
std::optional<T> parse_number(std::string_view s);

// The finite number at the start of s, without a leading '+'; used is where it
// ends, so a caller can point at what follows it.
std::optional<double> parse_leading_number(std::string_view s, std::size_t& used);

// The plain forms a program writes: digits only; or an optional '-', digits
// and an optional fraction, no exponent.
std::optional<std::int64_t> parse_digits(std::string_view s);
std::optional<float> parse_decimal(std::string_view s);
// The plain decimal at the start of [begin, end), read as parse_decimal reads
// a whole field: sets out and gives where the number ends, or nullptr when
// none starts there (or a '.' has no digit after it).
const char* scan_decimal(const char* begin, const char* end, float& out);

// The words of a line: the runs between spaces and tabs.
std::vector<std::string_view> split_words(std::string_view line);

// A token of the input for a message: in single quotes, at most 40 bytes of it
// (then "..."), with bytes that are not printable ASCII written as \xNN, so a
// huge or binary token cannot flood or garble the message.
std::string quoted(std::string_view token);

// Whether path can be read as a WHAT of at most max_bytes: it must exist and be
// a regular file (a folder, a device or a pipe is refused before anything is
// read, so /dev/zero cannot exhaust memory) no larger than the format can
// sensibly be.
Status check_input_file(const std::string& path, std::string_view what, std::uintmax_t max_bytes);

// The whole file, after check_input_file; fails with its message, or "cannot
// open the WHAT" or "cannot read the WHAT".
Parsed<std::string> read_text_file(const std::string& path, std::string_view what, std::uintmax_t max_bytes);

// The file read and parsed: parse(text, path) gives the Parsed<T>.
template <class T, class Parse>
Parsed<T> parse_text_file(const std::string& path, std::string_view what, std::uintmax_t max_bytes, Parse&& parse) {
    auto text = read_text_file(path, what, max_bytes);
    if (!text)
        return Parsed<T>::fail(std::move(text.error));
    return parse(*text.value, path);
}

}  // namespace platform
