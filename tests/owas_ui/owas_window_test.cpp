// The OWAS window driven through its controls, over a tracker whose joint set
// and coordinates table the tests fill directly.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValueAxis>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "assessment/ui/bar_chart.h"
#include "assessment/ui/diode_number.h"
#include "assessment/ui/switch_button.h"
#include "owas/owas_window.h"
#include "owas/ui/percent_scale.h"
#include "owas/ui/time_chart.h"
#include "sensors/sensor_table.h"
#include "tests/owas/pose.h"
#include "tests/support/manual_clock.h"
#include "tracker/scene/scene_model.h"
#include "tracker/skeleton_tracker.h"
#include "ui/dialog_service.h"

using owas_test::JointPositions;
using owas_test::Pose;
namespace joint = geometry::joint;

namespace {

// The window over a pipeline that never acquires by itself, wired to the
// tracker window as the main window wires them.
struct Rig {
    // Comes first so that the manual clock is in place before the pipeline and the windows are
    // built, and goes away after them.
    test_support::ScopedManualClock clock;
    sensors::SensorTable table;
    // The order of these members matters: acquisition refers to table, and tracker and owas refer
    // to acquisition, so the windows are destroyed before the state they read.
    tracker::Acquisition acquisition{table};
    Tskeleton_tracker tracker{acquisition};
    Towas owas;
    // Paths the window asked to open, in order; recording them keeps a viewer from starting during
    // the tests.
    std::vector<std::string> opened;

