// The colour and depth frames as 32-bit pictures, and the pick of a depth
// pixel as a 3D point. No Qt: the views hand in the picture's memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nui/nui_api.h"

namespace views {

inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 480;
inline constexpr std::size_t kFramePixels = std::size_t{kFrameWidth} * kFrameHeight;

// A picture of 32-bit pixels (blue, green, red, fourth byte in memory) that
// the caller owns; rows lie stride bytes apart.
struct BitmapView {
    std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Copies ancho x alto pixels of the frame's level 0 unchanged, each source row
// Pitch bytes after the one before. Returns the lock's result; nothing is
// copied when it fails. Rows the locked buffer does not hold are left as they are.
HRESULT CamVideoToBitmap(const NUI_IMAGE_FRAME& frame, BitmapView bitmap);

// The nearest non-zero and the farthest packed value of a frame: near starts
// at 100000, far at 1, so a frame of zeros keeps both.
struct DepthRange {
    std::int32_t near = 100000;
    std::int32_t far = 1;
    bool operator==(const DepthRange&) const = default;
};

// Scans count 16-bit values (little-endian bytes) as one run.
DepthRange depth_range(const std::uint8_t* values, std::size_t count);

// Colours packed depth values: black up to near, cyan fading with distance
// in between, red from far on. A frame whose readings are all one value
// (near == far) shows them red, as its farthest readings. The table is
// rebuilt for every range and kept to spare allocations.
class DepthColours {
public:
    void set_range(DepthRange range);
    std::uint32_t colour(std::uint16_t v) const;
    // Colours kFrameWidth x kFrameHeight values whose rows start pitch bytes apart.
    void colour_rows(const std::uint8_t* rows, int pitch, BitmapView bitmap) const;

private:
    std::int32_t black_limit_ = 0;  // values up to this are black
    std::int32_t far_ = 0;
    bool all_black_ = true;
    std::vector<std::uint32_t> table_;  // index v - black_limit_ for v up to far_
};

inline constexpr std::uint32_t kBlack = 0xFF000000u;
inline constexpr std::uint32_t kRed = 0xFFFF0000u;

struct DepthResult {
    HRESULT lock = S_OK;
    DepthRange range;
};

// Locks level 0, scans the range over the first 640 x 480 values of the
// buffer, colours the frame into the bitmap row by row (Pitch honoured).
DepthResult DepthToBitmap(const NUI_IMAGE_FRAME& frame, BitmapView bitmap, DepthColours& colours);

// "Near Range N; Far Range F" and "Processed Depth Frame Count N".
std::string range_line(DepthRange range);
std::string frame_line(DWORD frame_number);

// Shrinks a picture into a smaller one (neither side larger than the source's):
// each target pixel is the rounded mean of every source pixel it touches, byte by
// byte. One pass on the calling thread, for a picture scaled for the screen each frame.
void shrink_picture(const std::uint8_t* bits, int width, int height, int stride, BitmapView target);

// Whether a click at (x, y) in the picture's own pixels names a frame pixel.
inline bool inside_frame(int x, int y) { return x >= 0 && y >= 0 && x < kFrameWidth && y < kFrameHeight; }

// The 3D position (skeleton space, metres) of the frame's pixel at column x,
// row y; none when the pixel has no reading, lies outside the frame or the
// texture cannot be locked.
std::optional<Vector4> capturar_punto(const NUI_IMAGE_FRAME& frame, int x, int y);

}  // namespace views
