/*
 * Turns locked sensor textures into 32-bit pictures, shrinks such pictures for the screen and
 * reads single depth pixels as 3D points. LockedLevel holds the texture lock for a scope and tells
 * how many rows can be read from the buffer. For depth, DepthToBitmap first scans the frame for
 * its range, then rebuilds the colour table in the caller's DepthColours, and then colours the
 * rows through that table, so the order of these steps matters. Shrinking works on plain memory,
 * without a lock: it sums rows into columns first and columns into blocks second.
 */
#include "views/core/frame_bitmaps.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "nui/depth_transform.h"

namespace views {
namespace {

// Level 0 locked for the life of the object.
class LockedLevel {
public:
    explicit LockedLevel(const NUI_IMAGE_FRAME& frame) : texture_(frame.pFrameTexture) {
        // A null texture yields a failure code, which also keeps the destructor from calling
        // UnlockRect on it.
        result_ = texture_ ? texture_->LockRect(0, &rect_, nullptr, 0) : E_POINTER;
        // The lock succeeded but its buffer is unusable: the rectangle is cleared so that
        // whole_rows gives 0, while result_ stays a success so that the destructor still unlocks.
        if (result_ >= 0 && (!rect_.pBits || rect_.Pitch <= 0 || rect_.size < 0))
            rect_ = {};
    }
    // A copy would unlock the same texture a second time.
    LockedLevel(const LockedLevel&) = delete;
    LockedLevel& operator=(const LockedLevel&) = delete;
    ~LockedLevel() {
        if (result_ >= 0)
            texture_->UnlockRect(0);
    }

    HRESULT result() const { return result_; }
    bool ok() const { return result_ >= 0; }
    const NUI_LOCKED_RECT& rect() const { return rect_; }
    // Rows of row_bytes each that the buffer holds whole, at most wanted.
    int whole_rows(int row_bytes, int wanted) const {
        if (!rect_.pBits || row_bytes > rect_.Pitch)
            return 0;
        const auto size = static_cast<std::int64_t>(rect_.size);
        // The last row needs its row_bytes but not the padding up to Pitch: with 1280-byte rows at
        // a Pitch of 1300, 2580 bytes hold two rows, (2580 - 1280) / 1300 + 1 = 2.
        const std::int64_t rows = size < row_bytes ? 0 : (size - row_bytes) / rect_.Pitch + 1;
        return static_cast<int>(std::min<std::int64_t>(rows, wanted));
    }

private:
    INuiFrameTexture* texture_;
    NUI_LOCKED_RECT rect_{};
    HRESULT result_;
};

// Packed values are little-endian, as on every machine this runs on.
static_assert(std::endian::native == std::endian::little);

inline std::uint16_t packed_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// round((d / span) * 255), a tie to the even neighbour, for d = 1 .. span-1,
// exactly and without a division per entry.
void fill_fade(std::uint32_t* out, std::int32_t span) {
    std::int32_t q = 0;  // floor(d * 255 / span)
    std::int32_t r = 0;  // d * 255 - q * span
    for (std::int32_t d = 1; d < span; ++d) {
        // Quotient and remainder carry over from one entry to the next. For span 4, d = 1 gives q
        // = 63, r = 3, rounded up to 64 and stored as level 191; d = 2 gives q = 127, r = 2, a tie
        // that goes to the even 128 and level 127.
        r += 255;
        while (r >= span) {
            r -= span;
            ++q;
        }
        const bool up = 2 * r > span || (2 * r == span && (q & 1) != 0);
        const auto level = static_cast<std::uint32_t>(255 - (q + (up ? 1 : 0)));
        out[d] = kBlack | (level << 8) | level;
    }
}

// Adds a row's bytes to the column sums; fixed blocks let the compiler vectorise.
void add_row(std::uint32_t* __restrict sums, const std::uint8_t* __restrict row, std::size_t n) {
    constexpr std::size_t kBlock = 64;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (std::size_t j = 0; j < kBlock; ++j)
            sums[i + j] += row[i + j];
    for (; i < n; ++i)
        sums[i] += row[i];
}

// A row's pixels added to sums in 16-bit lanes, bytes 0 and 2 in lo, 1 and 3 in
// hi: up to 257 pixels fit a lane, and a pixel costs two additions. Fixed
// blocks let the compiler vectorise.
void add_row_lanes(std::uint32_t* __restrict lo, std::uint32_t* __restrict hi, const std::uint8_t* __restrict row,
                   int n) {
    constexpr int kBlock = 16;
    int i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        std::uint32_t p[kBlock];
        // memcpy reads the pixels without asking for 4-byte alignment of the row.
        std::memcpy(p, row + 4 * static_cast<std::ptrdiff_t>(i), sizeof p);
        std::uint32_t* __restrict l = lo + i;
        std::uint32_t* __restrict h = hi + i;
        for (int j = 0; j < kBlock; ++j) {
            // The mask leaves a free byte above each kept byte, so sums grow there instead of
            // spilling into the neighbouring channel.
            l[j] += p[j] & 0x00FF00FFu;
            h[j] += (p[j] >> 8) & 0x00FF00FFu;
        }
    }
    for (; i < n; ++i) {
        std::uint32_t p;
        std::memcpy(&p, row + 4 * static_cast<std::ptrdiff_t>(i), 4);
        lo[i] += p & 0x00FF00FFu;
        hi[i] += (p >> 8) & 0x00FF00FFu;
    }
}

}  // namespace