    // The capacity is the number of observations the window can store; a tick beyond it brings up
    // the warning, so long tests pass a larger one.
    explicit Rig(std::size_t capacity = 1000) : owas(acquisition, nullptr, capacity) {
        // Stopped so that no timeout during an event-loop wait acts on the state that the tests
        // wrote by hand.
        tracker.acquisition_timer()->stop();
        owas.set_held_timers({tracker.acquisition_timer()});
        // Both windows live in one thread, so these connections are direct: the planes have been
        // placed by the time Timer1Timer returns.
        QObject::connect(&owas, &Towas::planes_placed, &tracker, &Tskeleton_tracker::place_planes);
        QObject::connect(&owas, &Towas::plane_visibility_changed, &tracker, &Tskeleton_tracker::set_plane_visibility);
        // Returning true stands for a file that opened, so a report that was produced brings up no
        // message.
        owas.set_opener([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
    }

    // joints1 and the coordinates table show this posture, every joint tracked.
    void pose(const JointPositions& j) {
        // The posture goes into both the joint set and the table, because classification takes the
        // joints as numbers but the shoulder, elbow and foot heights from the table's texts.
        tracker::TrackerCore& core = acquisition.core();
        core.joints(0).positions = j;
        // Gives the colour list its full length. set_state writes into it by index without growing
        // it, so pose has to come first.
        core.joints(0).colours.assign(tracker::kJointCount, tracker::colores_joint(tracker::JointState::Tracked));
        for (std::size_t i = 0; i < j.size(); ++i)
            core.table_model.rows[i].cells = {owas_test::mm(j[i].x), owas_test::mm(j[i].y), owas_test::mm(j[i].z)};
        track();
    }
    // A skeleton is tracked, read from a frame of now.
    void track() {
        acquisition.core().skeleton_tracked = true;
        // The flag alone is not enough: a frame more than half a second old counts as not tracked,
        // so the time is renewed together with it.
        acquisition.core().last_frame_time = clock.now();
    }
    // A joint's state is carried by its colours, so this overwrites the entry that pose set to
    // Tracked and leaves the position alone.
    void set_state(int joint_index, tracker::JointState state) {
        acquisition.core().joints(0).colours[static_cast<std::size_t>(joint_index)] = tracker::colores_joint(state);
    }

    // Finds a control by object name and class. A missing name or a control of another class ends
    // the program with the name in the message, so callers use the pointer unchecked.
    template <class W = QWidget>
    W* child(const char* name) {
        W* w = owas.findChild<W*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QString text(const char* label) { return child<QLabel>(label)->text(); }
    // As a user click: the state changes and clicked() is emitted.
    void click(const char* name) { child<QAbstractButton>(name)->click(); }
};

// Puts an elbow 10 cm above its own shoulder, measured after posing, so the arm counts as raised
// whatever the trunk does. The right flag comes before the left, and x and z stay as they were.
JointPositions with_raised_elbows(JointPositions j, bool right, bool left) {
    if (right)
        j[joint::elbow_right].y = j[joint::shoulder_right].y + 0.1f;
    if (left)
        j[joint::elbow_left].y = j[joint::shoulder_left].y + 0.1f;
    return j;
}

// A file that cannot be opened reads as empty text, so a missing report fails the caller's search
// for its lines.
std::string read_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// The lines of a text report with their blanks collapsed.
std::vector<std::string> collapsed_lines(const std::string& text) {
    std::vector<std::string> lines;
    // Makes the checks independent of column widths: "  3    2  1" becomes "3 2 1". A blank line
    // stays in the list as an empty string.
    for (const QString& line : QString::fromStdString(text).split('\n'))
        lines.push_back(line.split(' ', Qt::SkipEmptyParts).join(' ').toStdString());
    return lines;
}

// Compares whole lines, not parts of them, so extra columns on a line make the match fail.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines of a text report that hold nothing but whole numbers.
std::vector<std::vector<int>> number_rows(const std::string& text) {
    std::vector<std::vector<int>> rows;
    for (const QString& line : QString::fromStdString(text).split('\n')) {
        std::vector<int> row;
        // One word that is not a whole number rules out the line, which drops headings,
        // percentages and clock texts.
        bool numbers = true;
        for (const QString& word : line.split(' ', Qt::SkipEmptyParts)) {
            bool ok = false;
            row.push_back(word.toInt(&ok));
            numbers = numbers && ok;
        }
        // A blank line has no words to fail the number test, so it has to be left out by its empty
        // row.
        if (numbers && !row.empty())
            rows.push_back(row);
    }
    return rows;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for its
// namesake, which then runs once per row. A new test has to be declared here to run. The tests
// call Timer1Timer directly instead of waiting for the timer, so the number of observations does
// not depend on machine speed.
class OwasWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and data row. The dialog history is shared by the whole
    // program, so a message left by one test would spoil the counts of the next.
    void init() { ui::DialogService::clear_history(); }

    void the_window_follows_a_posture_data();
    void the_window_follows_a_posture();
    void the_filter_counts_inferred_ticks_without_storing_them();
    void a_joint_set_without_a_skeleton_is_not_observed_data();
    void the_time_charts_tick_at_whole_round_times_data();
    void the_time_charts_tick_at_whole_round_times();
    void every_caption_of_the_segment_panels_shows_whole();
    void the_window_fits_a_screen_1600_pixels_wide();
    void a_joint_set_without_a_skeleton_is_not_observed();
    void a_table_not_filled_yet_shows_the_trunk_and_stores_nothing();
    void reset_puts_the_displays_and_the_load_back();
    void the_interval_follows_frequency_and_unit_data();
    void the_interval_follows_frequency_and_unit();
    void a_full_history_warns_and_switches_off();
    void the_switch_and_showing_run_the_timer();
    void the_thresholds_panel_opens_below_its_button();
    void the_plane_boxes_reach_the_scene();
    void a_text_report_carries_the_window_figures_and_rows();
    void summarise_observations_folds_the_reports_rows_into_runs();
    void above_10000_observations_no_leaves_every_timer_as_it_was();
    void a_missing_project_reports_failure_and_opens_nothing();
    void a_report_that_cannot_be_produced_is_a_message_and_keeps_the_observations_data();
    void a_report_that_cannot_be_produced_is_a_message_and_keeps_the_observations();
    void a_long_report_shows_its_progress();
    void pdf_and_txt_stay_exclusive();
};

void OwasWindowTest::the_window_follows_a_posture_data() {
    // Index into the poses array of the test itself, so the rows and that array must keep the same
    // order.
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("trunk");
    QTest::addColumn<QString>("trunk_text");
    QTest::addColumn<QString>("arms");
    QTest::addColumn<QString>("right_arm");
    QTest::addColumn<QString>("left_arm");
    QTest::addColumn<QString>("legs");
    QTest::addColumn<QString>("legs_text");
    QTest::addColumn<QString>("risk");
    QTest::addColumn<QStringList>("pictures");

    // With the load left at its first item, the three rows give the codes 1121, 2241 and 3321. The
    // picture names repeat the digits of trunk, arms and legs.
    QTest::newRow("upright") << 0 << "1"
                             << "Straight"
                             << "1"
                             << "Below should."
                             << "Below should."
                             << "2"
                             << "Standing on both leg straight"
                             << "Acceptable" << QStringList{"T1", "A1", "L2"};
    QTest::newRow("bent, right arm up, knees bent") << 1 << "2"
                                                    << "Bent"
                                                    << "2"
                                                    << "Above should."
                                                    << "Below should."
                                                    << "4"
                                                    << "Standing on both knees bent"
                                                    << "Distinctly harmful" << QStringList{"T2", "A2", "L4"};
    QTest::newRow("twisted, both arms up") << 2 << "3"
                                           << "Twisted/Latera."
                                           << "3"
                                           << "Above should."
                                           << "Above should."
                                           << "2"
                                           << "Standing on both leg straight"
                                           << "Acceptable" << QStringList{"T3", "A3", "L2"};
}

void OwasWindowTest::the_window_follows_a_posture() {
    QFETCH(int, variant);
    QFETCH(QString, trunk);
    QFETCH(QString, trunk_text);
    QFETCH(QString, arms);
    QFETCH(QString, right_arm);
    QFETCH(QString, left_arm);
    QFETCH(QString, legs);
    QFETCH(QString, legs_text);
    QFETCH(QString, risk);
    QFETCH(QStringList, pictures);
    Rig rig;
    const JointPositions poses[] = {
        owas_test::posed({}),
        with_raised_elbows(owas_test::posed({.flexion = 45, .knee_left = 60, .knee_right = 60}), true, false),
        with_raised_elbows(owas_test::posed({.torsion = 30}), true, true),
    };
    rig.pose(poses[variant]);
    rig.owas.Timer1Timer();

    QCOMPARE(rig.text("trunk_digit"), trunk);
    QCOMPARE(rig.text("trunk_text"), trunk_text);
    QCOMPARE(rig.text("arms_digit"), arms);
    QCOMPARE(rig.text("right_arm_text"), right_arm);
    QCOMPARE(rig.text("left_arm_text"), left_arm);
    QCOMPARE(rig.text("legs_digit"), legs);
    QCOMPARE(rig.text("legs_text"), legs_text);
    QCOMPARE(rig.text("instantaneous_text"), risk);
    // The fourth digit is the load, which stays 1 because no load button was clicked.
    QCOMPARE(rig.text("code_trunk") + rig.text("code_arms") + rig.text("code_legs") + rig.text("code_load"),
             trunk + arms + legs + "1");
    QCOMPARE(rig.text("observations_count"), QString("1"));
    // Exactly one picture of each set is shown.
    const QStringList all = {"T1", "T2", "T3", "T4", "A1", "A2", "A3", "L1", "L2", "L3", "L4", "L5", "L6", "L7"};
    // The window is not shown in this test, so isVisible would be false for all pictures;
    // isVisibleTo tells whether a picture would appear if the window did.
    for (const QString& name : all)
        QCOMPARE(rig.child<QWidget>(name.toLatin1().constData())->isVisibleTo(&rig.owas), pictures.contains(name));
    // The evaluation placed the scene's sagittal grid on the hip centre.
    const auto* sagital = rig.tracker.scene().find<scene::Grid>("sagital");
    // The grid belongs to the tracker window's scene, so this also covers the planes_placed
    // connection made in Rig.
    QVERIFY(sagital);
    QCOMPARE(sagital->position().y, poses[variant][joint::hip_center].y);
}

void OwasWindowTest::the_filter_counts_inferred_ticks_without_storing_them() {
    Rig rig;
    rig.pose(owas_test::posed({}));
    // With this box off, a single inferred joint is enough to keep the whole tick out of the
    // history.
    rig.child<QCheckBox>("CheckBox5")->setChecked(false);
    rig.set_state(joint::knee_left, tracker::JointState::Inferred);
    rig.owas.Timer1Timer();
    QCOMPARE(rig.text("inferred_count"), QString("1"));
    QCOMPARE(rig.text("not_tracked_count"), QString("0"));
    QCOMPARE(rig.text("observations_count"), QString("0"));

    // The clock went on: the next stored observation lies at the second tick.
    rig.set_state(joint::knee_left, tracker::JointState::Tracked);
    rig.owas.Timer1Timer();
    QCOMPARE(rig.text("observations_count"), QString("1"));
    // Two ticks of 200 ms give 400. Had the inferred tick not moved the clock, the first stored
    // time would be 200.
    QCOMPARE(rig.owas.cycle().chart_times()[0], std::int64_t{400});
}

void OwasWindowTest::a_joint_set_without_a_skeleton_is_not_observed_data() {
    QTest::addColumn<bool>("filled");  // colours and origin positions, else never filled
    QTest::newRow("never_filled") << false;
    QTest::newRow("every_joint_at_the_origin") << true;
}

// Another sensor's skeleton is tracked while Device 1's set holds none: the
// tick counts as not tracked, stores nothing, and the window says why, with
// "Use inferred observations" checked.
// Nothing may widen the window past a common laptop screen once it observes: its scroll area
// would then hide the right-hand column and the depth thumbnail behind a horizontal scroll bar.
void OwasWindowTest::the_window_fits_a_screen_1600_pixels_wide() {
    Rig rig;
    rig.pose(owas_test::posed({}));
    rig.owas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.owas));
    // The width is taken after a tick because the texts of an observed posture are longer than the
    // "-" shown before it.
    rig.owas.Timer1Timer();
    QCOMPARE(rig.text("legs_text"), QString("Standing on both leg straight"));
    auto* content = rig.child<QWidget>("owas_content");
    // The hint is the width the layout asks for, so the result does not depend on the size of the
    // screen the test runs on.
    QVERIFY2(content->minimumSizeHint().width() <= 1600,
             qPrintable(QString::number(content->minimumSizeHint().width())));
    rig.owas.hide();
}

void OwasWindowTest::a_joint_set_without_a_skeleton_is_not_observed() {
    QFETCH(bool, filled);
    Rig rig;
    // The filled case colours all joints Tracked but leaves them at 0, 0, 0, so the colours alone
    // must not pass for a skeleton. The other case has no colours at all.
    if (filled)
        rig.pose(JointPositions{});
    // Sets the skeleton flag in both cases, so that a missing tracked flag cannot be the reason
    // for the refusal.
    rig.track();
    // The box being checked rules out the inferred filter as the cause of the empty history.
    QVERIFY(rig.child<QCheckBox>("CheckBox5")->isChecked());
    rig.owas.Timer1Timer();
    rig.owas.Timer1Timer();
    QCOMPARE(rig.text("observations_count"), QString("0"));
    QCOMPARE(rig.text("not_tracked_count"), QString("2"));
    QCOMPARE(rig.owas.cycle().num_observaciones(), std::int64_t{0});
    QCOMPARE(rig.text("legs_text"), QString("-"));
    QCOMPARE(rig.text("observing_status"), QString("Not observing: Device 1 holds no skeleton."));

    // The window recovers by itself: the next tick with a real posture is stored without a reset
    // or a restart.
    rig.pose(owas_test::posed({}));
    rig.owas.Timer1Timer();
    QCOMPARE(rig.text("observations_count"), QString("1"));
    QCOMPARE(rig.text("observing_status"), QString("Observing."));
}

void OwasWindowTest::the_time_charts_tick_at_whole_round_times_data() {
    QTest::addColumn<int>("ticks");  // at 200 ms
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("unit");
    // 15 ticks are 3 s, 73 are 14.6 s, 145 are 29 s and 1200 are 240 s, or 4 minutes. The axis
    // ends on a round value at or past the last tick, and is 10 s long even for 3 s of data.
    QTest::newRow("3 s") << 15 << 10.0 << 2.0 << "seconds";
    QTest::newRow("14.6 s") << 73 << 15.0 << 5.0 << "seconds";
    QTest::newRow("29 s") << 145 << 30.0 << 5.0 << "seconds";
    QTest::newRow("4 min") << 1200 << 4.0 << 1.0 << "minutes";
}

void OwasWindowTest::the_time_charts_tick_at_whole_round_times() {
    QFETCH(int, ticks);
    QFETCH(double, to);
    QFETCH(double, step);
    QFETCH(QString, unit);
    // The default capacity of 1000 would be full before the 1200 ticks of the longest row.
    Rig rig(2000);
    rig.pose(owas_test::posed({}));
    for (int k = 0; k < ticks; ++k)
        rig.owas.Timer1Timer();
    for (const char* name : {"trunk_chart", "arms_chart", "legs_chart"}) {
        auto* chart = rig.child<owas_ui::TimeChart>(name);
        // Refreshed by hand so that the axis read below takes in the last tick.
        chart->refresh();
        const auto axes = chart->chart()->axes(Qt::Horizontal);
        QCOMPARE(axes.size(), 1);
        auto* x = qobject_cast<QValueAxis*>(axes.front());
        QVERIFY(x);
        QCOMPARE(x->min(), 0.0);
        QCOMPARE(x->max(), to);
        // Dynamic ticks lie at the anchor plus multiples of the interval. With anchor 0 and
        // interval 5 they fall on 0, 5, 10 and 15, not on fractions of the data's length.
        QCOMPARE(x->tickType(), QValueAxis::TicksDynamic);
        QCOMPARE(x->tickAnchor(), 0.0);
        QCOMPARE(x->tickInterval(), step);
        QCOMPARE(x->titleText(), unit);
    }
}

// Captions and values are shown whole, with the longest texts in place:
// none is narrower than its text.
void OwasWindowTest::every_caption_of_the_segment_panels_shows_whole() {
    Rig rig;
    rig.pose(with_raised_elbows(owas_test::posed({.flexion = 30, .torsion = 15, .knee_left = 70, .knee_right = 70}),
                                true, false));
    rig.owas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.owas));
    rig.owas.Timer1Timer();
    QCOMPARE(rig.text("right_arm_text"), QString("Above should."));
    // Lets the layout react to the new texts before the widths are read.
    QTest::qWait(20);
    int checked = 0;
    for (const char* panel : {"trunk_panel", "arms_panel", "legs_panel"})
        for (QLabel* l : rig.child<QWidget>(panel)->findChildren<QLabel*>()) {
            // Hidden and empty labels have nothing to cut off, and a label with word wrap may
            // rightly be narrower than its text on one line.
            if (!l->isVisible() || l->text().isEmpty() || l->wordWrap())
                continue;
            // A busy machine may show the window before its layout has settled.
            QTRY_VERIFY2_WITH_TIMEOUT(l->width() >= l->fontMetrics().horizontalAdvance(l->text()),
                                      qPrintable(l->text()), 3000);
            ++checked;
        }
    // If the loop skipped all labels, it would pass without having compared anything.
    QVERIFY(checked > 0);
    rig.owas.hide();
}

