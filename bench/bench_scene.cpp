// Frame time of one repaint of the tracker's 3D view at 800 x 600: floor grid, four skeletons
// (20 joints and a 32-node polyline each), the four body-plane grids and the sensor box.
// Run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1 to measure the software renderer.
#include "tracker/scene/scene_viewer.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWindow>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::array<int, 32> kNodeOrder{3, 2, 4, 5, 6,  7,  6,  5,  4,  2,  8,  9, 10, 11, 10, 9,
                                         8, 2, 1, 0, 12, 13, 14, 15, 14, 13, 12, 0, 16, 17, 18, 19};

// A standing figure, roughly: joint j placed on a column that sways with the frame number.
geometry::TVector3f joint_position(int skeleton, int joint, int frame) {
    const float sway = 0.05f * std::sin(0.1f * static_cast<float>(frame + 7 * skeleton));
    const float side = (joint % 2 == 0 ? -1.0f : 1.0f) * 0.02f * static_cast<float>(joint % 5);
    return {0.3f * static_cast<float>(skeleton) - 0.45f + side + sway, 1.8f - 0.09f * static_cast<float>(joint),
            0.1f * static_cast<float>(skeleton % 2)};
}

struct TrackerScene : scene::SceneHooks {
    scene::Scene scene;
    std::array<scene::PointList*, 4> joints{};
    std::array<scene::NodeLines*, 4> lines{};
    std::array<geometry::TVector3f, 32> nodes{};
    int frame = 0;

    TrackerScene() {
        scene.camera().position = {-1.2f, 1.0f, -1.2f};
        scene.camera().target = {0, 0.7f, 0};
        scene::Grid& floor = scene.add_grid("floor");
        floor.set_lines(-1, 1, 0.1f);
        floor.set_color({0, 0, 0.61f, 1});
        floor.set_antialiased(true);
        floor.set_axes_length(1);
        scene.add_axes("origin");
        const geometry::TVector3f directions[] = {{1, 0, 0}, {0, 0, 1}, {0.1f, 0.2f, 1}, {1, 0.1f, 0.1f}};
        const char* planes[] = {"sagital", "frontal", "troncofrontal", "troncosagital"};
        for (int i = 0; i < 4; ++i) {
            scene::Grid& plane = scene.add_grid(planes[i]);
            plane.set_lines(-1, 1, 0.5f);
            plane.set_color({1, 1, 1, 0.5f});
            plane.set_position({0, 1, 0});
            plane.set_direction(directions[i]);
        }
        const platform::Rgba line_colors[] = {{0, 1, 1, 1}, {1, 0.25f, 0, 1}, {0, 1, 0.498f, 1}, {1, 0, 1, 1}};
        for (std::size_t s = 0; s < 4; ++s) {
            joints[s] = &scene.add_point_list("joints" + std::to_string(s + 1));
            joints[s]->resize(20);
            joints[s]->set_coloring(scene::PointColoring::PerPoint);
            joints[s]->set_style(s == 0 ? scene::PointStyle::Square : scene::PointStyle::SmoothAdditive);
            lines[s] = &scene.add_node_lines("line" + std::to_string(s + 1));
            lines[s]->set_color(line_colors[s]);
            lines[s]->reserve(32);
        }
        scene::Box& box = scene.add_box("sensor");
        scene::Material red;
        red.ambient = red.diffuse = red.emission = {1, 0, 0, 0.7f};
        box.set_material(red);
        box.set_position({0.3f, 1.1f, 0});
        box.set_size({0.1f, 0.2f, 0.3f});
        scene.set_hooks(this);
    }

    // What the tracker does on every repaint: refill the joints and rebuild the polylines.
    void before_render(scene::Scene&) override {
        ++frame;
        for (int s = 0; s < 4; ++s) {
            auto& set = *joints[static_cast<std::size_t>(s)];
            for (int j = 0; j < 20; ++j) {
                set.set_position(static_cast<std::size_t>(j), joint_position(s, j, frame));
                set.set_point_color(static_cast<std::size_t>(j), {1, 1, 1, 1});
            }
            for (std::size_t n = 0; n < kNodeOrder.size(); ++n)
                nodes[n] = set.positions()[static_cast<std::size_t>(kNodeOrder[n])];
            lines[static_cast<std::size_t>(s)]->set_nodes(nodes);
        }
    }
};