HRESULT CamVideoToBitmap(const NUI_IMAGE_FRAME& frame, BitmapView bitmap) {
    const LockedLevel level(frame);
    if (!level.ok())
        return level.result();
    const auto row_bytes = static_cast<std::size_t>(bitmap.width) * 4;
    // Gives 0 for a buffer without bits and for a bitmap row wider than Pitch, so the loop below
    // then copies nothing although the lock's success is returned.
    const int rows = level.whole_rows(static_cast<int>(row_bytes), bitmap.height);
    const std::uint8_t* src = level.rect().pBits;
    for (int y = 0; y < rows; ++y, src += level.rect().Pitch)
        std::memcpy(bitmap.bits + static_cast<std::ptrdiff_t>(y) * bitmap.stride, src, row_bytes);
    return level.result();
}

DepthRange depth_range(const std::uint8_t* values, std::size_t count) {
    // v - 1 wraps a zero round to the largest value, so the minimum skips it
    // without a branch; fixed-size chunks let the compiler vectorise the loop.
    constexpr std::size_t kChunk = 1024;
    std::uint16_t low = 0xFFFF;  // smallest non-zero value, minus one
    std::uint16_t high = 0;
    std::uint16_t chunk[kChunk];
    for (std::size_t i = 0; i < count; i += kChunk) {
        const std::size_t n = std::min(kChunk, count - i);
        // Zeros in the unused tail of the last chunk change neither result: they wrap to 65535 for
        // the minimum and add nothing to the maximum.
        if (n < kChunk)
            std::fill(std::begin(chunk), std::end(chunk), std::uint16_t{0});
        std::memcpy(chunk, values + 2 * i, 2 * n);
        std::uint16_t lo = 0xFFFF;
        std::uint16_t hi = 0;
        for (std::size_t j = 0; j < kChunk; ++j) {
            // The values 0, 5 and 9 become 65535, 4 and 8; the minimum 4 plus one gives near = 5.
            lo = std::min(lo, static_cast<std::uint16_t>(chunk[j] - 1u));
            hi = std::max(hi, chunk[j]);
        }
        low = std::min(low, lo);
        high = std::max(high, hi);
    }
    DepthRange range;
    // With no reading at all, near stays at 100000 and far at 1; set_range recognises that frame
    // by near > far.
    if (high > 0)
        range.near = low + 1;
    range.far = std::max<std::int32_t>(1, high);
    return range;
}

void DepthColours::set_range(DepthRange range) {
    all_black_ = range.near > range.far;
    if (all_black_)
        return;
    const std::int32_t span = range.far - range.near;
    // With a single value the limit drops one below it, so that the value itself is red: near =
    // far = 800 gives black for 799 and red for 800. Otherwise near itself is black.
    black_limit_ = span == 0 ? range.near - 1 : range.near;
    far_ = range.far;
    // Old entries survive a resize, but each one is overwritten: the first, the last and, from
    // span 2 on, those between by fill_fade. Near 800 and far 804 make five entries, with 801 to
    // 803 fading.
    table_.resize(static_cast<std::size_t>(far_ - black_limit_) + 1);
    table_.front() = kBlack;
    table_.back() = kRed;
    if (span > 1)
        fill_fade(table_.data(), span);
}

std::uint32_t DepthColours::colour(std::uint16_t v) const {
    if (all_black_)
        return kBlack;
    // The clamp keeps the index inside the table for any 16-bit value; a zero reading falls on the
    // black first entry.
    const std::int32_t clamped = std::clamp<std::int32_t>(v, black_limit_, far_);
    return table_[static_cast<std::size_t>(clamped - black_limit_)];
}

