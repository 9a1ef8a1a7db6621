/*
 * Checks the text helpers of the platform layer: splitting into lines and words, parsing numbers,
 * quoting tokens for messages and reading whole files. Most tests run a table of inputs through
 * one function, and the parsers report a refusal as an empty optional. Decimal parsing is also
 * held against std::from_chars, bit for bit, on generated texts. The file tests write into
 * temporary folders and compare the exact error message, which begins with the path.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text_reader.h"
#include "tests/support/temp_dir.h"

namespace {

// Collects what the reader hands out until next returns false. The line number must equal the
// count of lines so far, so it starts at 1 with the first line and counts blank lines too.
std::vector<std::string> lines_of(std::string_view text) {
    platform::LineReader reader(text);
    std::vector<std::string> out;
    std::string_view line;
    while (reader.next(line)) {
        out.emplace_back(line);
        EXPECT_EQ(reader.number(), static_cast<int>(out.size()));
    }
    return out;
}

struct LineCase {
    const char* label;
    std::string text;
    std::vector<std::string> lines;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label instead of the
// raw bytes of a failing case.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }

class LineReaderSplits : public testing::TestWithParam<LineCase> {};

TEST_P(LineReaderSplits, AtEveryLineEnd) { EXPECT_EQ(lines_of(GetParam().text), GetParam().lines); }

// A final line end closes its line and opens no new one, so `a\nb\n` gives two lines, as `a\nb`
// does. A carriage return is dropped only right before the newline, and a byte order mark only at
// the very start of the text; elsewhere both stay part of the line.
INSTANTIATE_TEST_SUITE_P(Table, LineReaderSplits,
                         testing::Values(LineCase{"empty", "", {}}, LineCase{"one_end", "\n", {""}},
                                         LineCase{"no_final_end", "a\nb", {"a", "b"}},
                                         LineCase{"final_end", "a\nb\n", {"a", "b"}},
                                         LineCase{"crlf", "a\r\nb\r\n", {"a", "b"}},
                                         LineCase{"blank_lines", "a\n\n\nb", {"a", "", "", "b"}},
                                         LineCase{"inner_cr_kept", "a\rb\n", {"a\rb"}},
                                         LineCase{"bom_first_line_only",
                                                  "\xEF\xBB\xBF"
                                                  "a\n\xEF\xBB\xBF"
                                                  "b",
                                                  {"a", "\xEF\xBB\xBF"
                                                        "b"}}));

TEST(SplitWords, SplitsAtRunsOfSpacesAndTabsOnly) {
    using W = std::vector<std::string_view>;
    EXPECT_EQ(platform::split_words(""), W{});
    EXPECT_EQ(platform::split_words(" \t "), W{});
    EXPECT_EQ(platform::split_words("\tposture  up\thold=5 "), (W{"posture", "up", "hold=5"}));
    // Commas, semicolons and a carriage return are ordinary characters here, so the whole text is
    // one word.
    EXPECT_EQ(platform::split_words("a,b;c\r"), W{"a,b;c\r"});
}

// One leading plus sign is accepted, but a second one, surrounding spaces, trailing characters,
// names such as `inf` and values out of the type's range all give nothing.
TEST(ParseNumber, TakesTheWholeFieldOrNothing) {
    EXPECT_EQ(platform::parse_number<double>("+2.5e1"), 25.0);
    EXPECT_EQ(platform::parse_number<double>("-0.5"), -0.5);
    EXPECT_EQ(platform::parse_number<long long>("+42"), 42);
    EXPECT_EQ(platform::parse_number<int>("99999999999"), std::nullopt);
    for (const char* bad : {"", "+", "++1", " 1", "1 ", "1x", "inf", "nan", "1e999", "0x10"})
        EXPECT_EQ(platform::parse_number<double>(bad), std::nullopt) << bad;
}

// Unlike parse_number, this form allows text after the number and refuses a leading plus. For
// `12.5mm` it stores 4 in `used`, the index of the first character after the number.
TEST(ParseNumber, LeadingNumberSaysWhereItEnds) {
    std::size_t used = 0;
    EXPECT_EQ(platform::parse_leading_number("12.5mm", used), 12.5);
    EXPECT_EQ(used, 4u);
    for (const char* bad : {"", "mm", "+1", "inf", "1e999"})
        EXPECT_EQ(platform::parse_leading_number(bad, used), std::nullopt) << bad;
    // A field ends where its view ends, whatever follows it in memory.
    const std::string line = "12.56";
    EXPECT_EQ(platform::parse_leading_number(std::string_view(line).substr(0, 4), used), 12.5);
    EXPECT_EQ(used, 4u);
}

TEST(ParseNumber, PlainFormsRefuseSignsAndExponents) {
    EXPECT_EQ(platform::parse_digits("0042"), 42);
    EXPECT_EQ(platform::parse_digits("999999999999999999"), 999999999999999999);
    // The largest signed 64-bit value is 9223372036854775807; one more must be refused rather than
    // wrap. Leading zeros do not count towards the limit, so a text of 23 digits can still be 42.
    EXPECT_EQ(platform::parse_digits("9223372036854775807"), 9223372036854775807);
    EXPECT_EQ(platform::parse_digits("9223372036854775808"), std::nullopt);
    EXPECT_EQ(platform::parse_digits("00000000000000000000042"), 42);
    // The view holds the first 19 of 20 digits, which are exactly the largest value. Reading the
    // last digit, outside the view, would overflow.
    const std::string longest = "92233720368547758070";
    EXPECT_EQ(platform::parse_digits(std::string_view(longest).substr(0, 19)), 9223372036854775807);
    EXPECT_EQ(platform::parse_decimal("-0.25"), -0.25f);
    EXPECT_EQ(platform::parse_decimal("3"), 3.0f);
    for (const char* bad : {"", "-1", "+1", "1.5", " 1"})
        EXPECT_EQ(platform::parse_digits(bad), std::nullopt) << bad;
    // A decimal needs digits on both sides of its point, if it has one, and may start with a minus
    // but not with a plus.
    for (const char* bad : {"", "-", "+1", "1.", ".5", "1e3", "1.5.2", "inf"})
        EXPECT_EQ(platform::parse_decimal(bad), std::nullopt) << bad;
}

// The short path of parse_decimal gives the float the full conversion gives:
// every float's shortest text and its neighbours' midpoints, and decimals of
// up to 19 digits, drawn at random.
TEST(ParseNumber, DecimalsReadAsTheNearestFloat) {
    // The standard conversion serves as the yardstick. Its error code is not looked at, so the
    // texts passed in have to be ones it can convert; otherwise v stays 0.
    auto reference = [](const std::string& text) {
        float v = 0;
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
        return v;
    };
    // A linear congruential generator with a fixed seed, so each run checks the same texts and a
    // failure can be repeated. The unsigned product wraps modulo 2^64 by definition.
    std::uint64_t state = 42;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, so eleven are dropped,
        // which leaves 53 bits.
        return state >> 11;
    };
    int checked = 0;
    for (int k = 0; k < 200000; ++k) {
        std::string text;
        if (k % 2 == 0) {
            // A float's shortest fixed text, as recordings are written.
            const float f = static_cast<float>(static_cast<double>(next() % 2000000000) / 1e6 - 1000.0);
            char buf[64];
            const auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
            text.assign(buf, r.ptr);
            // The shortest text of a whole number has no point; this gives it one, like the other
            // texts.
            if (text.find('.') == std::string::npos)
                text += ".0";
        } else {
            const auto whole = next() % 1000;
            // next() stays below 2^53, so setting bit 60 gives a value of about 1.15e18 to
            // 1.16e18, which has 19 digits whatever was drawn. The next line keeps the first 1 to
            // 19 of them.
            std::string frac = std::to_string(next() | (std::uint64_t{1} << 60));  // 19 digits
            frac.resize(1 + next() % 19);
            text = (next() % 2 ? "-" : "") + std::to_string(whole) + "." + frac;
        }
        const auto v = platform::parse_decimal(text);
        ASSERT_TRUE(v) << text;
        const float want = reference(text);
        // Comparing the bytes also tells -0.0 from 0.0, which == would treat as equal.
        ASSERT_EQ(std::memcmp(&*v, &want, sizeof want), 0) << text << ": " << *v << " against " << want;
        ++checked;
    }
    // Exactly halfway between two floats, decimals whose double quotient
    // rounds to such a midpoint while they lie to one side of it, and the smallest steps.
    // Digits past the 19 a whole number holds, after leading zeros or
    // wrapping around 2^64, and values beyond a float either way.
    const std::string tiny = "0." + std::string(60, '0') + "1";
    // 16777217 is 2^24 + 1, halfway between the floats 16777216 and 16777218, and goes to the even
    // one, 16777216. 18446744073709551616 is 2^64, which would become 0 in a 64-bit whole number.
    for (const char* text :
         {"16777217.0", "0.001000001619104296", "-0.001000002201180905",
          "0.000000000000000000000000000000000000011754944", "-0.0", "0.5", "1000.0", "0.000000000000000001",
          "0.0000000000000000001", "0.000000000000000000123456789", "18446744073709551616.0", "0.18446744073709551616",
          "1844674407370955161.6", tiny.c_str()}) {
        const auto v = platform::parse_decimal(text);
        ASSERT_TRUE(v) << text;
        const float want = reference(text);
        EXPECT_EQ(std::memcmp(&*v, &want, sizeof want), 0) << text;
    }
    EXPECT_EQ(checked, 200000);
    // 1e39 lies above the largest float, about 3.4e38, so the answer is nothing rather than
    // infinity.
    EXPECT_EQ(platform::parse_decimal("1" + std::string(39, '0') + ".0"), std::nullopt);
}

TEST(ReadTextFile, ReadsBytesAsTheyAreOrNamesWhatFailed) {
    const std::string path = testing::TempDir() + "text_reader_test.txt";
    {
        // Binary mode keeps the carriage return as written, and the enclosing block closes the
        // stream so that the bytes are in the file before it is read.
        std::ofstream out(path, std::ios::binary);
        out << "a\r\nb";
    }
    const auto read = platform::read_text_file(path, "example", 1024);
    ASSERT_TRUE(read) << read.error.text();
    EXPECT_EQ(*read.value, "a\r\nb");
    std::remove(path.c_str());
    const auto missing = platform::read_text_file(path, "example", 1024);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error.text(), path + ": cannot open the example");
}

TEST(Quoted, ShortensLongTokensAndEscapesBytesThatAreNotPrintable) {
    // A token of 40 characters is shown whole; a longer one is cut to 40 and gets three dots. The
    // length 6 given for the token with a zero byte is needed, as the string would otherwise end
    // at that byte. The backslash is escaped too, so that an escape in a message cannot be
    // mistaken for literal text.
    const struct {
        std::string token;
        std::string message;
    } cases[] = {
        {"abc", "'abc'"},
        {std::string(40, 'x'), "'" + std::string(40, 'x') + "'"},
        {std::string(5 << 20, 'x'), "'" + std::string(40, 'x') + "...'"},
        {std::string("a\0b\x1b\xff\\", 6), "'a\\x00b\\x1b\\xff\\x5c'"},
        {"tab\there", "'tab\\x09here'"},
        {" ~\x7f", "' ~\\x7f'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::quoted(c.token), c.message);
}

// Inputs that are not files of a sensible size are refused before a byte is
// read: a device such as /dev/zero would otherwise be read until memory ends.
TEST(ReadTextFile, RefusesFoldersDevicesAndFilesPastTheLimit) {
    test_support::TempDir dir;
    // With a limit of 10 bytes these two files lie on either side of it: 10 is still accepted, 11
    // is not.
    test_support::write_text(dir / "small.txt", std::string(10, 'x'));
    test_support::write_text(dir / "large.txt", std::string(11, 'x'));
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {dir.path().string(), "is a folder, not a example"},
        {"/dev/zero", "is not a regular file, so it cannot be a example"},
        {"/dev/null", "is not a regular file, so it cannot be a example"},
        {dir / "large.txt", "is larger than a example can be (10 bytes at most)"},
    };
    for (const auto& c : cases) {
        const auto read = platform::read_text_file(c.path, "example", 10);
        ASSERT_FALSE(read) << c.path;
        EXPECT_EQ(read.error.text(), c.path + ": " + c.message);
    }
    const auto small = platform::read_text_file(dir / "small.txt", "example", 10);
    ASSERT_TRUE(small) << small.error.text();
    EXPECT_EQ(small.value->size(), 10u);
}

// The limit in the message is said in the largest unit it is a whole number of.
TEST(ReadTextFile, TheLimitIsNamedInItsLargestWholeUnit) {
    test_support::TempDir dir;
    const struct {
        std::uintmax_t limit;
        std::string text;
    } cases[] = {
        {1u << 30, "1 GiB"}, {(1u << 30) + (1u << 20), "1025 MiB"},
        {3u << 20, "3 MiB"}, {(1u << 20) + 1024, "1025 KiB"},
        {2048, "2 KiB"},     {1536, "1536 bytes"},
        {1u << 20, "1 MiB"}, {1024, "1 KiB"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path path = dir / "sparse.txt";
        std::ofstream(path, std::ios::binary).close();
        // Growing an empty file to one byte past the limit sets its size without writing the
        // content, so even the 1 GiB case stays quick.
        std::filesystem::resize_file(path, c.limit + 1);
        const platform::Status st = platform::check_input_file(path.string(), "example", c.limit);
        ASSERT_FALSE(st) << c.text;
        EXPECT_EQ(st.error().text(), path.string() + ": is larger than a example can be (" + c.text + " at most)");
    }
}

TEST(ReadTextFile, ReadsFilesLargerThanOneReadBuffer) {
    test_support::TempDir dir;
    // The odd 7 bytes make the size no multiple of a MiB, so the last read is a partial one.
    const std::string text(3 * (1 << 20) + 7, 'y');
    test_support::write_text(dir / "big.txt", text);
    const auto read = platform::read_text_file(dir / "big.txt", "example", 4 << 20);
    ASSERT_TRUE(read) << read.error.text();
    EXPECT_EQ(*read.value, text);
    // A file as large as the limit allows, past the first buffer.
    const auto exact = platform::read_text_file(dir / "big.txt", "example", text.size());
    ASSERT_TRUE(exact) << exact.error.text();
    EXPECT_EQ(exact.value->size(), text.size());
}

}  // namespace
