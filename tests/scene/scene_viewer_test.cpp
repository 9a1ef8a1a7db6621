/*
 * Draws a small scene in a real viewer widget and checks single pixels, whole pictures and the
 * camera. A fresh scene and viewer are made for each test, and the scene's objects are then
 * changed directly. Two tests deal with drawing less than everything: they apply a list of changes
 * one after another and compare each picture, pixel for pixel, with the one a new viewer draws
 * from the same scene. The remaining input tests send mouse and wheel events to the widget and
 * read the camera back. Pixel positions assume a view of 400 by 300 with the target at its centre.
 */
#include "tracker/scene/scene_viewer.h"

#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace scene;

namespace {

constexpr TVector3f kTarget{0, 0.7f, 0};

// The tracker's view of a worker at the origin: camera, floor, one joint point, one line.
struct TestScene {
    Scene scene;
    PointList* point;
    NodeLines* line;
    Grid* floor;

    TestScene() {
        scene.camera().position = {-1.2f, 1.0f, -1.2f};
        scene.camera().target = kTarget;
        floor = &scene.add_grid("floor");
        floor->set_lines(-1, 1, 0.1f);
        floor->set_color({0, 0, 0.61f, 1});
        floor->set_line_width(3);
        point = &scene.add_point_list("joints1");
        point->add_point(kTarget);
        point->set_color({1, 0, 0, 1});
        point->set_point_size(30);
        line = &scene.add_node_lines("line1");
        const std::array<TVector3f, 3> nodes{{{0.3f, 1.2f, -0.3f}, {0.3f, 1.4f, -0.3f}, {0.6f, 1.4f, -0.3f}}};
        line->set_nodes(nodes);
        line->set_color({0, 1, 0, 1});
        line->set_line_width(5);
    }
};

bool is_red(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool is_background(QColor c) { return c.red() < 10 && c.green() < 10 && c.blue() < 10; }

// The scene as a new view of this size draws it whole.
QImage drawn_afresh(Scene& scene, QSize size) {
    SceneViewer other;
    other.set_scene(&scene);
    other.resize(size);
    return other.grabFramebuffer();
}

// Uses a widget position directly as a pixel index, which holds where one widget unit is one pixel
// of the picture.
QColor pixel_at(const QImage& image, QPointF where) { return image.pixelColor(qRound(where.x()), qRound(where.y())); }

void send_mouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint at) {
    // Qt reports the buttons still held after the event, so a release no longer contains its own
    // button. A move sent with NoButton has none held either and stands for plain hovering.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    // sendEvent delivers at once, so the camera can be checked on the next line without running
    // the event loop.
    QCoreApplication::sendEvent(widget, &event);
}

}  // namespace

// Qt Test runs each private slot as a test of its own, with init before it and cleanup after it; a
// slot ending in _data supplies the rows for the one it is named after. The class is declared in a
// source file, so the generated moc code has to be included below it.
class SceneViewerTest : public QObject {
    Q_OBJECT

private:
    // Declared before the viewer, so it is also destroyed after it: the viewer holds a pointer to
    // the scene inside.
    std::unique_ptr<TestScene> fixture_;
    std::unique_ptr<SceneViewer> viewer_;

private Q_SLOTS:
    void init() {
        fixture_ = std::make_unique<TestScene>();
        viewer_ = std::make_unique<SceneViewer>();
        viewer_->set_scene(&fixture_->scene);
        viewer_->resize(400, 300);
        viewer_->show();
        // Waits until the window system has shown the window. If this fails in init, Qt Test does
        // not run the test itself.
        QVERIFY(QTest::qWaitForWindowExposed(viewer_.get()));
    }

    void cleanup() {
        // The viewer goes first, while the scene it points to still exists.
        viewer_.reset();
        fixture_.reset();
    }

