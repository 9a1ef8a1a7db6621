// The text report of a fixture run through the OWAS observation cycle, chosen
// so that every item the report prints has a value of its own: a swapped item,
// a wrong rounding or format changes the golden file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "owas/core/report_items.h"
#include "owas/report/report_run.h"
#include "tests/owas/pose.h"
#include "tests/report/report_test_util.h"

namespace {

using namespace owas_test;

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

constexpr owas::Thresholds kThresholds{18, 21, 12, 6, 155};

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

TEST(OwasTextReport, OfAFixtureRunMatchesTheGoldenFile) {
    owas::ObservationCycle cycle(100);
    geometry::TVector3f hip{0.5f, 0.9f, 2.0f};
    int ticks = 0;
    for (const CodeRun& r : kRuns)
        for (int k = 0; k < r.count; ++k) {
            owas::TickInput t;
            t.skeleton_tracked = true;
            t.use_inferred = false;
            t.classification = posture(r, hip);
            ASSERT_EQ(cycle.tick(t).kind, owas::TickKind::Stored) << "tick " << ticks;
            ++ticks;
            // Six ticks with an inferred key joint advance the clock only:
            // 66 ticks of 250 ms are 16.5 s, printed as 16 (halves to even).
            if (ticks % 10 == 0) {
                t.key_joints.inferred = true;
                ASSERT_EQ(cycle.tick(t).kind, owas::TickKind::Filtered);
            }
        }
    ASSERT_EQ(cycle.tiempo_owas(), 16500);

    owas::ReportSettings settings;
    settings.frequency = 4;
    settings.load_index = 0;
    settings.thresholds = kThresholds;
    report_test::TempDir dir;
    report::RunRequest request;
    request.project = POSTURION_SHIPPED_PROJECT;
    request.app_dir = dir.path();
    request.items = owas::report_items(cycle, settings);
    request.rows = owas::report_rows(cycle.history());
    request.kind = report::OutputKind::Text;
    request.date = "2024-01-01 18:00";
    const report::RunResult result = report::run_report(request, nullptr);
    ASSERT_TRUE(result.status) << result.status.error().text();

    const std::string text = report_test::read_text(result.output);
    const auto golden = std::filesystem::path(POSTURION_REPORT_TEST_DIR) / "golden" / "owas-fixture-run.txt";
    if (std::getenv("POSTURION_UPDATE_GOLDEN"))
        report_test::write_text(golden, text);
    EXPECT_EQ(text, report_test::read_text(golden));
}

}  // namespace
