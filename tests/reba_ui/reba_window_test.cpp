// The REBA window driven through its controls over a tracker whose joint set
// and coordinates table the tests fill directly, and shown through the main
// window's hidden button over the simulated runtime.
#include <QCheckBox>
#include <QLabel>
#include <QLineSeries>
#include <QMdiArea>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "app/principal.h"
#include "assess/assess_cli.h"
#include "assessment/ui/bar_chart.h"
#include "assessment/ui/switch_button.h"
#include "reba/reba_window.h"
#include "runtimes/sim/sim_control.h"
#include "sensors/sensor_table.h"
#include "tests/assess/assess_test_util.h"
#include "tests/owas/pose.h"
#include "tests/support/manual_clock.h"
#include "tests/support/sim_main_window.h"
#include "tracker/core/acquisition.h"
#include "tracker/scene/scene_model.h"
#include "tracker/skeleton_tracker.h"
#include "ui/dialog_service.h"

using owas_test::JointPositions;
namespace joint = geometry::joint;

namespace {

// The window over a pipeline that never acquires by itself, wired to the
// tracker window as the main window wires them.
struct Rig {
    // Members are destroyed in reverse order of declaration, so the area and the REBA window it
    // holds go first, while the tracker, the acquisition and the clock they work with still exist.
    // Keep the clock first and the area after the tracker.
    test_support::ScopedManualClock clock;
    sensors::SensorTable table;
    tracker::Acquisition acquisition{table};
    Tskeleton_tracker tracker{acquisition};
    QMdiArea area;
    // Not owned through this pointer: addSubWindow hands the window to the area, which deletes it
    // with its other children.
    Treba* reba = nullptr;
    // Counts the evaluation_starting signals, so a test can tell how many evaluations began,
    // whether or not anybody was tracked.
    int pictures = 0;

    Rig() {
        // A timer tick of the tracker could overwrite the joints and the table a test has filled
        // in, so its timer is stopped before anything else happens.
        tracker.acquisition_timer()->stop();
        reba = new Treba(acquisition);
        area.addSubWindow(reba);
        // Each test starts from a hidden window because showing it switches the evaluation on.
        reba->hide();
        QObject::connect(reba, &Treba::planes_placed, &tracker, &Tskeleton_tracker::place_planes);
        // Answers the signal the way a picture source would: the slot runs inside the emit, so the
        // pictures are in place when the evaluation goes on. The red level changes with the count,
        // and the modulo keeps it within the 0 to 255 that QColor accepts.
        QObject::connect(reba, &Treba::evaluation_starting, reba, [this] {
            ++pictures;
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(QColor(pictures % 256, 0, 0));
            reba->set_camera_pictures(picture, picture);
        });
    }

    // joints1 and the coordinates table show this posture, every joint tracked.
    void pose(const JointPositions& j, bool fill_table = true) {
        // The evaluation has two sources, the joint positions and the text of the coordinates
        // table. With fill_table false only the first is set, and the table keeps the dashes it
        // started with.
        tracker::TrackerCore& core = acquisition.core();
        core.joints(0).positions = j;
        core.joints(0).colours.assign(tracker::kJointCount, tracker::colores_joint(tracker::JointState::Tracked));
        if (fill_table)
            for (std::size_t i = 0; i < j.size(); ++i)
                core.table_model.rows[i].cells = {owas_test::mm(j[i].x), owas_test::mm(j[i].y), owas_test::mm(j[i].z)};
        track();
    }
    // A skeleton is tracked, read from a frame of now.
    void track() {
        acquisition.core().skeleton_tracked = true;
        // No test of this rig moves the manual clock, so a frame stamped once stays current for
        // all the ticks that follow.
        acquisition.core().last_frame_time = clock.now();
    }

