/*
 * Converts between the sensor's raw depth values, millimetres and the packed 16-bit depth format,
 * and reorders colour bytes. The tangent formula in raw_to_mm is the base: mm_to_raw inverts it,
 * and RawDepthTable evaluates it once for each raw value so that converting a frame needs no
 * trigonometry.
 */
#include "runtimes/freenect/frame_conversion.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace fnrt {
namespace {

constexpr double kScaleMm = 123.6;
constexpr double kRawPerRadian = 2842.5;
constexpr double kOffset = 1.1863;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Beyond this raw value the angle reaches pi/2 and there is no distance.
int last_raw() {
    // (pi/2 - 1.1863) * 2842.5 is about 1092.9, so the last usable raw value is 1092.
    static const int last = static_cast<int>(std::floor((M_PI / 2 - kOffset) * kRawPerRadian - 1e-9));
    return last;
}

}  // namespace

double raw_to_mm(int raw) {
    if (raw < 0 || raw > last_raw() || raw >= kRawNoReading)
        return 0.0;
    // Raw 0 gives about 305 mm and raw 500 about 584 mm; the steps widen with distance.
    return kScaleMm * std::tan(raw / kRawPerRadian + kOffset);
}

int mm_to_raw(double mm) {
    // Written as a negated comparison so that NaN is refused as well.
    if (!(mm > 0.0) || mm > raw_to_mm(last_raw()))
        return kRawNoReading;
    const double exact = kRawPerRadian * (std::atan(mm / kScaleMm) - kOffset);
    int best = kRawNoReading;
    double best_error = 0;
    // Distances are not linear in raw, so the nearest is one of the two around it.
    for (int r : {static_cast<int>(std::floor(exact)), static_cast<int>(std::ceil(exact))}) {
        // Near the ends one candidate can fall outside: for 305.4 mm the floor is -1 and only 0
        // remains. At 100 mm both are negative and the result is no reading.
        if (r < 0 || r > last_raw())
            continue;
        const double error = std::fabs(raw_to_mm(r) - mm);
        if (best == kRawNoReading || error < best_error) {
            best = r;
            best_error = error;
        }
    }
    return best;
}

double raw_step_mm(int raw) {
    // The last raw value has no successor to measure against, so it gives 0 too.
    if (raw < 0 || raw >= last_raw())
        return 0.0;
    return raw_to_mm(raw + 1) - raw_to_mm(raw);
}

std::uint16_t pack_mm(double mm, DepthRange range) {
    const long rounded = std::lround(mm);
    // The range is checked after rounding, so 1000.4 mm is judged as 1000 and packed as 8000. Up
    // to 8191 mm fits in 16 bits after the shift.
    if (!(mm > 0.0) || rounded < range.lo_mm || rounded > range.hi_mm)
        return 0;
    return static_cast<std::uint16_t>(rounded << 3);
}

int raw_for_reading(int mm, DepthRange range) {
    if (mm < range.lo_mm || mm > range.hi_mm)
        return kRawNoReading;
    const int nearest = mm_to_raw(mm);
    // At a range limit the nearest raw value may convert back to just outside and pack as 0, so
    // its neighbours are tried, the farther one first.
    for (int r : {nearest, nearest + 1, nearest - 1})
        if (pack_mm(raw_to_mm(r), range) != 0)
            return r;
    return kRawNoReading;
}

RawDepthTable::RawDepthTable(DepthRange range) : range_(range) {
    for (int r = 0; r < kRawValues; ++r)
        table_[static_cast<std::size_t>(r)] = pack_mm(raw_to_mm(r), range);
}

void RawDepthTable::convert(const void* raw, std::uint16_t* out, int pitch) const {
    const auto* bytes = static_cast<const unsigned char*>(raw);
    for (int row = 0; row < kHeight; ++row) {
        const unsigned char* in = bytes + static_cast<std::size_t>(row) * kWidth * 2;
        auto* line = reinterpret_cast<std::uint16_t*>(reinterpret_cast<unsigned char*>(out) +
                                                      static_cast<std::size_t>(row) * static_cast<std::size_t>(pitch));
        for (int c = 0; c < kWidth; ++c) {
            std::uint16_t value;
            // Copied bytewise because the raw buffer need not be aligned for 16-bit access.
            std::memcpy(&value, in + 2 * c, sizeof value);
            line[c] = packed(value);
        }
    }
}

void rgb_to_bgrx(const std::uint8_t* rgb, std::uint8_t* out, int pitch) {
    for (int row = 0; row < kHeight; ++row) {
        const std::uint8_t* in = rgb + static_cast<std::size_t>(row) * kWidth * 3;
        std::uint8_t* line = out + static_cast<std::size_t>(row) * static_cast<std::size_t>(pitch);
        for (int c = 0; c < kWidth; ++c, in += 3, line += 4) {
            // Pure red 255, 0, 0 becomes 0, 0, 255, 255.
            line[0] = in[2];
            line[1] = in[1];
            line[2] = in[0];
            line[3] = 0xFF;
        }
    }
}

}  // namespace fnrt
