// The main window's sensor operations over the simulated runtime: the status
// watch and its question, "Restart devices", the tilt and the close sequence.
// The runtime's plug and unplug calls return once the status callback has
// run; the watch's timers are stepped by hand except in the timed scenario.
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

#include "app/device_status.h"
#include "app/principal.h"
#include "owas/owas_window.h"
#include "reba/reba_window.h"
#include "runtimes/sim/sim_control.h"
#include "tests/support/manual_clock.h"
#include "tests/support/sim_main_window.h"
#include "tracker/skeleton_tracker.h"
#include "ui/dialog_service.h"
#include "views/form_depth.h"
#include "views/form_rgb.h"

namespace {

// Both texts are compared in full with the dialog history, so a change of wording in the window
// must be repeated here.
constexpr const char* kNewDevice = "New device detected. Do you want to add this device? Detection will be stopped.";
constexpr const char* kRemoved = "A device has been removed. Detection will be stopped.";

// Device 1 attached, SIDE waiting to be plugged in.
constexpr const char* kOneAndSpare = "[runtime]\nfps = 2\n[sensor]\n[sensor]\nid = SIDE\nattached = no\n";
// The first sensor has no id in the configuration and is addressed as SIM-0001; SIDE is attached
// from the start.
constexpr const char* kTwo = "[runtime]\nfps = 2\n[sensor]\n[sensor]\nid = SIDE\n";

// Whether acquisition was running each time the tracker window closed.
class CloseWatch : public QObject {
public:
    explicit CloseWatch(Tskeleton_tracker& tracker) : tracker_(tracker) { tracker.installEventFilter(this); }
    std::vector<bool> acquiring;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &tracker_ && event->type() == QEvent::Close)
            acquiring.push_back(tracker_.acquisition_timer()->isActive());
        return false;
    }

private:
    Tskeleton_tracker& tracker_;
};

// Counts over the whole dialog history. A test that expects 1 therefore relies on a history
// without entries from earlier tests.
int times_shown(const char* text) {
    int n = 0;
    for (const auto& record : ui::DialogService::history())
        n += record.text == QLatin1String(text);
    return n;
}

}  // namespace

class DeviceWatchTest : public QObject {
    Q_OBJECT

private:
    test_support::ManualTimeRig rig_;

    std::unique_ptr<TPrincipal> start(const QByteArray& config) { return rig_.start(config); }
    const sim::SimControl& control() const { return rig_.control(); }

    // A missing label yields a readable text in place of a null access, so the failed comparison
    // names the widget.
    static QString text(const TPrincipal& w, const char* name) {
        auto* label = w.findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("(no %1)").arg(QLatin1String(name));
    }

    // The runtime's clock and the application's moved together.
    void advance(test_support::ScopedManualClock& clock, int ms) {
        clock.advance_ms(ms);
        QCOMPARE(control().advance(ms), S_OK);
    }
    // 100 ms on, and a frame read after it: the skeleton is as new as can be.
    void read_a_new_frame(TPrincipal& w, test_support::ScopedManualClock& clock) {
        const double before = w.acquisition().core().last_frame_time;
        advance(clock, 100);
        QTRY_VERIFY_WITH_TIMEOUT(w.acquisition().core().last_frame_time > before, 2000);
    }

    // The watch's two timers, stepped as if their intervals had passed.
    static void settle(TPrincipal& w) {
        // The first handler notices a waiting report and starts the second timer; the second
        // handler does the check and ends the wait. This works only when a report is pending. A
        // failed check here leaves this helper, not the calling test.
        w.vigilante1Timer();
        QVERIFY(w.vigilante2()->isActive());
        w.vigilante2Timer();
        QVERIFY(!w.vigilante2()->isActive());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(rig_.init()); }

    void init() {
        // The pending status is shared by the whole process, so a report left by one test would
        // look new to the next.
        app::set_estado_pendiente("-");
        // Questions are answered with yes unless a test queues another answer.
        ui::DialogService::set_automatic_answer(true);
    }