    template <class W = QWidget>
    W* child(const char* name) {
        // A misspelt name ends the run here with the name in the message. QVERIFY can't be used
        // because it returns without a value, which a function returning a pointer doesn't allow.
        W* w = reba->findChild<W*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QString text(const char* label) { return child<QLabel>(label)->text(); }
    // Goes through the button's own click, so a checkable control such as AdvSmoothSlider1
    // toggles: the same call turns it on and then off.
    void click(const char* name) { child<QAbstractButton>(name)->click(); }
    QLineSeries* series(reba::Segment s) { return reba->series(s); }
};

// The right lower arm stands before the left one, unlike the upper arms. The score lists of the
// data rows are indexed by this order, so changing it means reordering them too.
constexpr reba::Segment kSegments[] = {reba::Segment::Trunk,         reba::Segment::Neck,
                                       reba::Segment::LeftUpperArm,  reba::Segment::RightUpperArm,
                                       reba::Segment::RightLowerArm, reba::Segment::LeftLowerArm,
                                       reba::Segment::Legs};

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the test of the same name. Because a Q_OBJECT class is defined in a source file, the
// generated moc file has to be included at the end.
class RebaWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::DialogService::set_automatic_answer(true); }

    // The variant column picks the posture in the test, so a new row here also needs an entry in
    // its poses array. Only the cells named in a row are checked.
    void an_evaluation_writes_the_cells_bars_and_charts_data() {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QStringList>("cells");  // name=text
        QTest::addColumn<QList<int>>("scores");  // in the order of kSegments
        QTest::newRow("upright") << 0
                                 << QStringList{"Label15=0",  "Label30=1",  "Label48=1",  "Label67=-8", "Label61=2",
                                                "Label77=2",  "Label81=0",  "Label94=2",  "Label95=2",  "Label115=No",
                                                "Label143=0", "Label119=0", "Label114=1", "Label91=0",  "Label49=-",
                                                "Label46=0",  "Label47=0"}
                                 << QList<int>{1, 1, 2, 2, 2, 2, 1};
        // The left ankle swings up with its knee: unilateral support.
        QTest::newRow("bent 30, left knee 70")
            << 1 << QStringList{"Label15=30", "Label8=3",   "Label30=3",   "Label143=70",
                                "Label119=0", "Label114=4", "Label115=Yes"}
            << QList<int>{3, 1, 2, 2, 2, 2, 4};
    }

    void an_evaluation_writes_the_cells_bars_and_charts() {
        QFETCH(int, variant);
        QFETCH(QStringList, cells);
        QFETCH(QList<int>, scores);
        Rig rig;
        const JointPositions poses[] = {owas_test::posed({}), owas_test::posed({.flexion = 30, .knee_left = 70})};
        rig.pose(poses[variant]);
        // The tick is called directly instead of waiting for the timer, so exactly one evaluation
        // has run when the checks start.
        rig.reba->Timer1Timer();

        for (const QString& c : cells) {
            // The part before the equals sign is the label and the rest its text, so "Label67=-8"
            // expects "-8" in Label67. An expected text can't itself contain an equals sign.
            const QStringList parts = c.split('=');
            QCOMPARE(rig.text(parts[0].toLatin1().constData()), parts[1]);
        }
        for (std::size_t i = 0; i < std::size(kSegments); ++i) {
            QLineSeries* s = rig.series(kSegments[i]);
            QCOMPARE(s->count(), 1);
            // The x value is the tracked time in seconds after the tick: one tick of the default
            // 200 ms interval gives 0.2.
            QCOMPARE(s->at(0), QPointF(0.2, scores[static_cast<int>(i)]));
        }
        assessment_ui::BarChart* bars = rig.reba->bar_chart();
        QCOMPARE(bars->bar_count(), 20);
        for (int b = 0; b < 20; ++b) {
            const Treba::BarSpec& spec = Treba::kBars[static_cast<std::size_t>(b)];
            QCOMPARE(bars->colour(b), QColor(spec.r, spec.g, spec.b));
            // A bar with a negative segment belongs to no body segment and must stay at 0. The
            // search finds nothing for it, and the conditional below keeps the end position from
            // being used as an index. Any other segment has to be in kSegments.
            const auto at = std::find(std::begin(kSegments), std::end(kSegments), reba::Segment(spec.segment));
            const double expected = spec.segment < 0 ? 0 : scores[static_cast<int>(at - std::begin(kSegments))];
            QCOMPARE(bars->value(b), expected);
        }
        // The evaluation placed the scene's trunk grid on the shoulder centre.
        const auto* trunk = rig.tracker.scene().find<scene::Grid>("troncofrontal");
        QVERIFY(trunk);
        QCOMPARE(trunk->position().y, poses[variant][joint::shoulder_center].y);
    }

