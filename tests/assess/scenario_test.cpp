/*
 * Checks the whole assessment path against the simulator's own account of what it played. The
 * simulator writes a recording and a list of expected spans; the recording goes through a
 * Pipeline, and each observation whose time lies well inside a span must carry that span's trunk,
 * arms and legs codes. Observation times and codes come from the same cycle and are matched by
 * position.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "assess/pipeline.h"
#include "tests/assess/assess_test_util.h"

using namespace assess;

namespace {

struct Span {
    std::int64_t start_ms, end_ms;
    int trunk, arms, legs;
};

// The expected-spans file of posturion-sim: start_ms,end_ms,trunk,arms,legs.
std::vector<Span> read_spans(const std::string& text) {
    std::vector<Span> spans;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        Span s{};
        char c1 = 0, c2 = 0, c3 = 0, c4 = 0;
        std::istringstream row(line);
        // A row counts only if all five numbers parse, so a blank or cut-off line is dropped. The
        // separators are read but not compared with a comma.
        if (row >> s.start_ms >> c1 >> s.end_ms >> c2 >> s.trunk >> c3 >> s.arms >> c4 >> s.legs)
            spans.push_back(s);
    }
    return spans;
}

// Observations this close to either end of a span are left out: the filter
// and the blend between postures need that long to settle.
constexpr std::int64_t kMarginMs = 500;

}  // namespace

TEST(AssessDefaultScenario, EachHeldPostureAssessedFromItsRecordingGivesTheExpectedOwasCode) {
    const auto sim_tool = assess_test::bin_dir() / "posturion-sim";
    ASSERT_TRUE(std::filesystem::exists(sim_tool)) << sim_tool;
    assess_test::ScratchDir dir;
    const int code = assess_test::run_program(sim_tool,
                                              {"record", "--scenario", "work-cycle", "--duration", "130", "--out",
                                               dir / "rec.csv", "--expected", dir / "exp.csv"},
                                              dir / "sim.txt");
    ASSERT_EQ(code, 0) << assess_test::read_text(dir / "sim.txt");

    const auto recording = recording::load_recording(dir / "rec.csv");
    ASSERT_TRUE(recording) << recording.error.text();
    const std::vector<Span> spans = read_spans(assess_test::read_text(dir / "exp.csv"));
    // With no spans the loop below would check nothing and the test would pass.
    ASSERT_FALSE(spans.empty());

    Pipeline pipeline(AssessSettings{}, 100'000);
    pipeline.run(*recording.value);
    const owas::ObservationCycle& cycle = pipeline.cycle();
    const auto times = cycle.chart_times();
    ASSERT_GT(cycle.num_observaciones(), 0);
    // The worker is tracked throughout, so the observation clock is recording time.
    ASSERT_EQ(cycle.tiempo_owas(), pipeline.ticks() * pipeline.interval_ms());

    for (const Span& span : spans) {
        // Both ends are inclusive: a span of 2000 to 6000 ms keeps observations from 2500 to 5500.
        // A span under 1000 ms leaves from above to, so nothing in it is compared.
        const std::int64_t from = span.start_ms + kMarginMs, to = span.end_ms - kMarginMs;
        int checked = 0;
        // Observations are numbered from 1 in the history, while times is indexed from 0.
        for (std::size_t n = 1; n <= cycle.history().size(); ++n) {
            const std::int64_t t = times[n - 1];
            if (t < from || t > to)
                continue;
            ++checked;
            const owas::ObservationCodes& r = cycle.history().codigo(n);
            EXPECT_TRUE(r.espalda == span.trunk && r.brazos == span.arms && r.piernas == span.legs)
                << "span " << span.start_ms << "-" << span.end_ms << " ms expects " << span.trunk << "-" << span.arms
                << "-" << span.legs << ", observation " << n << " at " << t << " ms is " << r.espalda << "-" << r.brazos
                << "-" << r.piernas;
        }
        // Every span long enough to hold an observation inside its margins is checked.
        if (to - from >= pipeline.interval_ms()) {
            // Guards against a span passing unexamined; a window shorter than one interval may
            // fall between two observations.
            EXPECT_GT(checked, 0) << "span " << span.start_ms << "-" << span.end_ms;
        }
    }
}