    void a_plugged_sensor_is_offered_and_yes_detects_it() {
        const auto w = start(kOneAndSpare);
        // Label8 shows whether the second row's sensor is detected, Label4 the same for the first
        // row.
        QCOMPARE(text(*w, "Label8"), QStringLiteral("No"));
        QVERIFY(w->vigilante1()->isActive());
        QCOMPARE(w->vigilante1()->interval(), 300);
        QCOMPARE(w->vigilante2()->interval(), 1500);
        w->vigilante1Timer();
        QVERIFY(!w->vigilante2()->isActive());  // nothing reported yet

        QCOMPARE(control().plug("SIDE"), S_OK);
        // No waiting is needed, because the status callback has finished when plug returns.
        QCOMPARE(QString::fromStdString(app::estado_pendiente()), QStringLiteral("SIDE"));
        settle(*w);
        QCOMPARE(times_shown(kNewDevice), 1);
        QCOMPARE(ui::DialogService::history().back().kind, ui::DialogService::Kind::Question);
        QCOMPARE(text(*w, "Label8"), QStringLiteral("Yes"));
        // The known count rises with the detection, which keeps the next comparison equal.
        QCOMPARE(w->core().table().sensores_conocidos, 2);
        QCOMPARE(w->ultimo_estado(), std::string("SIDE"));

        // Handled: the same report is not noticed again.
        w->vigilante1Timer();
        QVERIFY(!w->vigilante2()->isActive());
    }

    void a_first_sensor_plugged_in_fills_the_grid_and_shows_the_panels() {
        const auto w = start("[runtime]\nfps = 2\n[sensor]\nattached = no\n");
        // isHidden looks at the widget's own state, whereas isVisible would also depend on its
        // parents being shown.
        QVERIFY(!w->findChild<QLabel*>(QStringLiteral("panel_no_devices"))->isHidden());
        QVERIFY(w->findChild<QWidget*>(QStringLiteral("panel_windows"))->isHidden());
        QCOMPARE(control().plug("SIM-0001"), S_OK);
        settle(*w);
        QCOMPARE(times_shown(kNewDevice), 1);
        QCOMPARE(text(*w, "Label4"), QStringLiteral("Yes"));
        QVERIFY(w->findChild<QLabel*>(QStringLiteral("panel_no_devices"))->isHidden());
        QVERIFY(!w->findChild<QWidget*>(QStringLiteral("panel_windows"))->isHidden());
        QVERIFY(!w->findChild<QWidget*>(QStringLiteral("panel_applications"))->isHidden());
    }

    void a_no_still_takes_the_new_count() {
        const auto w = start(kOneAndSpare);
        // Replaces the automatic yes for the next question. The dialog still enters the history,
        // so it can be counted.
        ui::DialogService::queue_answers({false});
        QCOMPARE(control().plug("SIDE"), S_OK);
        settle(*w);
        QCOMPARE(times_shown(kNewDevice), 1);
        QCOMPARE(text(*w, "Label8"), QStringLiteral("No"));
        // The refused sensor is not detected, but the known count moves from 1 to 2. Without that,
        // each later report would raise the same question again.
        QCOMPARE(w->core().table().sensores_conocidos, 2);
        // Another report with the count unchanged asks nothing.
        QCOMPARE(control().set_status("SIM-0001", S_OK), S_OK);
        settle(*w);
        // Compared with the known count, 2 is no change, so the total stays at one question.
        QCOMPARE(times_shown(kNewDevice), 1);
    }

    void a_burst_of_reports_leads_to_one_check_with_the_last_name() {
        const auto w = start(kOneAndSpare);
        QCOMPARE(control().plug("SIDE"), S_OK);
        w->vigilante1Timer();
        QVERIFY(w->vigilante2()->isActive());
        // Lets some time pass so that a restart would show: about 1440 ms are left after 60, and
        // restarting would put it back near 1500.
        QTest::qWait(60);
        const int left = w->vigilante2()->remainingTime();
        QCOMPARE(control().set_status("SIM-0001", S_OK), S_OK);
        w->vigilante1Timer();
        QVERIFY(w->vigilante2()->remainingTime() <= left);  // not restarted
        w->vigilante2Timer();
        // The check acts on the change in count, not on the name, so the new sensor is still
        // offered although the last report came from SIM-0001.
        QCOMPARE(w->ultimo_estado(), std::string("SIM-0001"));
        QCOMPARE(times_shown(kNewDevice), 1);
    }

