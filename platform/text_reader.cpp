/*
 * Turns files and text into checked lines, words and numbers. read_text_file() asks
 * check_input_file() first and then reads under the same limit; LineReader and split_words() hand
 * out views into the text they are given, which must outlive them. Numbers go two ways:
 * parse_number() relies on std::from_chars, while scan_decimal() gathers the digits into one
 * integer and divides by a power of ten, turning to from_chars when that is not certain to give
 * the nearest float.
 */
#include "platform/text_reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <type_traits>

namespace platform {

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool LineReader::next(std::string_view& line) {
    // pos_ ends one past the size when the last line has no line end, hence >= and not ==.
    if (pos_ >= text_.size())
        return false;
    std::size_t eol = text_.find('\n', pos_);
    if (eol == std::string_view::npos)
        eol = text_.size();
    line = text_.substr(pos_, eol - pos_);
    pos_ = eol + 1;
    ++number_;
    if (number_ == 1 && line.starts_with("\xEF\xBB\xBF"))
        line.remove_prefix(3);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

// from_chars skips no blanks and stops at the first character it cannot use, so " 12" and "12x"
// both fail, as does a value out of T's range.
template <class T>
std::optional<T> parse_number(std::string_view s) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    T v{};
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(v))
            return std::nullopt;
    return v;
}

// The template's body is in this file, so other files can link only the types listed here; a new
// one needs its own line.
template std::optional<int> parse_number<int>(std::string_view);
template std::optional<long long> parse_number<long long>(std::string_view);
template std::optional<float> parse_number<float>(std::string_view);
template std::optional<double> parse_number<double>(std::string_view);

// "12.5kg" gives 12.5 with used = 4. used is left alone when there is no number.
std::optional<double> parse_leading_number(std::string_view s, std::size_t& used) {
    double v = 0;
    const char* begin = s.data();
    const auto [ptr, ec] = std::from_chars(begin, begin + s.size(), v);
    // from_chars also reads "inf" and "nan", which no caller wants.
    if (ec != std::errc{} || ptr == begin || !std::isfinite(v))
        return std::nullopt;
    used = static_cast<std::size_t>(ptr - begin);
    return v;
}

// Up to 18 digits the value is at most 999999999999999999, which fits an int64. Longer text goes
// through from_chars, which refuses an overflow but still takes a small number behind many leading
// zeros.
std::optional<std::int64_t> parse_digits(std::string_view s) {
    if (s.empty())
        return std::nullopt;
    std::uint64_t short_value = 0;  // wraps harmlessly past 18 digits, where it is not used
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        short_value = short_value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (s.size() <= 18)
        return static_cast<std::int64_t>(short_value);
    std::int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

namespace {

// m / 10^k as the nearest float, when the double quotient says it for sure:
// m and 10^k are exact doubles and the division rounds once; rounding that
// double to float gives the nearest float unless it sits exactly halfway
// between two floats, which is left to the full conversion.
std::optional<float> short_decimal(std::uint64_t m, int k, bool negative) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Past 2^53 an integer may not be exact as a double, and 10^22 is the largest power of ten
    // that is.
    if (m >= (std::uint64_t{1} << 53) || k > 22)
        return std::nullopt;
    const double d = static_cast<double>(m) / kPow10[k];
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    // A double has 29 more significand bits than a float, so a tail of 1 and 28 zeros is the
    // halfway case. 16777217 lies midway between the floats 16777216 and 16777218: its low 29 bits
    // are exactly 2^28, and it goes to the full conversion.
    if (d != 0 && (bits & ((std::uint64_t{1} << 29) - 1)) == (std::uint64_t{1} << 28))
        return std::nullopt;
    const auto f = static_cast<float>(d);
    if (!std::isfinite(f) || (f == 0 && m != 0) || (f != 0 && !std::isnormal(f)))
        return std::nullopt;
    return negative ? -f : f;
}

// Moves p past the digits at p, gathering them into m and counting them in
// count (which stops at 20); m is exact while count <= 19. Eight bytes at a time where the text
// has them.
const char* gather_digits(const char* p, const char* end, std::uint64_t& m, int& count) {
    static constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            std::uint64_t v = 0;
            std::memcpy(&v, p, sizeof v);
            // The high bit of every byte that is not a digit; no carry or
            // borrow reaches a byte before the first such one.
            const std::uint64_t other =
                ((v + 0x4646464646464646ull) | (v - 0x3030303030303030ull)) & 0x8080808080808080ull;
            // In little-endian order the first character is the lowest byte, so the lowest set bit
            // marks the first non-digit: in "12.5abcd" that is bit 23, and 23 / 8 gives 2 digits.
            const int n = other == 0 ? 8 : std::countr_zero(other) / 8;
            // Leaving on 0 also keeps the shift below under 64 bits, where it would be undefined.
            if (n == 0)
                return p;
            // Nineteen nines still fit 64 bits. Past that the count rests at 20, so m is not
            // touched again once digits have been left out.
            count = std::min(count + n, 20);
            if (count <= 19) {
                // The n digits into the low end, then pairs, fours and eights.
                v = (v - 0x3030303030303030ull) << (8 * (8 - n));
                // For "12345678" this makes the pairs 12, 34, 56 and 78 in every other byte; the
                // next step sums 12 * 1000000 + 34 * 10000 + 56 * 100 + 78 in its upper half. A
                // shorter run was shifted up, and the zero bytes below it act as leading zeros.
                v = v * 10 + (v >> 8);
                v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
                     (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
                    32;
                m = m * kPow10[n] + v;
            }
            p += n;
            if (n < 8)
                return p;
        }
    }
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        count = std::min(count + 1, 20);
        if (count <= 19)
            m = m * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    return p;
}

}  // namespace