    void a_point_at_the_target_is_drawn_red_at_the_centre() {
        const QImage image = viewer_->grabFramebuffer();
        QVERIFY2(viewer_->gl_error().isEmpty(), qPrintable(viewer_->gl_error()));
        const QPointF centre = viewer_->map_to_widget(kTarget);
        QVERIFY(std::abs(centre.x() - 200) < 0.5 && std::abs(centre.y() - 150) < 0.5);
        QVERIFY(is_red(image.pixelColor(200, 150)));
        // A square of 30 pixels reaches 15 to each side, so an offset of 12 both ways is inside
        // it. The same pixel is about 17 from the centre, outside a disc of radius 15, so this
        // tells the two styles apart.
        QVERIFY2(is_red(image.pixelColor(200 + 12, 150 - 12)), "a square of 30 pixels");
        QVERIFY(is_background(image.pixelColor(5, 5)));
        QVERIFY(is_background(image.pixelColor(200 + 30, 150)));
    }

    void a_hidden_object_is_not_drawn() {
        fixture_->point->set_visible(false);
        const QImage image = viewer_->grabFramebuffer();
        // Nothing else lies behind the point. The line of sight falls from height 1.0 to 0.7 on
        // its way to the target and would meet the floor's plane at x = z = 2.8, far beyond the
        // grid's edge at 1.
        QVERIFY(is_background(image.pixelColor(200, 150)));
    }

    void a_smooth_point_is_a_disc() {
        fixture_->point->set_style(PointStyle::SmoothAdditive);
        const QImage image = viewer_->grabFramebuffer();
        QVERIFY(is_red(image.pixelColor(200, 150)));
        // An offset of 13 both ways is still inside the square but about 18.4 from the centre,
        // more than 3 pixels past the disc's radius of 15, which leaves room for a soft edge.
        QVERIFY2(is_background(image.pixelColor(200 + 13, 150 - 13)), "the square's corner lies outside the disc");
    }

    void a_line_is_drawn_through_its_nodes() {
        const QImage image = viewer_->grabFramebuffer();
        const auto& n = fixture_->line->nodes();
        for (const auto& [a, b] : {std::pair{n[0], n[1]}, std::pair{n[1], n[2]}}) {
            // The middle is taken between the two projected ends. It need not be the projection of
            // the middle node, but it lies on the drawn line, since perspective keeps straight
            // lines straight. The width of 5 pixels absorbs the rounding to a whole pixel.
            const QPointF middle = (viewer_->map_to_widget(a) + viewer_->map_to_widget(b)) / 2;
            const QColor c = pixel_at(image, middle);
            QVERIFY2(c.green() > 200 && c.red() < 60,
                     qPrintable(QStringLiteral("at %1, %2").arg(middle.x()).arg(middle.y())));
        }
    }

    void the_floor_grid_draws_its_lines_and_hides_with_the_floor() {
        // Lies on the grid line x = 0.5, halfway between the crossing lines at z = 0.2 and 0.3, so
        // one line alone is tested. The floor's blue of 0.61 is about 155 out of 255, well over
        // the 100 asked for.
        const QPointF on_line = viewer_->map_to_widget({0.5f, 0, 0.25f});
        QVERIFY(pixel_at(viewer_->grabFramebuffer(), on_line).blue() > 100);
        fixture_->floor->set_visible(false);
        QVERIFY(is_background(pixel_at(viewer_->grabFramebuffer(), on_line)));
    }

    void a_translucent_box_tints_the_view() {
        Box& box = fixture_->scene.add_box("sensor");
        box.set_position(kTarget);
        box.set_size({0.1f, 0.1f, 0.1f});
        Material red;
        red.ambient = red.diffuse = red.emission = {1, 0, 0, 0.7f};
        red.shininess = 25;
        box.set_material(red);
        // The red point sits at the same spot and would hide whether the box is blended.
        fixture_->point->set_visible(false);
        const QColor c = viewer_->grabFramebuffer().pixelColor(200, 150);
        // With an alpha of 0.7 over black, full red gives about 178. The upper bound matters as
        // much as the lower one: an opaque box would give 255 and fail.
        QVERIFY(c.red() > 150 && c.red() < 250);
        QVERIFY(c.green() < 40 && c.blue() < 40);
    }