    void the_clock_counts_tracked_ticks_only() {
        Rig rig;
        rig.reba->Timer1Timer();  // nothing tracked yet
        QCOMPARE(rig.reba->tiempo_reba(), 0);
        // The pictures are asked for even on a tick without a skeleton, while the clock and the
        // charts stay as they were.
        QCOMPARE(rig.pictures, 1);
        QVERIFY(!rig.child<QLabel>("rgb_thumbnail")->pixmap().isNull());
        QCOMPARE(rig.series(reba::Segment::Trunk)->count(), 0);

        rig.pose(owas_test::posed({}));
        rig.reba->Timer1Timer();
        rig.reba->Timer1Timer();
        QCOMPARE(rig.reba->tiempo_reba(), 400);
        rig.acquisition.core().skeleton_tracked = false;
        rig.reba->Timer1Timer();
        QCOMPARE(rig.reba->tiempo_reba(), 400);
        // Four ticks in all, two of them tracked: the pictures count 4, the clock counts 2 x 200 =
        // 400 ms.
        QCOMPARE(rig.pictures, 4);
        QCOMPARE(rig.series(reba::Segment::Trunk)->count(), 2);
        QCOMPARE(rig.series(reba::Segment::Trunk)->at(1).x(), 0.4);
    }

    void clear_graphics_keeps_the_clock_and_the_bars() {
        Rig rig;
        rig.pose(owas_test::posed({.flexion = 30}));
        for (int i = 0; i < 3; ++i)
            rig.reba->Timer1Timer();
        rig.click("Button1");
        for (reba::Segment s : kSegments)
            QCOMPARE(rig.series(s)->count(), 0);
        // Clearing empties the line series only. The first bar still shows 3, the trunk score at
        // 30 degrees of flexion.
        QCOMPARE(rig.reba->bar_chart()->value(0), 3.0);
        QCOMPARE(rig.reba->tiempo_reba(), 600);
        rig.reba->Timer1Timer();
        for (reba::Segment s : kSegments) {
            QCOMPARE(rig.series(s)->count(), 1);
            // Three ticks had brought the clock to 600 ms, so the fourth lands at 0.8. A clock
            // reset by the button would put it at 0.2.
            QCOMPARE(rig.series(s)->at(0).x(), 0.8);
        }
    }

    void switching_restarts_the_clock_and_empties_the_charts() {
        Rig rig;
        rig.pose(owas_test::posed({.flexion = 30}));
        rig.click("AdvSmoothSlider1");  // On
        // The timer is active now, but the test doesn't return to the event loop, so only the
        // direct Timer1Timer calls below count as ticks.
        QVERIFY(rig.reba->evaluation_timer()->isActive());
        rig.reba->Timer1Timer();
        rig.reba->Timer1Timer();
        rig.click("AdvSmoothSlider1");  // Off
        QVERIFY(!rig.reba->evaluation_timer()->isActive());
        QCOMPARE(rig.reba->tiempo_reba(), 0);
        QCOMPARE(rig.text("Label30"), QStringLiteral("3"));  // cells and bars keep their values
        QCOMPARE(rig.reba->bar_chart()->value(0), 3.0);
        rig.click("AdvSmoothSlider1");  // On
        rig.reba->Timer1Timer();
        for (reba::Segment s : kSegments) {
            QCOMPARE(rig.series(s)->count(), 1);
            // Back at 0.2 and not 0.6: the two ticks before the switch went off no longer count.
            QCOMPARE(rig.series(s)->at(0).x(), 0.2);
        }
    }

