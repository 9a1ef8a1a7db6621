// The freenect runtime's Qt-free rules: the depth conversion and packing, the
// colour order, the hot-plug poll over a fake device list, the tilt limit and
// the fakenect dump files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtimes/freenect/device_policy.h"
#include "runtimes/freenect/fakenect_dump.h"
#include "runtimes/freenect/frame_conversion.h"

namespace {

using fnrt::kDefaultRange;
using fnrt::kNearRange;
using fnrt::kRawNoReading;

// Distances measured at known raw values, from the documented formula worked by hand.
struct RawCase {
    int raw;
    double mm;
};

class RawToMm : public testing::TestWithParam<RawCase> {};

TEST_P(RawToMm, GivesTheDocumentedDistance) { EXPECT_NEAR(fnrt::raw_to_mm(GetParam().raw), GetParam().mm, 0.5); }

// Raw 0 is a real distance, 305.5 mm. The no-reading value, 1500 and -1 lie outside the usable
// values and give 0.
INSTANTIATE_TEST_SUITE_P(Table, RawToMm,
                         testing::Values(RawCase{0, 305.5}, RawCase{239, 399.0}, RawCase{657, 799.6},
                                         RawCase{1005, 3994.3}, RawCase{kRawNoReading, 0.0}, RawCase{1500, 0.0},
                                         RawCase{-1, 0.0}));

// The nearest raw value is at most half a step away. The steps above and below it differ in width,
// so the wider one sets the limit, and 1e-9 absorbs floating-point error.
TEST(DepthConversion, EveryDistanceInRangeComesBackWithinHalfARawStep) {
    for (int mm = 400; mm <= 4000; mm += 7) {
        const int raw = fnrt::mm_to_raw(mm);
        ASSERT_NE(raw, kRawNoReading) << mm;
        const double back = fnrt::raw_to_mm(raw);
        const double step = std::max(fnrt::raw_step_mm(raw), fnrt::raw_step_mm(raw - 1));
        EXPECT_LE(std::fabs(back - mm), step / 2 + 1e-9) << mm << " mm came back as " << back;
    }
}

// Starting from 0, each distance must be strictly greater than the last. That also makes every one
// positive and keeps two raw values from sharing a distance, which the way back from millimetres
// relies on.
TEST(DepthConversion, RawValuesGrowFartherAndTheStepWidensWithDistance) {
    double last = 0;
    for (int raw = 0; raw <= 1080; ++raw) {
        const double mm = fnrt::raw_to_mm(raw);
        ASSERT_GT(mm, last) << raw;
        last = mm;
    }
    EXPECT_LT(fnrt::raw_step_mm(fnrt::mm_to_raw(1000)), 4.0);
    EXPECT_GT(fnrt::raw_step_mm(fnrt::mm_to_raw(4000)), 40.0);
}

TEST(DepthConversion, NoDistanceGivesNoReading) {
    EXPECT_EQ(fnrt::mm_to_raw(0), kRawNoReading);
    EXPECT_EQ(fnrt::mm_to_raw(-5), kRawNoReading);
    // A distance beyond the last usable raw value is no reading, not the farthest one.
    EXPECT_EQ(fnrt::mm_to_raw(1e9), kRawNoReading);
}

struct PackCase {
    double mm;
    bool near;
    std::uint16_t packed;
};

// GoogleTest finds this by its name and prints the case readably in place of its raw bytes.
void PrintTo(const PackCase& c, std::ostream* os) { *os << c.mm << " mm" << (c.near ? " near" : ""); }

class Packing : public testing::TestWithParam<PackCase> {};

TEST_P(Packing, ShiftsMillimetresInsideTheRangeAndZeroesTheRest) {
    EXPECT_EQ(fnrt::pack_mm(GetParam().mm, GetParam().near ? kNearRange : kDefaultRange), GetParam().packed);
}

// Rounding comes before the range check: 799.6 becomes 800 and is kept, 799.4 becomes 799 and is
// zeroed, and 4000.6 becomes 4001 and is zeroed. Both ends belong to the range, 800 to 4000 by
// default and 400 to 3000 for near. A kept 800 is stored as 800 << 3 = 6400.
INSTANTIATE_TEST_SUITE_P(Table, Packing,
                         testing::Values(PackCase{799.4, false, 0}, PackCase{799.6, false, 800 << 3},
                                         PackCase{2500.2, false, 2500 << 3}, PackCase{4000, false, 4000 << 3},
                                         PackCase{4000.6, false, 0}, PackCase{0, false, 0},
                                         PackCase{400, true, 400 << 3}, PackCase{399, true, 0},
                                         PackCase{3000, true, 3000 << 3}, PackCase{3001, true, 0},
                                         PackCase{3500, true, 0}));

TEST(DepthConversion, TheTablePacksEveryRawValueAndHonoursThePitch) {
    const fnrt::RawDepthTable table(kDefaultRange);
    // The table has to agree with the direct calculation for every raw value, those without a
    // distance included.
    for (int raw = 0; raw < fnrt::kRawValues; ++raw)
        ASSERT_EQ(table.packed(static_cast<std::uint16_t>(raw)), fnrt::pack_mm(fnrt::raw_to_mm(raw), kDefaultRange))
            << raw;
    std::vector<std::uint16_t> raw(640 * 480, static_cast<std::uint16_t>(fnrt::mm_to_raw(2000)));
    // The last pixel of the frame differs from the rest, so a wrong row offset shows up there.
    raw[640 * 479 + 639] = kRawNoReading;
    // 1400 bytes are 700 samples: 640 pixels and 60 samples of padding. The last pixel is
    // therefore at 700 * 479 + 639.
    constexpr int kPitch = 1400;
    std::vector<std::uint16_t> out(kPitch / 2 * 480, 0xABCD);
    table.convert(raw.data(), out.data(), kPitch);
    EXPECT_EQ(out[0] >> 3, std::lround(fnrt::raw_to_mm(fnrt::mm_to_raw(2000))));
    EXPECT_EQ(out[kPitch / 2 * 479 + 639], 0);
    // Index 640 is the first padding sample of row 0 and must still hold the filler.
    EXPECT_EQ(out[639 + 1], 0xABCD) << "bytes between rows are left alone";
}

TEST(DepthConversion, TheTableReadsRawValuesAtAnOddAddressAsFakenectHandsThem) {
    // fakenect's depth follows a 17-byte header line.
    std::vector<unsigned char> file(17 + 640 * 480 * 2, 0);
    const auto raw = static_cast<std::uint16_t>(fnrt::mm_to_raw(1500));
    // Copied bytewise for the same reason; this is sample 5.
    std::memcpy(file.data() + 17 + 2 * 5, &raw, sizeof raw);
    std::vector<std::uint16_t> out(640 * 480);
    fnrt::RawDepthTable(kDefaultRange).convert(file.data() + 17, out.data(), 1280);
    EXPECT_EQ(out[5] >> 3, std::lround(fnrt::raw_to_mm(raw)));
    EXPECT_EQ(out[4], 0) << "raw 0 is nearer than 800 mm";
}

// Near 4000 mm neighbouring raw values are over 40 mm apart, so the one nearest to an edge
// distance can lie outside the range and would pack to 0. raw_for_reading must pick one that still
// packs to a reading.
TEST(DepthConversion, AReadingAtTheRangeEdgesStaysAReading) {
    for (const fnrt::DepthRange range : {kDefaultRange, kNearRange})
        for (int mm : {range.lo_mm, range.lo_mm + 1, range.hi_mm - 1, range.hi_mm}) {
            const int raw = fnrt::raw_for_reading(mm, range);
            EXPECT_NE(fnrt::pack_mm(fnrt::raw_to_mm(raw), range), 0) << mm;
        }
    // One millimetre past the end is not pulled back into the range.
    EXPECT_EQ(fnrt::raw_for_reading(kDefaultRange.hi_mm + 1, kDefaultRange), kRawNoReading);
    EXPECT_EQ(fnrt::raw_for_reading(0, kDefaultRange), kRawNoReading);
}

TEST(ColourConversion, RgbBecomesBlueGreenRedAndAFullFourthByteHonouringThePitch) {
    std::vector<std::uint8_t> rgb(640 * 480 * 3);
    rgb[0] = 10, rgb[1] = 20, rgb[2] = 30;
    // The last pixel's offset in the tightly packed source, three bytes a pixel.
    const std::size_t last = (640 * 480 - 1) * 3;
    rgb[last] = 1, rgb[last + 1] = 2, rgb[last + 2] = 3;
    // 640 pixels of four bytes take 2560 bytes, which leaves 40 bytes of padding in each row.
    constexpr int kPitch = 2600;
    std::vector<std::uint8_t> out(kPitch * 480, 7);
    fnrt::rgb_to_bgrx(rgb.data(), out.data(), kPitch);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 4), (std::vector<std::uint8_t>{30, 20, 10, 255}));
    const std::size_t at = kPitch * 479 + 639 * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + static_cast<std::ptrdiff_t>(at),
                                        out.begin() + static_cast<std::ptrdiff_t>(at) + 4),
              (std::vector<std::uint8_t>{3, 2, 1, 255}));
    // Byte 2560 is the first one after row 0's pixels.
    EXPECT_EQ(out[2560], 7) << "bytes between rows are left alone";
}

