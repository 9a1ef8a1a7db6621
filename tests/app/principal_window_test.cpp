// The main window against the simulated runtime: start-up, detection and what
// the grid, panels and menus show.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <dlfcn.h>

#include <memory>

#include "app/principal.h"
#include "owas/owas_window.h"
#include "tests/support/sim_main_window.h"
#include "tracker/skeleton_tracker.h"
#include "ui/dialog_service.h"
#include "views/form_depth.h"
#include "views/form_rgb.h"

// Each test builds its own main window through start(), acts on its controls by object name and
// lets the window go at the end of the slot. dir_ and runtime_path_ are shared by the slots and
// must be ready before the first start(), which initTestCase() sees to.
class PrincipalWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    // Empty until initTestCase() has run; start() passes it on as it stands.
    QString runtime_path_;

    // A main window over the simulated runtime running the given configuration.
    std::unique_ptr<TPrincipal> start(const QByteArray& config) {
        return test_support::start_main_window(dir_.path(), runtime_path_, config);
    }

    // findChild() searches the whole tree below the window and matches the class as well as the
    // name, so a control of the right name but another class counts as missing. qFatal() ends the
    // program, which lets callers use the result without a null check. The pointer belongs to the
    // window and is good for as long as that lives.
    template <class W>
    static W* child(const TPrincipal& w, const char* name) {
        W* found = w.findChild<W*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    static QString text(const TPrincipal& w, const char* name) { return child<QLabel>(w, name)->text(); }

    // A QMenu is itself visible just while it is popped up. Whether the menu bar offers it is read
    // from the action that stands for it there.
    static bool menu_visible(const TPrincipal& w, const char* name) {
        return child<QMenu>(w, name)->menuAction()->isVisible();
    }

    // Searches the whole history for an exact match, so a message from an earlier step counts too.
    // A test that repeats a step has to clear the history in between.
    static bool shown_message(const char* message) {
        for (const auto& record : ui::DialogService::history()) {
            if (record.text == QLatin1String(message))
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // No registered programs of the machine running the test.
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("home")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", dir_.filePath(QStringLiteral("system")).toLocal8Bit());
        // Set before the first window starts, since some tests make the window report a problem
        // and nobody is there to close a dialog.
        ui::DialogService::set_automatic_answer(true);
        runtime_path_ =
            qEnvironmentVariable("POSTURION_BIN_DIR") + QLatin1Char('/') + QLatin1String(nui::kSimRuntimeFileName);
    }

    void one_ready_sensor_fills_row_one() {
        const auto w = start("[sensor]\nid = SIM-0001\nstatus = ready\n");
        QVERIFY(w->started());
        QCOMPARE(text(*w, "Label4"), QStringLiteral("Yes"));
        QCOMPARE(text(*w, "Label17"), QStringLiteral("S_OK"));
        QCOMPARE(text(*w, "Label13"), QStringLiteral("1"));
        QCOMPARE(child<QLineEdit>(*w, "Edit5")->text(), QStringLiteral("SIM-0001"));
        // The radio buttons are numbered against the rows: RadioButton2 belongs to row 1 and
        // RadioButton1 to row 2.
        QVERIFY(child<QRadioButton>(*w, "RadioButton2")->isEnabled());
        QVERIFY(child<QRadioButton>(*w, "RadioButton2")->isChecked());
        QVERIFY(child<QSlider>(*w, "TrackBar1")->isEnabled());
        // Row 2 is the second "Main device" choice, RadioButton1.
        QVERIFY(!child<QRadioButton>(*w, "RadioButton1")->isEnabled());
        QVERIFY(!child<QLineEdit>(*w, "Edit1")->isEnabled());
        QCOMPARE(text(*w, "Label8"), QStringLiteral("No"));
        QCOMPARE(text(*w, "Label18"), QStringLiteral("NUI_DEVICE_NOT_CONNECTED"));
        QVERIFY(!child<QSlider>(*w, "TrackBar2")->isEnabled());
        // The tilt in degrees beside each bar; an absent sensor's bar is grey and says "-".
        auto* tilt = child<QSlider>(*w, "TrackBar1");
        // Compared with the bar's own value, so the check holds whatever tilt the sensor starts
        // with.
        QCOMPARE(text(*w, "label_tilt1"), QStringLiteral("%1\u00b0").arg(tilt->value()));
        QCOMPARE(text(*w, "label_tilt2"), QStringLiteral("-"));
        const QPalette absent = child<QSlider>(*w, "TrackBar2")->palette();
        // A palette that was not changed for the disabled state would give the same colour in both
        // groups. Saturation 0, checked next, means a grey of some lightness.
        QVERIFY(absent.color(QPalette::Disabled, QPalette::Highlight) !=
                absent.color(QPalette::Active, QPalette::Highlight));
        QCOMPARE(absent.color(QPalette::Disabled, QPalette::Highlight).saturation(), 0);
        tilt->setValue(12);
        QCOMPARE(text(*w, "label_tilt1"), QStringLiteral("12\u00b0"));

        // isHidden() reads the widget's own state. isVisible() would also need each ancestor to be
        // shown, and so would depend on the main window being up.
        QVERIFY(child<QLabel>(*w, "panel_no_devices")->isHidden());
        QVERIFY(!child<QWidget>(*w, "panel_windows")->isHidden());
        QVERIFY(!child<QWidget>(*w, "panel_applications")->isHidden());
        QVERIFY(menu_visible(*w, "menu_windows"));
        QVERIFY(menu_visible(*w, "menu_applications"));
        QVERIFY(child<QAction>(*w, "action_owas")->isEnabled());
    }

    void no_sensor_shows_the_notice_and_hides_panels_and_menus() {
        const auto w = start("[runtime]\nfps = 30\n");
        QVERIFY(w->started());
        QCOMPARE(text(*w, "Label13"), QStringLiteral("0"));
        QCOMPARE(text(*w, "Label4"), QStringLiteral("No"));
        const QLabel* notice = child<QLabel>(*w, "panel_no_devices");
        QVERIFY(!notice->isHidden());
        QCOMPARE(notice->text(),
                 QStringLiteral("No devices detected. Is there a sensor plugged in?   Plug in a sensor and wait..."));
        QVERIFY(child<QWidget>(*w, "panel_windows")->isHidden());
        QVERIFY(child<QWidget>(*w, "panel_applications")->isHidden());
        QVERIFY(!menu_visible(*w, "menu_windows"));
        QVERIFY(!menu_visible(*w, "menu_applications"));
        // Hiding a menu does not disable its entries, so their own state is checked as well.
        for (const char* entry :
             {"action_rgb_map", "action_depth_map", "action_skeleton_tracker", "action_owas", "action_kinect_studio"})
            QVERIFY2(!child<QAction>(*w, entry)->isEnabled(), entry);
        QVERIFY(!child<QPushButton>(*w, "button_kinect_studio")->isEnabled());
    }

    void five_sensors_show_four() {
        QByteArray config;
        for (int i = 0; i < 5; ++i)
            config += "[sensor]\nstatus = ready\n";
        const auto w = start(config);
        QVERIFY(w->started());
        // The label stops at the four rows of the grid, while the core's table goes on counting
        // the fifth sensor.
        QCOMPARE(text(*w, "Label13"), QStringLiteral("4"));
        QCOMPARE(w->core().table().sensores_conocidos, 5);
        for (const char* detected : {"Label4", "Label8", "Label10", "Label12"})
            QCOMPARE(text(*w, detected), QStringLiteral("Yes"));
    }

    void unregistered_kinect_studio_is_reported_and_start_up_goes_on() {
        const auto w = start("[sensor]\nstatus = ready\n");
        QVERIFY(w->started());
        QVERIFY(shown_message(app::kKinectStudioMissingMessage));
        QVERIFY(w->core().ruta_kinect_studio().empty());
    }

    void kinect_studio_button_and_menu_entry_start_it_and_a_missing_program_is_said() {
        const auto w = start("[sensor]\nstatus = ready\n");
        QVERIFY(child<QPushButton>(*w, "button_kinect_studio")->isEnabled());
        QTimer* timerkinect = w->kinect_studio()->timerkinect();
        QVERIFY(!timerkinect->isActive());
        for (int i = 0; i < 2; ++i) {
            // Without this the second pass, through the menu entry, would be satisfied by the
            // message left from the button's pass.
            ui::DialogService::clear_history();
            if (i == 0)
                QTest::mouseClick(child<QPushButton>(*w, "button_kinect_studio"), Qt::LeftButton);
            else
                child<QAction>(*w, "action_kinect_studio")->trigger();
            QVERIFY(timerkinect->isActive());
            QCOMPARE(timerkinect->interval(), 200);
            // QTRY_VERIFY runs the event loop while it waits, so the message may come from a timer
            // after the click has returned.
            QTRY_VERIFY(shown_message(app::kStudioMissingMessage));
        }
    }

    void configuration_the_runtime_cannot_start_ends_the_start_up() {
        const auto w = start("[sensor]\nstatus = sleepy\n");
        QVERIFY(!w->started());
        // Checked first because back() on an empty history is undefined.
        QVERIFY(!ui::DialogService::history().empty());
        QVERIFY(ui::DialogService::history().back().text.contains(QLatin1String("sensors.sim")));
        QVERIFY(!w->isVisible());
    }

    // The tracker loads its configuration as it is created; the load copies
    // "Seated Skeleton" and "All Skeletons" to the main window's options.
    void the_tracker_configuration_reaches_the_main_window_options() {
        const auto w = start("[sensor]\n");
        w->create_windows();
        const auto& loaded = w->acquisition().core().options;
        // With an option known to be on, the comparison below cannot pass merely because an
        // untouched box and an unset option are both off.
        QVERIFY(loaded.all_skeletons);  // the default configuration's line 3
        QCOMPARE(child<QCheckBox>(*w, "CheckBox3")->isChecked(), loaded.all_skeletons);
        QCOMPARE(child<QCheckBox>(*w, "CheckBox1")->isChecked(), loaded.seated);
        QCOMPARE(w->option_row().all_skeletons, loaded.all_skeletons);
    }

    void owas_button_makes_device_one_main_opens_the_views_and_clears_the_options() {
        // Two sensors, so that device 2 can be made the main one first and the switch back to
        // device 1 can be seen.
        const auto w = start("[sensor]\n[sensor]\n");
        QVERIFY(w->started());
        w->create_windows();
        w->show();
        // click() emits clicked() as a user's click does; setChecked() would not.
        child<QRadioButton>(*w, "RadioButton1")->click();  // row 2
        QCOMPARE(w->core().table().principal.nombre, std::string("Device 2"));
        // "All skeletons" may already be on: the default conf.nui turns it on.
        for (const char* box : {"CheckBox1", "CheckBox2", "CheckBox3"})
            if (!child<QCheckBox>(*w, box)->isChecked())
                child<QCheckBox>(*w, box)->click();
        QVERIFY(child<QCheckBox>(*w, "CheckBox3")->isChecked());

        child<QPushButton>(*w, "button_owas")->click();

        QCOMPARE(w->core().table().principal.nombre, std::string("Device 1"));
        QVERIFY(child<QRadioButton>(*w, "RadioButton2")->isChecked());
        QVERIFY(w->form_depth()->isVisible());
        QVERIFY(w->skeleton_tracker()->isVisible());
        QVERIFY(w->form_rgb()->isVisible());
        for (const char* box : {"CheckBox1", "CheckBox2", "CheckBox3"})
            QVERIFY2(!child<QCheckBox>(*w, box)->isChecked(), box);
        QCOMPARE(w->skeleton_tracker()->core().espera_evento, 0);
        // The tracker holds its own copy of the options, so clearing the boxes alone would not be
        // enough.
        QVERIFY(!w->skeleton_tracker()->core().options.all_skeletons);
        QVERIFY(w->owas()->isVisible());
        QVERIFY(w->owas()->observation_timer()->isActive());
        QCOMPARE(w->owas()->windowTitle(), QStringLiteral("OWAS Postural Assessment - Device 1"));
        w->owas()->close();
    }

    void pausing_the_timers_restores_each_as_it_was() {
        const auto w = start("[sensor]\n");
        w->create_windows();
        auto* acquisition = w->skeleton_tracker()->acquisition_timer();
        QTimer* observation = w->owas()->observation_timer();
        // One timer runs and the other is stopped, so a restore that starts both, or neither,
        // fails.
        acquisition->start();
        observation->stop();

        // This call both remembers the timers' state and stops them; pon_estado() below undoes it.
        w->recuerda_estado();
        QVERIFY(!acquisition->isActive());
        QVERIFY(!observation->isActive());
        observation->start();  // started meanwhile: the restore puts it back as remembered
        w->pon_estado();

        QVERIFY(acquisition->isActive());
        QVERIFY(!observation->isActive());
    }
};

// Supplies main() with the application object that widgets need. The .moc file has to be included
// after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PrincipalWindowTest)
#include "principal_window_test.moc"