    void the_interval_follows_the_frequency() {
        Rig rig;
        QCOMPARE(rig.reba->evaluation_timer()->interval(), 200);
        // The interval is 1000 ms divided by the frequency and rounded to the nearest millisecond:
        // 1000 / 6 = 166.7 gives 167, and 1000 / 7 = 142.9 gives 143. The 200 ms checked above
        // corresponds to 5 a second.
        const std::pair<int, int> cases[] = {{3, 333}, {6, 167}, {7, 143}, {1, 1000}, {10, 100}};
        for (const auto& [frequency, interval] : cases) {
            rig.child<QSpinBox>("SpinEdit1")->setValue(frequency);
            QCOMPARE(rig.reba->evaluation_timer()->interval(), interval);
        }
        rig.child<QSpinBox>("SpinEdit1")->setValue(7);
        rig.pose(owas_test::posed({}));
        rig.reba->Timer1Timer();
        // The clock adds the rounded interval of the timer, so a tick at frequency 7 counts as 143
        // ms.
        QCOMPARE(rig.reba->tiempo_reba(), 143);
    }

    void the_thresholds_panel_edits_the_thresholds() {
        Rig rig;
        rig.area.resize(1600, 1000);
        // isVisible is true only when every ancestor is shown as well, so the area has to be shown
        // before the panel's visibility means anything.
        rig.area.show();
        rig.reba->show();
        auto* panel = rig.child<QWidget>("Panel1");
        QVERIFY(!panel->isVisible());
        rig.click("Button2");
        QVERIFY(panel->isVisible());
        auto* button = rig.child<QWidget>("Button2");
        // The button's lower left corner is converted to the coordinates of the panel's parent,
        // since pos() is relative to that parent. The panel opens 2 pixels to the right of that
        // corner.
        const QPoint below = button->mapTo(panel->parentWidget(), QPoint(0, button->height()));
        QCOMPARE(panel->pos(), QPoint(below.x() + 2, below.y()));
        // Each entry ties a spin box to a threshold through a pointer to member, so the control's
        // limits, its starting value and the stored threshold are checked together.
        for (const reba::ThresholdSpec& s : reba::kThresholdSpecs) {
            auto* edit = rig.child<QSpinBox>(std::string(s.spin_edit).c_str());
            QCOMPARE(edit->minimum(), s.minimum);
            QCOMPARE(edit->maximum(), s.maximum);
            QCOMPARE(edit->value(), s.initial);
            QCOMPARE(rig.reba->thresholds().*s.field, s.initial);
        }
        // An edit reaches the thresholds at once. Both are read back before Button3 closes the
        // panel, which only hides it.
        rig.child<QSpinBox>("SpinEdit2")->setValue(0);
        rig.child<QSpinBox>("SpinEdit6")->setValue(3);
        QCOMPARE(rig.reba->thresholds().trunk_straight, 0);
        QCOMPARE(rig.reba->thresholds().neck_lateral, 3);
        rig.click("Button3");
        QVERIFY(!panel->isVisible());
    }

    void a_table_without_numbers_leaves_the_legs_and_wrist() {
        Rig rig;
        rig.pose(owas_test::posed({.knee_left = 70}), false);  // the table still shows "-"
        rig.reba->Timer1Timer();
        // The trunk and lower arm scores come from the joint positions, so they are written
        // although the table has no numbers.
        QCOMPARE(rig.text("Label30"), QStringLiteral("1"));
        QCOMPARE(rig.text("Label95"), QStringLiteral("2"));
        for (const char* c : {"Label115", "Label143", "Label119", "Label114", "Label91"})
            QCOMPARE(rig.text(c), QStringLiteral("-"));
        // A score that can't be computed adds no point to its chart, not even a zero, while the
        // left lower arm gets its point from the same tick.
        QCOMPARE(rig.series(reba::Segment::Legs)->count(), 0);
        QCOMPARE(rig.series(reba::Segment::LeftLowerArm)->count(), 1);
    }

    void showing_switches_on_and_hiding_stops() {
        Rig rig;
        rig.area.show();
        // The rig hid the window explicitly, so showing the area around it neither shows it nor
        // starts the evaluation.
        QVERIFY(!rig.reba->evaluation_timer()->isActive());
        QVERIFY(!rig.child<assessment_ui::SwitchButton>("AdvSmoothSlider1")->isChecked());
        rig.reba->show();
        QVERIFY(rig.child<assessment_ui::SwitchButton>("AdvSmoothSlider1")->isChecked());
        QVERIFY(rig.reba->evaluation_timer()->isActive());
        rig.reba->hide();
        QVERIFY(!rig.reba->evaluation_timer()->isActive());
    }

