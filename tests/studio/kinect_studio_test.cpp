// Kinect Studio started from the main window's control under openbox:
// missing program, start with its dialog answered, placement, the topmost
// 300-pixel strip of a second start, docking on move (kept on the screen), and the close.
#include <dlfcn.h>

#include <QFile>
#include <QGroupBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/kinect_studio_control.h"
#include "app/principal.h"
#include "app/x11_windows.h"
#include "nui/runtime_binding.h"
#include "recording/studio_link.h"
#include "runtimes/sim/sim_control.h"
#include "tests/support/sim_main_window.h"
#include "tests/support/temp_dir.h"
#include "ui/dialog_service.h"

namespace {

// POSTURION_BIN_DIR wins when set; otherwise the folder is reached from the running test's own
// path, as bin beside the folder that holds it.
std::string bin_dir() {
    const char* dir = std::getenv("POSTURION_BIN_DIR");
    return dir ? std::string(dir) : std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/../bin";
}

// Inclusive at both ends: with a slack of 8, 540 matches 532 to 548.
bool near(int a, int b, int slack) { return std::abs(a - b) <= slack; }

}  // namespace

// The slots share one main window, its three panels and one loaded runtime, and Qt Test runs them
// in the order declared. The studio is found by its window title alone, so each test that starts
// one also waits for it to go; a window left over would be taken for the next test's.
class KinectStudioTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The window manager comes first, because the frames, moves and stacking checked later are its
    // work. XDG_RUNTIME_DIR is set before the socket path is asked for and before a studio is
    // started, so that child processes inherit the same folder.
    void initTestCase() {
        wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY(wm_.waitForStarted(5000));
        QTest::qWait(500);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir_.path().string()));
        QVERIFY(runtime_.carga_runtime(bin_dir() + "/" + nui::kSimRuntimeFileName).ok);
        // Looked up in the library that runtime_ has just loaded, so the link is opened in that
        // same copy. The call returns null on success and a message otherwise.
        const auto open = reinterpret_cast<PosturionStudioLinkOpenFn>(dlsym(runtime_.handle(), kStudioLinkOpenExport));
        QVERIFY(open);
        const char* error = open(studio_link::default_socket_path().c_str());
        QVERIFY2(!error, error);

        main_.setWindowTitle(QStringLiteral("Posturion-NUI"));
        main_.setGeometry(40, 40, 900, 500);
        devices_ = new QGroupBox(QStringLiteral("Devices Control"), &main_);
        devices_->setGeometry(10, 30, 400, 200);
        windows_ = new QGroupBox(QStringLiteral("Windows"), &main_);
        windows_->setGeometry(420, 30, 150, 200);
        applications_ = new QGroupBox(QStringLiteral("Applications"), &main_);
        applications_->setGeometry(580, 30, 150, 120);
        main_.show();
        // On a busy machine openbox, still starting, can lose the window's map request, and the
        // window then waits unmapped for ever: showing it again sends a new one.
        bool exposed = QTest::qWaitForWindowExposed(&main_, 3000);
        // Hiding first matters, since show() on a widget that already counts as visible does
        // nothing. With the first wait this takes at most 3 + 5 x 3 = 18 seconds.
        for (int again = 0; !exposed && again < 5; ++again) {
            main_.hide();
            main_.show();
            exposed = QTest::qWaitForWindowExposed(&main_, 3000);
        }
        QVERIFY(exposed);
    }

    void cleanupTestCase() {
        // openbox is waited for because a QProcess destroyed while its program still runs warns
        // and kills it.
        wm_.terminate();
        wm_.waitForFinished(3000);
    }

    void a_missing_program_is_said_and_the_timers_come_back() {
        auto control = make_control("/no/such/posturion-studio");
        ui::DialogService::clear_history();
        control->start();
        // Waiting here allows for a failure that is reported after start() has returned; the
        // comparisons below count on it having arrived.
        QTRY_COMPARE(pon_, 1);
        QCOMPARE(recuerda_, 1);
        QCOMPARE(ui::DialogService::history().size(), std::size_t{1});
        QCOMPARE(ui::DialogService::history()[0].text,
                 QStringLiteral("Error starting Kinect Studio! Is Kinect Studio installed?"));
    }

    void starts_answers_places_docks_and_closes_the_studio() {
        auto control = make_control(bin_dir() + "/posturion-studio");
        app::X11Windows x11;
        QVERIFY(x11.ok());
        QCOMPARE(x11.find(app::kStudioWindowTitle), std::uint64_t{0});
        control->start();
        QTRY_VERIFY(control->starting());
        QCOMPARE(recuerda_, 1);
        QCOMPARE(pon_, 0);  // the timers stay paused while the start waits
        QTRY_VERIFY_WITH_TIMEOUT(!control->starting(), 20000);
        QCOMPARE(pon_, 1);
        const auto studio = x11.find(app::kStudioWindowTitle);
        QVERIFY(studio);
        QCOMPARE(x11.find(app::kStudioDialogTitle), std::uint64_t{0});
        // Placed by the panels' own coordinates; the frame's title bar may shift y.
        const int px = windows_->x() + windows_->width() + 5, py = applications_->y() + applications_->height() + 40;
        // From the geometry set in initTestCase, px = 420 + 150 + 5 = 575 and py = 30 + 120 + 40 =
        // 190.
        QTRY_VERIFY(near(x11.geometry(studio)->x, px, 8) && near(x11.geometry(studio)->y, py, 40));

        // Again: no second copy, a topmost strip 300 pixels wide.
        control->start();
        // The counters go back to zero only in make_control, so the second start of the same
        // control brings this one to 2.
        QTRY_COMPARE(pon_, 2);
        QTRY_COMPARE(x11.geometry(studio)->width, 300);
        QTRY_VERIFY(x11.is_above(studio));
        QCOMPARE(x11.find(app::kStudioWindowTitle), studio);

        // Docked to the right of the "Devices Control" panel when the main window moves.
        main_.move(120, 90);
        // Under X11 a move takes effect only when the window manager has handled it. The expected
        // place is worked out from frameGeometry(), so the new position must have arrived before
        // docking.
        QTRY_COMPARE(main_.frameGeometry().topLeft(), QPoint(120, 90));
        control->dock();
        const QRect frame = main_.frameGeometry();
        const QPoint at = devices_->mapTo(&main_, QPoint(0, 0));
        // The panel sits at (10, 30) and is 400 wide, so dx = 120 + 10 + 400 + 10 = 540 and dy =
        // 90 + 30 + 25 = 145. The wider slack in y leaves room for a title bar.
        const int dx = frame.x() + at.x() + devices_->width() + 10, dy = frame.y() + at.y() + 25;
        QTRY_VERIFY(near(x11.geometry(studio)->x, dx, 8) && near(x11.geometry(studio)->y, dy, 40));

        // Where the strip would run past the screen's right edge it stops at the edge.
        const QRect area = main_.screen()->availableGeometry();
        main_.move(area.right() - 500, 90);
        QTRY_COMPARE(main_.frameGeometry().x(), area.right() - 500);
        control->dock();
        const int past = main_.frameGeometry().x() + devices_->mapTo(&main_, QPoint(0, 0)).x() + devices_->width() + 10;
        // Makes sure the case is really met: past is right() - 500 + 10 + 400 + 10 = right() - 80,
        // and a strip of 300 from there would end 220 pixels beyond right().
        QVERIFY(past + 300 > area.right() + 1);
        // QRect::right() is the last column inside, hence the + 1. On an area from 0 with a width
        // of 1280 it is 1279, and the strip belongs at 980, ending at 1280.
        QTRY_VERIFY2(near(x11.geometry(studio)->x, area.right() + 1 - 300, 8),
                     qPrintable(QString::number(x11.geometry(studio)->x)));
        QVERIFY(x11.geometry(studio)->x + x11.geometry(studio)->width <= area.right() + 1);

        // Where that place covers a control of the main window, the strip goes where it covers none.
        auto* all = new QPushButton(QStringLiteral("All"), windows_);
        // Within the main window the button begins at x = 420 + 10 = 430. With the window at
        // right() - 500 that is about right() - 70, under the strip's 300 pixels at the edge.
        all->setGeometry(10, 20, 130, 30);
        all->show();
        const auto strip = [&x11, studio] {
            const auto g = x11.geometry(studio);
            return g ? QRect(g->x, g->y, g->width, g->height) : QRect();
        };
        // The overlap must exist first, or the wait after dock() would pass even if the strip
        // never moved.
        QVERIFY(strip().intersects(QRect(all->mapToGlobal(QPoint(0, 0)), all->size())));
        control->dock();
        QTRY_VERIFY2(!strip().intersects(QRect(all->mapToGlobal(QPoint(0, 0)), all->size())),
                     qPrintable(QString::number(strip().x())));
        // This also catches a window that has gone: strip() is then a null QRect, which intersects
        // nothing and so passes the wait above, but no area contains it.
        QVERIFY(area.contains(strip()));
        // Deleting the button takes it out of the shared panel, so later tests dock with no
        // control in the way.
        delete all;

        control->close_studio();
        QTRY_COMPARE_WITH_TIMEOUT(x11.find(app::kStudioWindowTitle), std::uint64_t{0}, 10000);
    }

    // The stand-in studio's dialog closes only at its third Enter.
    void enter_is_posted_until_a_dialog_that_needs_three_closes() {
        const QString log = QString::fromStdString((dir_.path() / "enters.log").string());
        // An old log would add its lines to the count below.
        QFile::remove(log);
        // Both variables are set before the start because the studio process gets them by
        // inheriting this environment.
        qputenv("POSTURION_TEST_STUDIO_ENTERS", "3");
        qputenv("POSTURION_TEST_STUDIO_LOG", log.toLocal8Bit());
        auto control = make_control(TEST_STUDIO);
        app::X11Windows x11;
        ui::DialogService::clear_history();
        control->start();
        QTRY_VERIFY_WITH_TIMEOUT(x11.find(app::kStudioWindowTitle), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!control->starting(), 20000);
        // A dialog recorded during the start fails the test with its own text, which tells more
        // than a wrong count would.
        for (const auto& said : ui::DialogService::history())
            QFAIL(qPrintable(said.text));
        QCOMPARE(x11.find(app::kStudioDialogTitle), std::uint64_t{0});
        QFile taken(log);
        QVERIFY(taken.open(QIODevice::ReadOnly));
        // More than three is accepted, as another Enter may be posted before the dialog is seen to
        // be gone.
        QVERIFY(taken.readAll().count('\n') >= 3);
        control->close_studio();
        QTRY_COMPARE_WITH_TIMEOUT(x11.find(app::kStudioWindowTitle), std::uint64_t{0}, 10000);
        // The next test runs the same TEST_STUDIO program, which would inherit these settings.
        qunsetenv("POSTURION_TEST_STUDIO_ENTERS");
        qunsetenv("POSTURION_TEST_STUDIO_LOG");
    }

    // The main window itself: moving it brings the studio's strip along.
    void moving_the_main_window_docks_the_studio_beside_the_devices_panel() {
        const std::filesystem::path config = dir_.path() / "config";
        std::filesystem::create_directories(config / "posturion");
        QFile classes(QString::fromStdString((config / "posturion" / "classes.ini").string()));
        QVERIFY(classes.open(QIODevice::WriteOnly));
        // The entry is a whole command with a quoted program and a "%1" argument; the check of
        // ruta_kinect_studio() below expects the program's path alone.
        classes.write("[KinectStudio.exe\\shell\\open\\command]\n@ = \"" TEST_STUDIO "\" \"%1\"\n");
        classes.close();
        // Set before the main window is built, so that its lookup of the studio's command finds
        // the entry just written.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.string()));
        const auto w = test_support::start_main_window(
            QString::fromStdString(dir_.path().string()),
            QString::fromStdString(bin_dir() + "/" + nui::kSimRuntimeFileName), "[sensor]\n");
        QVERIFY(w->started());
        QCOMPARE(QString::fromStdString(w->core().ruta_kinect_studio()), QStringLiteral(TEST_STUDIO));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get(), 5000));
        QTRY_VERIFY(w->isMaximized());
        w->showNormal();
        // The geometry is set only once the window manager has dropped the maximized state, which
        // would otherwise decide the window's size and place.
        QTRY_VERIFY(!w->isMaximized());
        w->setGeometry(20, 20, 1000, 560);

        app::X11Windows x11;
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("button_kinect_studio")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(x11.find(app::kStudioWindowTitle), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!w->kinect_studio()->starting(), 20000);
        const auto studio = x11.find(app::kStudioWindowTitle);
        QVERIFY(studio);
        QTest::qWait(300);  // the placement after the start
        const auto strip = [&] { return QPoint(x11.geometry(studio)->x, x11.geometry(studio)->y); };
        const QPoint before = strip();

        // The real window's move docks the strip again, by itself: where the
        // docking puts it for the new place, not where it was.
        w->move(140, 110);
        QTRY_COMPARE(w->frameGeometry().topLeft(), QPoint(140, 110));
        QTRY_VERIFY_WITH_TIMEOUT(strip() != before, 5000);
        QTest::qWait(300);
        const QPoint followed = strip();
        w->kinect_studio()->dock();
        // A fixed wait, since the expected result is no change and there is nothing to poll for.
        // An explicit dock() that leaves the strip within 8 pixels shows that the move alone had
        // already docked it.
        QTest::qWait(300);
        QVERIFY2(near(strip().x(), followed.x(), 8) && near(strip().y(), followed.y(), 8),
                 qPrintable(QStringLiteral("%1,%2 after the move, %3,%4 docked")
                                .arg(followed.x())
                                .arg(followed.y())
                                .arg(strip().x())
                                .arg(strip().y())));
        QVERIFY(followed.x() + x11.geometry(studio)->width <= w->screen()->availableGeometry().right() + 1);
        w->kinect_studio()->close_studio();
        QTRY_COMPARE_WITH_TIMEOUT(x11.find(app::kStudioWindowTitle), std::uint64_t{0}, 10000);
    }

    // A studio started by hand is docked as soon as its window appears.
    void a_studio_started_by_hand_is_docked() {
        // start() is not called here. The control only has to exist to notice the window, so it is
        // made before the program runs and lives until the checks are done.
        auto control = make_control(bin_dir() + "/posturion-studio");
        app::X11Windows x11;
        main_.move(60, 60);
        QTRY_COMPARE(main_.frameGeometry().topLeft(), QPoint(60, 60));
        QProcess studio;
        studio.start(QString::fromStdString(bin_dir() + "/posturion-studio"), {});
        QVERIFY(studio.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(x11.find(app::kStudioWindowTitle) != 0, 10000);
        const auto window = x11.find(app::kStudioWindowTitle);
        const QPoint at = devices_->mapTo(&main_, QPoint(0, 0));
        // With the window at (60, 60) the strip is expected at x = 60 + 10 + 400 + 10 = 480 and y
        // = 60 + 30 + 25 = 115.
        const int dx = main_.frameGeometry().x() + at.x() + devices_->width() + 10;
        const int dy = main_.frameGeometry().y() + at.y() + 25;
        QTRY_VERIFY_WITH_TIMEOUT(near(x11.geometry(window)->x, dx, 8) && near(x11.geometry(window)->y, dy, 40), 5000);
        QTRY_VERIFY(x11.is_above(window));
        studio.terminate();
        QVERIFY(studio.waitForFinished(5000));
    }

private:
    // Resets both counters, so a test should hold one control at a time. The callbacks capture
    // this, so the control must not outlive the test object; path is captured by copy because the
    // callback is used after this function returns.
    std::unique_ptr<app::KinectStudioControl> make_control(std::string path) {
        recuerda_ = pon_ = 0;
        app::KinectStudioControl::Host host;
        host.main = &main_;
        host.windows_panel = windows_;
        host.applications_panel = applications_;
        host.devices_panel = devices_;
        host.recuerda_estado = [this] { ++recuerda_; };
        host.pon_estado = [this] { ++pon_; };
        host.ruta_kinect_studio = [path] { return path; };
        return std::make_unique<app::KinectStudioControl>(std::move(host), nullptr);
    }

    QProcess wm_;
    // Declared before runtime_ and so destroyed after it: the folder serves as XDG_RUNTIME_DIR for
    // as long as the runtime is loaded.
    test_support::TempDir dir_{"posturion-kinect-studio"};
    nui::RuntimeLibrary runtime_;
    QWidget main_;
    // The three panels are children of main_, which deletes them; they are null until initTestCase
    // has run.
    QGroupBox* devices_ = nullptr;
    QGroupBox* windows_ = nullptr;
    QGroupBox* applications_ = nullptr;
    // Calls of recuerda_estado and pon_estado since the last make_control. They are equal once a
    // start has ended, and recuerda_ is one ahead while it waits.
    int recuerda_ = 0;
    int pon_ = 0;
};

QTEST_MAIN(KinectStudioTest)
#include "kinect_studio_test.moc"
