// The main window and the windows it creates, over the simulated runtime in
// manual time: the fixed control names of docs/glossary.md found in their
// windows; the option row, tilt bars, timer pause and start step driven
// through the controls.
#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>
#include <QSlider>
#include <QTimer>
#include <QtTest>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/principal.h"
#include "owas/owas_window.h"
#include "reba/reba_window.h"
#include "tests/support/sim_main_window.h"
#include "tracker/skeleton_tracker.h"
#include "ui/dialog_service.h"
#include "views/form_depth.h"
#include "views/form_rgb.h"

namespace {

using test_support::child;

// The sensor has a fixed id because the tests ask the simulated runtime for its tilt and tracking
// flags by that id.
constexpr const char* kOne = "[runtime]\nfps = 30\nscenario = standing\n[sensor]\nid = SIM-0001\n";

// Compared with whole lines of the glossary, so a changed word or a trailing space in the heading
// ends the run.
constexpr const char* kSection = "## Control names by window";

struct Row {
    QString window;
    QStringList names;
};

// The rows of the section: the window's name in the first cell, the object
// names in the second, each in backticks.
std::vector<Row> glossary_rows(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read %s", qPrintable(path));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(QLatin1String(kSection));
    if (start < 0)
        qFatal("%s has no section \"%s\"", qPrintable(path), kSection);
    static const QRegularExpression quoted(QStringLiteral("`([^`]+)`"));
    std::vector<Row> rows;
    // The section ends at the next "## " heading or at the end of the file. A "### " heading does
    // not end it, as its third character is not a space.
    for (qsizetype i = start + 1; i < lines.size() && !lines[i].startsWith(QLatin1String("## ")); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('|'));
        // "| `A` | `x`, `y` |" splits into four cells, the first and last of them empty, so the
        // window is in cell 1 and the names in cell 2. A table's heading and rule have no backtick
        // in cell 1 and are skipped.
        if (cells.size() < 4 || !cells[1].contains(QLatin1Char('`')))
            continue;
        Row row;
        row.window = quoted.match(cells[1]).captured(1);
        for (auto it = quoted.globalMatch(cells[2]); it.hasNext();)
            row.names << it.next().captured(1);
        rows.push_back(row);
    }
    return rows;
}

// The objects named `name` inside window and not inside another of the
// windows (the tracker, the views and REBA sit inside the main window).
QObjectList owned(QObject* window, const QString& name, const std::set<const QObject*>& windows) {
    QObjectList found;
    for (QObject* o : window->findChildren<QObject*>(name)) {
        QObject* up = o->parent();
        // findChildren() returns descendants of window, so the climb reaches window at the latest
        // and cannot run past the top. For a control in the tracker, asked for through the main
        // window, it stops at the tracker and the control is not counted.
        while (up != window && !windows.count(up))
            up = up->parent();
        if (up == window)
            found << o;
    }
    return found;
}

}  // namespace

// Each test starts its window through rig_, whose control() reads back what reached the simulated
// sensors.
class StartedWindowsTest : public QObject {
    Q_OBJECT

private:
    test_support::ManualTimeRig rig_;

private Q_SLOTS:
    void initTestCase() {
        ui::DialogService::set_automatic_answer(true);
        QVERIFY(rig_.init());
    }