// Exposes the render pass alone, without the window system's composition.
class BenchViewer : public scene::SceneViewer {
public:
    void render_once() {
        makeCurrent();
        paintGL();
        context()->functions()->glFinish();
        doneCurrent();
    }
};

// Shows the tracker scene at 800 x 600; false (and the benchmark skipped) without a display
// or without a working OpenGL context.
bool show_viewer(benchmark::State& state, TrackerScene& tracker, BenchViewer& viewer) {
    viewer.set_scene(&tracker.scene);
    viewer.resize(800, 600);
    viewer.show();
    for (int i = 0; i < 40 && !(viewer.windowHandle() && viewer.windowHandle()->isExposed()); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    viewer.grabFramebuffer();
    if (!viewer.gl_error().isEmpty()) {
        state.SkipWithError(viewer.gl_error().toStdString().c_str());
        return false;
    }
    return true;
}

bool have_display(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no DISPLAY: run under xvfb-run to measure the 3D view");
        return false;
    }
    static int argc = 1;
    static char name[] = "bench_scene";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return true;
}

void skip_all(benchmark::State& state) {
    for (auto _ : state) {}
}

// A rippled floor of about a million triangles, as a large scanned workplace.
void add_environment(scene::Scene& scene) {
    constexpr int kSide = 708;  // 2 x 707 x 707 triangles
    std::vector<geometry::TVector3f> vertices, normals;
    std::vector<std::uint32_t> indices;
    vertices.reserve(kSide * kSide);
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j)
            vertices.push_back({4.0f * float(i) / kSide - 2.0f, 0.02f * std::sin(0.3f * float(i + j)),
                                4.0f * float(j) / kSide - 2.0f});
    normals.assign(vertices.size(), {0, 1, 0});
    indices.reserve(6u * (kSide - 1) * (kSide - 1));
    for (int i = 0; i + 1 < kSide; ++i)
        for (int j = 0; j + 1 < kSide; ++j) {
            const auto a = std::uint32_t(i * kSide + j), b = a + 1, c = a + kSide, d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    scene::Mesh& mesh = scene.add_mesh("environment");
    mesh.set_geometry(std::move(vertices), std::move(normals), std::move(indices));
}

// One frame as the user gets it: the repaint request, the off-screen render, its read-back
// and its paint into the window.
void repaint(benchmark::State& state, bool environment) {
    if (!have_display(state))
        return skip_all(state);
    TrackerScene tracker;
    if (environment)
        add_environment(tracker.scene);
    BenchViewer viewer;
    if (!show_viewer(state, tracker, viewer))
        return skip_all(state);
    const auto first = viewer.frames_rendered();
    for (auto _ : state) {
        const auto before = viewer.frames_rendered();
        viewer.request_repaint();
        while (viewer.frames_rendered() == before)
            QApplication::processEvents(QEventLoop::AllEvents);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(viewer.frames_rendered() - first), benchmark::Counter::kIsRate);
}

void BM_SceneRepaint800x600(benchmark::State& state) { repaint(state, false); }
void BM_SceneRepaintMillionTriangleEnvironment800x600(benchmark::State& state) { repaint(state, true); }
BENCHMARK(BM_SceneRepaint800x600)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_SceneRepaintMillionTriangleEnvironment800x600)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The scene's own render pass, finished on the GPU (or the software rasteriser).
void BM_SceneRenderPass800x600(benchmark::State& state) {
    if (!have_display(state))
        return skip_all(state);
    TrackerScene tracker;
    BenchViewer viewer;
    if (!show_viewer(state, tracker, viewer))
        return skip_all(state);
    for (auto _ : state)
        viewer.render_once();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneRenderPass800x600)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