    // A two-sided mesh shows its front material where its triangles wind
    // counter-clockwise towards the camera, its back material where they do not.
    void a_mesh_shows_the_side_that_faces_the_camera() {
        fixture_->point->set_visible(false);
        const Camera& camera = fixture_->scene.camera();
        // Builds the camera's own axes, so that the triangle faces the camera squarely wherever
        // the fixture puts it. The corners are lower left, lower right and top as seen from there,
        // with the target inside.
        const TVector3f forward = normalizedf(camera.target - camera.position);
        const TVector3f right = normalizedf(crossf(forward, {0, 1, 0}));
        const TVector3f up = crossf(right, forward);
        const std::vector<TVector3f> corners{kTarget + (right * -1.0f - up) * 0.1f, kTarget + (right - up) * 0.1f,
                                             kTarget + up * 0.1f};
        Material front, back;
        // Ambient and diffuse are black, so only the emission is seen and the light has no
        // influence on the colours compared.
        front.ambient = back.ambient = front.diffuse = back.diffuse = {0, 0, 0, 1};
        front.emission = {1, 0, 0, 1};
        back.emission = {0, 1, 0, 1};
        Mesh& mesh = fixture_->scene.add_mesh("triangle");
        mesh.set_front_material(front);
        mesh.set_back_material(back);
        for (const auto& [indices, red] : {std::pair{std::vector<std::uint32_t>{0, 1, 2}, true},
                                           std::pair{std::vector<std::uint32_t>{0, 2, 1}, false}}) {
            // The normals point to the camera in both cases. Only the order of the indices
            // changes, so the winding alone decides which material shows: 0, 1, 2 runs
            // counter-clockwise, 0, 2, 1 clockwise.
            mesh.set_geometry(corners, std::vector<TVector3f>(3, forward * -1.0f), indices);
            const QColor c = viewer_->grabFramebuffer().pixelColor(200, 150);
            QVERIFY2(red ? is_red(c) : (c.green() > 200 && c.red() < 60), red ? "front" : "back");
        }
    }

    void every_repaint_runs_the_render_callback_first() {
        struct HidePoint : SceneHooks {
            int calls = 0;
            PointList* point = nullptr;
            void before_render(Scene&) override {
                ++calls;
                point->set_visible(false);
            }
        } hooks;
        hooks.point = fixture_->point;
        fixture_->scene.set_hooks(&hooks);
        // Counted from here because showing the window may already have drawn frames.
        const auto frames = viewer_->frames_rendered();
        viewer_->grabFramebuffer();
        const QImage image = viewer_->grabFramebuffer();
        QCOMPARE(hooks.calls, 2);
        QCOMPARE(viewer_->frames_rendered(), frames + 2);
        QVERIFY2(is_background(image.pixelColor(200, 150)), "the change made by the callback is drawn");
        // hooks is a local variable, while the scene and the viewer live on until cleanup, so it
        // must be detached before it goes out of scope.
        fixture_->scene.set_hooks(nullptr);
    }