    void the_window_and_the_tool_give_the_same_segment_scores() {
        // Four seconds at 10 frames a second: knees bending and straightening,
        // arms going up and down, and half a second of nobody.
        recording::Recording rec;
        // The knee runs from 0 to 80 degrees in steps of 10 and starts again every 900 ms. The
        // arms change every 700 and 1100 ms, so they move out of step with each other and with the
        // knee. The frames from 1500 to 1900 ms hold nobody.
        for (std::int64_t t = 0; t <= 4000; t += 100) {
            assess_test::Posture posture;
            posture.knee_flexion = static_cast<double>((t / 100) % 9) * 10.0;
            posture.left_arm_up = (t / 700) % 2 == 1;
            posture.right_arm_up = (t / 1100) % 2 == 1;
            rec.frames.push_back(t >= 1500 && t < 2000 ? assess_test::nobody(t) : assess_test::frame(t, posture));
        }
        assess_test::ScratchDir dir;
        const std::string rec_file = dir / "rec.csv", scores_file = dir / "reba.csv";
        std::string error;
        QVERIFY(recording::save_recording(rec_file, rec, error));

        std::ostringstream out, err;
        QCOMPARE(assess::run_assess({"--method", "both", "--reba-scores", scores_file, rec_file}, {}, out, err),
                 assess::kExitOk);
        std::istringstream csv(assess_test::read_text(scores_file));
        std::string line;
        std::getline(csv, line);
        const QStringList header = QString::fromStdString(line).split(',');
        std::vector<std::map<QString, QString>> rows;
        while (std::getline(csv, line)) {
            const QStringList cells = QString::fromStdString(line).split(',');
            std::map<QString, QString> row;
            // Cells are stored by column name, so the order of the columns doesn't matter. value()
            // yields an empty string for a row that is too short, which then shows up as a failed
            // comparison.
            for (int k = 0; k < header.size(); ++k)
                row[header[k]] = cells.value(k);
            rows.push_back(row);
        }

        // The window over the same recording file, ticking on the same schedule.
        const auto loaded = recording::load_recording(rec_file);
        QVERIFY(loaded);
        assess::AssessSettings settings;
        settings.method = assess::Method::Reba;
        assess::Pipeline host(settings, 16);
        // Declared after the host whose acquisition it uses, so it is destroyed before it.
        Treba window(host.acquisition());
        const auto frames = assess::frames_of(*loaded.value, 1);
        std::size_t next = 0, row = 0;
        const std::pair<const char*, const char*> cells[] = {
            {"Label30", "trunk"},           {"Label48", "neck"},           {"Label77", "upper_arm_left"},
            {"Label61", "upper_arm_right"}, {"Label95", "lower_arm_left"}, {"Label94", "lower_arm_right"},
            {"Label115", "support"},        {"Label114", "legs"}};
        for (std::int64_t t = 200; t <= 4000; t += 200) {
            // Every frame due by the tick is delivered first, including one stamped exactly t: the
            // first tick at 200 takes the frames of 0, 100 and 200 ms, and the later ones take two
            // each.
            while (next < frames.size() && frames[next]->time_ms <= t)
                host.deliver(*frames[next++]);
            // The scores file has no row for a tick without a skeleton, so row must not advance
            // here, or each later comparison would be against the wrong row.
            if (!host.acquisition().core().skeleton_tracked)
                continue;
            window.Timer1Timer();
            QVERIFY(row < rows.size());
            const auto& r = rows[row++];
            QCOMPARE(r.at("time_ms"), QString::number(t));
            // The two times part after the gap: with the ticks at 1600 and 1800 skipped, the one
            // at 2000 has 8 x 200 = 1600 tracked milliseconds.
            QCOMPARE(r.at("tracked_ms"), QString::number(window.tiempo_reba()));
            for (const auto& [label, column] : cells) {
                QString shown = window.findChild<QLabel*>(QLatin1String(label))->text();
                // The window words the support as Yes or No, while the file holds 2 for unilateral
                // and 1 otherwise, so the text is translated before comparing.
                if (QLatin1String(label) == QLatin1String("Label115"))
                    shown = shown == QStringLiteral("Yes") ? QStringLiteral("2") : QStringLiteral("1");
                QVERIFY2(shown == r.at(QLatin1String(column)),
                         qPrintable(QStringLiteral("%1 at %2 ms").arg(QLatin1String(label)).arg(t)));
            }
        }
        // Catches rows the tool wrote beyond the window's last evaluation, which the loop alone
        // wouldn't notice.
        QCOMPARE(row, rows.size());
        // Of the 20 ticks two fall in the gap, so the limit leaves some room, yet a nearly empty
        // file can't pass.
        QVERIFY(rows.size() >= 15);
        // The recording moves enough for the comparison to mean something.
        for (const char* column : {"legs", "upper_arm_left", "upper_arm_right"}) {
            // A column that held one value throughout could agree by chance, so each of these has
            // to take at least two.
            std::set<QString> seen;
            for (const auto& r : rows)
                seen.insert(r.at(QLatin1String(column)));
            QVERIFY2(seen.size() >= 2, column);
        }
    }

