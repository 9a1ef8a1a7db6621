// posturion-studio's windows driven by their object names against the
// simulated runtime's studio link: connecting from the start dialog, recording
// with its counters, playing and stopping, and no application to connect to.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "nui/runtime_binding.h"
#include "platform/event.h"
#include "recording/recording.h"
#include "runtimes/sim/sim_control.h"
#include "studio/studio_window.h"
#include "tests/support/contrast.h"
#include "tests/support/studio_probe.h"
#include "tests/support/temp_dir.h"
#include "ui/dialog_service.h"

namespace {

// The environment variable wins when it is set. Otherwise the path comes from the running
// executable: a test at /b/tests/x gives /b/tests/../bin.
std::string bin_dir() {
    const char* dir = std::getenv("POSTURION_BIN_DIR");
    return dir ? std::string(dir) : std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/../bin";
}

// Ends the whole run through qFatal when the name is not found, so callers dereference the result
// without a check.
template <class T>
T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

}  // namespace

// One simulated runtime, one sensor and one link socket serve all the slots, while each slot
// builds its own window or client. The runtime admits one studio at a time, so a connection that
// outlived its slot would get the next one refused.
class StudioWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(runtime_.carga_runtime(bin_dir() + "/" + nui::kSimRuntimeFileName).ok);
        // Control, link and sensor all come from the same loaded library, so advancing time here
        // moves the frames that the studio records and the sensor delivers.
        control_ = std::make_unique<sim::SimControl>(runtime_.handle());
        control_->set_manual_time(true);
        // A standing figure without noise keeps the hip nearly still, which lets later slots
        // compare its x before and after a playback. An empty string from load_config means
        // success.
        QCOMPARE(control_->load_config("[runtime]\nscenario = standing\nnoise = 0\n[sensor]\n"), std::string());
        const auto open = reinterpret_cast<PosturionStudioLinkOpenFn>(dlsym(runtime_.handle(), kStudioLinkOpenExport));
        QVERIFY(open);
        // The link reports failure as a message and success as null. It must be listening before
        // any slot connects to socket_.
        const char* error = open(socket_.c_str());
        QVERIFY2(!error, error);
        QCOMPARE(runtime_.api().NuiCreateSensorByIndex(0, &sensor_), S_OK);
        QCOMPARE(sensor_->NuiInitialize(NUI_INITIALIZE_FLAG_USES_SKELETON), S_OK);
        event_ = platform::create_event();
        // The runtime is given the event here, but the slots never wait on it: they advance time
        // by hand and then poll for the frame.
        QCOMPARE(sensor_->NuiSkeletonTrackingEnable(event_, NUI_SKELETON_TRACKING_FLAG_SUPPRESS_NO_FRAME_DATA), S_OK);
    }

    void cleanupTestCase() {
        sensor_->NuiShutdown();
        sensor_->Release();
        // Closed last, because the sensor was given this handle for its skeleton frames and has to
        // be shut down first.
        platform::close_event(event_);
    }

    void no_application_is_said_in_the_dialog() {
        studio::StudioWindow window(dir_ / "nobody.sock");
        window.start();
        QTRY_VERIFY(window.connect_dialog()->isVisible());
        // Enter makes the connection attempt. The checks below do not wait, so the attempt must
        // have failed and left its message by the time keyClick returns.
        QTest::keyClick(window.connect_dialog(), Qt::Key_Return);
        QVERIFY(window.connect_dialog()->isVisible());
        QVERIFY(child<QLabel>(window.connect_dialog(), "connect_message")
                    ->text()
                    .startsWith(QStringLiteral("No application is listening at ")));
        QVERIFY(!child<QPushButton>(&window, "record_button")->isEnabled());
        QTest::mouseClick(child<QPushButton>(window.connect_dialog(), "not_now_button"), Qt::LeftButton);
        QTRY_VERIFY(!window.connect_dialog()->isVisible());
        // Once the dialog is dismissed, its reason moves to the status line. Only the start is
        // compared, as the rest depends on the temporary folder.
        QVERIFY(child<QLabel>(&window, "link_status")
                    ->text()
                    .startsWith(QStringLiteral("Not connected. No application is listening at ")));
    }

    // The status line tells why the studio is not connected only when a
    // connection failed: before the first try the application may be listening.
    void the_status_line_says_why_only_when_a_connection_failed() {
        studio::StudioWindow window(socket_);
        window.start();
        QTRY_VERIFY(window.connect_dialog()->isVisible());
        auto* status = child<QLabel>(&window, "link_status");
        QCOMPARE(status->text(), QStringLiteral("Not connected."));
        // Dismissing the dialog is not a failed try, so the exact comparison below must still find
        // no reason after "Not connected."
        QTest::mouseClick(child<QPushButton>(window.connect_dialog(), "not_now_button"), Qt::LeftButton);
        QTRY_VERIFY(!window.connect_dialog()->isVisible());
        QCOMPARE(status->text(), QStringLiteral("Not connected."));

        // Refused while another studio holds the link, the reason is the runtime's.
        studio::StudioClient other;
        QString error;
        // This client takes the link outside the window and keeps it until the slot ends, so the
        // window's own attempt below meets a busy runtime.
        QVERIFY2(other.connect_to(socket_, error), qPrintable(error));
        QTest::mouseClick(child<QPushButton>(&window, "connect_again_button"), Qt::LeftButton);
        QTRY_VERIFY(window.connect_dialog()->isVisible());
        QTest::keyClick(window.connect_dialog(), Qt::Key_Return);
        const QString refused = QStringLiteral("The application refused the studio: another studio is connected");
        QCOMPARE(child<QLabel>(window.connect_dialog(), "connect_message")->text(), refused);
        QTest::mouseClick(child<QPushButton>(window.connect_dialog(), "not_now_button"), Qt::LeftButton);
        QTRY_VERIFY(!window.connect_dialog()->isVisible());
        QCOMPARE(status->text(), QStringLiteral("Not connected. ") + refused);
    }

    // The studio sends nothing through a socket someone else could have put
    // there, nor to a program of another user.
    void refuses_a_shared_folder_and_another_users_listener() {
        QString error;
        {
            QVERIFY(::chmod(dir_.path().c_str(), 0777) == 0);
            studio::StudioClient client;
            const bool connected = client.connect_to(socket_, error);
            // The mode is restored before the result is checked. QVERIFY returns from the slot on
            // failure, and a folder left at 0777 would make later connections to this socket fail
            // as well.
            QVERIFY(::chmod(dir_.path().c_str(), 0700) == 0);
            QVERIFY(!connected);
            QVERIFY2(error.contains(QStringLiteral("other users may write in the folder (mode 0777)")),
                     qPrintable(error));
            QVERIFY(error.contains(QStringLiteral("folder only you can change")));
        }
        {
            // The second argument is the user id the listener must have. Asking for one above our
            // own makes this very process look foreign: run as uid 1000, the client wants 1001 and
            // its error names 1000.
            studio::StudioClient client(nullptr, ::geteuid() + 1);
            QVERIFY(!client.connect_to(socket_, error));
            QVERIFY2(error.contains(QStringLiteral("runs as another user (uid %1)").arg(::geteuid())),
                     qPrintable(error));
            QVERIFY(!client.connected());
        }
        // Neither held the link.
        studio::StudioClient client;
        // An ordinary client gets in at once, which it could not if either refused attempt had
        // left the link occupied.
        QVERIFY2(client.connect_to(socket_, error), qPrintable(error));
    }

    void records_and_plays_through_the_runtime() {
        studio::StudioWindow window(socket_);
        window.start();
        QCOMPARE(window.windowTitle(), QStringLiteral("Kinect Studio"));
        QTRY_VERIFY(window.connect_dialog()->isVisible());
        QCOMPARE(window.connect_dialog()->windowTitle(), QStringLiteral("Connect to a Kinect App & Sensor"));
        QVERIFY(window.connect_dialog()->isModal());
        QTest::keyClick(window.connect_dialog(), Qt::Key_Return);
        QTRY_VERIFY(!window.connect_dialog()->isVisible());
        QVERIFY(window.client().connected());
        // A second Enter lands on the main window and starts nothing.
        QTest::keyClick(&window, Qt::Key_Return);
        // The closed dialog gets the key too, since a late Enter may still be addressed to it.
        QTest::keyClick(window.connect_dialog(), Qt::Key_Return);
        QVERIFY(!window.client().recording());
        QCOMPARE(child<QLabel>(&window, "link_status")->text(),
                 QStringLiteral("Connected to Posturion NUI (1 sensors)"));

        const std::string file = dir_ / "recorded.csv";
        child<QLineEdit>(&window, "file_edit")->setText(QString::fromStdString(file));
        // The spy exists before the click, so the reply cannot slip by unseen.
        QSignalSpy replies(&window.client(), &studio::StudioClient::replied);
        QTest::mouseClick(child<QPushButton>(&window, "record_button"), Qt::LeftButton);
        // Time moves only through advance, so the runtime has to confirm the recording first;
        // frames produced earlier would be missing from the count.
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(control_->advance(2000), S_OK);
        // Two seconds at about 30 frames a second give 60 frames; 59 allows for one lost at the
        // edge.
        QTRY_VERIFY(window.client().recorded_frames() >= 59);
        // Both sides are evaluated again at each try, so a frame that arrives late does not leave
        // the expected text stale.
        QTRY_COMPARE(child<QLabel>(&window, "record_frames")->text(),
                     QStringLiteral("%1 frames").arg(window.client().recorded_frames()));
        // With frames some 33 ms apart, the last of 59 or 60 comes 1.93 to 1.97 s after the first,
        // hence 01.9 and not 02.0.
        QVERIFY(child<QLabel>(&window, "record_time")->text().startsWith(QStringLiteral("00:01.9")));
        QTest::mouseClick(child<QPushButton>(&window, "stop_button"), Qt::LeftButton);
        QTRY_VERIFY(child<QLabel>(&window, "message_label")->text().startsWith(QStringLiteral("Saved ")));
        const auto recorded = recording::load_recording(file);
        QVERIFY2(recorded, recorded.error.text().c_str());
        // The client's counter keeps its value after the stop, so it can be checked against what
        // really reached the file.
        QCOMPARE(static_cast<std::int64_t>(recorded.value->frames.size()), window.client().recorded_frames());

        // Played in a loop, the runtime shows the recording; stopped, its own worker.
        const float own_x = hip_x();
        recording::Recording marked;
        marked.frames = {test_support::marker_frame(1, 0, 1.25f), test_support::marker_frame(1, 500, 1.5f)};
        std::string error;
        // Overwrites the file just recorded. Its path is still in file_edit, so Play picks up
        // these two marked frames.
        QVERIFY(recording::save_recording(file, marked, error));
        child<QCheckBox>(&window, "loop_check")->setChecked(true);
        // Drops the replies to Record and Stop, so that the counts 1, 2 and 3 below belong to
        // Play, Pause and Stop.
        replies.clear();
        QTest::mouseClick(child<QPushButton>(&window, "play_button"), Qt::LeftButton);
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.at(0).at(0).toString(), QStringLiteral("playing 2 frames"));
        QCOMPARE(control_->advance(100), S_OK);
        // 100 ms in, the second frame at 500 ms is not due yet, so the hip stands at the first
        // frame's 1.25.
        QCOMPARE(hip_x(), 1.25f);
        QVERIFY(child<QPushButton>(&window, "pause_button")->isEnabled());
        QTest::mouseClick(child<QPushButton>(&window, "pause_button"), Qt::LeftButton);
        QTRY_COMPARE(replies.count(), 2);
        QCOMPARE(replies.at(1).at(0).toString(), QStringLiteral("paused"));
        QTest::mouseClick(child<QPushButton>(&window, "stop_button"), Qt::LeftButton);
        QTRY_COMPARE(replies.count(), 3);
        // Lets the runtime's own worker produce a new frame before the hip is read again.
        QCOMPARE(control_->advance(100), S_OK);
        QVERIFY(std::abs(hip_x() - own_x) < 0.05f);
        QVERIFY(child<QPushButton>(&window, "play_button")->isEnabled());
    }

    // A recording saved onto a FIFO is refused with the reason, and nothing
    // reaches the FIFO: saves go through the output helper.
    void a_recording_saved_onto_a_fifo_is_refused() {
        studio::StudioWindow window(socket_);
        window.start();
        QTRY_VERIFY(window.connect_dialog()->isVisible());
        QTest::keyClick(window.connect_dialog(), Qt::Key_Return);
        QTRY_VERIFY(window.client().connected());
        const std::string fifo = dir_ / "fifo.csv";
        QCOMPARE(::mkfifo(fifo.c_str(), 0644), 0);
        // Opening the reading end without blocking succeeds with no writer present. With a reader
        // there, a save that wrongly opened the FIFO would go through and leave bytes to find,
        // instead of hanging.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        child<QLineEdit>(&window, "file_edit")->setText(QString::fromStdString(fifo));
        // Emptied so that the last entry read below comes from this slot's failed save.
        ui::DialogService::clear_history();
        QSignalSpy replies(&window.client(), &studio::StudioClient::replied);
        QTest::mouseClick(child<QPushButton>(&window, "record_button"), Qt::LeftButton);
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(control_->advance(500), S_OK);
        QTRY_VERIFY(window.client().recorded_frames() > 0);
        QTest::mouseClick(child<QPushButton>(&window, "stop_button"), Qt::LeftButton);
        QTRY_COMPARE(child<QLabel>(&window, "message_label")->text(), QStringLiteral("The recording was not saved."));
        char byte = 0;
        // 0 means no writer and -1 an error such as no data yet; only 1 would show that something
        // was written.
        QVERIFY(::read(reader, &byte, 1) <= 0);
        ::close(reader);
        const auto& shown = ui::DialogService::history();
        QVERIFY(!shown.empty());
        // The label says only that the save failed; the reason is in the dialog's text.
        QVERIFY2(shown.back().text.contains(QStringLiteral("is not a regular file")), qPrintable(shown.back().text));
    }

    // On the application's dark theme, its dialog too, every text readable.
    void the_studio_shares_the_dark_theme() {
        studio::StudioWindow window(socket_);
        window.start();
        QTRY_VERIFY(window.connect_dialog()->isVisible());
        // The dialog is a window of its own, so a grab of the main window does not show it and
        // each is measured separately.
        for (QWidget* w : std::initializer_list<QWidget*>{&window, window.connect_dialog()}) {
            const QColor background = test_support::dominant_colour(w->grab().toImage());
            // Luminance runs from 0 for black to 1 for white. A middle grey of 128 already gives
            // about 0.22 and would fail.
            QVERIFY2(test_support::luminance(background) < 0.2, qPrintable(background.name()));
            const QStringList bad = test_support::unreadable_labels(*w);
            QVERIFY2(bad.isEmpty(), qPrintable(bad.join(", ")));
        }
        window.connect_dialog()->reject();
    }

    // Played once to its end: the studio says "Finished", the runtime goes
    // back to its own worker, and the position stands at the length.
    void a_playback_without_loop_finishes_and_gives_the_sensor_back() {
        studio::StudioWindow window(socket_);
        window.start();
        QTRY_VERIFY(window.connect_dialog()->isVisible());
        QTest::keyClick(window.connect_dialog(), Qt::Key_Return);
        QTRY_VERIFY(window.client().connected());
        // Gives the sensor a current frame, so that own_x is the live figure's position.
        QCOMPARE(control_->advance(100), S_OK);
        const float own_x = hip_x();

        const std::string file = dir_ / "once.csv";
        recording::Recording marked;
        marked.frames = {test_support::marker_frame(1, 0, 1.25f), test_support::marker_frame(1, 500, 1.5f)};
        std::string error;
        QVERIFY(recording::save_recording(file, marked, error));
        child<QLineEdit>(&window, "file_edit")->setText(QString::fromStdString(file));
        child<QCheckBox>(&window, "loop_check")->setChecked(false);
        QSignalSpy replies(&window.client(), &studio::StudioClient::replied);
        QTest::mouseClick(child<QPushButton>(&window, "play_button"), Qt::LeftButton);
        QTRY_COMPARE(replies.count(), 1);
        // The two labels that count a recording now describe the file: its length, 500 ms from
        // first to last frame, and its 2 frames.
        QVERIFY(child<QLabel>(&window, "record_time")->text().endsWith(QStringLiteral(" / 00:00.5")));
        QCOMPARE(child<QLabel>(&window, "record_frames")->text(), QStringLiteral("2 frames"));
        QCOMPARE(control_->advance(100), S_OK);
        QCOMPARE(hip_x(), 1.25f);

        // With the 100 ms above this makes 1600 ms, well past the 500 ms end; with the loop on, it
        // would still be playing.
        QCOMPARE(control_->advance(1500), S_OK);
        QTRY_VERIFY(child<QLabel>(&window, "message_label")->text().startsWith(QStringLiteral("Finished")));
        // The position stops at the recording's length and does not follow the 1600 ms that have
        // passed.
        QCOMPARE(child<QLabel>(&window, "record_time")->text(), QStringLiteral("00:00.5 / 00:00.5"));
        QVERIFY(child<QPushButton>(&window, "play_button")->isEnabled());
        QVERIFY(!child<QPushButton>(&window, "pause_button")->isEnabled());
        // The timer must stop with the playback, or it could go on updating a position that no
        // longer moves.
        QVERIFY(!window.position_timer()->isActive());
        QCOMPARE(control_->advance(100), S_OK);
        QVERIFY2(std::abs(hip_x() - own_x) < 0.05f, "the runtime's own worker again");
    }

private:
    // Takes the sensor's next frame without waiting, so a slot advances time first when it wants
    // to see a change.
    float hip_x() { return test_support::delivered_hip_x(sensor_); }

    // Declared before socket_, whose initialiser uses it, and before the runtime, so the folder is
    // removed only after both are destroyed.
    test_support::TempDir dir_{"posturion-studio"};
    const std::string socket_ = dir_ / "runtime.sock";
    nui::RuntimeLibrary runtime_;
    // Built on runtime_'s handle. Being declared after it, it is destroyed first, while the
    // library object still exists.
    std::unique_ptr<sim::SimControl> control_;
    // An owned reference that no destructor releases; cleanupTestCase does it.
    INuiSensor* sensor_ = nullptr;
    HANDLE event_ = nullptr;
};

QTEST_MAIN(StudioWindowTest)
#include "studio_window_test.moc"
