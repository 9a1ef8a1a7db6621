// The first-generation sensor's frames as libfreenect gives them and as the
// runtime hands them on: RGB colour becomes blue, green, red, 0xFF; 11-bit raw
// depth becomes packed millimetres.
//
// Raw disparity r (0..2046; 2047 means no reading) becomes a distance by
//     mm(r) = 123.6 * tan(r / 2842.5 + 1.1863)
// a fit to measured sensors that holds within a few millimetres over the
// sensor's range; it grows without bound as the angle nears pi/2, at r of
// about 1084, and larger raw values give no reading. The inverse is
//     r(mm) = 2842.5 * (atan(mm / 123.6) - 1.1863).
// One raw step is about 1 mm at 0.5 m, 3 mm at 1 m, 12 mm at 2 m and 45 mm at
// 4 m: the format's quantisation.
//
// The runtime packs millimetres << 3 with player index 0, and 0 for no
// reading and for distances outside 800..4000 mm (400..3000 in near range).
#pragma once

#include <array>
#include <cstdint>

namespace fnrt {

inline constexpr int kRawNoReading = 2047;
inline constexpr int kRawValues = 2048;

struct DepthRange {
    int lo_mm = 800;
    int hi_mm = 4000;
};
inline constexpr DepthRange kDefaultRange{800, 4000};
inline constexpr DepthRange kNearRange{400, 3000};

// Millimetres of a raw value; 0 for no reading.
double raw_to_mm(int raw);
// The raw value whose distance is nearest to mm; kRawNoReading for mm <= 0 or
// beyond the farthest raw distance.
int mm_to_raw(double mm);
// What one raw step is worth at raw (the distance to the next raw value).
double raw_step_mm(int raw);

// millimetres << 3 inside the range, else 0.
std::uint16_t pack_mm(double mm, DepthRange range);
// The raw value for a reading of mm inside range that stays a reading after
// conversion back (the nearest raw value may round to just outside the range);
// kRawNoReading for mm outside it.
int raw_for_reading(int mm, DepthRange range);

// A lookup from every raw value to its packed depth, for one range.
class RawDepthTable {
public:
    explicit RawDepthTable(DepthRange range = kDefaultRange);
    DepthRange range() const { return range_; }
    std::uint16_t packed(std::uint16_t raw) const { return table_[raw & (kRawValues - 1)]; }
    // One 640 x 480 frame: raw row by row into out with pitch bytes a row.
    // raw need not be aligned (fakenect hands on its file's bytes after an
    // odd-length header).
    void convert(const void* raw, std::uint16_t* out, int pitch) const;

private:
    DepthRange range_;
    std::array<std::uint16_t, kRawValues> table_{};
};

// 640 x 480 RGB to blue, green, red, 0xFF rows of pitch bytes.
void rgb_to_bgrx(const std::uint8_t* rgb, std::uint8_t* out, int pitch);

}  // namespace fnrt
