/*
 * Stores hand-picked digits in an ObservationHistory and compares the outcome with figures worked
 * out by hand. A stored observation gets a risk category, and the percentages and category counts
 * as they stood after it can be read by its number, counted from 1. risk_display and
 * percent_display turn the current state into text, colours and marker positions. The tests share
 * no history, and the memory test at the end asks the kernel which pages are resident.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <random>

#include "owas/core/history.h"

using namespace owas;

namespace {

struct Code {
    int trunk, arms, legs, load;
};

// ASSERT_TRUE returns from this helper only, so after a refused observation the calling test still
// runs on, with fewer observations stored.
void store_all(ObservationHistory& h, std::initializer_list<Code> codes) {
    for (const Code& c : codes)
        ASSERT_TRUE(h.store(c.trunk, c.arms, c.legs, c.load));
}

TEST(History, FirstObservationInCategoryThree) {
    ObservationHistory h(100);
    store_all(h, {{2, 2, 5, 1}});
    EXPECT_EQ(h.codigo(1).riesgo, 3);
    EXPECT_EQ(h.acumulados(1), (CategoryCounts{0, 0, 1, 0}));

    const RiskDisplay d = risk_display(h);
    EXPECT_EQ(d.code, (std::array<std::string, 4>{"2", "2", "5", "1"}));
    EXPECT_EQ(d.instantaneous, 3);
    EXPECT_EQ(d.instantaneous_text, "Distinctly harmful");
    EXPECT_EQ(d.counts, (std::array<std::string, 4>{"0", "0", "1", "0"}));
    EXPECT_EQ(d.percentages, (std::array<std::string, 4>{"0%", "0%", "100%", "0%"}));
    EXPECT_EQ(d.global_diode, "3.00");
    EXPECT_EQ(d.global_text, "Distinctly harmful");
}

// Rows 0 to 3 are trunk digits 1 to 4, rows 4 to 6 arms digits 1 to 3, and rows from 7 on legs
// digits 2 to 7. One trunk digit 1 and two digits 2 give 33.33% and 66.67%.
TEST(History, TrunkOneTwoTwoGivesThirdsAndBentRisk) {
    ObservationHistory h(100);
    store_all(h, {{1, 1, 2, 1}, {2, 1, 2, 1}, {2, 1, 2, 1}});
    const PercentDisplay d = percent_display(h);
    EXPECT_EQ(d.rows[0].label, "33.33%");
    EXPECT_EQ(d.rows[1].label, "66.67%");
    EXPECT_EQ(d.rows[2].label, "0%");
    EXPECT_EQ(d.rows[3].label, "0%");
    EXPECT_EQ(d.rows[4].label, "100%");  // arms below
    EXPECT_EQ(d.rows[7].label, "100%");  // both legs straight
    EXPECT_EQ(d.trunk.risk, 2);
    EXPECT_EQ(d.trunk.text, "Slightly harmful");
    EXPECT_EQ(d.trunk.colour, category_colour(2));
    EXPECT_EQ(d.arms.risk, 1);
    EXPECT_EQ(d.legs.risk, 2);  // both straight 100 % > 80
    EXPECT_EQ(d.all.risk, 2);
    EXPECT_EQ(d.rows[0].marker_left, 167);  // 33.33 * 3.47 + 51 = 166.67
    EXPECT_EQ(d.rows[4].marker_left, 398);
    EXPECT_EQ(d.rows[2].marker_left, 51);
}

TEST(History, MarkerAtFiftyPercentRoundsHalfToEven) {
    ObservationHistory h(10);
    store_all(h, {{1, 1, 2, 1}, {2, 1, 2, 1}});
    EXPECT_EQ(h.porcentajes(2)[0], 50.0f);
    EXPECT_EQ(percent_display(h).rows[0].marker_left, 224);  // 224.5
}

TEST(History, BentAtExactlyEightyPercentStaysInCategoryTwo) {
    ObservationHistory h(10);
    // Four bent of five is 80 %, and the limit is strict; the sixth observation makes it 5 / 6 =
    // 83.33 %, which moves the trunk to category 3.
    store_all(h, {{2, 1, 2, 1}, {2, 1, 2, 1}, {2, 1, 2, 1}, {2, 1, 2, 1}, {1, 1, 2, 1}});
    EXPECT_EQ(h.porcentajes(5)[1], 80.0f);
    EXPECT_EQ(percent_display(h).trunk.risk, 2);
    store_all(h, {{2, 1, 2, 1}});
    EXPECT_EQ(percent_display(h).trunk.risk, 3);
}

TEST(History, WalkingAllTheTimeGivesLegsAndAllRiskTwo) {
    ObservationHistory h(10);
    store_all(h, {{1, 1, 7, 1}, {1, 1, 7, 1}});
    const PercentDisplay d = percent_display(h);
    EXPECT_EQ(d.legs.risk, 2);
    EXPECT_EQ(d.all.risk, 2);
    EXPECT_EQ(d.all.colour, category_colour(2));
}

TEST(History, LegsDigitOneHasNoPosition) {
    ObservationHistory h(10);
    store_all(h, {{1, 1, 1, 1}});
    // Legs positions begin at index 7 with digit 2, so digit 1 is stored and gets a category but
    // raises no legs percentage.
    for (std::size_t i = 7; i < kPositions; ++i)
        EXPECT_EQ(h.porcentajes(1)[i], 0.0f);
    EXPECT_EQ(h.codigo(1).riesgo, 1);
}

TEST(History, GlobalRiskIsTheMeanCategory) {
    ObservationHistory h(10);
    // Categories 4 and 3: G = 3.5, "Extremely harmful".
    store_all(h, {{4, 3, 4, 1}, {2, 2, 5, 1}});
    EXPECT_DOUBLE_EQ(h.global_risk(), 3.5);
    // Holds the text for two observations; the 50% checked at the end is read from here and not
    // from the history, which has three by then.
    const RiskDisplay d = risk_display(h);
    EXPECT_EQ(d.global_diode, "3.50");
    EXPECT_EQ(d.global_text, "Extremely harmful");
    // A third observation of category 1: G = 8 / 3, shown with two decimals.
    store_all(h, {{1, 1, 1, 1}});
    EXPECT_EQ(risk_display(h).global_diode, "2.67");
    EXPECT_EQ(ObservationHistory(10).global_risk(), 0.0);
    EXPECT_EQ(d.percentages[2], "50%");
}

TEST(History, PercentagesFollowTheShareOfObservations) {
    ObservationHistory h(5000);
    // The expected shares are counted from the same draws, so the test does not depend on which
    // sequence the library's distribution yields for this seed.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> trunk(1, 4), arms(1, 3), legs(2, 7), load(1, 3);
    std::array<int, kPositions> in{};
    for (int n = 1; n <= 5000; ++n) {
        const int t = trunk(rng), a = arms(rng), l = legs(rng);
        ASSERT_TRUE(h.store(t, a, l, load(rng)));
        ++in[static_cast<std::size_t>(t - 1)];
        ++in[static_cast<std::size_t>(4 + a - 1)];
        ++in[static_cast<std::size_t>(7 + l - 2)];
    }
    for (std::size_t i = 0; i < kPositions; ++i)
        EXPECT_NEAR(h.porcentajes(5000)[i], 100.0 * in[i] / 5000, 0.01) << i;
    const CategoryCounts& c = h.acumulados(5000);
    EXPECT_EQ(c[0] + c[1] + c[2] + c[3], 5000);
}

// The arguments are the observation number, the previous percentage and whether the new
// observation hits the position. Number 1 ignores the previous value, so 55 becomes 0. At number 4
// a previous third means one hit in three; another hit makes two of four, 50 %.
TEST(History, NewPercentageRecursion) {
    EXPECT_EQ(nuevoporcentaje(1, 0, true), 100.0f);
    EXPECT_EQ(nuevoporcentaje(1, 55, false), 0.0f);
    EXPECT_EQ(nuevoporcentaje(2, 100, false), 50.0f);
    EXPECT_EQ(nuevoporcentaje(4, 100.0f / 3, true), 50.0f);
}

TEST(History, RejectsDigitsOutOfRangeWithoutStoring) {
    ObservationHistory h(10);
    EXPECT_FALSE(h.store(0, 1, 2, 1));
    EXPECT_FALSE(h.store(1, 4, 2, 1));
    EXPECT_FALSE(h.store(1, 1, 8, 1));
    EXPECT_FALSE(h.store(1, 1, 2, 0));
    EXPECT_EQ(h.size(), 0u);
}

TEST(History, StopsAtCapacity) {
    ObservationHistory h(3);
    store_all(h, {{1, 1, 2, 1}, {1, 1, 2, 1}, {1, 1, 2, 1}});
    EXPECT_TRUE(h.full());
    EXPECT_FALSE(h.store(1, 1, 2, 1));
    EXPECT_EQ(h.size(), 3u);
    EXPECT_EQ(h.acumulados(3)[0], 3);
}

TEST(History, ResetZeroesEveryUsedEntryAndStartsAfresh) {
    ObservationHistory h(3);
    store_all(h, {{4, 3, 4, 3}, {2, 2, 5, 1}, {1, 1, 2, 1}});
    h.reset();
    EXPECT_EQ(h.size(), 0u);
    // Entries up to the old size can still be read after a reset, so they are checked for zeroes
    // although size is 0.
    for (std::size_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(h.codigo(n).espalda, 0);
        EXPECT_EQ(h.codigo(n).riesgo, 0);
        EXPECT_EQ(h.porcentajes(n), PositionPercentages{});
        EXPECT_EQ(h.acumulados(n), CategoryCounts{});
    }
    store_all(h, {{1, 1, 2, 1}});
    EXPECT_EQ(h.acumulados(1), (CategoryCounts{1, 0, 0, 0}));
    EXPECT_EQ(h.porcentajes(1)[3], 0.0f);
}

TEST(History, DisplaysAfterResetShowTheEmptyState) {
    ObservationHistory h(3);
    store_all(h, {{4, 3, 4, 3}});
    h.reset();
    const RiskDisplay r = risk_display(h);
    EXPECT_EQ(r.code, (std::array<std::string, 4>{"-", "-", "-", "-"}));
    EXPECT_EQ(r.counts[0], "-");
    EXPECT_EQ(r.percentages[3], "-");
    EXPECT_EQ(r.global_text, "-");
    EXPECT_EQ(r.instantaneous_diode, "0");
    EXPECT_EQ(r.global_diode, "0.00");
    EXPECT_TRUE(r.instantaneous_text.empty());
    const PercentDisplay p = percent_display(h);
    for (const PercentRow& row : p.rows) {
        EXPECT_EQ(row.label, "0%");
        EXPECT_EQ(row.marker_left, 51);
    }
    for (const SegmentBar& bar : {p.trunk, p.arms, p.legs, p.all}) {
        EXPECT_EQ(bar.risk, 1);
        EXPECT_EQ(bar.colour, category_colour(1));
        EXPECT_EQ(bar.text, "Acceptable");
    }
}

// mincore needs a page-aligned start, so the address is rounded down: with 4096-byte pages, 5000
// becomes 4096. One page fills one byte of vec, whose lowest bit means resident. A failed call
// counts as not resident.
bool resident(const void* address) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(address) / page * page;
    unsigned char vec = 0;
    if (mincore(reinterpret_cast<void*>(start), page, &vec) != 0)
        return false;
    return (vec & 1) != 0;
}

TEST(History, ReservesTheFullCapacityWithoutCommittingIt) {
    ObservationHistory h;  // the product's 10,000,000 entries
    EXPECT_EQ(h.capacity(), kHistoryCapacity);
    store_all(h, {{1, 1, 2, 1}, {2, 1, 2, 1}});
    EXPECT_TRUE(resident(&h.porcentajes(2)));
    // Only the addresses are taken; reading the entries would bring their pages in and spoil the
    // check.
    EXPECT_FALSE(resident(&h.porcentajes(5'000'000)));
    EXPECT_FALSE(resident(&h.codigo(kHistoryCapacity)));
    // Writing zeroes over the used entries would leave their page resident, so reset has to give
    // it back to the system.
    h.reset();
    EXPECT_FALSE(resident(&h.porcentajes(2)));
}

}  // namespace