void DepthColours::colour_rows(const std::uint8_t* rows, int pitch, BitmapView bitmap) const {
    // The row buffer below holds kFrameWidth values, so a wider bitmap must not raise the count.
    const int width = std::min(bitmap.width, kFrameWidth);
    const int height = std::min(bitmap.height, kFrameHeight);
    for (int y = 0; y < height; ++y) {
        std::uint16_t src[kFrameWidth];
        std::memcpy(src, rows + static_cast<std::ptrdiff_t>(y) * pitch, 2 * static_cast<std::size_t>(width));
        auto* dst = reinterpret_cast<std::uint32_t*>(bitmap.bits + static_cast<std::ptrdiff_t>(y) * bitmap.stride);
        if (all_black_) {
            // The table may be empty or belong to an earlier range here, so it is not read.
            std::fill(dst, dst + width, kBlack);
            continue;
        }
        const std::uint32_t* table = table_.data();
        const std::int32_t lo = black_limit_;
        const std::int32_t hi = far_;
        for (int x = 0; x < width; ++x) {
            const std::int32_t v = src[x];
            dst[x] = table[std::clamp(v, lo, hi) - lo];
        }
    }
}

DepthResult DepthToBitmap(const NUI_IMAGE_FRAME& frame, BitmapView bitmap, DepthColours& colours) {
    DepthResult result;
    const LockedLevel level(frame);
    result.lock = level.result();
    if (!level.ok())
        return result;
    const NUI_LOCKED_RECT& rect = level.rect();
    // size counts bytes and a value takes two; a buffer without bits gives a count of 0, so the
    // scan never touches the null pointer.
    const std::size_t held = rect.pBits ? static_cast<std::size_t>(rect.size) / 2 : 0;
    result.range = depth_range(rect.pBits, std::min(kFramePixels, held));
    // Must come before colour_rows, which reads the table and limits set here.
    colours.set_range(result.range);
    BitmapView rows = bitmap;
    // Rows the buffer does not hold whole keep what the caller put in the bitmap.
    rows.height = level.whole_rows(kFrameWidth * 2, std::min(bitmap.height, kFrameHeight));
    if (rows.height > 0)
        colours.colour_rows(rect.pBits, rect.Pitch, rows);
    return result;
}

