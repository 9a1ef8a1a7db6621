#include <gtest/gtest.h>

#include "owas/core/report_items.h"

using namespace owas;

namespace {

TEST(ReportItems, NameTheSettingsAsTheWindowShowsThem) {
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
    EXPECT_EQ(rows[0], (std::vector<std::string>{"2", "2", "5", "1", "3", "1"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "1", "2", "3", "1", "2"}));
}

}  // namespace