void OwasWindowTest::a_table_not_filled_yet_shows_the_trunk_and_stores_nothing() {
    Rig rig;
    rig.pose(owas_test::posed({.flexion = 45}));
    // The table shows "-" in a cell until it is first filled.
    rig.acquisition.core().table_model.rows[joint::elbow_left].cells[1].assign(1, '-');
    // Read before the tick: nothing is stored, so the code shown must stay exactly as it was.
    const QString code = rig.text("code_trunk");
    rig.owas.Timer1Timer();

    QCOMPARE(rig.text("observing_status"), QString("Not observing: the joint table is not filled yet."));
    // The trunk digit comes from the joint positions and needs no table cell. One missing elbow
    // height is enough to blank both the arms and the legs and to keep the tick from being stored.
    QCOMPARE(rig.text("trunk_digit"), QString("2"));
    QVERIFY(rig.child<QWidget>("T2")->isVisibleTo(&rig.owas));
    QCOMPARE(rig.text("arms_digit"), QString("-"));
    QCOMPARE(rig.text("legs_digit"), QString("-"));
    QCOMPARE(rig.text("observations_count"), QString("0"));
    QCOMPARE(rig.text("code_trunk"), code);
}

void OwasWindowTest::reset_puts_the_displays_and_the_load_back() {
    Rig rig;
    rig.pose(owas_test::posed({.flexion = 45}));
    // The third load button, counted from 0, which gives load digit 3 below.
    rig.click("RadioGroup1_2");
    rig.owas.Timer1Timer();
    rig.owas.Timer1Timer();
    QCOMPARE(rig.text("code_load"), QString("3"));
    // Kept for the comparison after the reset, since this text is one that the reset must not
    // touch.
    const QString risk = rig.text("instantaneous_text");
    // Both ticks have the same posture and load, so a single category holds all observations.
    QCOMPARE(rig.text("percent_label_2"), QString("100%"));

    rig.click("Button1");
    for (const char* label : {"observations_count", "inferred_count", "not_tracked_count"})
        QCOMPARE(rig.text(label), QString("0"));
    for (const char* label : {"trunk_digit", "trunk_text", "lateralization_value", "torsion_value", "flexion_value",
                              "arms_digit", "right_arm_text", "left_arm_text", "legs_digit", "legs_text", "code_trunk",
                              "code_load", "global_text", "risk2_count", "risk2_percent"})
        QCOMPARE(rig.text(label), QString("-"));
    QCOMPARE(rig.text("unilateral_text"), QString("No"));
    QCOMPARE(rig.text("percent_label_2"), QString("0%"));
    // The marker's left position for 0%; it does not go back to 0 because the scale does not begin
    // at the control's edge.
    QCOMPARE(rig.child<owas_ui::PercentScale>("percent_scale_2")->marker_left(), 51);
    QCOMPARE(rig.text("trunk_percent_risk"), QString("Acceptable"));
    QCOMPARE(rig.child<assessment_ui::DiodeNumber>("global_diode")->text(), QString("0.00"));
    // The first bar goes back to 1, the lowest category, although the average display beside it
    // shows 0.00.
    QCOMPARE(rig.child<assessment_ui::BarChart>("members_chart")->value(0), 1.0);
    // The reset also changes a choice of the user: the load returns to its first item, so the next
    // observation is stored with load 1 instead of 3.
    QVERIFY(rig.child<QRadioButton>("RadioGroup1_0")->isChecked());
    QCOMPARE(rig.text("instantaneous_text"), risk);  // kept until the next observation

    rig.owas.Timer1Timer();
    QCOMPARE(rig.text("observations_count"), QString("1"));
    QCOMPARE(rig.text("code_load"), QString("1"));
}