void shrink_picture(const std::uint8_t* bits, int width, int height, int stride, BitmapView target) {
    const int tw = std::min(target.width, width), th = std::min(target.height, height);
    if (tw <= 0 || th <= 0)
        return;
    // The source columns [first, end) each target column touches.
    std::vector<int> spans(2 * static_cast<std::size_t>(tw));
    int* span = spans.data();
    int widest = 1;
    for (int x = 0; x < tw; ++x) {
        // The start rounds down and the end rounds up, so neighbouring targets can share a source
        // column: from 640 to 336, target 0 covers [0, 2) and target 1 covers [1, 4). The last end
        // is exactly width.
        span[2 * x] = x * width / tw;
        span[2 * x + 1] = ((x + 1) * width + tw - 1) / tw;
        widest = std::max(widest, span[2 * x + 1] - span[2 * x]);
    }
    // An upper bound for any block's height: the rounded-up ratio, plus one because a block may
    // start partway into a source row.
    const int tallest = (height + th - 1) / th + 1;
    // Means by multiplication: for n < 256 d, n * ceil(2^32 / d) >> 32 is exactly
    // n / d while 256 d^2 stays below 2^32; a division per byte would cost more
    // than all the rest. Larger blocks (a big shrink) divide.
    const auto largest = static_cast<std::size_t>(widest) * static_cast<std::size_t>(tallest);
    const bool multiply = largest < 4096;
    // Indexed by pixel count, up to the largest block possible; entry 0 stays unused, as every
    // block has at least one pixel.
    std::vector<std::uint64_t> inverse(multiply ? largest + 1 : 0);
    for (std::size_t d = 1; d < inverse.size(); ++d)
        inverse[d] = ((std::uint64_t{1} << 32) + d - 1) / d;
    // 256 pixels of 255 sum to 65280, which still fits 16 bits, so no lane carries into the one
    // above, even after the columns are added together.
    if (largest <= 256) {
        // The usual shrink (a frame into a window): each block fits the lanes.
        std::vector<std::uint32_t> lanes(2 * static_cast<std::size_t>(width));
        std::uint32_t* lo = lanes.data();
        std::uint32_t* hi = lo + width;
        for (int y = 0; y < th; ++y) {
            const int y0 = y * height / th, y1 = ((y + 1) * height + th - 1) / th;
            // Each target row starts from zero; source rows shared by two target rows are added
            // again for the second.
            std::fill(lanes.begin(), lanes.end(), 0u);
            for (int sy = y0; sy < y1; ++sy)
                add_row_lanes(lo, hi, bits + static_cast<std::ptrdiff_t>(sy) * stride, width);
            std::uint8_t* out = target.bits + static_cast<std::ptrdiff_t>(y) * target.stride;
            for (int x = 0; x < tw; ++x) {
                const int x0 = span[2 * x], x1 = span[2 * x + 1];
                const auto count = static_cast<std::uint32_t>((x1 - x0) * (y1 - y0));
                std::uint32_t sum_lo = 0, sum_hi = 0;
                for (int sx = x0; sx < x1; ++sx) {
                    sum_lo += lo[sx];
                    sum_hi += hi[sx];
                }
                const std::uint64_t m = inverse[count];
                const std::uint32_t half = count / 2;
                const auto mean = [m, half](std::uint32_t lane) {
                    // Adding half the count first rounds to nearest: six pixels summing to 1000
                    // give (1000 + 3) / 6 = 167. The 64-bit factor keeps the product from
                    // overflowing.
                    return static_cast<std::uint8_t>(((lane + half) * m) >> 32);
                };
                // The lanes go back in byte order: lo holds bytes 0 and 2, hi holds bytes 1 and 3.
                out[4 * x] = mean(sum_lo & 0xFFFFu);
                out[4 * x + 1] = mean(sum_hi & 0xFFFFu);
                out[4 * x + 2] = mean(sum_lo >> 16);
                out[4 * x + 3] = mean(sum_hi >> 16);
            }
        }
        return;
    }
    const auto bytes = static_cast<std::size_t>(width) * 4;
    // Blocks too large for 16-bit lanes get a full 32-bit sum for each byte of a row.
    std::vector<std::uint32_t> sums(bytes);
    std::uint32_t* column = sums.data();
    for (int y = 0; y < th; ++y) {
        const int y0 = y * height / th, y1 = ((y + 1) * height + th - 1) / th;
        std::fill_n(column, bytes, 0u);
        for (int sy = y0; sy < y1; ++sy)
            add_row(column, bits + static_cast<std::ptrdiff_t>(sy) * stride, bytes);
        std::uint8_t* out = target.bits + static_cast<std::ptrdiff_t>(y) * target.stride;
        for (int x = 0; x < tw; ++x) {
            const int x0 = span[2 * x], x1 = span[2 * x + 1];
            const auto count = static_cast<std::uint32_t>((x1 - x0) * (y1 - y0));
            // Starting at half the count builds the rounding into the sum, so both branches below
            // may simply truncate.
            std::uint32_t sum[4] = {count / 2, count / 2, count / 2, count / 2};
            for (const std::uint32_t* p = column + 4 * x0; p != column + 4 * x1; p += 4)
                for (int c = 0; c < 4; ++c)
                    sum[c] += p[c];
            if (multiply) {
                const std::uint64_t m = inverse[count];
                for (int c = 0; c < 4; ++c)
                    out[4 * x + c] = static_cast<std::uint8_t>((sum[c] * m) >> 32);
            } else {
                for (int c = 0; c < 4; ++c)
                    out[4 * x + c] = static_cast<std::uint8_t>(sum[c] / count);
            }
        }
    }
}

std::string range_line(DepthRange range) {
    return "Near Range " + std::to_string(range.near) + "; Far Range " + std::to_string(range.far);
}

std::string frame_line(DWORD frame_number) { return "Processed Depth Frame Count " + std::to_string(frame_number); }

std::optional<Vector4> capturar_punto(const NUI_IMAGE_FRAME& frame, int x, int y) {
    if (!inside_frame(x, y))
        return std::nullopt;
    std::uint16_t v = 0;
    {
        // The inner scope releases the lock before the transform is called; v is a copy and
        // outlives it.
        const LockedLevel level(frame);
        // Asking for y + 1 rows and getting y or fewer means row y is not held whole: for y = 479,
        // all 480 rows must be there.
        if (!level.ok() || level.whole_rows(kFrameWidth * 2, y + 1) <= y)
            return std::nullopt;
        v = packed_at(level.rect().pBits + static_cast<std::ptrdiff_t>(y) * level.rect().Pitch + 2 * x);
    }
    if (v == 0)
        return std::nullopt;
    return NuiTransformDepthImageToSkeleton(x, y, v, NUI_IMAGE_RESOLUTION_640x480);
}

}  // namespace views
