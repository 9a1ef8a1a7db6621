// The colour and depth views inside the real main window over the simulated
// runtime, in manual time so that every frame is one the test asked for.
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <map>
#include <memory>

#include "app/principal.h"
#include "nui/depth_transform.h"
#include "owas/owas_window.h"
#include "runtimes/sim/sim_control.h"
#include "tests/support/sim_main_window.h"
#include "tracker/scene/scene_model.h"
#include "tracker/skeleton_tracker.h"
#include "views/form_depth.h"
#include "views/form_rgb.h"

namespace {

// The worker stands still without noise, so consecutive frames agree.
constexpr const char* kStill = "[runtime]\nscenario = standing\nnoise = 0\n[sensor]\ncolor_pitch = 2600\n"
                               "depth_pitch = 1400\n";

// Accepts the two colour families the depth view may draw: no red with equal green and blue, from
// black to full cyan, or pure red. So (0, 120, 120) passes and (0, 120, 90) fails.
bool is_range_colour(QRgb p) {
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    return (r == 0 && g == b) || (r == 255 && g == 0 && b == 0);
}

}  // namespace

class ViewWindowTest : public QObject {
    Q_OBJECT

private:
    // The test slots share this one rig, while each of them builds its own main window through
    // start().
    test_support::ManualTimeRig rig_;

    std::unique_ptr<TPrincipal> start(const QByteArray& config) { return rig_.start(config); }
    const sim::SimControl& control() const { return rig_.control(); }

    // One frame period of the runtime, then the views' timers take it.
    void next_frame() {
        QVERIFY(control().advance(34) >= 0);
        // The wait runs the event loop; without it the views' timers could not fire and the new
        // frame would stay waiting.
        QTest::qWait(20);
    }

    static QLabel* label(QWidget* w, const char* name) {
        // A missing label ends the whole run through qFatal, so callers use the result without a
        // null check.
        auto* found = w->findChild<QLabel*>(QLatin1String(name));
        if (!found)
            qFatal("no label %s", name);
        return found;
    }

    // The depth value of pixel (x, y) in the sensor's next frame, read directly.
    USHORT depth_at(TPrincipal& w, int x, int y) {
        // This takes a frame from the same stream the depth view reads, so a caller has to stop
        // the view's timer first or the two compete for it.
        sensors::Tdispositivo& record = w.core().table().principal;
        NUI_IMAGE_FRAME frame;
        // The timeout of 0 means no waiting: a frame must already have been produced, and a failed
        // read comes back as depth 0.
        if (record.device->NuiImageStreamGetNextFrame(record.FDepthStream, 0, &frame) < 0)
            return 0;
        NUI_LOCKED_RECT rect;
        frame.pFrameTexture->LockRect(0, &rect, nullptr, 0);
        // Pitch is the length of a row in bytes and each pixel takes two, low byte first: bytes
        // 0x34, 0x12 give 0x1234.
        const BYTE* p = rect.pBits + static_cast<std::ptrdiff_t>(y) * rect.Pitch + 2 * x;
        const auto v = static_cast<USHORT>(p[0] | (p[1] << 8));
        // The value is already copied into v, as p points into the locked texture. The texture is
        // unlocked before its frame goes back to the stream.
        frame.pFrameTexture->UnlockRect(0);
        record.device->NuiImageStreamReleaseFrame(record.FDepthStream, &frame);
        return v;
    }

private Q_SLOTS:
    void initTestCase() {
        // Dialogs are answered automatically, so that none holds up an unattended run.
        ui::DialogService::set_automatic_answer(true);
        QVERIFY(rig_.init());
    }

    void views_stand_side_by_side_after_the_tracker() {
        const auto w = start(kStill);
        w->skeleton_tracker()->show();
        w->form_rgb()->show();
        w->form_depth()->show();
        QTest::qWait(10);
        const QRect tracker = w->skeleton_tracker()->geometry();
        const QRect rgb = w->form_rgb()->geometry();
        // QRect::right() is the last column inside the rectangle, hence the + 1, and the 3 is the
        // gap between windows. A tracker at x = 0 and 1000 wide has right() = 999, which puts the
        // colour view at x = 1003.
        QCOMPARE(rgb.topLeft(), QPoint(tracker.right() + 1 + 3, 1));
        QCOMPARE(rgb.size(), QSize(336, 303));
        QCOMPARE(w->form_depth()->geometry().topLeft(), QPoint(rgb.right() + 1 + 3, 1));
        QCOMPARE(w->form_rgb()->windowTitle(), QStringLiteral("RGB Map - Device 1"));
        QCOMPARE(w->form_depth()->windowTitle(), QStringLiteral("Depth Map - Device 1"));
    }