    void a_removal_is_told_and_the_detection_closes_the_views() {
        const auto w = start(kTwo);
        QCOMPARE(text(*w, "Label8"), QStringLiteral("Yes"));
        w->form_rgb()->show();
        w->form_depth()->show();
        w->skeleton_tracker()->show();
        CloseWatch closing(*w->skeleton_tracker());
        QCOMPARE(control().unplug("SIDE"), S_OK);
        settle(*w);
        QCOMPARE(times_shown(kRemoved), 1);
        QCOMPARE(text(*w, "Label8"), QStringLiteral("No"));
        QCOMPARE(w->core().table().sensores_conocidos, 1);
        QVERIFY(!w->form_rgb()->isVisible());
        QVERIFY(!w->form_depth()->isVisible());
        QVERIFY(!w->skeleton_tracker()->isVisible());
        // The detection stopped acquisition before closing the tracker, and
        // resumed it over the new streams.
        QCOMPARE(closing.acquiring, std::vector<bool>{false});
        QVERIFY(w->skeleton_tracker()->acquisition_timer()->isActive());
    }

    void plug_and_unplug_on_the_runtime_clock_drive_the_real_timers() {
        const auto w = start("[runtime]\nfps = 1\n[sensor]\n[sensor]\nid = SIDE\nattached = no\n"
                             "[events]\nat 5 plug SIDE\nat 20 unplug SIDE\n");
        w->form_rgb()->show();
        // Event times are in seconds and advance takes milliseconds, so this reaches the plug at
        // 5.
        QCOMPARE(control().advance(5000), S_OK);
        // The real timers need about 300 plus 1500 ms; the limit leaves room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(text(*w, "Label8"), QStringLiteral("Yes"), 4000);
        QCOMPARE(times_shown(kNewDevice), 1);
        QVERIFY(!w->form_rgb()->isVisible());  // a detection by the watch closes the views
        w->form_depth()->show();
        // 5000 plus 15000 reaches the unplug at 20 seconds.
        QCOMPARE(control().advance(15000), S_OK);
        QTRY_COMPARE_WITH_TIMEOUT(text(*w, "Label8"), QStringLiteral("No"), 4000);
        QCOMPARE(times_shown(kRemoved), 1);
        QVERIFY(!w->form_depth()->isVisible());
    }

    void restart_keeps_the_open_views_open_and_the_closed_ones_closed() {
        const auto w = start(kTwo);
        w->form_rgb()->show();
        w->form_depth()->hide();
        w->skeleton_tracker()->show();
        // Set running to show that a restart stops the observation and, unlike the open views,
        // does not bring it back.
        w->owas()->observation_timer()->start();
        INuiSensor* first = w->core().table().dispositivos[0].device.get();
        // An extra reference keeps the sensor readable while the restart releases and refills the
        // table. It is paired with the Release at the end.
        first->AddRef();

        w->findChild<QPushButton*>(QStringLiteral("button_restart_devices"))->click();

        QVERIFY(w->form_rgb()->isVisible());
        QVERIFY(!w->form_depth()->isVisible());
        QVERIFY(w->skeleton_tracker()->isVisible());
        QVERIFY(!w->owas()->observation_timer()->isActive());
        // Hidden again by the time the click returns.
        QVERIFY(w->findChild<QLabel*>(QStringLiteral("panel_restarting"))->isHidden());
        QCOMPARE(text(*w, "Label4"), QStringLiteral("Yes"));
        QCOMPARE(text(*w, "Label8"), QStringLiteral("Yes"));
        // Shut down and opened again by the detection.
        QVERIFY(first->NuiInitializationFlags() != 0);
        QVERIFY(w->core().table().dispositivos[0].FDepthEvents != platform::kInvalidHandle);
        first->Release();
    }