void OwasWindowTest::the_interval_follows_frequency_and_unit_data() {
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("interval");
    // The interval is the unit's length divided by the frequency, rounded to whole milliseconds:
    // 1000 / 7 = 142.86 gives 143, and 3600000 / 59 = 61016.9 gives 61017.
    QTest::newRow("5 per second") << 5 << 0 << 200;
    QTest::newRow("7 per second") << 7 << 0 << 143;
    QTest::newRow("5 per minute") << 5 << 1 << 12000;
    QTest::newRow("59 per hour") << 59 << 2 << 61017;
}

void OwasWindowTest::the_interval_follows_frequency_and_unit() {
    QFETCH(int, frequency);
    QFETCH(int, unit);
    QFETCH(int, interval);
    Rig rig;
    QCOMPARE(rig.owas.observation_timer()->interval(), 200);
    // In the "5 per minute" row the spin box already holds 5, so the change of unit must set the
    // interval by itself; in "7 per second" the frequency does.
    rig.child<QComboBox>("ComboBox1")->setCurrentIndex(unit);
    rig.child<QSpinBox>("SpinEdit1")->setValue(frequency);
    QCOMPARE(rig.owas.observation_timer()->interval(), interval);
}

void OwasWindowTest::a_full_history_warns_and_switches_off() {
    Rig rig(2);
    rig.pose(owas_test::posed({}));
    // Started by hand because the window is not shown; otherwise the check that the timer has
    // stopped would pass without proof.
    rig.owas.observation_timer()->start();
    rig.owas.Timer1Timer();
    rig.owas.Timer1Timer();
    // Filling the last free place is no reason to warn; the warning comes with the first
    // observation that finds no room.
    QVERIFY(ui::DialogService::history().empty());

    rig.owas.Timer1Timer();
    QCOMPARE(ui::DialogService::history().size(), std::size_t{1});
    QCOMPARE(ui::DialogService::history().back().kind, ui::DialogService::Kind::Warning);
    QCOMPARE(ui::DialogService::history().back().text, QString("Max number of observations reached."));
    auto* sw = rig.child<assessment_ui::SwitchButton>("AdvSmoothSlider1");
    QVERIFY(!sw->isChecked());
    QCOMPARE(sw->text(), QString("Off"));
    QVERIFY(!rig.owas.observation_timer()->isActive());
    // The refused third observation is not counted.
    QCOMPARE(rig.text("observations_count"), QString("2"));
}