    void colour_view_shows_frames_and_freezes_while_off() {
        const auto w = start(kStill);
        Tform_rgb* rgb = w->form_rgb();
        rgb->show();
        QVERIFY(rgb->frame_timer()->isActive());
        QVERIFY(rgb->view_switch()->isChecked());
        next_frame();
        // This copy shares its pixels with the view's picture, and its cache key serves below to
        // tell whether the view has put a new picture in place.
        const QImage first = rgb->picture();
        QCOMPARE(first.size(), QSize(640, 480));
        QVERIFY(first.pixel(320, 240) != first.pixel(5, 5));  // the worker stands out of the room

        rgb->view_switch()->click();
        QVERIFY(!rgb->frame_timer()->isActive());
        // The event is clear because the view has already taken the first frame; otherwise the
        // check after the next frame would prove nothing.
        QVERIFY(platform::is_signalled(w->core().table().principal.FCamVideoEvent) == false);
        next_frame();
        // Off: the frame stays waiting and the picture keeps the last one.
        QVERIFY(platform::is_signalled(w->core().table().principal.FCamVideoEvent));
        QCOMPARE(rgb->picture().cacheKey(), first.cacheKey());

        rgb->view_switch()->click();
        // No time is advanced here: the frame left waiting while the view was off is the one taken
        // once the timer runs again.
        QTRY_VERIFY(!platform::is_signalled(w->core().table().principal.FCamVideoEvent));
        QVERIFY(rgb->picture().cacheKey() != first.cacheKey());
    }

    // A new frame is scaled for the screen once; paints without one copy it.
    void each_frame_is_scaled_once_however_often_it_is_painted() {
        const auto w = start(kStill);
        for (views::CameraView* view : std::initializer_list<views::CameraView*>{w->form_rgb(), w->form_depth()}) {
            view->show();
            next_frame();
            QTRY_VERIFY(!view->picture().isNull());
            // Painting once before reading the counter makes sure the current frame's scaling is
            // already in it, whether or not the event loop had painted the view by then.
            view->image()->repaint();
            const long once = view->image()->scalings();
            for (int i = 0; i < 5; ++i)
                view->image()->repaint();
            QCOMPARE(view->image()->scalings(), once);
            next_frame();
            view->image()->repaint();
            // Exactly one more: the new frame costs one scaling, even if the event loop painted it
            // before this repaint.
            QCOMPARE(view->image()->scalings(), once + 1);
        }
    }