    void tilt_goes_out_once_100_ms_after_the_last_movement() {
        const auto w = start(kTwo);
        auto* bar1 = w->findChild<QSlider*>(QStringLiteral("TrackBar1"));
        auto* bar2 = w->findChild<QSlider*>(QStringLiteral("TrackBar2"));
        auto* bar3 = w->findChild<QSlider*>(QStringLiteral("TrackBar3"));
        {
            // A position the bar shows without having been moved.
            const QSignalBlocker quiet(bar2);
            // With signals blocked the move starts no timer, so -7 can only reach the sensor along
            // with another bar's movement.
            bar2->setValue(-7);
        }
        // Three quick moves must give one transmission with the last value, 15.
        for (int v : {4, 9, 15}) {
            bar1->setValue(v);
            QVERIFY(w->tilt_timer()->isActive());
            QCOMPARE(w->tilt_timer()->interval(), 100);
        }
        // The timer has not fired yet, since the event loop has not run since the moves.
        QCOMPARE(control().tilt("SIM-0001"), LONG{0});  // nothing sent while moving
        // Only two sensors are attached, so the third row has nothing to tilt.
        QVERIFY(!bar3->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!w->tilt_timer()->isActive(), 1000);
        QCOMPARE(control().tilt("SIM-0001"), LONG{15});
        // Every enabled bar sends its position, moved or not.
        QCOMPARE(control().tilt("SIDE"), LONG{-7});
    }

