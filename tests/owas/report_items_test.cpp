/*
 * Checks the texts and rows that go into an OWAS report: the named items, a row per stored
 * observation, runs of equal codes and clock texts. The history tests fill an ObservationHistory
 * through store and compare what the report functions return. For runs a separate list of times
 * goes alongside the history, its entry k belonging to the observation stored k-th.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "owas/core/report_items.h"

using namespace owas;

namespace {

TEST(ReportItems, NameTheSettingsAsTheWindowShowsThem) {
    // Nothing is stored in the cycle, hence the "0" and "0 seconds" below; the trunk threshold is
    // left at its default of 20.
    const ObservationCycle cycle(10);
    ReportSettings s;
    s.frequency = 3;
    s.unit = FrequencyUnit::Minute;
    s.load_index = 2;
    s.thresholds.feet_cm = 7;
    s.thresholds.knee_straight = 160;
    const auto items = report_items(cycle, s);
    EXPECT_EQ(items.at("Text3"), "0");
    EXPECT_EQ(items.at("Text5"), "3 per minute");
    EXPECT_EQ(items.at("Text7"), "0 seconds");
    EXPECT_EQ(items.at("Text37"), "Above 20 kg");
    EXPECT_EQ(items.at("ThresholdTrunkStraight"), "20\u00b0");
    EXPECT_EQ(items.at("ThresholdFeetHeight"), "7 cm");
    EXPECT_EQ(items.at("ThresholdLegsStraight"), "160\u00b0");
}

TEST(ReportItems, LoadOutsideTheChoiceCountsAsTheFirstItem) {
    // The index counts from 0 over three texts, so -1 and 3 are the nearest values outside and
    // both fall back to item 0.
    EXPECT_EQ(load_text(-1), "Below 10 kg");
    EXPECT_EQ(load_text(3), "Below 10 kg");
    EXPECT_EQ(load_text(1), "Within 10-20 kg");
}

TEST(ReportRows, HoldTheDigitsCategoryAndNumberOfEachObservation) {
    ObservationHistory h(10);
    ASSERT_TRUE(h.store(2, 2, 5, 1));
    ASSERT_TRUE(h.store(1, 1, 2, 3));
    const auto rows = report_rows(h);
    ASSERT_EQ(rows.size(), 2u);
    // The columns are trunk, arms, legs, load, category and the observation's number, which counts
    // from 1: code 2251 has category 3.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"2", "2", "5", "1", "3", "1"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "1", "2", "3", "1", "2"}));
}

struct Code {
    int trunk, arms, legs, load;
};

// Joins the digits in the order trunk, arms, legs, load, so 2, 1, 4, 1 gives "2141"; the category
// is not part of it.
std::string digits(const observacion& c) {
    return std::to_string(c.espalda) + std::to_string(c.brazos) + std::to_string(c.piernas) + std::to_string(c.carga);
}

// first counts observations from 1, and both times are inclusive: two equal codes from the start
// give first 1, count 2, 200 to 400 ms.
struct Expected {
    std::string code;
    std::size_t first, count;
    std::int64_t from_ms, to_ms;
};

struct FoldCase {
    const char* what;
    std::vector<Code> codes;  // observation k at 200 k ms
    std::vector<Expected> runs;
};

std::vector<Code> long_run_then_another() {
    std::vector<Code> codes(1000, Code{2, 1, 4, 1});
    codes.push_back(Code{2, 1, 4, 2});
    return codes;
}

TEST(ObservationRuns, FoldEqualCodesIntoOneRunWithItsCountAndTimeSpan) {
    // Only neighbours fold, so alternating codes stay four runs. Codes 1121 and 1131 share a
    // category but must not merge, which shows that the code decides.
    const std::vector<FoldCase> cases = {
        {"empty", {}, {}},
        {"one observation", {{2, 1, 3, 1}}, {{"2131", 1, 1, 200, 200}}},
        {"alternating codes",
         {{1, 1, 2, 1}, {4, 3, 7, 3}, {1, 1, 2, 1}, {4, 3, 7, 3}},
         {{"1121", 1, 1, 200, 200}, {"4373", 2, 1, 400, 400}, {"1121", 3, 1, 600, 600}, {"4373", 4, 1, 800, 800}}},
        {"a long run, then the load alone changes",
         long_run_then_another(),
         {{"2141", 1, 1000, 200, 200000}, {"2142", 1001, 1, 200200, 200200}}},
        {"same category, other code: legs 2 then 3",
         {{1, 1, 2, 1}, {1, 1, 2, 1}, {1, 1, 3, 1}},
         {{"1121", 1, 2, 200, 400}, {"1131", 3, 1, 600, 600}}},
    };
    for (const FoldCase& c : cases) {
        // Room for the longest case, 1001 observations, so that store does not refuse one.
        ObservationHistory h(2000);
        std::vector<std::int64_t> times;
        for (const Code& k : c.codes) {
            ASSERT_TRUE(h.store(k.trunk, k.arms, k.legs, k.load)) << c.what;
            times.push_back(200 * static_cast<std::int64_t>(times.size() + 1));
        }
        const std::vector<ObservationRun> runs = observation_runs(h, times);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.what;
        // The counts must add up to the observations stored: none lost between runs, none counted
        // twice.
        std::size_t total = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const ObservationRun& r = runs[i];
            const Expected& e = c.runs[i];
            EXPECT_EQ(digits(r.codes), e.code) << c.what << ", run " << i;
            EXPECT_EQ(r.first, e.first) << c.what << ", run " << i;
            EXPECT_EQ(r.count, e.count) << c.what << ", run " << i;
            EXPECT_EQ(r.from_ms, e.from_ms) << c.what << ", run " << i;
            EXPECT_EQ(r.to_ms, e.to_ms) << c.what << ", run " << i;
            total += r.count;
        }
        EXPECT_EQ(total, c.codes.size()) << c.what;
    }
}

TEST(ObservationRuns, LeaveOutObservationsWithoutAClock) {
    ObservationHistory h(10);
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(h.store(1, 1, 2, 1));
    // Three observations but two times: the third has no time and must neither be counted nor
    // extend the run past 500 ms.
    const std::vector<std::int64_t> times = {250, 500};
    const auto runs = observation_runs(h, times);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].count, 2u);
    EXPECT_EQ(runs[0].to_ms, 500);
}

TEST(ObservationRuns, RowsHoldTheCodeCategoryCountAndClockSpan) {
    // The fifth number in the inner braces is the category. 7'384'017 ms is 2 h, 3 min, 4 s and 17
    // ms.
    const std::vector<ObservationRun> runs = {
        {{1, 1, 2, 1, 1}, 1, 3, 200, 600},
        {{4, 3, 7, 3, 4}, 4, 12, 3'599'999, 7'384'017},
    };
    const auto rows = run_rows(runs);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1121", "1", "3", "0:00.200", "0:00.600"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"4373", "4", "12", "59:59.999", "2:03:04.017"}));
}

TEST(ClockText, ShowsMinutesSecondsAndMillisecondsAndHoursFromOneHour) {
    // The pairs sit on both sides of a change of format. The last is 10000 hours, a value beyond
    // 32 bits, and shows that hours do not wrap into days.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0:00.000"},
        {17, "0:00.017"},
        {59'999, "0:59.999"},
        {60'000, "1:00.000"},
        {3'599'999, "59:59.999"},
        {3'600'000, "1:00:00.000"},
        {36'000'000'000, "10000:00:00.000"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(clock_text(ms), text) << ms;
}

}  // namespace
