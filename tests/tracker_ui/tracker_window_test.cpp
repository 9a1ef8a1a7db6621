// The skeleton tracker window over a fake sensor, and its option mirror with
// the main window over the simulated runtime.
#include "app/principal.h"
#include "platform/event.h"
#include "runtimes/sim/sim_control.h"
#include "tests/support/fake_sensor.h"
#include "tests/support/sim_main_window.h"
#include "tracker/scene/scene_viewer.h"
#include "tracker/skeleton_tracker.h"
#include "ui/dialog_service.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <dlfcn.h>
#include <memory>

namespace {

// A standing skeleton with every joint tracked, x moved by offset.
NUI_SKELETON_DATA standing(float offset, DWORD quality = 0) {
    NUI_SKELETON_DATA d{};
    d.eTrackingState = NUI_SKELETON_TRACKED;
    d.dwQualityFlags = quality;
    for (int j = 0; j < NUI_SKELETON_POSITION_COUNT; ++j) {
        d.SkeletonPositions[j] = {offset + 0.01f * static_cast<float>(j), 1.0f - 0.1f * static_cast<float>(j % 10),
                                  2.0f, 1.0f};
        d.eSkeletonPositionTrackingState[j] = NUI_SKELETON_POSITION_TRACKED;
    }
    return d;
}

}  // namespace

class TrackerWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString runtime_path_;

    // The tracker alone, with one fake sensor as Device 1 and main sensor.
    struct Rig {
        test_support::FakeSensor sensor;
        HANDLE event = platform::create_event();
        sensors::SensorTable table;
        tracker::Acquisition acquisition{table};
        QMdiArea area;
        Tskeleton_tracker* tracker = nullptr;

        Rig() {
            platform::set_event(event);
            sensor.AddRef();
            sensors::Tdispositivo& slot = table.dispositivos[0];
            slot.device = sensors::SensorRef::adopt(&sensor);
            slot.nombre = "SIM-0001";
            slot.FSkeletonEvent = event;
            table.principal = slot;
            tracker = new Tskeleton_tracker(acquisition);
            area.addSubWindow(tracker);
            area.resize(1000, 700);
            area.show();
            tracker->show();
            tracker->core().options.all_skeletons = false;
            tracker->core().options.const_limb_length = false;
        }
        ~Rig() {
            delete tracker;
            platform::close_event(event);
        }
        template <class W>
        W* child(const char* name) const {
            W* found = tracker->findChild<W*>(QLatin1String(name));
            if (!found)
                qFatal("no control %s", name);
            return found;
        }
        QString cell(int row, int column) const {
            return child<QTableWidget>("table_coordinates")->item(row, column)->text();
        }
        std::array<bool, 4> warnings() const {
            return {child<QLabel>("warning_bottom")->isVisible(), child<QLabel>("warning_top")->isVisible(),
                    child<QLabel>("warning_left")->isVisible(), child<QLabel>("warning_right")->isVisible()};
        }
    };

    std::unique_ptr<TPrincipal> start_principal(const QByteArray& config) {
        auto w = test_support::start_main_window(dir_.path(), runtime_path_, config);
        if (!w->started())
            qFatal("the main window did not start");
        w->create_windows();
        w->show();
        return w;
    }

    // The runtime the main window bound: the same handle as its own.
    sim::SimControl control() const {
        return sim::SimControl(dlopen(runtime_path_.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("home")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", dir_.filePath(QStringLiteral("system")).toLocal8Bit());
        ui::DialogService::set_automatic_answer(true);
        runtime_path_ =
            qEnvironmentVariable("POSTURION_BIN_DIR") + QLatin1Char('/') + QLatin1String(nui::kSimRuntimeFileName);
    }

    void real_time_off_freezes_the_table_while_the_status_moves() {
        Rig rig;
        rig.sensor.next_frame.SkeletonData[0] = standing(0.0f);
        rig.tracker->Timer1Timer();
        const QString x_before = rig.cell(5, 1);
        QCOMPARE(x_before, QStringLiteral("50"));  // 0.05 m right of the hip centre

        rig.child<QCheckBox>("check_real_time")->click();
        rig.sensor.next_frame.SkeletonData[0] = standing(0.3f, NUI_SKELETON_QUALITY_CLIPPED_TOP);
        rig.tracker->Timer1Timer();

        QCOMPARE(rig.cell(5, 1), x_before);
        QVERIFY(rig.child<QLabel>("warning_top")->isVisible());
        QCOMPARE(rig.tracker->core().joints(0).positions[5].x, 0.05f);
    }

    void status_label_and_clipping_warnings_follow_each_frame() {
        Rig rig;
        auto* status = rig.child<QLabel>("label_status");
        QCOMPARE(status->text(), QStringLiteral("Not Tracked"));
        QCOMPARE(status->palette().color(QPalette::Window), QColor(240, 240, 240));
        QCOMPARE(status->palette().color(QPalette::WindowText), QColor(Qt::black));

        rig.sensor.next_frame.SkeletonData[1] =
            standing(0.0f, NUI_SKELETON_QUALITY_CLIPPED_BOTTOM | NUI_SKELETON_QUALITY_CLIPPED_LEFT);
        rig.tracker->Timer1Timer();
        QCOMPARE(status->text(), QStringLiteral("Tracked"));
        QCOMPARE(status->palette().color(QPalette::Window), QColor(0, 255, 0));
        QCOMPARE(rig.warnings(), (std::array<bool, 4>{true, false, true, false}));
        QCOMPARE(rig.child<QLabel>("warning_bottom")->text(), QStringLiteral("Warning!  CLIPPED BOTTOM"));

        rig.sensor.next_frame = NUI_SKELETON_FRAME{};
        rig.tracker->Timer1Timer();
        QCOMPARE(status->text(), QStringLiteral("Not Tracked"));
        QCOMPARE(status->palette().color(QPalette::Window), QColor(255, 0, 0));
        QCOMPARE(rig.warnings(), (std::array<bool, 4>{false, false, false, false}));
    }

    void table_cells_take_the_colour_of_the_joint_state() {
        Rig rig;
        NUI_SKELETON_DATA data = standing(0.0f);
        data.eSkeletonPositionTrackingState[7] = NUI_SKELETON_POSITION_INFERRED;
        data.eSkeletonPositionTrackingState[11] = NUI_SKELETON_POSITION_NOT_TRACKED;
        rig.sensor.next_frame.SkeletonData[0] = data;
        rig.tracker->Timer1Timer();
        auto* table = rig.child<QTableWidget>("table_coordinates");
        QCOMPARE(table->item(7, 0)->text(), QStringLiteral("Left hand"));
        QCOMPARE(table->item(6, 2)->foreground().color(), QColor(255, 255, 255));
        QCOMPARE(table->item(7, 2)->foreground().color(), QColor(255, 128, 0));
        QCOMPARE(table->item(11, 3)->foreground().color(), QColor(255, 0, 0));
    }

    void restore_puts_the_camera_target_back() {
        Rig rig;
        auto* x = rig.child<QSpinBox>("spin_target_x");
        auto* y = rig.child<QSpinBox>("spin_target_y");
        auto* z = rig.child<QSpinBox>("spin_target_z");
        x->setValue(-5);
        y->setValue(1);
        z->setValue(3);
        QCOMPARE(rig.tracker->scene().camera().target, (scene::Vec3{-0.5f, 0.1f, 0.3f}));

        rig.child<QPushButton>("button_restore")->click();
        QCOMPARE((std::array<int, 3>{x->value(), y->value(), z->value()}), (std::array<int, 3>{0, 7, 0}));
        QCOMPARE(rig.tracker->scene().camera().target, (scene::Vec3{0.0f, 0.7f, 0.0f}));
    }

    void switching_off_and_on_resumes_acquisition_and_ticks_real_time() {
        Rig rig;
        auto* view_switch = rig.child<QAbstractButton>("switch_view");
        auto* real_time = rig.child<QCheckBox>("check_real_time");
        QVERIFY(view_switch->isChecked());
        QVERIFY(rig.tracker->acquisition_timer()->isActive());

        view_switch->click();
        QVERIFY(!rig.tracker->acquisition_timer()->isActive());
        QVERIFY(!rig.tracker->viewer()->cadencer_running());
        QVERIFY(!real_time->isChecked());

        view_switch->click();
        QVERIFY(rig.tracker->acquisition_timer()->isActive());
        QVERIFY(rig.tracker->viewer()->cadencer_running());
        QVERIFY(real_time->isChecked());
        QVERIFY(rig.tracker->core().options.real_time);
    }

    void closing_keeps_acquiring_and_reopening_switches_the_view_on() {
        Rig rig;
        auto* view_switch = rig.child<QAbstractButton>("switch_view");
        view_switch->click();
        rig.tracker->acquisition_timer()->start();
        rig.tracker->close();
        QVERIFY(rig.tracker->acquisition_timer()->isActive());
        QVERIFY(!rig.tracker->viewer()->cadencer_running());

        rig.tracker->show();
        QVERIFY(view_switch->isChecked());
        QVERIFY(rig.tracker->viewer()->cadencer_running());
    }

    void floor_box_hides_the_grid_and_its_axes_but_not_the_origin_marker() {
        Rig rig;
        rig.child<QCheckBox>("check_floor")->click();
        QVERIFY(!rig.tracker->scene().find<scene::Grid>("floor")->visible());
        QVERIFY(rig.tracker->scene().find<scene::Axes>("origin")->visible());
        rig.child<QCheckBox>("check_floor")->click();
        QVERIFY(rig.tracker->scene().find<scene::Grid>("floor")->visible());
    }

    void seated_mode_and_seated_skeleton_mirror_each_other() {
        const auto w = start_principal("[sensor]\nid = SIM-0001\n");
        Tskeleton_tracker* tracker = w->skeleton_tracker();
        auto* seated_mode = w->findChild<QCheckBox*>(QStringLiteral("CheckBox1"));
        auto* seated_skeleton = tracker->findChild<QCheckBox*>(QStringLiteral("check_seated"));
        QVERIFY(seated_mode && seated_skeleton);

        seated_mode->click();
        QVERIFY(seated_skeleton->isChecked());
        QVERIFY(tracker->core().options.seated);
        QCOMPARE(control().tracking_flags("SIM-0001"), DWORD{5});

        seated_skeleton->click();
        QVERIFY(!seated_mode->isChecked());
        QVERIFY(!tracker->core().options.seated);
        QCOMPARE(control().tracking_flags("SIM-0001"), DWORD{1});
    }

    void all_skeletons_mirror_and_set_the_skeleton_wait() {
        const auto w = start_principal("[sensor]\nid = SIM-0001\n");
        Tskeleton_tracker* tracker = w->skeleton_tracker();
        auto* all_main = w->findChild<QCheckBox*>(QStringLiteral("CheckBox3"));
        auto* event_wait = w->findChild<QSpinBox*>(QStringLiteral("SpinEdit1"));
        auto* all_tracker = tracker->findChild<QCheckBox*>(QStringLiteral("check_all_skeletons"));
        auto* mixed = tracker->findChild<QCheckBox*>(QStringLiteral("check_mixed"));
        QVERIFY(all_main && event_wait && all_tracker && mixed);

        event_wait->setValue(500);
        all_main->click();
        QVERIFY(all_tracker->isChecked());
        QVERIFY(mixed->isEnabled());
        QCOMPARE(tracker->core().espera_evento, 500);

        all_tracker->click();
        QVERIFY(!all_main->isChecked());
        QVERIFY(!mixed->isEnabled());
        QCOMPARE(tracker->core().espera_evento, 0);

        event_wait->setValue(300);
        QCOMPARE(tracker->core().espera_evento, 0);
    }
};

QTEST_MAIN(TrackerWindowTest)
#include "tracker_window_test.moc"
