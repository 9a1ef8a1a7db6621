// The application over the freenect runtime, as a user starts it with
// --runtime: on libfreenect's replay library playing a dump that posturion-sim
// wrote (colour, depth and our own tracker's skeletons), and without
// libfreenect at all. The runtime lives once per process,
// so ctest runs each test function in its own process.
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <memory>

#include "app/principal.h"
#include "tracker/skeleton_tracker.h"
#include "ui/dialog_service.h"
#include "views/form_depth.h"
#include "views/form_rgb.h"

class FreenectWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    static QString bin(const char* name) {
        return qEnvironmentVariable("POSTURION_BIN_DIR") + QLatin1Char('/') + QLatin1String(name);
    }

    std::unique_ptr<TPrincipal> start() {
        auto w = std::make_unique<TPrincipal>(bin("posturion_freenect_runtime.so"));
        if (w->started()) {
            w->create_windows();
            w->show();
        }
        return w;
    }

    template <class W>
    static W* child(const QObject& w, const char* name) {
        W* found = w.findChild<W*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    static void save_picture(QWidget& w, const char* name) {
        const QString dir = qEnvironmentVariable("POSTURION_TEST_PICTURES");
        if (!dir.isEmpty())
            w.grab().save(QDir(dir).filePath(QLatin1String(name)));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("home")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", dir_.filePath(QStringLiteral("system")).toLocal8Bit());
        ui::DialogService::set_automatic_answer(true);
    }

    void a_replayed_dump_is_one_sensor_whose_views_show_it_and_whose_worker_is_tracked() {
        // Five frames a second for 36 s: fakenect plays from the moment the runtime opens the
        // device, and a slow start (sanitizers, two cores) must not find the dump played out.
        // Not in the test's temporary folder: fakenect ends the process when the dump
        // goes away while it still plays, and the runtime plays until the process
        // exits. Removed after the runtime stops, at exit.
        static struct Cleanup {
            QString dir;
            ~Cleanup() { QDir(dir).removeRecursively(); }
        } cleanup{QDir::temp().filePath(QStringLiteral("posturion_freenect_window_dump_%1").arg(getpid()))};
        const QString dump = cleanup.dir;
        QDir(dump).removeRecursively();
        QProcess tool;
        tool.start(bin("posturion-sim"),
                   {QStringLiteral("fakenect"), QStringLiteral("--scenario"), QStringLiteral("standing"),
                    QStringLiteral("--duration"), QStringLiteral("36"), QStringLiteral("--fps"), QStringLiteral("5"),
                    QStringLiteral("--out"), dump});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        qputenv("POSTURION_FREENECT_LIBRARY", FAKENECT_LIBRARY);
        qputenv("FAKENECT_PATH", dump.toLocal8Bit());

        const auto w = start();
        QVERIFY(w->started());
        QCOMPARE(child<QLabel>(*w, "Label13")->text(), QStringLiteral("1"));
        QCOMPARE(child<QLabel>(*w, "Label4")->text(), QStringLiteral("Yes"));
        QCOMPARE(child<QLabel>(*w, "Label17")->text(), QStringLiteral("S_OK"));
        QCOMPARE(child<QLineEdit>(*w, "Edit5")->text(), QStringLiteral("KINECT-1"));
        QVERIFY(child<QLabel>(*w, "panel_no_devices")->isHidden());
        const QLabel* notice = child<QLabel>(*w, "runtime_notice");
        QVERIFY(notice->isVisible());
        QVERIFY2(notice->text().contains(QLatin1String("own depth tracker")), qPrintable(notice->text()));

        // The start step shows the colour view and the tracker; no need to wait its three seconds.
        child<QTimer>(*w, "Timer_start")->start(0);
        Tform_rgb* rgb = w->form_rgb();
        QTRY_VERIFY_WITH_TIMEOUT(!rgb->picture().isNull(), 3000);
        QFile first(dump + QStringLiteral("/r-1.000000-1.ppm"));
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray ppm = first.readAll();
        const int header = static_cast<int>(QByteArrayView("P6 640 480 255\n").size());
        QCOMPARE(ppm.size(), header + 640 * 480 * 3);
        // The top rows see the room, which stands still: every frame shows it the same.
        for (int x = 0; x < 640; x += 32) {
            const char* p = ppm.constData() + header + (5 * 640 + x) * 3;
            QCOMPARE(QColor(rgb->picture().pixel(x, 5)),
                     QColor(static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[1]),
                            static_cast<unsigned char>(p[2])));
        }

        w->form_depth()->show();
        QTRY_VERIFY_WITH_TIMEOUT(!w->form_depth()->picture().isNull(), 3000);

        // Our depth tracker finds the standing worker in the replayed depth.
        auto* status = child<QLabel>(*w->skeleton_tracker(), "label_status");
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Tracked"), 4000);
        save_picture(*w, "freenect_replay.png");
        save_picture(*w->form_depth(), "freenect_replay_depth.png");
    }

    void without_libfreenect_no_sensor_is_found_and_the_notice_shows() {
        qputenv("POSTURION_FREENECT_LIBRARY", "/nonexistent/libfreenect.so.0.5");
        const auto w = start();
        QVERIFY(w->started());
        QCOMPARE(child<QLabel>(*w, "Label13")->text(), QStringLiteral("0"));
        QCOMPARE(child<QLabel>(*w, "Label4")->text(), QStringLiteral("No"));
        QVERIFY(child<QLabel>(*w, "panel_no_devices")->isVisible());
        // The start step and a poll or two of the runtime pass without harm.
        child<QTimer>(*w, "Timer_start")->start(0);
        QTest::qWait(1500);
        QCOMPARE(child<QLabel>(*w, "Label13")->text(), QStringLiteral("0"));
        save_picture(*w, "freenect_absent.png");
    }
};

QTEST_MAIN(FreenectWindowTest)
#include "freenect_window_test.moc"
