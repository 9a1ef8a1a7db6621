/*
 * Checks the views' conversions from sensor frames to 32-bit pictures, along with the depth range,
 * point picking and shrinking that go with them. A test fills an in-memory texture, wraps it in a
 * frame, runs the conversion into a picture prefilled with 0xEE, and compares pixels with a value
 * worked out more simply in the test. Untouched bytes therefore still read 0xEE, and the texture's
 * lock counters show whether every successful lock was released. Pitches wider than a row of
 * pixels reveal code that treats the rows as contiguous.
 */
#include "views/core/frame_bitmaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "nui/depth_transform.h"

namespace {

using views::DepthRange;

// A texture over a buffer the test fills; rows Pitch bytes apart.
class BufferTexture : public INuiFrameTexture {
public:
    BufferTexture(int pitch, int rows, BYTE fill = 0)
        : pitch_(pitch), bits_(static_cast<std::size_t>(pitch) * rows, fill) {}
    // Reference counts are constant because the test's own stack variable owns the texture;
    // releasing it frees nothing.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    int BufferLen() override { return static_cast<int>(bits_.size()); }
    int Pitch() override { return pitch_; }
    // Counts every attempt, including failed ones, so locks and unlocks are expected to match only
    // when locking succeeds. On failure the rect is left unwritten. The size handed out includes
    // the row padding.
    HRESULT LockRect(UINT, NUI_LOCKED_RECT* rect, RECT*, DWORD) override {
        ++locks;
        if (lock_result < 0)
            return lock_result;
        rect->Pitch = pitch_;
        rect->size = static_cast<int>(bits_.size());
        rect->pBits = bits_.data();
        return lock_result;
    }
    HRESULT GetLevelDesc(UINT, NUI_SURFACE_DESC*) override { return S_OK; }
    HRESULT UnlockRect(UINT) override {
        ++unlocks;
        return S_OK;
    }

    // Stores the low byte first, matching how the packed depth values are read back. The column is
    // scaled by two bytes and the row by the pitch, so padding is never written.
    void set16(int x, int y, std::uint16_t v) {
        BYTE* p = bits_.data() + static_cast<std::size_t>(y) * pitch_ + 2 * x;
        p[0] = static_cast<BYTE>(v & 0xFF);
        p[1] = static_cast<BYTE>(v >> 8);
    }
    BYTE* row(int y) { return bits_.data() + static_cast<std::size_t>(y) * pitch_; }