    void depth_view_colours_by_range_and_counts_frames() {
        const auto w = start(kStill);
        Tform_depth* depth = w->form_depth();
        depth->show();
        QCOMPARE(label(depth, "label_frame")->text(), QStringLiteral("-"));
        next_frame();
        const QString first_line = label(depth, "label_frame")->text();
        QVERIFY2(first_line.startsWith(QLatin1String("Processed Depth Frame Count ")), qPrintable(first_line));
        next_frame();
        // Reads the number after the last space, so "Processed Depth Frame Count 12" gives 12.
        const auto count = [&] { return label(depth, "label_frame")->text().section(QLatin1Char(' '), -1).toInt(); };
        QVERIFY(count() > first_line.section(QLatin1Char(' '), -1).toInt());

        // The text must split into six words: "Near" and "Range", the near value with one trailing
        // character that is chopped off ("800," gives 800), two words left unchecked, and the far
        // value.
        const QStringList range = label(depth, "label_range")->text().split(QLatin1Char(' '));
        QCOMPARE(range.size(), 6);
        QCOMPARE(range[0] + range[1], QStringLiteral("NearRange"));
        const int near = range[2].chopped(1).toInt();
        const int far = range[5].toInt();
        QVERIFY2(near > 0 && near < far, qPrintable(label(depth, "label_range")->text()));

        const QImage picture = depth->picture();
        int red = 0, cyan = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                QVERIFY2(is_range_colour(p), qPrintable(QString::number(p, 16)));
                // The comparisons add 0 or 1 to each count. A black pixel has neither red nor
                // green and so counts for neither.
                red += qRed(p) == 255;
                cyan += qRed(p) == 0 && qGreen(p) > 0;
            }
        QVERIFY(red > 0);
        QVERIFY(cyan > 100);
    }

    // Each frame repaints the two lines at once, and them alone: neither the
    // bar under them nor the window around them, which a new text must not lay
    // out again.
    void each_depth_frame_repaints_its_lines_and_nothing_around_them() {
        const auto w = start(kStill);
        Tform_depth* depth = w->form_depth();
        depth->show();
        depth->move(1, 1);  // where the scroll box shows it whole
        depth->raise();
        // A window that is not exposed gets no paint events, and the counts below would then stay
        // at zero for the wrong reason.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Two frames pass before the filter is installed, so that the first real texts and the
        // layout they cause are not counted.
        next_frame();
        next_frame();
        struct Paints : QObject {
            std::map<QObject*, int> count;
            // Returning false lets the event go on to its widget, so counting does not change what
            // is painted. Layout requests count along with paints, since a relayout of the
            // surroundings is also ruled out.
            bool eventFilter(QObject* o, QEvent* e) override {
                count[o] += e->type() == QEvent::Paint || e->type() == QEvent::LayoutRequest;
                return false;
            }
        } paints;
        QWidget* bar = depth->findChild<QWidget*>(QStringLiteral("bar"));
        QWidget* lines[] = {label(depth, "label_frame"), label(depth, "label_range")};
        for (QObject* o : std::initializer_list<QObject*>{bar, depth, depth->widget(), lines[0], lines[1]})
            o->installEventFilter(&paints);
        constexpr int kFrames = 3;
        for (int i = 0; i < kFrames; ++i)
            next_frame();
        for (QWidget* line : lines) {
            // At least one paint for each frame is required, not exactly one, because a label may
            // be painted more often than its text changes.
            QVERIFY2(paints.count[line] >= kFrames, qPrintable(line->objectName()));
            QVERIFY2(line->width() >= line->sizeHint().width(), "each line shows whole");
        }
        QCOMPARE(paints.count[bar], 0);
        QCOMPARE(paints.count[depth], 0);
        QCOMPARE(paints.count[depth->widget()], 0);
    }

    void clicks_in_capture_mode_add_the_pixel_as_a_point_to_the_tracker_scene() {
        const auto w = start(kStill);
        Tform_depth* depth = w->form_depth();
        depth->show();
        next_frame();
        QWidget* image = depth->findChild<QWidget*>(QStringLiteral("image"));
        QVERIFY(image);
        scene::PointList* cloud = w->skeleton_tracker()->scene().find<scene::PointList>("GLPoints1");
        QVERIFY(cloud);
        // At the window's first size the picture is shrunk: the click names the
        // frame pixel under the pointer, here one on the worker's chest.
        QVERIFY(image->width() < 640);
        const QPoint pixel(320, 200);
        // The picture keeps its proportions and is centred, so the smaller ratio sets the scale
        // and the other direction gets margins. For an image widget of 336 x 280 the scale is
        // 0.525 and the picture 336 x 252, with 14 rows above it.
        const double scale = std::min(image->width() / 640.0, image->height() / 480.0);
        // Adding 0.5 aims at the middle of the frame pixel. With the 336 x 280 widget, pixel (320,
        // 200) gives 320.5 * 0.525 = 168 across and 14 + 200.5 * 0.525 = 119 down, after
        // truncation.
        const QPoint pick(static_cast<int>((image->width() - 640 * scale) / 2 + (pixel.x() + 0.5) * scale),
                          static_cast<int>((image->height() - 480 * scale) / 2 + (pixel.y() + 0.5) * scale));

        // Capture mode is on at start; a left click takes one point and leaves it.
        QVERIFY(depth->capture_mode());
        QTest::mouseClick(image, Qt::LeftButton, {}, pick);
        QVERIFY(!depth->capture_mode());
        QVERIFY(depth->capturar);
        // The click only sets capturar; the point is looked for in the cloud after the view has
        // taken another frame.
        next_frame();
        QCOMPARE(cloud->size(), std::size_t{1});

        // Off: a left click does nothing; a right click arms it again.
        QTest::mouseClick(image, Qt::LeftButton, {}, pick);
        // False here shows two things: the frame above used up the earlier request, and a click
        // outside capture mode made no new one.
        QVERIFY(!depth->capturar);
        QTest::mouseClick(image, Qt::RightButton, {}, pick);
        QVERIFY(depth->capture_mode());
        QTest::mouseClick(image, Qt::LeftButton, {}, pick);
        next_frame();
        QCOMPARE(cloud->size(), std::size_t{2});
        // Both clicks name the same pixel of a motionless, noise-free scene, so the points must be
        // equal although they come from different frames.
        QCOMPARE(cloud->positions()[1], cloud->positions()[0]);

        // With the view's timer stopped, the frame produced next is left for depth_at to read. It
        // is a later frame than the one the point came from, which is fine only because the scene
        // stands still.
        depth->frame_timer()->stop();
        QVERIFY(control().advance(34) >= 0);
        const USHORT v = depth_at(*w, pixel.x(), pixel.y());
        QVERIFY(v != 0);
        const Vector4 expected =
            NuiTransformDepthImageToSkeleton(pixel.x(), pixel.y(), v, NUI_IMAGE_RESOLUTION_640x480);
        const geometry::TVector3f got = cloud->positions()[0];
        // The three-argument hypot is the straight distance between the points; skeleton space is
        // in metres, so the tolerance is one centimetre.
        QVERIFY(std::hypot(got.x - expected.x, got.y - expected.y, got.z - expected.z) < 0.01);

        // Beside the picture (the window enlarged past it): nothing is taken
        // and capture mode stays on.
        depth->resize(depth->maximumSize());
        QTest::qWait(10);
        QVERIFY(image->height() > 480);
        // The last left click left capture mode, so it is armed again here; otherwise the click
        // beside the picture would be ignored for that reason alone.
        QTest::mouseClick(image, Qt::RightButton, {}, pick);
        QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(image->width() / 2, 1));
        QVERIFY(!depth->capturar);
        QVERIFY(depth->capture_mode());
    }

    void a_tilt_turns_the_simulated_view() {
        const auto w = start(kStill);
        Tform_depth* depth = w->form_depth();
        depth->show();
        next_frame();
        const QImage level = depth->picture();
        w->findChild<QSlider*>(QStringLiteral("TrackBar1"))->setValue(20);
        // The timer's handler is called directly instead of waiting for the timer to pass the
        // slider's value on.
        w->tilt_timer_fired();
        next_frame();
        next_frame();
        // QImage compares pixels here, not cache keys. With a still worker and no noise, a
        // difference can be put down to the tilt.
        QVERIFY(depth->picture() != level);
        QCOMPARE(control().tilt("SIM-0001"), LONG{20});
    }

    void the_owas_thumbnails_show_the_views_pictures() {
        const auto w = start(kStill);
        w->findChild<QPushButton*>(QStringLiteral("button_owas"))->click();
        next_frame();
        // Also called by hand, after the frame, so that the thumbnails are filled from pictures
        // that already exist.
        w->owas()->Timer1Timer();
        for (const auto& [name, view] :
             {std::pair{"rgb_thumbnail", static_cast<views::CameraView*>(w->form_rgb())},
              std::pair{"depth_thumbnail", static_cast<views::CameraView*>(w->form_depth())}}) {
            const QImage shown = label(w->owas(), name)->pixmap().toImage();
            QVERIFY2(!view->picture().isNull(), name);
            // The label's pixmap has the full size of the view's picture, which lets the same
            // coordinates be compared in both.
            QCOMPARE(shown.size(), view->picture().size());
            QCOMPARE(shown.pixel(320, 200), view->picture().pixel(320, 200));
        }
        w->owas()->close();
    }

    void without_a_sensor_the_views_open_and_stay_blank() {
        // This configuration has no [sensor] section, unlike kStill.
        const auto w = start("[runtime]\nfps = 30\n");
        w->form_rgb()->show();
        w->form_depth()->show();
        next_frame();
        QVERIFY(w->form_rgb()->isVisible());
        QVERIFY(w->form_rgb()->picture().isNull());
        QVERIFY(w->form_depth()->picture().isNull());
        QCOMPARE(label(w->form_depth(), "label_frame")->text(), QStringLiteral("-"));
    }

    void both_views_pause_and_restore_with_the_other_timers() {
        const auto w = start(kStill);
        w->form_rgb()->show();
        // One view is shown and the other hidden, so that restoring can be told apart from simply
        // starting both timers: only the colour view's may run again.
        w->form_depth()->hide();
        w->recuerda_estado();
        QVERIFY(!w->form_rgb()->frame_timer()->isActive());
        w->pon_estado();
        QVERIFY(w->form_rgb()->frame_timer()->isActive());
        QVERIFY(!w->form_depth()->frame_timer()->isActive());
    }
};

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// here, after it.
QTEST_MAIN(ViewWindowTest)
#include "view_window_test.moc"