void OwasWindowTest::the_switch_and_showing_run_the_timer() {
    Rig rig;
    QTimer* timer = rig.owas.observation_timer();
    // Two conditions run the timer, a shown window and the switch being on. The switch starts on,
    // so what holds the timer back here is that the window has not been shown.
    QVERIFY(!timer->isActive());
    rig.owas.show();
    QVERIFY(timer->isActive());
    rig.click("AdvSmoothSlider1");
    QCOMPARE(rig.child<assessment_ui::SwitchButton>("AdvSmoothSlider1")->text(), QString("Off"));
    QVERIFY(!timer->isActive());
    rig.click("AdvSmoothSlider1");
    QVERIFY(timer->isActive());
    rig.owas.hide();
    // Hiding stops the timer although the switch is still on.
    QVERIFY(!timer->isActive());
}

void OwasWindowTest::the_thresholds_panel_opens_below_its_button() {
    Rig rig;
    rig.owas.show();
    // The panel's place is worked out from the button's, so the layout has to be settled before
    // the click.
    QVERIFY(QTest::qWaitForWindowExposed(&rig.owas));
    auto* panel = rig.child<QWidget>("Panel1");
    QVERIFY(!panel->isVisible());
    rig.click("Button2");
    QVERIFY(panel->isVisible());
    auto* button = rig.child<QWidget>("Button2");
    // The bottom right corner of the button in window coordinates. The panel's top edge touches it
    // and its left edge lies 25 pixels to the left.
    const QPoint corner = button->mapTo(&rig.owas, QPoint(button->width(), button->height()));
    QCOMPARE(panel->pos(), QPoint(corner.x() - 25, corner.y()));
    QCOMPARE(rig.child<QSpinBox>("SpinEdit6")->value(), 150);
    QCOMPARE(rig.child<QSpinBox>("SpinEdit6")->minimum(), 120);
    rig.click("Button3");
    QVERIFY(!panel->isVisible());
}

