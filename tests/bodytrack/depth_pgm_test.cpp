/*
 * Checks the depth image reader and writer from both sides: an image written to bytes must parse
 * back equal, and a table of damaged inputs must each fail with an exact message. The inputs are
 * built in memory, so the file name passed to the parser serves only to label errors.
 */
#include <gtest/gtest.h>

#include <string>

#include "bodytrack/depth_pgm.h"

namespace {

using bodytrack::DepthImage;
using bodytrack::parse_depth_pgm;

// Two bytes a pixel, both 0x01, so a sample is 257 in either byte order.
std::string samples(std::size_t pixels) { return std::string(pixels * 2, '\x01'); }

TEST(DepthPgm, ReadsBigEndianMillimetresAndWritesThemBack) {
    DepthImage image;
    image.width = 320;
    image.height = 240;
    image.mm.assign(320 * 240, 0);
    // 2500 is 0x09C4: its bytes differ, so a swap on one side only would show. The last pixel is
    // set to catch a lost tail.
    image.mm[0] = 2500;
    image.mm[1] = 65535;
    image.mm.back() = 801;
    const std::string bytes = bodytrack::write_depth_pgm(image);
    const auto back = parse_depth_pgm(bytes, "a.pgm");
    ASSERT_TRUE(back) << back.error.text();
    EXPECT_EQ(*back.value, image);
    // A comment in the header and other blanks are taken too.
    const auto commented = parse_depth_pgm("P5 # depth\n320\t240 4095\n" + samples(320 * 240));
    ASSERT_TRUE(commented) << commented.error.text();
    // Still 257 under a maximum of 4095: samples are not scaled by the header's maximum.
    EXPECT_EQ(commented.value->mm[5], 0x0101);
}

struct BadPgm {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string bytes;
    std::string error;  // file:line:column: message in the header, file: at byte N: in the samples
};

class DepthPgmError : public testing::TestWithParam<BadPgm> {};

TEST_P(DepthPgmError, NamesTheFileTheLineTheColumnAndWhatIsWrong) {
    const auto parsed = parse_depth_pgm(GetParam().bytes, "f.pgm");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error.text(), GetParam().error);
}

// Header columns count from 1 and mark where the search for a value began: after "640" that is
// column 4, the blank, not the x. The header "P5\n320 240\n65535\n" takes 17 bytes, so 100 samples
// end at byte 217 and a full image at 17 + 153600 = 153617.
INSTANTIATE_TEST_SUITE_P(
    Table, DepthPgmError,
    testing::Values(
        BadPgm{"plain_text_pgm", "P2\n640 480\n4095\n",
               "f.pgm:1:1: not a binary PGM depth image (it must start with P5)"},
        BadPgm{"no_height", "P5\n640 x\n", "f.pgm:2:4: expected the image height"},
        BadPgm{"other_size", "P5\n# big\n1280 960\n65535\n",
               "f.pgm:3:1: the depth image is 1280 x 960; it must be 640 x 480 or 320 x 240"},
        BadPgm{"huge_number", "P5\n640 4800000000\n", "f.pgm:2:4: expected the image height"},
        BadPgm{"eight_bit", "P5\n320 240\n255\n" + samples(160 * 240),
               "f.pgm:3:1: the samples are 8-bit (maximum value 255); depth needs 16-bit samples in millimetres"},
        BadPgm{"short", "P5\n320 240\n65535\n" + samples(100),
               "f.pgm: at byte 217: the samples end early: 153600 bytes expected, 200 present"},
        BadPgm{"no_samples", "P5\n320 240\n65535",
               "f.pgm: at byte 16: the samples end early: 153600 bytes expected, 0 present"},
        BadPgm{"long", "P5\n320 240\n65535\n" + samples(320 * 240) + "x",
               "f.pgm: at byte 153617: unexpected bytes after the samples"}),
    [](const testing::TestParamInfo<BadPgm>& p) { return std::string(p.param.name); });

}  // namespace