    void every_control_name_of_the_glossary_is_in_its_window() {
        const std::vector<Row> rows = glossary_rows(QStringLiteral(POSTURION_GLOSSARY));
        const auto w = rig_.start(kOne);
        const std::map<QString, QObject*> windows = {
            {QStringLiteral("TPrincipal"), w.get()},      {QStringLiteral("Tskeleton_tracker"), w->skeleton_tracker()},
            {QStringLiteral("Tform_rgb"), w->form_rgb()}, {QStringLiteral("Tform_depth"), w->form_depth()},
            {QStringLiteral("Towas"), w->owas()},         {QStringLiteral("Treba"), w->reba()}};
        std::set<const QObject*> all;
        for (const auto& [name, window] : windows)
            all.insert(window);

        // A set, so a window whose names are spread over several rows counts once.
        std::set<QString> seen;
        for (const Row& row : rows) {
            const auto window = windows.find(row.window);
            QVERIFY2(window != windows.end(), qPrintable(QStringLiteral("unknown window ") + row.window));
            QVERIFY2(!row.names.isEmpty(), qPrintable(row.window));
            seen.insert(row.window);
            for (const QString& name : row.names) {
                const QString where = row.window + QStringLiteral(": ") + name;
                QCOMPARE(window->second->objectName(), row.window);
                // None means the name is missing, and two would make a lookup by name ambiguous.
                QVERIFY2(owned(window->second, name, all).size() == 1, qPrintable(where));
            }
        }
        // Unknown windows were refused above, so equal sizes mean that none is left out.
        QCOMPARE(seen.size(), windows.size());  // every window has its row
    }
    void a_tilt_bar_of_a_sensor_that_was_not_ready_sends_nothing() {
        const auto w = rig_.start("[sensor]\nid = SIM-0001\n[sensor]\nid = SIM-0002\nstatus = not-ready\n");
        auto* ready = child<QSlider>(*w, "TrackBar1");
        auto* not_ready = child<QSlider>(*w, "TrackBar2");
        QVERIFY(ready->isEnabled());
        QVERIFY(!not_ready->isEnabled());
        QCOMPARE(rig_.control().tilt("SIM-0002"), LONG{0});

        // setValue() works on a disabled slider and still emits its signal, so being greyed out is
        // not what holds the tilt back. This bar moves first: once the other sensor's tilt has
        // arrived, a wrong one here has had at least as long to show.
        not_ready->setValue(15);
        ready->setValue(10);
        QTRY_COMPARE(rig_.control().tilt("SIM-0001"), LONG{10});
        QCOMPARE(rig_.control().tilt("SIM-0002"), LONG{0});
    }

    void near_mode_sends_its_tracking_flags() {
        const auto w = rig_.start(kOne);
        // The flags start at 1; CheckBox2 adds 8, giving 9, and CheckBox1 adds 4, giving 13. The
        // second click must therefore keep what the first one set.
        QCOMPARE(rig_.control().tracking_flags("SIM-0001"), DWORD{1});
        QTest::mouseClick(child<QCheckBox>(*w, "CheckBox2"), Qt::LeftButton);
        QCOMPARE(rig_.control().tracking_flags("SIM-0001"), DWORD{9});
        QTest::mouseClick(child<QCheckBox>(*w, "CheckBox1"), Qt::LeftButton);
        QCOMPARE(rig_.control().tracking_flags("SIM-0001"), DWORD{13});
    }

    void the_pause_stops_the_depth_views_timer_and_the_restore_restarts_it() {
        const auto w = rig_.start(kOne);
        w->form_depth()->show();
        auto* depth = w->form_depth()->frame_timer();
        QVERIFY(depth->isActive());
        w->recuerda_estado();
        QVERIFY(!depth->isActive());
        w->pon_estado();
        QVERIFY(depth->isActive());
    }

    // The step runs 3000 ms after start; the test shortens the wait.
    void three_seconds_after_start_the_colour_view_and_tracker_show_and_the_options_go_out() {
        const auto w = rig_.start(kOne);
        auto* start = child<QTimer>(*w, "Timer_start");
        QVERIFY(start->isActive());
        QVERIFY(start->isSingleShot());
        QCOMPARE(start->interval(), 3000);
        QVERIFY(!w->form_rgb()->isVisible());
        QVERIFY(!w->skeleton_tracker()->isVisible());
        child<QCheckBox>(*w, "CheckBox1")->setChecked(true);  // not clicked: nothing sent yet
        QCOMPARE(rig_.control().tracking_flags("SIM-0001"), DWORD{1});

        // Changing the interval of a running timer restarts it with the new one, so the step comes
        // after 1 ms instead of 3000.
        start->setInterval(1);
        QTRY_VERIFY(w->form_rgb()->isVisible());
        // The wait above ends when the colour view shows. The checks from here on do not wait, so
        // the step has to do the rest in the same go.
        QVERIFY(w->skeleton_tracker()->isVisible());
        QVERIFY(!w->form_depth()->isVisible());
        // 1 as before plus 4 for CheckBox1, set above without a click.
        QCOMPARE(rig_.control().tracking_flags("SIM-0001"), DWORD{5});
        QVERIFY(w->skeleton_tracker()->core().options.seated);
        QVERIFY(!start->isActive());
    }
};

QTEST_MAIN(StartedWindowsTest)
#include "started_windows_test.moc"