void OwasWindowTest::the_plane_boxes_reach_the_scene() {
    Rig rig;
    // The window only emits plane_visibility_changed; the tracker's slot, connected in Rig,
    // changes the scene.
    rig.click("CheckBox4");
    const scene::Scene& s = rig.tracker.scene();
    QVERIFY(s.find("troncosagital")->visible());
    QVERIFY(!s.find("sagital")->visible());
    rig.click("CheckBox1");
    // The second click on the same box clears it, so one plane is hidden without touching the
    // other.
    rig.click("CheckBox4");
    QVERIFY(s.find("sagital")->visible());
    QVERIFY(!s.find("troncosagital")->visible());
}

void OwasWindowTest::a_text_report_carries_the_window_figures_and_rows() {
    QTemporaryDir dir;
    // The window looks for owas.rav in its application folder and writes the report next to it, so
    // the test works on a copy in a temporary folder.
    QVERIFY(QFile::copy(POSTURION_SHIPPED_PROJECT, dir.filePath("owas.rav")));
    Rig rig;
    rig.owas.set_application_folder(dir.path());
    // Chosen before the first tick, because the load digit is stored with the observation; all
    // three rows therefore end up with load 2.
    rig.click("RadioGroup1_1");
    rig.pose(owas_test::posed({}));
    rig.owas.Timer1Timer();
    rig.pose(owas_test::posed({.flexion = 45}));
    rig.owas.Timer1Timer();
    rig.owas.Timer1Timer();
    // Ticking the text box clears the pdf box, which is why no owas.pdf may appear.
    rig.click("CheckBox7");
    rig.click("Button5");

    QVERIFY2(ui::DialogService::history().empty(), "no message expected");
    QCOMPARE(rig.opened, std::vector<std::string>{dir.filePath("owas.txt").toStdString()});
    QVERIFY(!QFile::exists(dir.filePath("owas.pdf")));
    QVERIFY(QFile::exists(dir.filePath("Report.ndr")));
    const std::string txt = read_file(dir.filePath("owas.txt"));
    // One upright and two bent observations give 33.33% and 66.67%, and the mean category is (1 +
    // 2 + 2) / 3 = 1.67. Three ticks of 200 ms are 0.6 s, which shows as "1 seconds".
    for (const char* expected : {"5 per second", "1 seconds", "Within 10-20 kg", "33.33%", "66.67%", "Slightly harmful",
                                 "1.67", "20\u00b0", "150\u00b0", "5 cm"})
        QVERIFY2(txt.find(expected) != std::string::npos, expected);

    // The observation rows in order: number, trunk, arms, legs, load, category.
    const std::vector<std::vector<int>> expected = {{1, 1, 1, 2, 2, 1}, {2, 2, 1, 2, 2, 2}, {3, 2, 1, 2, 2, 2}};
    QCOMPARE(number_rows(txt), expected);
}