// A fake device list, poll by poll, and what the watch must say each time.
struct PollStep {
    std::vector<std::string> present;
    // The order counts: it is compared as a list.
    std::vector<std::string> changes;  // "+id" plugged in, "-id" pulled out
    bool fail_first = false;           // the pump failed before this poll
};

// Turns changes into short strings, so a removal of A reads "-A" and a failed comparison is easy
// to read.
std::vector<std::string> described(const std::vector<fnrt::PlugChange>& changes) {
    std::vector<std::string> out;
    for (const auto& c : changes)
        out.push_back((c.added ? "+" : "-") + c.id);
    return out;
}

struct PollCase {
    const char* name;
    std::vector<PollStep> steps;
    std::vector<std::string> attached_at_end;
};

void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class HotPlugPoll : public testing::TestWithParam<PollCase> {};

// One watch lives through all the steps, as each poll is judged against the ones before it. When
// the pump fails, the removals from fail_all go in front of what the poll of the same step
// reports.
TEST_P(HotPlugPoll, ReportsEachChangeOnce) {
    fnrt::PlugWatch watch;
    int k = 0;
    for (const PollStep& step : GetParam().steps) {
        std::vector<std::string> seen;
        if (step.fail_first)
            seen = described(watch.fail_all());
        const auto polled = described(watch.update(step.present));
        seen.insert(seen.end(), polled.begin(), polled.end());
        EXPECT_EQ(seen, step.changes) << "poll " << k++;
    }
    EXPECT_EQ(watch.attached(), GetParam().attached_at_end);
}