    // The still part (lit surfaces, the grids and axes before the first polyline) is drawn
    // once and copied under later frames: every change to it shows at once, as a viewer
    // drawing the scene for the first time shows it, and a change to the skeleton alone
    // leaves it as it is.
    void the_still_part_follows_every_change_to_it() {
        Scene& s = fixture_->scene;
        Box& box = s.add_box("box");
        box.set_position({0.4f, 0.3f, 0.2f});
        box.set_size({0.3f, 0.3f, 0.3f});
        struct Change {
            const char* what;
            std::function<void()> apply;
            // Whether the change must cause the still part to be drawn again.
            bool still;
        };
        // Applied in this order and never undone, so each change acts on the result of those
        // before it. The floor is recoloured and moved before it is hidden, as neither would show
        // afterwards.
        const std::vector<Change> changes = {
            {"a joint moves",
             [&] {
                 fixture_->point->set_position(0, {0.1f, 0.8f, 0});
             },
             false},
            {"the polyline moves",
             [&] {
                 const std::array<TVector3f, 2> nodes{{{0, 1, 0}, {0.2f, 1.1f, 0}}};
                 fixture_->line->set_nodes(nodes);
             },
             false},
            {"the floor's colour",
             [&] {
                 fixture_->floor->set_color({0, 0.8f, 0, 1});
             },
             true},
            {"the floor moves",
             [&] {
                 fixture_->floor->set_position({0, 0.2f, 0});
             },
             true},
            {"the floor hides", [&] { fixture_->floor->set_visible(false); }, true},
            {"the camera orbits", [&] { s.camera().orbit(20, 5); }, true},
            {"the camera's target moves",
             [&] {
                 // Written straight into the camera, as the light's position is further down: no
                 // setter is called on the viewer's side, so the viewer has to notice such changes
                 // by itself when it draws.
                 s.camera().target = {0.1f, 0.5f, 0};
             },
             true},
            {"the box moves",
             [&] {
                 box.set_position({0.2f, 0.5f, 0});
             },
             true},
            {"the box's colour",
             [&] {
                 Material green;
                 green.diffuse = {0, 1, 0, 1};
                 box.set_material(green);
             },
             true},
            {"the light moves",
             [&] {
                 s.light().position = {-5, 5, 5};
             },
             true},
            {"the background",
             [&] {
                 s.set_background({0.2f, 0.2f, 0.3f, 1});
             },
             true},
            {"the view's size", [&] { viewer_->resize(360, 280); }, true},
        };
        // Draws the still part once beforehand. Without this the first change, which must leave it
        // alone, would be charged with its first drawing.
        viewer_->grabFramebuffer();
        for (const Change& change : changes) {
            change.apply();
            const auto drawn = viewer_->still_part_renders();
            const QImage image = viewer_->grabFramebuffer();
            // Uses the viewer's present size, so the reference follows the resize at the end of
            // the list.
            QVERIFY2(image == drawn_afresh(s, viewer_->size()), change.what);
            // Checks both directions: a change to the still part must redraw it, and a moving
            // joint or polyline must not.
            QVERIFY2((viewer_->still_part_renders() > drawn) == change.still, change.what);
        }
    }

    // The cadence redraws only where moving things were and are; the picture
    // must still be the one a whole drawing gives.
    void moving_things_redrawn_in_place_leave_the_whole_picture() {
        Scene& s = fixture_->scene;
        Box& sensor = s.add_box("sensor");
        Material glass;
        // The alpha of 0.4 makes this box translucent. Moving it is expected to redraw just a part
        // of the picture, unlike the box of the previous test, which belongs to the still part.
        glass.diffuse = {0.2f, 0.6f, 1, 0.4f};
        sensor.set_material(glass);
        sensor.set_position({-0.4f, 0.9f, 0.3f});
        sensor.set_size({0.2f, 0.2f, 0.2f});
        Grid& plane = s.add_grid("plane");  // after the polyline: drawn over the still part
        plane.set_lines(-0.2f, 0.2f, 0.1f);
        plane.set_position({0.2f, 1.0f, 0});
        plane.set_direction({1, 0, 0});
        plane.set_color({1, 1, 0, 1});
        struct Change {
            const char* what;
            std::function<void()> apply;
            // False for the two changes that touch the still part, where the whole picture must be
            // redrawn.
            bool partial;  // the redrawn part is smaller than the picture
        };
        const std::vector<Change> changes = {
            {"a joint moves a little",
             [&] {
                 fixture_->point->set_position(0, {0.05f, 0.75f, 0});
             },
             true},
            {"the joint jumps across the view",
             [&] {
                 // The old place has to be cleared as well as the new one drawn; a redraw of the
                 // new place alone would leave the joint visible twice and fail the comparison.
                 fixture_->point->set_position(0, {-0.5f, 1.3f, 0.4f});
             },
             true},
            {"the polyline moves",
             [&] {
                 const std::array<TVector3f, 2> nodes{{{0, 1, 0}, {0.2f, 1.1f, 0}}};
                 fixture_->line->set_nodes(nodes);
             },
             true},
            {"the polyline hides (what is shown is part of the still part's key)",
             [&] { fixture_->line->set_visible(false); }, false},
            {"the plane moves",
             [&] {
                 plane.set_position({-0.1f, 0.8f, 0.1f});
             },
             true},
            {"the sensor box moves",
             [&] {
                 sensor.set_position({0.3f, 0.5f, -0.2f});
             },
             true},
            {"the floor moves (the still part)",
             [&] {
                 fixture_->floor->set_position({0, 0.1f, 0});
             },
             false},
            {"the joint moves again",
             [&] {
                 // Comes right after a full redraw, to show that the viewer goes back to redrawing
                 // a part.
                 fixture_->point->set_position(0, {0.1f, 0.8f, 0});
             },
             true},
        };
        const auto started = viewer_->frames_rendered();
        viewer_->start_cadencer();  // draws the whole picture first
        // QTRY_VERIFY keeps the event loop running until the condition holds or its time runs out,
        // which lets the cadence draw.
        QTRY_VERIFY(viewer_->frames_rendered() > started);
        for (const Change& change : changes) {
            change.apply();
            // No events run between applying the change and reading the counter, so a higher count
            // means a frame drawn with the change in it.
            const auto before = viewer_->frames_rendered();
            viewer_->request_repaint();
            QTRY_VERIFY2(viewer_->frames_rendered() > before, change.what);
            const QRect whole(QPoint(0, 0), viewer_->picture().size());
            // Comparing the redrawn area with the full picture keeps the test honest: a viewer
            // that redrew everything each time would give the right pixels but fail here.
            QVERIFY2((viewer_->last_change() != whole) == change.partial, change.what);
            QVERIFY2(viewer_->picture() == drawn_afresh(s, viewer_->size()), change.what);
        }
        // Ends the timed redraws before cleanup takes the viewer and the scene away.
        viewer_->stop_cadencer();
    }