// Off at start, the report has one row per observation; ticked, one row per
// run of equal codes with its count and time span.
void OwasWindowTest::summarise_observations_folds_the_reports_rows_into_runs() {
    QTemporaryDir dir;
    QVERIFY(QFile::copy(POSTURION_SHIPPED_PROJECT, dir.filePath("owas.rav")));
    Rig rig;
    rig.owas.set_application_folder(dir.path());
    // Two upright ticks and then one bent tick, so the summary must hold a run of two, at 200 to
    // 400 ms, and a run of one at 600 ms.
    rig.pose(owas_test::posed({}));
    rig.owas.Timer1Timer();
    rig.owas.Timer1Timer();
    rig.pose(owas_test::posed({.flexion = 45}));
    rig.owas.Timer1Timer();
    rig.click("CheckBox7");
    auto* summary = rig.child<QCheckBox>("check_summary");
    QCOMPARE(summary->text(), QString("Summarise observations"));
    QVERIFY(!summary->isChecked());

    rig.click("Button5");
    const std::vector<std::string> full = collapsed_lines(read_file(dir.filePath("owas.txt")));
    QVERIFY(has_line(full, "No. Trunk Arms Legs Load Category"));
    // The third observation: trunk 2, arms 1, legs 2, load 1, category 2.
    QVERIFY(has_line(full, "3 2 1 2 1 2"));
    QVERIFY(!has_line(full, "Code Category Observations From To"));

    // The box acts on the next report without new observations. That report goes to the same
    // owas.txt, so the file is read again below.
    rig.click("check_summary");
    rig.click("Button5");
    QVERIFY2(ui::DialogService::history().empty(), "no message expected");
    QCOMPARE(rig.opened.size(), std::size_t{2});
    const std::vector<std::string> runs = collapsed_lines(read_file(dir.filePath("owas.txt")));
    QVERIFY(!has_line(runs, "No. Trunk Arms Legs Load Category"));
    QVERIFY(has_line(runs, "Code Category Observations From To"));
    QVERIFY(has_line(runs, "1121 1 2 0:00.200 0:00.400"));
    QVERIFY(has_line(runs, "2121 2 1 0:00.600 0:00.600"));
    // Two captions that stand side by side on the page share a text line once the blanks are
    // collapsed. The total still counts observations, not runs.
    QVERIFY(has_line(runs, "Observations: 3 Trunk straight-up angle: 20\u00b0"));
}

void OwasWindowTest::above_10000_observations_no_leaves_every_timer_as_it_was() {
    QTemporaryDir empty;  // no project: a report that runs fails at once
    // Above the 10001 observations made here, so the history does not fill up and add a message of
    // its own.
    Rig rig(20000);
    rig.owas.set_application_folder(empty.path());
    // Counts report_starting, which tells a report that began from one that was refused at the
    // question.
    int paused = 0;
    QTimer colour;
    QObject::connect(&rig.owas, &Towas::report_starting, [&] { ++paused; });
    rig.owas.set_held_timers({&colour, rig.tracker.acquisition_timer()});
    rig.pose(owas_test::posed({}));
    for (int i = 0; i < 10000; ++i)
        rig.owas.Timer1Timer();
    rig.click("Button5");  // 10000: no question
    QCOMPARE(ui::DialogService::history().size(), std::size_t{1});
    // The one message is about the project that is not there; a question would have been a second
    // entry.
    QCOMPARE(ui::DialogService::history().back().kind, ui::DialogService::Kind::Information);
    QCOMPARE(paused, 1);

    // The 10001st observation, the first count at which the window asks.
    rig.owas.Timer1Timer();
    ui::DialogService::clear_history();
    // The timers are put in different states, two running and one stopped, so that both a timer
    // wrongly stopped and one wrongly started would show.
    colour.start(50);
    rig.tracker.acquisition_timer()->start();
    rig.owas.observation_timer()->stop();
    // The question is asked and answered inside the click, so the answer has to be waiting
    // beforehand; false stands for No.
    ui::DialogService::queue_answers({false});
    rig.click("Button5");
    QCOMPARE(ui::DialogService::history().size(), std::size_t{1});
    QCOMPARE(ui::DialogService::history().back().kind, ui::DialogService::Kind::Question);
    QCOMPARE(ui::DialogService::history().back().text,
             QString("There are more than 5000 observations. Report will be huge. Do you want to continue?"));
    // Still 1 from the first report: after a No the window does not announce a start, so nothing
    // is paused that would need restoring.
    QCOMPARE(paused, 1);
    QVERIFY(colour.isActive());
    QVERIFY(rig.tracker.acquisition_timer()->isActive());
    QVERIFY(!rig.owas.observation_timer()->isActive());
    rig.tracker.acquisition_timer()->stop();
}

