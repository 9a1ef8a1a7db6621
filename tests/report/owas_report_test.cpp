// The text report of a fixture run through the OWAS observation cycle, chosen
// so that every item the report prints has a value of its own: a swapped item,
// a wrong rounding or format changes the golden file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "owas/charts/observation_table.h"
#include "owas/charts/report_charts.h"
#include "owas/core/report_items.h"
#include "report/report_run.h"
#include "tests/owas/pose.h"
#include "tests/report/report_test_util.h"

namespace {

using namespace owas_test;

// One posture code and the number of observations in a row that repeat it.
struct CodeRun {
    int trunk, arms, legs;
    int count;
};

// 60 observations: trunk 11, 5, 24, 20; arms 6, 19, 35; legs 2..7 9, 18, 1,
// 2, 22, 8; categories 17, 7, 13, 23 (global risk 2.7).
constexpr CodeRun kRuns[] = {
    {3, 2, 5, 1}, {2, 1, 3, 5},  {3, 2, 7, 4}, {1, 1, 4, 1}, {1, 3, 2, 9},
    {4, 3, 6, 7}, {4, 2, 3, 13}, {3, 3, 7, 4}, {1, 2, 5, 1}, {3, 3, 6, 15},
};

// Used both to classify the postures and in the report's settings, so the printed limits are the
// ones the codes were made with.
constexpr owas::Thresholds kThresholds{18, 21, 12, 6, 155};

// Builds the input that should be classified as the code of r. For {4, 2, 3}, the trunk is bent
// and turned, the left elbow is above the shoulder with the right one below it, and the right foot
// is raised over straight knees. hip is changed in place, because walking shows only as movement
// from one tick to the next.
owas::ClassificationInput posture(const CodeRun& r, geometry::TVector3f& hip) {
    Pose p;
    p.flexion = r.trunk == 2 || r.trunk == 4 ? 30 : 0;
    p.torsion = r.trunk >= 3 ? 15 : 0;
    const bool bent = r.legs == 4 || r.legs == 5;
    p.knee_left = p.knee_right = r.legs == 6 ? 70 : bent ? 40 : 0;
    owas::ClassificationInput in = input_for(posed(p));
    in.heights.shoulder_left = in.heights.shoulder_right = "1450";
    in.heights.elbow_left = r.arms >= 2 ? "1600" : "1150";
    in.heights.elbow_right = r.arms == 3 ? "1600" : "1150";
    in.heights.foot_right = r.legs == 3 || r.legs == 5 ? "100" : "0";
    if (r.legs == 7)
        hip.x += 0.3f;  // 30 cm in 250 ms
    in.hip_runtime = hip;
    in.interval_ms = 250;
    in.thresholds = kThresholds;
    return in;
}

// The fixture run: 66 ticks of 250 ms, six of them filtered.
std::unique_ptr<owas::ObservationCycle> fixture_run() {
    auto cycle = std::make_unique<owas::ObservationCycle>(100);
    // The hip position outlives the loops. Each of the four ticks of a legs 7 run adds 0.3 to the
    // last place, and the next posture stays where that run ended; starting again at each tick
    // would leave no movement between them.
    geometry::TVector3f hip{0.5f, 0.9f, 2.0f};
    int ticks = 0;
    for (const CodeRun& r : kRuns)
        for (int k = 0; k < r.count; ++k) {
            owas::TickInput t;
            t.skeleton_tracked = true;
            t.use_inferred = false;
            t.classification = posture(r, hip);
            EXPECT_EQ(cycle->tick(t).kind, owas::TickKind::Stored) << "tick " << ticks;
            ++ticks;
            // Six ticks with an inferred key joint advance the clock only:
            // 66 ticks of 250 ms are 16.5 s, printed as 16 (halves to even).
            if (ticks % 10 == 0) {
                // The same input is sent again, now inferred. ticks counts stored observations
                // only, so this happens after 10, 20 and so on up to 60, six times in all.
                t.key_joints.inferred = true;
                EXPECT_EQ(cycle->tick(t).kind, owas::TickKind::Filtered);
            }
        }
    return cycle;
}

TEST(OwasTextReport, OfAFixtureRunMatchesTheGoldenFileInFullAndSummarised) {
    const auto run = fixture_run();
    const owas::ObservationCycle& cycle = *run;
    // 66 ticks of 250 ms. Checking the clock first keeps a timing error from showing up only as a
    // difference in the golden files.
    ASSERT_EQ(cycle.tiempo_owas(), 16500);

    owas::ReportSettings settings;
    settings.frequency = 4;
    settings.load_index = 0;
    settings.thresholds = kThresholds;
    for (const auto& [summarised, file] :
         {std::pair{false, "owas-fixture-run.txt"}, std::pair{true, "owas-fixture-run-summarised.txt"}}) {
        // Each pass has its own directory, and the output is read back before dir goes out of
        // scope.
        report_test::TempDir dir;
        report::RunRequest request;
        request.project = POSTURION_SHIPPED_PROJECT;
        request.app_dir = dir.path();
        request.items = owas::report_items(cycle, settings);
        owas::set_observation_table(request, cycle, summarised);
        request.kind = report::OutputKind::Text;
        request.date = "2024-01-01 18:00";
        const report::RunResult result = report::run_report(request, nullptr);
        ASSERT_TRUE(result.status) << result.status.error().text();

        const std::string text = report_test::read_text(result.output);
        const auto golden = std::filesystem::path(POSTURION_REPORT_TEST_DIR) / "golden" / file;
        // When the variable is set, the file is replaced before it is compared, so that run only
        // records the output.
        if (std::getenv("POSTURION_UPDATE_GOLDEN"))
            report_test::write_text(golden, text);
        EXPECT_EQ(text, report_test::read_text(golden)) << file;
    }
}

TEST(OwasReportCharts, CategoryColumnsAreTheSharesInTheCategoryColours) {
    const auto run = fixture_run();
    const auto charts = owas::report_charts(*run);
    const report::ChartData& c = charts.at("CategoryChart");
    EXPECT_EQ(c.kind, report::ChartData::Kind::Columns);
    ASSERT_EQ(c.bars.size(), 4u);
    const std::array<int, 4> counts = {17, 7, 13, 23};
    const std::array<const char*, 4> shares = {"28.33%", "11.67%", "21.67%", "38.33%"};
    for (int k = 1; k <= 4; ++k) {
        const report::ChartBar& b = c.bars[static_cast<std::size_t>(k - 1)];
        // The value keeps its full precision and only the text is rounded: 17 of 60 is 28.333...,
        // printed as 28.33%. Categories count from 1 and the arrays from 0.
        EXPECT_NEAR(b.value, 100.0 * counts[static_cast<std::size_t>(k - 1)] / 60.0, 1e-9) << k;
        EXPECT_EQ(b.value_text, shares[static_cast<std::size_t>(k - 1)]);
        EXPECT_EQ(b.label, std::to_string(k) + " " + std::string(owas::category_text(k)));
        const platform::Rgb8 colour = owas::category_colour(k);
        EXPECT_EQ(b.colour, (platform::Rgb8{colour.r, colour.g, colour.b})) << k;
    }
    EXPECT_EQ(c.y_max, 100);
}

TEST(OwasReportCharts, ScalesHoldEachPositionsShareAndBands) {
    const auto run = fixture_run();
    const auto charts = owas::report_charts(*run);
    const owas::PercentDisplay pd = run->percent_display();
    // Runs from 1 through all three charts without a reset: trunk 1 to 4, arms 5 to 7, legs 8 to
    // 13. It must end at 14, one past the last position. row_bands takes it as it is, while the
    // tables need it less 1.
    std::size_t cual = 1;
    for (const auto& [name, rows] : {std::pair{"TrunkPercent", 4u}, {"ArmsPercent", 3u}, {"LegsPercent", 6u}}) {
        const report::ChartData& c = charts.at(name);
        EXPECT_EQ(c.kind, report::ChartData::Kind::Scales);
        ASSERT_EQ(c.bars.size(), rows) << name;
        for (const report::ChartBar& b : c.bars) {
            const owas::PercentRow& row = pd.rows[cual - 1];
            EXPECT_EQ(b.label, owas::positions()[cual - 1].caption);
            // The chart holds a wider type than the row's float, so the value is narrowed before
            // the comparison.
            EXPECT_FLOAT_EQ(static_cast<float>(b.value), row.percent) << b.label;
            EXPECT_EQ(b.value_text, row.label);
            const owas::RowBands& bands = owas::row_bands(static_cast<int>(cual));
            ASSERT_EQ(b.bands.size(), static_cast<std::size_t>(bands.count)) << b.label;
            for (std::size_t k = 0; k < b.bands.size(); ++k) {
                EXPECT_EQ(b.bands[k].from, bands.bands[k].from);
                EXPECT_EQ(b.bands[k].to, bands.bands[k].to);
                EXPECT_EQ(b.bands[k].colour.g, bands.bands[k].colour.g);
            }
            ++cual;
        }
    }
    EXPECT_EQ(cual, 14u);
}

TEST(OwasReportCharts, TimeChartsStepThroughEveryObservationOfAShortRun) {
    const auto run = fixture_run();
    const auto charts = owas::report_charts(*run);
    const auto times = run->chart_times();
    for (const auto& [name, segment, top] : {std::tuple{"TrunkChart", owas::Segment::Trunk, 4},
                                             {"ArmsChart", owas::Segment::Arms, 3},
                                             {"LegsChart", owas::Segment::Legs, 7}}) {
        const report::ChartData& c = charts.at(name);
        EXPECT_EQ(c.y_min, 1);
        EXPECT_EQ(c.y_max, top);
        EXPECT_EQ(c.x_title, "seconds");
        EXPECT_EQ(c.x_max, 18) << "16.5 s on whole ticks of 2 s";
        // The first observation gives one point and each later one two: the end of the old level
        // and the start of the new one. 60 observations make 119 points.
        ASSERT_EQ(c.points.size(), 2 * times.size() - 1);
        for (std::size_t i = 0; i < times.size(); ++i) {
            // Observation i is at index 2i. The point before it has the new time but the old
            // value, so the line runs level and then straight up or down.
            const auto& p = c.points[2 * i];
            EXPECT_DOUBLE_EQ(p.first, static_cast<double>(times[i]) / 1000.0);
            EXPECT_EQ(p.second, run->series(segment).value(i));
            if (i > 0) {
                EXPECT_EQ(c.points[2 * i - 1].first, p.first) << "a step holds until the next observation";
                EXPECT_EQ(c.points[2 * i - 1].second, c.points[2 * i - 2].second);
            }
        }
    }
}

TEST(OwasReportCharts, LongRunsAreDecimatedToAStrokePerColumn) {
    owas::ObservationCycle cycle(5000);
    for (int k = 0; k < 5000; ++k) {
        owas::TickInput t;
        t.skeleton_tracked = true;
        // Every third posture is bent, so the trunk code runs 2, 1, 1, 2 and the line changes far
        // more often than the chart has columns.
        t.classification = input_for(posed({.flexion = k % 3 == 0 ? 30.0 : 0.0}));
        ASSERT_EQ(cycle.tick(t).kind, owas::TickKind::Stored);
    }
    // c is a copy, so it does not depend on how long the map of charts lives.
    const report::ChartData c = owas::report_charts(cycle).at("TrunkChart");
    // 1000 s: whole minutes, 2 apart.
    EXPECT_EQ(c.x_title, "minutes");
    // 1000 s are 16.7 minutes, which the next tick on steps of 2 rounds up to 18.
    EXPECT_EQ(c.x_max, 18);
    // Two points per column are enough for a vertical stroke. The lower bound keeps the thinning
    // from leaving columns empty across the chart.
    EXPECT_LE(c.points.size(), 2u * owas::kReportChartColumns);
    EXPECT_GE(c.points.size(), owas::kReportChartColumns);
    for (const auto& [x, y] : c.points) {
        EXPECT_GE(x, 0);
        EXPECT_LE(x, c.x_max);
        // Thinning must pick real codes: an average such as 1.5 would fail here.
        EXPECT_TRUE(y == 1 || y == 2) << y;
    }
}

}  // namespace
