// The fixed control names of docs/glossary.md, found in the real windows: the
// main window and the windows it creates, over the simulated runtime.
#include <QFile>
#include <QRegularExpression>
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

constexpr const char* kOne = "[runtime]\nfps = 30\nscenario = standing\n[sensor]\n";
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
    for (qsizetype i = start + 1; i < lines.size() && !lines[i].startsWith(QLatin1String("## ")); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('|'));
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
        while (up != window && !windows.count(up))
            up = up->parent();
        if (up == window)
            found << o;
    }
    return found;
}

}  // namespace

class FixedNamesTest : public QObject {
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
            {QStringLiteral("TPrincipal"), w.get()},       {QStringLiteral("Tskeleton_tracker"), w->skeleton_tracker()},
            {QStringLiteral("Tform_rgb"), w->form_rgb()},  {QStringLiteral("Tform_depth"), w->form_depth()},
            {QStringLiteral("Towas"), w->owas()},          {QStringLiteral("Treba"), w->reba()}};
        std::set<const QObject*> all;
        for (const auto& [name, window] : windows)
            all.insert(window);

        std::set<QString> seen;
        for (const Row& row : rows) {
            const auto window = windows.find(row.window);
            QVERIFY2(window != windows.end(), qPrintable(QStringLiteral("unknown window ") + row.window));
            QVERIFY2(!row.names.isEmpty(), qPrintable(row.window));
            seen.insert(row.window);
            for (const QString& name : row.names) {
                const QString where = row.window + QStringLiteral(": ") + name;
                QCOMPARE(window->second->objectName(), row.window);
                QVERIFY2(owned(window->second, name, all).size() == 1, qPrintable(where));
            }
        }
        QCOMPARE(seen.size(), windows.size());  // every window has its row
    }
};

QTEST_MAIN(FixedNamesTest)
#include "fixed_names_test.moc"
