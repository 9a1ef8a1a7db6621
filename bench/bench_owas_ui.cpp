// The OWAS window with a million observations per series: how long the time
// charts take to re-decimate, and how long a full repaint of the window takes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <memory>

#include "geometry/body_geometry.h"
#include "owas/owas_window.h"
#include "platform/clock.h"
#include "sensors/sensor_table.h"
#include "tracker/core/acquisition.h"

namespace {

constexpr int kObservations = 1'000'000;

// Returns false and skips the benchmark when DISPLAY is unset or empty. Otherwise the first call
// creates the one QApplication and later calls reuse it; argc and argv are static because Qt
// refers to them for as long as the application lives.
bool have_display(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no DISPLAY: run under xvfb-run to measure the OWAS window");
        return false;
    }
    static int argc = 1;
    static char name[] = "bench_owas_ui";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return true;
}

// An upright subject who bends forward and raises an arm now and then.
void pose(tracker::TrackerCore& core, int k) {
    namespace j = geometry::joint;
    geometry::JointPositions p{};
    // Cycles of 7 and 11 combine into a pattern of 77 poses: pose 0 is bent with the arm raised,
    // pose 3 upright with it raised, pose 4 neither.
    const bool bent = k % 7 < 3, raised = k % 11 < 4;
    p[j::hip_center] = {0.0f, 0.95f, 0.0f};
    p[j::hip_left] = {-0.125f, 0.95f, 0.0f};
    p[j::hip_right] = {0.125f, 0.95f, 0.0f};
    p[j::shoulder_center] = {0.0f, bent ? 1.3f : 1.45f, bent ? -0.35f : 0.0f};
    p[j::shoulder_left] = {-0.2f, p[j::shoulder_center].y, p[j::shoulder_center].z};
    p[j::shoulder_right] = {0.2f, p[j::shoulder_center].y, p[j::shoulder_center].z};
    p[j::elbow_left] = {-0.2f, p[j::shoulder_center].y - 0.3f, p[j::shoulder_center].z};
    p[j::elbow_right] = {0.2f, p[j::shoulder_center].y + (raised ? 0.2f : -0.3f), p[j::shoulder_center].z};
    for (int side = 0; side < 2; ++side) {
        const float x = side ? 0.125f : -0.125f;
        p[static_cast<std::size_t>(side ? j::knee_right : j::knee_left)] = {x, 0.5f, 0.0f};
        p[static_cast<std::size_t>(side ? j::ankle_right : j::ankle_left)] = {x, 0.05f, 0.0f};
        p[static_cast<std::size_t>(side ? j::foot_right : j::foot_left)] = {x, 0.05f, -0.1f};
    }
    core.joints(0).positions = p;
    // The heights go in a second time, as millimetre text in cell 1 of these joints' table rows;
    // both copies come from p, so they describe the same posture.
    for (int i : {j::shoulder_left, j::elbow_left, j::shoulder_right, j::elbow_right, j::foot_left, j::foot_right})
        core.table_model.rows[static_cast<std::size_t>(i)].cells[1] =
            std::to_string(tracker::metres_to_mm(p[static_cast<std::size_t>(i)].y));
}

// Member order matters: acquisition takes table and owas takes acquisition, so each must be
// constructed after the one it uses.
struct Run {
    sensors::SensorTable table;
    tracker::Acquisition acquisition{table};
    Towas owas{acquisition, nullptr, kObservations};

    Run() {
        tracker::TrackerCore& core = acquisition.core();
        core.joints(0).colours.assign(tracker::kJointCount, tracker::colores_joint(tracker::JointState::Tracked));
        core.skeleton_tracked = true;
        // Each pose is held for 40 observations, so the million ticks cover 25,000 poses and the
        // pattern repeats every 3,080 ticks.
        for (int k = 0; k < kObservations; ++k) {
            pose(core, k / 40);
            core.last_frame_time = platform::Clock::instance().now_datetime();  // a fresh frame each tick
            owas.Timer1Timer();
        }
        owas.resize(1600, 1000);
        owas.show();
        // Stopped before events are processed below, so this timer cannot fire during the wait or
        // the measurements.
        owas.observation_timer()->stop();
        while (!owas.windowHandle() || !owas.windowHandle()->isExposed())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::processEvents();
        // A first decimation here keeps its one-off cost out of the timed loops.
        owas.refresh_time_charts();
    }
};

// Built on the first call and shared by both benchmarks, so the million observations are fed in
// once. have_display() must have succeeded before, since widgets need a QApplication.
Run& run() {
    static Run r;
    return r;
}

void BM_TimeChartsRedecimate(benchmark::State& state) {
    if (!have_display(state))
        return;
    Run& r = run();
    for (auto _ : state)
        r.owas.refresh_time_charts();
    state.counters["observations"] = static_cast<double>(r.owas.cycle().num_observaciones());
}
BENCHMARK(BM_TimeChartsRedecimate)->Unit(benchmark::kMillisecond);

// Re-decimation, then the whole window painted into a picture.
void BM_WindowRepaint(benchmark::State& state) {
    if (!have_display(state))
        return;
    Run& r = run();
    for (auto _ : state) {
        r.owas.refresh_time_charts();
        // grab() paints the widget and its children synchronously into a pixmap, so no event loop
        // is needed inside the timing.
        benchmark::DoNotOptimize(r.owas.grab());
    }
}
BENCHMARK(BM_WindowRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