// Above 2000 observations the report shows a progress dialog while it runs,
// and events are handled meanwhile (the timer below fires during the run).
void OwasWindowTest::a_long_report_shows_its_progress() {
    QTemporaryDir dir;
    QVERIFY(QFile::copy(POSTURION_SHIPPED_PROJECT, dir.filePath("owas.rav")));
    // The default capacity of 1000 could not hold the 2001 observations that bring up the dialog.
    Rig rig(3000);
    rig.owas.set_application_folder(dir.path());
    rig.pose(owas_test::posed({}));
    for (int i = 0; i < 2001; ++i)
        rig.owas.Timer1Timer();
    rig.click("CheckBox7");
    // Stays -1 if the timer never fires and becomes -2 if it fires with no visible dialog, so one
    // check covers both failures.
    int seen = -1;
    // Nothing handles events between here and the click, so this can fire before the click returns
    // only if the report itself lets events through.
    QTimer::singleShot(0, &rig.owas, [&] {
        auto* d = rig.owas.findChild<QProgressDialog*>(QStringLiteral("report_progress"));
        seen = d && d->isVisible() ? d->value() : -2;
    });
    rig.click("Button5");
    QVERIFY2(seen >= 0, "the progress dialog was not up while the report ran");
    // A value below 100 shows that the dialog was seen while the work was still going on.
    QVERIFY(seen < 100);
    // The dialog must be destroyed by the time the click returns, not just hidden, or the search
    // by name would still find it.
    QCOMPARE(rig.owas.findChild<QProgressDialog*>(QStringLiteral("report_progress")), nullptr);
    QCOMPARE(rig.opened, std::vector<std::string>{dir.filePath("owas.txt").toStdString()});
}

void OwasWindowTest::a_missing_project_reports_failure_and_opens_nothing() {
    QTemporaryDir empty;
    Rig rig;
    rig.owas.set_application_folder(empty.path());
    // One list for both signals, so their order is checked as well as their number.
    std::vector<std::string> calls;
    QObject::connect(&rig.owas, &Towas::report_starting, [&] { calls.push_back("recuerda_estado"); });
    QObject::connect(&rig.owas, &Towas::report_finished, [&] { calls.push_back("pon_estado"); });
    rig.owas.observation_timer()->start();
    rig.click("Button5");
    QCOMPARE(ui::DialogService::history().size(), std::size_t{1});
    QCOMPARE(ui::DialogService::history().back().text,
             QString("Impossible to open the report. Is Adobe pdf reader installed? There is another report open?"));
    QVERIFY(rig.opened.empty());
    // A failed report still announces its end, so whoever paused something at the start gets the
    // signal to resume.
    QCOMPARE(calls, (std::vector<std::string>{"recuerda_estado", "pon_estado"}));
    // The timer ran before the report and has to be running after it, even though the report
    // failed.
    QVERIFY(rig.owas.observation_timer()->isActive());
}

void OwasWindowTest::a_report_that_cannot_be_produced_is_a_message_and_keeps_the_observations_data() {
    QTest::addColumn<QString>("project");
    QTest::addColumn<bool>("text");
    // The lines shared by the three rows; what a row adds is the line that makes the report
    // impossible to produce.
    const QString page = "posturion-report 1\nreport Report1\npage Report1.Page1\n";
    QTest::newRow("page too wide, text") << page + "size 29990 297\n" << true;
    QTest::newRow("page too big, pdf") << page + "size 100000 10000\n" << false;
    // The row height is not zero, so a plain check for zero would let it through.
    QTest::newRow("band row too thin") << page + "band B dataset=D row=1e-300in\n" << true;
}

void OwasWindowTest::a_report_that_cannot_be_produced_is_a_message_and_keeps_the_observations() {
    QFETCH(QString, project);
    QFETCH(bool, text);
    QTemporaryDir dir;
    {
        // The block around the file closes it, and so writes it out, before the report reads it.
        QFile f(dir.filePath("owas.rav"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(project.toUtf8());
    }
    Rig rig;
    rig.owas.set_application_folder(dir.path());
    rig.pose(owas_test::posed({.flexion = 45}));
    rig.owas.Timer1Timer();
    rig.owas.Timer1Timer();
    // Noted before the report, so the check after it shows that a failure costs no observations.
    const std::int64_t observed = rig.owas.cycle().num_observaciones();
    QVERIFY(observed > 0);
    if (text)
        rig.click("CheckBox7");
    rig.click("Button5");
    QCOMPARE(ui::DialogService::history().size(), std::size_t{1});
    QCOMPARE(ui::DialogService::history().back().text,
             QString("Impossible to open the report. Is Adobe pdf reader installed? There is another report open?"));
    QVERIFY(rig.opened.empty());
    QCOMPARE(rig.owas.cycle().num_observaciones(), observed);
    // The project must be the sole entry left: no half-written report and no Report.ndr, hidden
    // files included.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"owas.rav"});
}

void OwasWindowTest::pdf_and_txt_stay_exclusive() {
    Rig rig;
    auto* pdf = rig.child<QCheckBox>("CheckBox6");
    auto* txt = rig.child<QCheckBox>("CheckBox7");
    QVERIFY(pdf->isChecked() && !txt->isChecked());
    // Clicking the box that is already ticked does not leave both clear: the other takes over, so
    // exactly one format is chosen at all times.
    rig.click("CheckBox6");
    QVERIFY(!pdf->isChecked() && txt->isChecked());
    rig.click("CheckBox6");
    QVERIFY(pdf->isChecked() && !txt->isChecked());
    // The other route to the same state: ticking the text box must clear the pdf box.
    rig.click("CheckBox7");
    QVERIFY(!pdf->isChecked() && txt->isChecked());
}

// Supplies main with a QApplication, which the widgets need. The .moc include after it is there
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(OwasWindowTest)
#include "owas_window_test.moc"
