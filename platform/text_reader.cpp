#include "platform/text_reader.h"

#include <algorithm>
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

template std::optional<int> parse_number<int>(std::string_view);
template std::optional<long long> parse_number<long long>(std::string_view);
template std::optional<float> parse_number<float>(std::string_view);
template std::optional<double> parse_number<double>(std::string_view);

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
    if (m >= (std::uint64_t{1} << 53) || k > 22)
        return std::nullopt;
    const double d = static_cast<double>(m) / kPow10[k];
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    if (d != 0 && (bits & ((std::uint64_t{1} << 29) - 1)) == (std::uint64_t{1} << 28))
        return std::nullopt;
    const auto f = static_cast<float>(d);
    if (!std::isfinite(f) || (f == 0 && m != 0) || (f != 0 && !std::isnormal(f)))
        return std::nullopt;
    return negative ? -f : f;
}

}  // namespace

std::optional<float> parse_decimal(std::string_view s) {
    std::size_t i = 0;
    std::uint64_t m = 0;
    int significant = 0, fraction = 0;
    // Moves past the digits at i, gathering them into m; false when there are none.
    auto digits = [&](bool after_point) {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (significant < 19) {
                m = m * 10 + static_cast<std::uint64_t>(s[i] - '0');
                significant += m != 0;
                fraction += after_point;
            } else {
                significant = 99;  // too long for the short path
            }
            ++i;
        }
        return i > start;
    };
    const bool negative = i < s.size() && s[i] == '-';
    if (negative)
        ++i;
    if (!digits(false))
        return std::nullopt;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits(true))
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    if (significant <= 15)
        if (const auto f = short_decimal(m, fraction, negative))
            return f;
    float v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

namespace {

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
    if (in.bad())
        return Parsed<std::string>::fail({path, 0, 0, "cannot read the " + std::string(what)});
    if (used > max_bytes)
        return Parsed<std::string>::fail(
            {path, 0, 0, "is larger than a " + std::string(what) + " can be (" + size_text(max_bytes) + " at most)"});
    text.resize(used);
    return Parsed<std::string>::ok(std::move(text));
}

}  // namespace platform
