/*
 * Classifies posture codes by table lookup and rates how long each position is held. A code is
 * range-checked, turned into one flat index and read from a table unpacked at compile time.
 * Percentages take another path: each position is compared with its own limits, and the highest
 * category found in a segment becomes that segment's risk. The position table, the band table and
 * the digit-to-position functions all rely on one order, trunk then arms then legs, so a change to
 * one must be carried into the others.
 */
#include "owas/core/categories.h"

#include <algorithm>

namespace owas {
namespace {

// One row per trunk and arms digit; per legs digit 1..7 the categories for
// loads 1, 2 and 3. These are the published OWAS action categories.
constexpr std::array<std::string_view, 12> kRows = {
    "111 111 111 222 222 111 111",  // trunk 1, arms 1
    "111 111 111 222 222 111 111",  // trunk 1, arms 2
    "111 111 111 223 223 111 112",  // trunk 1, arms 3
    "223 223 223 333 333 222 233",  // trunk 2, arms 1
    "223 223 233 344 344 334 234",  // trunk 2, arms 2
    "334 223 333 344 444 444 234",  // trunk 2, arms 3
    "111 111 112 333 444 111 111",  // trunk 3, arms 1
    "223 111 112 444 444 333 111",  // trunk 3, arms 2
    "223 111 233 444 444 444 111",  // trunk 3, arms 3
    "233 223 223 444 444 444 234",  // trunk 4, arms 1
    "334 234 334 444 444 444 234",  // trunk 4, arms 2
    "444 234 334 444 444 444 234",  // trunk 4, arms 3
};

// Flattens the rows in reading order, skipping the spaces: 12 rows of 21 digits fill the 252
// cells. As this runs at compile time, a surplus digit would write past the array and stop the
// build.
constexpr std::array<std::uint16_t, 252> build_table() {
    std::array<std::uint16_t, 252> table{};
    std::size_t k = 0;
    for (std::string_view row : kRows)
        for (char c : row)
            if (c != ' ')
                table[k++] = static_cast<std::uint16_t>(c - '0');
    return table;
}

constexpr std::array<std::uint16_t, 252> kTable = build_table();
// Checks the last cell and the one for trunk 2, arms 1, legs 7, load 1 (index 81), so a missing
// digit, which would leave a zero at the end, fails to compile.
static_assert(kTable[251] == 4 && kTable[3 * 7 * 3 + 6 * 3] == 2);

constexpr std::array<std::string_view, 4> kTexts = {"Acceptable", "Slightly harmful", "Distinctly harmful",
                                                    "Extremely harmful"};
constexpr std::array<std::string_view, 4> kLegend = {"Acceptable", "Slightly harmfull", "Distinctly harmfull",
                                                     "Extremely harmfull"};
constexpr std::array<platform::Rgb8, 4> kColours = {platform::Rgb8{81, 210, 2}, platform::Rgb8{254, 222, 199},
                                                    platform::Rgb8{255, 128, 64}, platform::Rgb8{255, 0, 0}};

// An empty limit, for categories a position cannot reach.
constexpr std::optional<int> never;

// Trunk digits take cual 1 to 4, arms 5 to 7 and legs 8 to 13. Legs start at digit 2, because
// digit 1 has no position.
const std::array<PositionInfo, kPositions> kPositionTable = {{
    {'T', 1, "Straight", {never, never, never}},
    {'T', 2, "Bent", {30, 80, never}},
    {'T', 3, "Twisted", {30, 50, never}},
    {'T', 4, "Bent/twis", {5, 30, 70}},
    {'A', 1, "Below", {never, never, never}},
    {'A', 2, "One over", {30, 80, never}},
    {'A', 3, "Two over", {20, 70, never}},
    {'L', 2, "On both leg straight", {80, never, never}},
    {'L', 3, "On one straight leg", {30, 80, never}},
    {'L', 4, "On two knees bent", {5, 30, 70}},
    {'L', 5, "On one knee bent", {5, 30, 70}},
    {'L', 6, "Kneeling on one or both leg", {20, 50, never}},
    {'L', 7, "Walking or moving", {80, never, never}},
}};

// Turns n edges into n - 1 adjoining bands, coloured in order from green: {0, 30, 80, 100} gives
// green to 30, peach to 80 and orange to 100. At most five edges fit the four bands and colours.
constexpr RowBands bands(std::initializer_list<float> edges) {
    constexpr std::array<platform::Rgb8, 4> colours = {kBandGreen, kBandPeach, kBandOrange, kBandRed};
    RowBands r{};
    const float* e = edges.begin();
    r.count = static_cast<int>(edges.size()) - 1;
    for (int i = 0; i < r.count; ++i)
        r.bands[static_cast<std::size_t>(i)] = {e[i], e[i + 1], colours[static_cast<std::size_t>(i)]};
    return r;
}

// The "Twisted" row's first band ends at 20 % although its category 2 limit
// is 30 %: the scale is drawn that way.
const std::array<RowBands, kPositions> kBands = {
    bands({0, 100}),         bands({0, 30, 80, 100}),    bands({0, 20, 50, 100}),    bands({0, 5, 30, 70, 100}),
    bands({0, 100}),         bands({0, 30, 80, 100}),    bands({0, 20, 70, 100}),    bands({0, 80, 100}),
    bands({0, 30, 80, 100}), bands({0, 5, 30, 70, 100}), bands({0, 5, 30, 70, 100}), bands({0, 20, 50, 100}),
    bands({0, 80, 100}),
};

}  // namespace

bool digits_in_range(int trunk, int arms, int legs, int load) {
    return trunk >= 1 && trunk <= kTrunkDigits && arms >= 1 && arms <= kArmsDigits && legs >= 1 &&
           legs <= kLegsDigits && load >= 1 && load <= kLoadDigits;
}

int categoria_owas(int trunk, int arms, int legs, int load) {
    if (!digits_in_range(trunk, arms, legs, load))
        return 0;
    // Mixed-radix index with load varying fastest. Trunk 2, arms 3, legs 4, load 2 gives ((1 * 3 +
    // 2) * 7 + 3) * 3 + 1 = 115, which holds category 4.
    const int index = (((trunk - 1) * kArmsDigits + (arms - 1)) * kLegsDigits + (legs - 1)) * kLoadDigits + (load - 1);
    return kTable[static_cast<std::size_t>(index)];
}

const std::array<std::uint16_t, 252>& categorias_owas() { return kTable; }

std::string_view category_text(int category) {
    return category >= 1 && category <= 4 ? kTexts[static_cast<std::size_t>(category - 1)] : "-";
}

std::string_view category_legend(int category) {
    return category >= 1 && category <= 4 ? kLegend[static_cast<std::size_t>(category - 1)] : "-";
}

platform::Rgb8 category_colour(int category) {
    return category >= 1 && category <= 4 ? kColours[static_cast<std::size_t>(category - 1)] : platform::Rgb8{};
}

const std::array<PositionInfo, kPositions>& positions() { return kPositionTable; }

int position_of_trunk(int digit) { return digit >= 1 && digit <= 4 ? digit : 0; }
int position_of_arms(int digit) { return digit >= 1 && digit <= 3 ? 4 + digit : 0; }
// Six, not seven, is added because legs begin at digit 2: digit 2 is cual 8 and digit 7 is cual
// 13.
int position_of_legs(int digit) { return digit >= 2 && digit <= 7 ? 6 + digit : 0; }

int position_risk(int cual, float percent) {
    if (cual < 1 || cual > kPositions)
        return 1;
    const auto& above = kPositionTable[static_cast<std::size_t>(cual - 1)].above;
    // Going downwards returns the highest category exceeded. For "Two over" (limits 20 and 70), 75
    // % gives 3, while exactly 70 % gives 2.
    for (int category = 4; category >= 2; --category) {
        const auto& limit = above[static_cast<std::size_t>(category - 2)];
        if (limit && percent > static_cast<float>(*limit))
            return category;
    }
    return 1;
}

int SegmentRisks::all() const { return std::max({trunk, arms, legs}); }

// Each segment starts at category 1 and is only ever raised, so the order of positions does not
// affect the result.
SegmentRisks segment_risks(const std::array<float, kPositions>& percent) {
    SegmentRisks r;
    for (int cual = 1; cual <= kPositions; ++cual) {
        const int risk = position_risk(cual, percent[static_cast<std::size_t>(cual - 1)]);
        switch (kPositionTable[static_cast<std::size_t>(cual - 1)].segment) {
        case 'T': r.trunk = std::max(r.trunk, risk); break;
        case 'A': r.arms = std::max(r.arms, risk); break;
        default: r.legs = std::max(r.legs, risk); break;
        }
    }
    return r;
}

// The cut-offs lie halfway between categories, so 2.4 reads as category 2 and 2.5 as category 3. A
// NaN fails each comparison and gives the first text.
std::string_view global_risk_text(double g) {
    if (g >= 3.5)
        return kTexts[3];
    if (g >= 2.5)
        return kTexts[2];
    if (g >= 1.5)
        return kTexts[1];
    return kTexts[0];
}

// An out-of-range cual is clamped to the first or last row, so the returned reference stays valid.
const RowBands& row_bands(int cual) { return kBands[static_cast<std::size_t>(std::clamp(cual, 1, kPositions) - 1)]; }

}  // namespace owas