    // A test sets this to a negative code before the call to make the lock fail with exactly that
    // code.
    HRESULT lock_result = S_OK;
    int locks = 0;
    int unlocks = 0;

private:
    int pitch_;
    std::vector<BYTE> bits_;
};

// The frame only borrows the texture, so the texture has to outlive it.
NUI_IMAGE_FRAME frame_of(BufferTexture& texture) {
    NUI_IMAGE_FRAME frame;
    frame.pFrameTexture = &texture;
    return frame;
}

struct Picture {
    // The 0xEE fill marks bytes nobody wrote: an untouched pixel reads 0xEEEEEEEE. stride_pad adds
    // that many bytes after each row's pixels.
    explicit Picture(int w = views::kFrameWidth, int h = views::kFrameHeight, int stride_pad = 0)
        : width(w), height(h), stride(w * 4 + stride_pad), bits(static_cast<std::size_t>(stride) * h, 0xEE) {}
    views::BitmapView view() { return {bits.data(), width, height, stride}; }
    std::uint32_t at(int x, int y) const {
        // Copied byte by byte into an integer, which avoids reading the byte buffer through a
        // pointer of another type.
        std::uint32_t p;
        std::memcpy(&p, bits.data() + static_cast<std::size_t>(y) * stride + 4 * x, 4);
        return p;
    }
    // stride must stay declared before bits, since members are initialised in declaration order
    // and the size of bits is computed from stride.
    int width, height, stride;
    std::vector<std::uint8_t> bits;
};

// The colour rule written out directly, one division per value.
std::uint32_t direct_colour(int v, DepthRange r) {
    // With near equal to far, the one value in the range counts as far: for 5000..5000, 4999 is
    // black and 5000 is red. The empty range 100000..1 needs no special case, as every 16-bit
    // value lies below near and turns black.
    const bool single = r.near == r.far;
    if (v <= r.near && !(single && v == r.near))
        return views::kBlack;
    if (v >= r.far)
        return views::kRed;
    // nearbyint rounds ties to even in the default rounding mode. In 1000..1510, value 1001 gives
    // 0.5 and goes to 0, while 1003 gives 1.5 and goes to 2. Rounding halves up would differ on
    // the first.
    const double t = std::nearbyint(static_cast<double>(v - r.near) * 255.0 / (r.far - r.near));
    const auto level = static_cast<std::uint32_t>(255 - static_cast<int>(t));
    // Opaque, no red, and equal green and blue that fall from 255 just past near towards 0 at far.
    return 0xFF000000u | (level << 8) | level;
}

TEST(DepthColours, MatchTheDirectRuleForEveryPackedValue) {
    const DepthRange ranges[] = {
        {8000, 24000},                               // the worked example: a tie at 16000
        {1, 65535},    {6400, 32007}, {1000, 1510},  // span 510: a tie at every odd step
        {1000, 1255},  {100, 101},    {2, 3},       {5000, 5000}, {65535, 65535}, {100000, 1},
    };
    // One object takes all the ranges in turn, so a colour left over from an earlier range would
    // fail the comparison.
    views::DepthColours colours;
    for (const DepthRange& r : ranges) {
        colours.set_range(r);
        // The counter is an int because a 16-bit one would wrap at 0xFFFF and never end the loop.
        for (int v = 0; v <= 0xFFFF; ++v)
            ASSERT_EQ(colours.colour(static_cast<std::uint16_t>(v)), direct_colour(v, r))
                << "value " << v << " in " << r.near << ".." << r.far;
    }
}

TEST(DepthColours, GiveTheWorkedExampleItsColours) {
    views::DepthColours colours;
    colours.set_range({8000, 24000});
    EXPECT_EQ(colours.colour(8000), views::kBlack);
    EXPECT_EQ(colours.colour(16000), 0xFF007F7Fu);  // t = 127.5 goes to 128
    EXPECT_EQ(colours.colour(24000), views::kRed);
    // One step past near, t is 255 / 16000, about 0.016, which rounds to 0 and leaves level 255.
    EXPECT_EQ(colours.colour(8001), 0xFF00FFFFu);
}

TEST(DepthRange, SkipsZerosForNearAndKeepsItsStartsOnAnEmptyFrame) {
    struct Case {
        std::vector<std::uint16_t> values;
        DepthRange expected;
    };
    // Near starts at 100000, above any 16-bit value, and far at 1, so a frame of zeros returns
    // that pair unchanged. Zeros are skipped for near: 0, 9000, 0, 7000, 12000 gives 7000 and not
    // 0.
    const Case cases[] = {
        {{0, 0, 0}, {100000, 1}},
        {{0, 9000, 0, 7000, 12000}, {7000, 12000}},
        {{1}, {1, 1}},
        {{0xFFFF, 0}, {0xFFFF, 0xFFFF}},
        {{5, 5, 5}, {5, 5}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes;
        for (std::uint16_t v : c.values) {
            bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        EXPECT_EQ(views::depth_range(bytes.data(), c.values.size()), c.expected);
    }
}

TEST(DepthToBitmap, ColoursEveryRowPitchApartAndReportsTheRange) {
    // 1280 is exactly 640 two-byte values; 1400 leaves 120 bytes of padding after each row.
    for (const int pitch : {1280, 1400}) {
        BufferTexture texture(pitch, views::kFrameHeight);
        for (int y = 0; y < views::kFrameHeight; ++y)
            for (int x = 0; x < views::kFrameWidth; ++x)
                texture.set16(x, y, static_cast<std::uint16_t>((x + y * views::kFrameWidth) % 40000));
        texture.set16(5, 3, 0);
        Picture picture;
        views::DepthColours colours;
        const views::DepthResult result = views::DepthToBitmap(frame_of(texture), picture.view(), colours);
        EXPECT_EQ(result.lock, S_OK);
        // The ramp wraps at 40000 several times over the 307200 pixels, so it contains zeros as
        // well as every value from 1 to 39999. Near is 1 because the zeros don't count.
        EXPECT_EQ(result.range, (DepthRange{1, 39999}));
        EXPECT_EQ(views::range_line(result.range), "Near Range 1; Far Range 39999");
        for (int y = 0; y < views::kFrameHeight; y += 7)
            for (int x = 0; x < views::kFrameWidth; x += 3) {
                const int v = (x == 5 && y == 3) ? 0 : (x + y * views::kFrameWidth) % 40000;
                ASSERT_EQ(picture.at(x, y), direct_colour(v, result.range))
                    << "pitch " << pitch << " at " << x << "," << y;
            }
        EXPECT_EQ(texture.unlocks, texture.locks);
    }
}

// The empty range has near above far, and the colouring has to cope with that order and still give
// black.
TEST(DepthToBitmap, PaintsAFrameOfZerosBlack) {
    BufferTexture texture(1280, views::kFrameHeight);
    Picture picture;
    views::DepthColours colours;
    const views::DepthResult result = views::DepthToBitmap(frame_of(texture), picture.view(), colours);
    EXPECT_EQ(views::range_line(result.range), "Near Range 100000; Far Range 1");
    EXPECT_EQ(picture.at(0, 0), views::kBlack);
    EXPECT_EQ(picture.at(639, 479), views::kBlack);
}

TEST(DepthToBitmap, LeavesThePictureAloneWhenTheLockFails) {
    // The texture's fill differs from the picture's 0xEE, so copying despite the failed lock would
    // show.
    BufferTexture texture(1280, views::kFrameHeight, 0x40);
    texture.lock_result = E_FAIL;
    Picture picture;
    views::DepthColours colours;
    EXPECT_EQ(views::DepthToBitmap(frame_of(texture), picture.view(), colours).lock, E_FAIL);
    EXPECT_EQ(picture.at(10, 10), 0xEEEEEEEEu);
    // A lock that failed must not be released.
    EXPECT_EQ(texture.unlocks, 0);
}

TEST(CamVideoToBitmap, CopiesPixelsUnchangedAndSkipsThePitchPadding) {
    for (const int pitch : {2560, 2600}) {
        BufferTexture texture(pitch, views::kFrameHeight, 0x77);  // padding reads 0x77
        for (int y = 0; y < views::kFrameHeight; ++y)
            for (int x = 0; x < views::kFrameWidth; ++x) {
                // The low 24 bits hold x * 1000 + y, at most 639479, so every pixel is distinct
                // and a shifted row or column is noticed. The top byte varies with y, which
                // exposes a copy that forces or clears it.
                const std::uint32_t pixel =
                    0x01000000u * static_cast<std::uint32_t>(y & 0xFF) + static_cast<std::uint32_t>(x * 1000 + y);
                std::memcpy(texture.row(y) + 4 * x, &pixel, 4);
            }
        // The target's stride is 16 bytes wider than its pixels, so source and target rows advance
        // by different amounts at both pitches.
        Picture picture(views::kFrameWidth, views::kFrameHeight, 16);
        EXPECT_EQ(views::CamVideoToBitmap(frame_of(texture), picture.view()), S_OK);
        for (int y = 0; y < views::kFrameHeight; y += 5)
            for (int x = 0; x < views::kFrameWidth; x += 7)
                ASSERT_EQ(picture.at(x, y),
                          0x01000000u * static_cast<std::uint32_t>(y & 0xFF) + static_cast<std::uint32_t>(x * 1000 + y))
                    << "pitch " << pitch << " at " << x << "," << y;
        EXPECT_EQ(texture.unlocks, 1);
    }
}

TEST(CamVideoToBitmap, ReturnsTheLockFailureAndCopiesNothing) {
    BufferTexture texture(2560, views::kFrameHeight, 0x10);
    // An unusual but still negative code, so the test proves that the lock's own result is passed
    // on and not replaced by a general failure.
    texture.lock_result = E_NUI_DEVICE_NOT_READY - 100;
    Picture picture;
    EXPECT_EQ(views::CamVideoToBitmap(frame_of(texture), picture.view()), E_NUI_DEVICE_NOT_READY - 100);
    EXPECT_EQ(picture.at(0, 0), 0xEEEEEEEEu);
}

TEST(CamVideoToBitmap, StopsAtTheEndOfAShortBuffer) {
    // Ten rows of 2560 bytes make 25600 bytes, although the frame size calls for 480 rows. Rows 0
    // to 9 are copied and row 10 keeps its 0xEE.
    BufferTexture texture(2560, 10, 0x22);
    Picture picture;
    EXPECT_EQ(views::CamVideoToBitmap(frame_of(texture), picture.view()), S_OK);
    EXPECT_EQ(picture.at(0, 9), 0x22222222u);
    EXPECT_EQ(picture.at(0, 10), 0xEEEEEEEEu);
}

TEST(CapturarPunto, TurnsThePickedPixelIntoItsSkeletonPosition) {
    BufferTexture texture(1400, views::kFrameHeight);
    // The shift binds before the or, giving 16002: depth 2000 mm above the three low bits, which
    // hold player index 2.
    texture.set16(160, 120, 2000 << 3 | 2);
    texture.set16(639, 479, 1500 << 3);
    struct Case {
        int x, y;
        bool found;
    };
    // The first two are the pixels given a depth, one of them the last pixel of the frame. Pixel
    // 10,10 lies inside but reads 0, and the rest lie outside the 640 by 480 frame; all of these
    // must give no point.
    const Case cases[] = {{160, 120, true}, {639, 479, true}, {10, 10, false},
                          {640, 10, false}, {10, 480, false}, {-1, 0, false}};
    for (const Case& c : cases) {
        const auto p = views::capturar_punto(frame_of(texture), c.x, c.y);
        ASSERT_EQ(p.has_value(), c.found) << c.x << "," << c.y;
        if (!p)
            continue;
        BYTE* px = texture.row(c.y) + 2 * c.x;
        const auto v = static_cast<USHORT>(px[0] | (px[1] << 8));
        // The expected point comes from the whole packed value, player bits included, so the
        // picker has to pass it on unshifted.
        const Vector4 expected = NuiTransformDepthImageToSkeleton(c.x, c.y, v, NUI_IMAGE_RESOLUTION_640x480);
        EXPECT_FLOAT_EQ(p->x, expected.x);
        EXPECT_FLOAT_EQ(p->y, expected.y);
        EXPECT_FLOAT_EQ(p->z, expected.z);
        // Skeleton positions are in metres, so the depths of 2000 and 1500 mm land above 1; this
        // guards against both sides agreeing on a zero point.
        EXPECT_GT(p->z, 1.0f);
    }
    EXPECT_EQ(texture.unlocks, texture.locks);
}

std::uint8_t* byte_at(Picture& p, int x, int y) {
    return p.bits.data() + static_cast<std::size_t>(y) * p.stride + 4 * x;
}

TEST(ShrinkPicture, AveragesEverySourcePixelEachTargetPixelTouches) {
    struct Case {
        const char* what;
        int sw, sh, tw, th;
    };
    const Case cases[] = {
        {"by half", 8, 6, 4, 3},
        {"unchanged", 5, 4, 5, 4},
        {"by an uneven factor", 7, 5, 3, 2},
        {"to one pixel", 6, 4, 1, 1},
        {"the views' own shrink", 640, 480, 336, 252},
        {"a whole frame to one pixel", 640, 480, 1, 1},
    };
    for (const Case& c : cases) {
        // Padding differs between source (12 bytes) and target (8), so each side must step by its
        // own stride.
        Picture source(c.sw, c.sh, 12);
        for (int y = 0; y < c.sh; ++y)
            for (int x = 0; x < c.sw; ++x)
                for (int b = 0; b < 4; ++b)
                    byte_at(source, x, y)[b] = static_cast<std::uint8_t>((x * 37 + y * 11 + b * 60) % 256);
        Picture target(c.tw, c.th, 8);
        views::shrink_picture(source.bits.data(), c.sw, c.sh, source.stride, target.view());
        for (int y = 0; y < c.th; ++y)
            for (int x = 0; x < c.tw; ++x) {
                // The touched source pixels, from the target pixel's edges in source units.
                const int x0 = x * c.sw / c.tw, x1 = static_cast<int>(std::ceil(double(x + 1) * c.sw / c.tw));
                const int y0 = y * c.sh / c.th, y1 = static_cast<int>(std::ceil(double(y + 1) * c.sh / c.th));
                for (int b = 0; b < 4; ++b) {
                    double sum = 0;
                    for (int sy = y0; sy < y1; ++sy)
                        for (int sx = x0; sx < x1; ++sx)
                            sum += byte_at(source, sx, sy)[b];
                    // Halves round up here, unlike the ties to even of the depth colours.
                    const int mean = static_cast<int>(std::floor(sum / ((x1 - x0) * (y1 - y0)) + 0.5));
                    ASSERT_EQ(byte_at(target, x, y)[b], mean) << c.what << " at " << x << ", " << y << " byte " << b;
                }
            }
        // The row padding of the target stays as it was.
        EXPECT_EQ(target.bits[static_cast<std::size_t>(4 * c.tw)], 0xEE) << c.what;
    }
}

TEST(FrameLine, NamesTheFrameNumber) { EXPECT_EQ(views::frame_line(4711), "Processed Depth Frame Count 4711"); }

}  // namespace