// out is untouched when this gives nullptr. Reading stops at the first character outside the form,
// so "1.5e3" sets 1.5 and points at the e.
const char* scan_decimal(const char* begin, const char* end, float& out) {
    const char* p = begin;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    std::uint64_t m = 0;
    int count = 0;
    const char* whole = p;
    p = gather_digits(p, end, m, count);
    if (p == whole)
        return nullptr;
    const char* const whole_end = p;
    int fraction = 0;
    if (p < end && *p == '.') {
        const char* first = ++p;
        // m and count run on from the whole part: "12.5" ends with m = 125 and fraction = 1, that
        // is 125 / 10^1.
        p = gather_digits(p, end, m, count);
        if (p == first)
            return nullptr;
        fraction = static_cast<int>(p - first);
    }
    if (count <= 19)
        if (const auto f = short_decimal(m, fraction, negative)) {
            out = *f;
            return p;
        }
    float v = 0;
    const auto [ptr, ec] = std::from_chars(begin, p, v, std::chars_format::fixed);
    // from_chars reports too large and too small alike. A whole part of zeros means too small; a
    // huge whole part falls through to nullptr.
    if (ec == std::errc::result_out_of_range && ptr == p &&
        std::all_of(whole, whole_end, [](char c) { return c == '0'; })) {
        // Below the smallest float, so zero.
        out = negative ? -0.0f : 0.0f;
        return p;
    }
    if (ec != std::errc() || ptr != p || !std::isfinite(v))
        return nullptr;
    out = v;
    return p;
}

std::optional<float> parse_decimal(std::string_view s) {
    const char* end = s.data() + s.size();
    float v = 0;
    // Anything left after the number makes the pointers differ, so "1.5 " and "1e5" are refused.
    if (scan_decimal(s.data(), end, v) != end)
        return std::nullopt;
    return v;
}

namespace {

// A unit is used only when it divides evenly, so the limit is told exactly: 3145728 is "3 MiB" but
// 1536 is "1536 bytes".
std::string size_text(std::uintmax_t bytes) {
    if (bytes >= 1_GiB && bytes % 1_GiB == 0)
        return std::to_string(bytes / 1_GiB) + " GiB";
    if (bytes >= 1_MiB && bytes % 1_MiB == 0)
        return std::to_string(bytes / 1_MiB) + " MiB";
    if (bytes >= 1_KiB && bytes % 1_KiB == 0)
        return std::to_string(bytes / 1_KiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string quoted(std::string_view token) {
    constexpr std::size_t kMax = 40;
    std::string out = "'";
    const std::size_t n = std::min(token.size(), kMax);
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(token[i]);
        // The backslash is escaped as well (\x5c), so a \x in the message stands for a byte and
        // not for the token's own text.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    if (token.size() > kMax)
        out += "...";
    return out + "'";
}

Status check_input_file(const std::string& path, std::string_view what, std::uintmax_t max_bytes) {
    const std::string w(what);
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(st))
        return Status::fail(FileError{path, 0, 0, "cannot open the " + w});
    if (std::filesystem::is_directory(st))
        return Status::fail(FileError{path, 0, 0, "is a folder, not a " + w});
    if (!std::filesystem::is_regular_file(st))
        return Status::fail(FileError{path, 0, 0, "is not a regular file, so it cannot be a " + w});
    // Asked only now, since file_size() has a defined meaning just for regular files.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return Status::fail(FileError{path, 0, 0, "cannot read the " + w});
    if (size > max_bytes)
        return Status::fail(
            FileError{path, 0, 0, "is larger than a " + w + " can be (" + size_text(max_bytes) + " at most)"});
    return Status::ok();
}

Parsed<std::string> read_text_file(const std::string& path, std::string_view what, std::uintmax_t max_bytes) {
    if (const Status st = check_input_file(path, what, max_bytes); !st)
        return Parsed<std::string>::fail(st.error());
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Parsed<std::string>::fail({path, 0, 0, "cannot open the " + std::string(what)});
    // Read at most one byte past the limit: a file that grows after the check
    // is still refused instead of read without bound.
    std::string text;
    // The buffer starts at 1 MiB or less and doubles up to max_bytes + 1: a limit of 3 MiB gives 1
    // MiB, 2 MiB, then 3 MiB and one byte.
    text.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(max_bytes + 1, 1_MiB)));
    std::size_t used = 0;
    while (in) {
        if (used == text.size()) {
            if (text.size() > max_bytes)
                break;
            text.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(text.size() * 2, max_bytes + 1)));
        }
        in.read(text.data() + used, static_cast<std::streamsize>(text.size() - used));
        used += static_cast<std::size_t>(in.gcount());
    }
    // Reaching the end sets eofbit and failbit but not badbit, so a short last read is no error.
    if (in.bad())
        return Parsed<std::string>::fail({path, 0, 0, "cannot read the " + std::string(what)});
    if (used > max_bytes)
        return Parsed<std::string>::fail(
            {path, 0, 0, "is larger than a " + std::string(what) + " can be (" + size_text(max_bytes) + " at most)"});
    text.resize(used);
    return Parsed<std::string>::ok(std::move(text));
}

}  // namespace platform
