// OWAS action categories, the percent-of-time limits of each posture position
// and the global risk, as plain numbers, texts and colours.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/colour.h"

namespace owas {

inline constexpr int kTrunkDigits = 4, kArmsDigits = 3, kLegsDigits = 7, kLoadDigits = 3;

// Whether each digit lies in its range (legs 1 to 7 although 1 is never
// classified).
bool digits_in_range(int trunk, int arms, int legs, int load);

// Action category 1..4 of a posture code, or 0 when a digit is out of range:
// nothing outside the table is ever read.
int categoria_owas(int trunk, int arms, int legs, int load);

// The 252 categories, load varying fastest, then legs, arms and trunk.
const std::array<std::uint16_t, 252>& categorias_owas();

// "Acceptable", "Slightly harmful", "Distinctly harmful", "Extremely harmful"
// for categories 1..4; "-" for anything else.
std::string_view category_text(int category);
// The legend's spelling: "Acceptable", "Slightly harmfull", ...
std::string_view category_legend(int category);
// The category's colour; black for anything else.
platform::Rgb8 category_colour(int category);

// Posture positions of the percent panels, by `cual` 1..13.
inline constexpr int kPositions = 13;

struct PositionInfo {
    char segment;  // 'T' trunk, 'A' arms, 'L' legs
    int digit;     // the segment digit that is this position
    std::string_view caption;
    // Limits for categories 2, 3, 4: the segment reaches the category when
    // the percentage is strictly greater; empty means never.
    std::array<std::optional<int>, 3> above;
};

// Indexed by cual - 1.
const std::array<PositionInfo, kPositions>& positions();

// Which position (`cual` 1..13) a digit of a segment is; 0 when it has none
// (legs digit 1, or a digit out of range).
int position_of_trunk(int digit);
int position_of_arms(int digit);
int position_of_legs(int digit);

// The category a single position's percentage puts its segment in, tested
// from category 4 down; 1 when no limit is exceeded. NaN exceeds nothing.
int position_risk(int cual, float percent);

struct SegmentRisks {
    int trunk = 1, arms = 1, legs = 1;
    int all() const;
};

// The highest category each segment's positions reach; `percent` is indexed
// by cual - 1.
SegmentRisks segment_risks(const std::array<float, kPositions>& percent);

// Global risk text: "Extremely harmful" from 3.5, "Distinctly harmful" from
// 2.5, "Slightly harmful" from 1.5, else "Acceptable".
std::string_view global_risk_text(double g);

// Bands painted on a percent-panel row's 0..100 % scale.
struct Band {
    float from, to;
    platform::Rgb8 colour;
};
struct RowBands {
    std::array<Band, 4> bands;
    int count;
};
// Indexed by cual - 1.
const RowBands& row_bands(int cual);

inline constexpr platform::Rgb8 kBandGreen{198, 255, 198}, kBandPeach{254, 222, 199}, kBandOrange{255, 128, 64},
    kBandRed{255, 0, 0};

}  // namespace owas