    void dragging_orbits_the_camera_around_the_target_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
    }

    void dragging_orbits_the_camera_around_the_target() {
        QFETCH(Qt::MouseButton, button);
        Camera& camera = fixture_->scene.camera();
        const float distance = camera.distance();
        const TVector3f before = camera.position;
        send_mouse(viewer_.get(), QEvent::MouseButtonPress, button, {100, 100});
        send_mouse(viewer_.get(), QEvent::MouseMove, button, {160, 120});
        send_mouse(viewer_.get(), QEvent::MouseButtonRelease, button, {160, 120});
        QVERIFY(lengthf(camera.position - before) > 0.1f);
        QCOMPARE(camera.target, kTarget);
        // Orbiting recomputes the position in floats, so the distance is allowed a small rounding
        // error, while the target must stay exactly as it was.
        QVERIFY(std::abs(camera.distance() - distance) < 1e-4f);
        // After the release, moving the mouse leaves the camera alone.
        const TVector3f released = camera.position;
        // A jump far from the release point, which would turn the camera clearly if the drag were
        // still active.
        send_mouse(viewer_.get(), QEvent::MouseMove, Qt::NoButton, {10, 10});
        QCOMPARE(camera.position, released);
    }

    void the_wheel_and_the_middle_button_zoom() {
        Camera& camera = fixture_->scene.camera();
        const float distance = camera.distance();
        // An angle delta of 120 is one notch of a common wheel, turned away from the user. The
        // pixel delta is left null, so the viewer has to work from the angle.
        QWheelEvent forward(QPointF(200, 150), viewer_->mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, 120),
                            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewer_.get(), &forward);
        QVERIFY(camera.distance() < distance);
        // Taken after the wheel step, so the drag is measured against the closer position and not
        // against the start.
        const float closer = camera.distance();
        send_mouse(viewer_.get(), QEvent::MouseButtonPress, Qt::MiddleButton, {200, 100});
        // Widget y grows downwards, so going from 100 to 160 is a drag down.
        send_mouse(viewer_.get(), QEvent::MouseMove, Qt::MiddleButton, {200, 160});
        send_mouse(viewer_.get(), QEvent::MouseButtonRelease, Qt::MiddleButton, {200, 160});
        QVERIFY2(camera.distance() > closer, "dragging down moves away");
    }
};

QTEST_MAIN(SceneViewerTest)
#include "scene_viewer_test.moc"