    // A sensor pulled out mid-run leaves its last skeleton behind, which is not
    // a worker standing still: while the sensor is away nothing is observed;
    // plugged back, the detection reopens its streams and observation resumes.
    void an_unplugged_sensor_is_not_observed_until_it_is_back() {
        test_support::ScopedManualClock clock;
        const auto w = start("[runtime]\nfps = 10\n[sensor]\n[events]\nat 4 unplug SIM-0001\nat 12 plug SIM-0001\n");
        w->skeleton_tracker()->show();
        test_support::main_sensor_only(*w);
        const auto* status = w->skeleton_tracker()->findChild<QLabel*>(QStringLiteral("label_status"));
        QVERIFY(status);
        // A frame, then an observation before the frame can grow old.
        const auto observe_live = [&] {
            read_a_new_frame(*w, clock);
            QVERIFY(w->acquisition().core().skeleton_tracked);
            w->owas()->Timer1Timer();
        };
        const auto observations = [&] { return w->owas()->cycle().num_observaciones(); };
        // The status after another 100 ms: the frames left before the unplug are read, then grow old.
        const auto status_later = [&] {
            clock.advance_ms(100);
            return status->text();
        };

        advance(clock, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Tracked"), 4000);
        const auto at_start = observations();
        for (int i = 0; i < 3; ++i)
            observe_live();
        QVERIFY2(observations() >= at_start + 3,
                 qPrintable(w->owas()->findChild<QLabel*>(QStringLiteral("observing_status"))->text()));

        advance(clock, 1000);  // unplugged at 4 s
        QTRY_COMPARE_WITH_TIMEOUT(status_later(), QStringLiteral("Not Tracked"), 4000);
        const auto away = observations();
        for (int i = 0; i < 3; ++i) {
            advance(clock, 100);
            QTest::qWait(20);
            w->owas()->Timer1Timer();
        }
        QCOMPARE(observations(), away);
        QTRY_COMPARE_WITH_TIMEOUT(times_shown(kRemoved), 1, 4000);
        QCOMPARE(text(*w, "Label4"), QStringLiteral("No"));

        advance(clock, 8000);  // plugged back at 12 s
        QTRY_COMPARE_WITH_TIMEOUT(text(*w, "Label4"), QStringLiteral("Yes"), 4000);
        QCOMPARE(times_shown(kNewDevice), 1);
        w->findChild<QPushButton*>(QStringLiteral("button_skeleton_tracker"))->click();
        for (int i = 0; i < 3; ++i)
            observe_live();
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Tracked"), 4000);
        QVERIFY(observations() >= away + 3);
    }

    // The watch's detection closes the tracker while the assessments go on:
    // they rate no skeleton left from before it, say why meanwhile, and rate
    // the sensor's frames again once they come, the tracker still closed.
    void assessments_after_a_detection_rate_only_fresh_skeletons() {
        test_support::ScopedManualClock clock;
        const auto w = start("[runtime]\nfps = 10\n[sensor]\n[sensor]\nid = SECOND\nattached = no\n"
                             "[events]\nat 15 plug SECOND\n");
        Towas* owas = w->owas();
        Treba* reba = w->reba();
        const auto* owas_status = owas->findChild<QLabel*>(QStringLiteral("observing_status"));
        const auto* reba_status = reba->findChild<QLabel*>(QStringLiteral("evaluating_status"));
        QVERIFY(owas_status && reba_status);
        const auto observations = [&] { return owas->cycle().num_observaciones(); };
        // A new frame read, then both assessments tick before it can grow old.
        const auto assess_live = [&] {
            read_a_new_frame(*w, clock);
            QVERIFY(w->acquisition().skeleton_tracked());
            owas->Timer1Timer();
            reba->Timer1Timer();
        };

        // The OWAS command shows what the start step would; a start step after
        // the detection would show the tracker again.
        w->findChild<QTimer*>(QStringLiteral("Timer_start"))->stop();
        advance(clock, 3000);
        w->findChild<QPushButton*>(QStringLiteral("button_owas"))->click();
        w->findChild<QPushButton*>(QStringLiteral("button_reba"))->click();
        // Manual ticks only: the assessments' own timers would tick on the side.
        owas->observation_timer()->stop();
        reba->evaluation_timer()->stop();
        for (int i = 0; i < 3; ++i)
            assess_live();
        QCOMPARE(owas_status->text(), QStringLiteral("Observing."));
        QCOMPARE(reba_status->text(), QStringLiteral("Evaluating."));

        advance(clock, 15000 - 3300);  // SECOND plugged in at 15 s
        QTRY_COMPARE_WITH_TIMEOUT(text(*w, "Label8"), QStringLiteral("Yes"), 4000);
        QCOMPARE(times_shown(kNewDevice), 1);
        QVERIFY(!w->skeleton_tracker()->isVisible());

        // No frame since the detection: the skeleton before it is not rated.
        const auto at_detection = observations();
        const int reba_clock = reba->tiempo_reba();
        clock.advance_ms(600);
        for (int i = 0; i < 3; ++i) {
            owas->Timer1Timer();
            reba->Timer1Timer();
        }
        QCOMPARE(observations(), at_detection);
        QCOMPARE(reba->tiempo_reba(), reba_clock);
        QCOMPARE(owas_status->text(), QStringLiteral("Not observing: no new skeleton frame for over half a second."));
        QCOMPARE(reba_status->text(), QStringLiteral("Not evaluating: no new skeleton frame for over half a second."));

        // Frames again: acquisition runs with the tracker closed.
        for (int i = 0; i < 3; ++i)
            assess_live();
        QVERIFY(!w->skeleton_tracker()->isVisible());
        QCOMPARE(observations(), at_detection + 3);
        QCOMPARE(reba->tiempo_reba(), reba_clock + 3 * reba->evaluation_timer()->interval());
        QCOMPARE(owas_status->text(), QStringLiteral("Observing."));
        QCOMPARE(reba_status->text(), QStringLiteral("Evaluating."));
        owas->close();
    }

    void closing_the_main_window_shuts_every_sensor_down() {
        const auto w = start(kTwo);
        w->owas()->observation_timer()->start();
        // Pointers are taken before the close, and a reference is added to each, so the sensors
        // can still be questioned after the window has let them go.
        INuiSensor* sensors[] = {w->core().table().dispositivos[0].device.get(),
                                 w->core().table().dispositivos[1].device.get()};
        for (INuiSensor* s : sensors) {
            QVERIFY(s);
            QVERIFY(s->NuiInitializationFlags() != 0);
            s->AddRef();
        }
        // Proves that tracking was on, without which the false values after the close would mean
        // little.
        QVERIFY(control().skeleton_enabled("SIM-0001"));
        // The close sequence runs inside this call, so the checks follow without waiting.
        w->close();
        QVERIFY(!w->owas()->observation_timer()->isActive());
        QVERIFY(!control().skeleton_enabled("SIM-0001"));
        QVERIFY(!control().skeleton_enabled("SIDE"));
        for (INuiSensor* s : sensors) {
            // Zero initialization flags mean that the sensor is shut down.
            QCOMPARE(s->NuiInitializationFlags(), DWORD{0});
            s->Release();
        }
        QCOMPARE(w->core().table().dispositivos[0].FSkeletonEvent, platform::kInvalidHandle);
        QCOMPARE(w->core().table().dispositivos[1].FDepthEvents, platform::kInvalidHandle);
    }
};

// Supplies main and the application object that the widgets need.
QTEST_MAIN(DeviceWatchTest)
#include "device_watch_test.moc"