// In the failing pump case the second step's -A and -B come from fail_all, and its poll adds
// nothing although both are still listed. A failed sensor returns only after a poll without it:
// the next case lists A, fails, polls an empty list, and then gets +A.
INSTANTIATE_TEST_SUITE_P(
    Table, HotPlugPoll,
    testing::Values(
        PollCase{"nothing plugged", {{{}, {}}, {{}, {}}}, {}},
        PollCase{"plugged in then pulled out", {{{}, {}}, {{"A"}, {"+A"}}, {{"A"}, {}}, {{}, {"-A"}}}, {}},
        PollCase{"a second sensor keeps the first one's place",
                 {{{"A"}, {"+A"}}, {{"B", "A"}, {"+B"}}, {{"B"}, {"-A"}}},
                 {"B"}},
        PollCase{"removals come before additions", {{{"A"}, {"+A"}}, {{"B"}, {"-A", "+B"}}}, {"B"}},
        PollCase{"a failing pump removes every sensor, which stays out while still listed",
                 {{{"A", "B"}, {"+A", "+B"}}, {{"A", "B"}, {"-A", "-B"}, true}, {{"A", "B"}, {}}, {{"A", "B"}, {}}},
                 {}},
        PollCase{"a failed sensor comes back once it was unplugged",
                 {{{"A"}, {"+A"}}, {{"A"}, {"-A"}, true}, {{}, {}}, {{"A"}, {"+A"}}},
                 {"A"}},
        PollCase{"an id listed twice or empty counts once or not at all", {{{"A", "A", ""}, {"+A"}}}, {"A"}}),
    [](const testing::TestParamInfo<PollCase>& param) {
        // GoogleTest takes only letters, digits and underscores in these names, so "nothing
        // plugged" becomes nothing_plugged. Case names must still differ after the replacement.
        std::string name = param.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// The times are in milliseconds, passed in by the caller, so no real waiting is needed. The move
// at 100 blocks the next one until 1100. The -27 asked for meanwhile is replaced by 5 and never
// sent.
TEST(TiltLimit, ClampsAndMovesTheMotorAtMostOnceASecondWithTheNewestRequest) {
    fnrt::TiltLimiter tilt;
    EXPECT_EQ(tilt.due(0), std::nullopt) << "nothing asked";
    EXPECT_EQ(tilt.request(40), 27);
    EXPECT_EQ(tilt.due(100), 27);
    EXPECT_EQ(tilt.due(150), std::nullopt) << "sent once";
    EXPECT_EQ(tilt.request(-90), -27);
    tilt.request(5);
    EXPECT_EQ(tilt.due(600), std::nullopt) << "within a second of the last move";
    EXPECT_EQ(tilt.due(1099), std::nullopt);
    EXPECT_EQ(tilt.due(1100), 5) << "the newest request, a second after the last move";
    tilt.request(5);
    EXPECT_EQ(tilt.due(5000), std::nullopt) << "the motor is already there";
    tilt.request(-3);
    // Due at once: the angle differs from the last one sent, and that move was at 1100.
    EXPECT_EQ(tilt.due(5000), -3);
}

// Binary mode keeps line ends untranslated, so sizes and offsets match the file's bytes.
std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FakenectDump, WritesTheIndexAndTheFramesInFakenectsLayout) {
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "fakenect_dump_test";
    // Clears what an earlier run that stopped early may have left.
    std::filesystem::remove_all(dir);
    std::vector<std::uint16_t> depth(640 * 480, 0);
    depth[1] = static_cast<std::uint16_t>(2000 << 3 | 2);  // player bits are dropped
    depth[2] = static_cast<std::uint16_t>(5000 << 3);      // out of range: no reading
    std::vector<std::uint8_t> bgrx(640 * 480 * 4, 0);
    // Blue, green, red and an unused fourth byte; the colour file must hold 3, 2, 1.
    bgrx[0] = 1, bgrx[1] = 2, bgrx[2] = 3, bgrx[3] = 4;

    fnrt::FakenectDumpWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(dir.string(), error)) << error;
    ASSERT_TRUE(writer.add_frame(1.0, depth.data(), 1280, bgrx.data(), 2560, kDefaultRange, error)) << error;
    // The second time prints as 1.033333 with six decimals, and the number after it in the file
    // name counts frames from 1.
    ASSERT_TRUE(writer.add_frame(1.0 + 1.0 / 30, depth.data(), 1280, bgrx.data(), 2560, kDefaultRange, error));
    // Closed before anything is read back, so that the files are complete.
    ASSERT_TRUE(writer.close(error)) << error;

    EXPECT_EQ(read_all(dir / "INDEX.txt"), "d-1.000000-1.pgm\nr-1.000000-1.ppm\nd-1.033333-2.pgm\nr-1.033333-2.ppm\n");
    const std::string d = read_all(dir / "d-1.000000-1.pgm");
    const std::string header = "P5 640 480 65535\n";
    ASSERT_EQ(d.size(), header.size() + 640 * 480 * 2);
    EXPECT_EQ(d.substr(0, header.size()), header);
    std::uint16_t raw[3];
    // The samples are compared in the machine's own byte order, not the big-endian order usual for
    // PGM.
    std::memcpy(raw, d.data() + header.size(), sizeof raw);
    // A packed depth of 0 must become the no-reading value, since raw 0 would mean 305.5 mm.
    EXPECT_EQ(raw[0], kRawNoReading);
    EXPECT_EQ(raw[1], fnrt::mm_to_raw(2000));
    EXPECT_EQ(raw[2], kRawNoReading);
    const std::string r = read_all(dir / "r-1.000000-1.ppm");
    ASSERT_EQ(r.size(), std::string("P6 640 480 255\n").size() + 640 * 480 * 3);
    // 15 is the length of the header line, so these are the first pixel's bytes.
    EXPECT_EQ(r.substr(15, 3), "\x03\x02\x01") << "red, green, blue";
    std::filesystem::remove_all(dir);
}

TEST(FakenectDump, AFolderThatCannotBeMadeIsAnError) {
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "fakenect_dump_blocker";
    // A plain file stands where the parent folder would have to be, so creating the folder fails
    // whatever rights the test runs with.
    std::ofstream(file) << "x";
    fnrt::FakenectDumpWriter writer;
    std::string error;
    EXPECT_FALSE(writer.open((file / "dump").string(), error));
    EXPECT_NE(error.find("fakenect_dump_blocker/dump: cannot create the folder"), std::string::npos) << error;
    std::filesystem::remove(file);
}

}  // namespace