    void the_hidden_button_shows_the_window_on_the_work_cycle() {
        test_support::ManualTimeRig sim;
        QVERIFY(sim.init());
        auto w = sim.start("[sensor]\nid = SIM-0001\n");
        QVERIFY(w->started());
        Treba* reba = w->reba();
        QVERIFY(reba);
        QCOMPARE(reba->windowTitle(), QStringLiteral("REBA Postural Assessment - Device 1"));
        QCOMPARE(reba->x(), 3);

        auto* button = w->findChild<QPushButton*>(QStringLiteral("button_reba"));
        QVERIFY(button);
        QVERIFY(!button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("REBA"));
        // click() works on a hidden button as long as it is enabled, so the window can be opened
        // without showing the button.
        button->click();
        QVERIFY(reba->isVisible());
        QVERIFY(reba->evaluation_timer()->isActive());

        // As the start step leaves it: "All skeletons" off, so the coordinates
        // table shows the main sensor's joints.
        auto* all = w->findChild<QCheckBox*>(QStringLiteral("CheckBox3"));
        // The box is first brought to checked, so that the last click is a real change from on to
        // off and its handler runs whatever the starting state was.
        if (!all->isChecked())
            all->click();
        all->click();
        QVERIFY(!w->acquisition().core().options.all_skeletons);
        for (int i = 0; i < 5; ++i) {
            // The order matters: time moves on, the tracker takes in a frame, and only then is it
            // evaluated. Five rounds of 200 ms give the 1000 ms and the five points checked below.
            sim.control().advance(200);
            w->skeleton_tracker()->Timer1Timer();
            reba->Timer1Timer();
        }
        QVERIFY(w->acquisition().core().skeleton_tracked);
        QCOMPARE(reba->tiempo_reba(), 1000);
        QCOMPARE(reba->series(reba::Segment::Legs)->count(), 5);
        for (const char* c : {"Label30", "Label48", "Label61", "Label77", "Label94", "Label95", "Label114", "Label91"})
            QVERIFY2(reba->findChild<QLabel*>(QLatin1String(c))->text() != QStringLiteral("-"), c);

        // The pause of the periodic timers takes the REBA timer along.
        w->recuerda_estado();
        QVERIFY(!reba->evaluation_timer()->isActive());
        w->pon_estado();
        QVERIFY(reba->evaluation_timer()->isActive());
        reba->hide();
        // With the window hidden the timer is already stopped when the state is remembered, so
        // restoring must leave it stopped and not simply start it.
        w->recuerda_estado();
        w->pon_estado();
        QVERIFY(!reba->evaluation_timer()->isActive());
        button->click();
        QVERIFY(reba->evaluation_timer()->isActive());

        // A picture of the window is saved only when the environment variable gives a file path,
        // so a normal run writes none.
        if (!qEnvironmentVariableIsEmpty("POSTURION_REBA_SHOT"))
            reba->grab().save(qEnvironmentVariable("POSTURION_REBA_SHOT"));
    }
};

QTEST_MAIN(RebaWindowTest)
#include "reba_window_test.moc"
