// The studio link end to end with the main window: what the studio records
// while the OWAS window observes the simulated worker, and a recording the
// studio plays into the runtime, give posturion-assess the codes the window
// showed. Time is manual; the window's timers are stepped by hand on the
// assessment's schedule (a tracker tick per frame, an observation every 200 ms).
#include <dlfcn.h>

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/principal.h"
#include "assess/assess_cli.h"
#include "owas/owas_window.h"
#include "recording/recording.h"
#include "runtimes/sim/sim_control.h"
#include "studio/studio_client.h"
#include "tests/assess/assess_test_util.h"
#include "tests/support/manual_clock.h"
#include "tests/support/sim_main_window.h"
#include "tracker/core/acquisition.h"
#include "tracker/skeleton_tracker.h"

namespace {

constexpr int kFrameMs = 100;  // fps = 10
constexpr int kTickMs = 200;   // five observations a second, the window's and the tool's default

struct Code {
    std::int64_t time_ms;
    int trunk, arms, legs, load, category;
    bool operator==(const Code&) const = default;
};

QString show(const std::vector<Code>& codes) {
    QStringList out;
    for (const Code& c : codes)
        out << QStringLiteral("%1:%2%3%4%5/%6")
                   .arg(c.time_ms)
                   .arg(c.trunk)
                   .arg(c.arms)
                   .arg(c.legs)
                   .arg(c.load)
                   .arg(c.category);
    return out.join(QLatin1Char(' '));
}

// Where two code sequences part, for the failure message.
QString difference(const std::vector<Code>& seen, const std::vector<Code>& assessed) {
    std::size_t n = 0;
    while (n < seen.size() && n < assessed.size() && seen[n] == assessed[n])
        ++n;
    const auto from = [n](const std::vector<Code>& v) {
        return std::vector<Code>(v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size())),
                                 v.begin() + static_cast<std::ptrdiff_t>(std::min(n + 5, v.size())));
    };
    return QStringLiteral("%1 and %2 observations, first difference at %3: window %4, assess %5")
        .arg(seen.size())
        .arg(assessed.size())
        .arg(n + 1)
        .arg(show(from(seen)), show(from(assessed)));
}

std::vector<Code> window_codes(const Towas& owas) {
    std::vector<Code> codes;
    const auto& h = owas.cycle().history();
    for (std::size_t n = 1; n <= h.size(); ++n) {
        const auto& c = h.codigo(n);
        codes.push_back({owas.cycle().chart_times()[n - 1], c.espalda, c.brazos, c.piernas, c.carga, c.riesgo});
    }
    return codes;
}

// posturion-assess on file, read back from its --codes output.
std::vector<Code> assessed_codes(const std::string& file, const assess_test::ScratchDir& dir, const QString& app_dir) {
    const std::string codes_file = dir / "codes.csv";
    std::ostringstream out, err;
    assess::Environment env;
    env.program_dir = app_dir.toStdString();
    const int rc = assess::run_assess({"--codes", codes_file, file}, env, out, err);
    if (rc != assess::kExitOk)
        qWarning("posturion-assess: %s", err.str().c_str());
    std::vector<Code> codes;
    std::istringstream csv(assess_test::read_text(codes_file));
    std::string line;
    std::getline(csv, line);  // header: num,time_ms,trunk,arms,legs,load,category
    while (std::getline(csv, line)) {
        const QStringList cells = QString::fromStdString(line).split(QLatin1Char(','));
        if (cells.size() != 7)
            qFatal("bad codes row %s", line.c_str());
        codes.push_back({cells[1].toLongLong(), cells[2].toInt(), cells[3].toInt(), cells[4].toInt(), cells[5].toInt(),
                         cells[6].toInt()});
    }
    return codes;
}

// Distinct codes seen, so a comparison of two constant runs does not pass for one.
int distinct(const std::vector<Code>& codes) {
    std::vector<std::tuple<int, int, int>> seen;
    for (const Code& c : codes) {
        const auto key = std::tuple{c.trunk, c.arms, c.legs};
        if (std::find(seen.begin(), seen.end(), key) == seen.end())
            seen.push_back(key);
    }
    return static_cast<int>(seen.size());
}

}  // namespace

class StudioAssessTest : public QObject {
    Q_OBJECT

private:
    test_support::ManualTimeRig rig_;
    // The application's clock moves with the simulated frames, so a slow
    // machine never makes a frame look stale between two ticks.
    test_support::ScopedManualClock clock_;
    assess_test::ScratchDir dir_;
    std::string socket_;

    // The window with its own timers stopped: only the test ticks it.
    std::unique_ptr<TPrincipal> start(const QByteArray& config) {
        auto w = rig_.start(config);
        test_support::main_sensor_only(*w);
        w->skeleton_tracker()->acquisition_timer()->stop();
        w->owas()->observation_timer()->stop();
        return w;
    }

    // Frame number frame (0: the recording's first) through the tracker; at
    // each multiple of the observation interval after it, an observation.
    void step(TPrincipal& w, int frame) {
        QCOMPARE(rig_.control().advance(kFrameMs), S_OK);
        clock_.advance_ms(kFrameMs);
        w.skeleton_tracker()->Timer1Timer();
        if (frame > 0 && frame % (kTickMs / kFrameMs) == 0)
            w.owas()->Timer1Timer();
    }

    bool connect(studio::StudioClient& client) {
        QString error;
        if (!client.connect_to(socket_, error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        return client.sensors() == 1;  // the greeting is answered within connect_to
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(rig_.init());
        socket_ = dir_ / "runtime.sock";
        const QString path =
            qEnvironmentVariable("POSTURION_BIN_DIR") + QLatin1Char('/') + QLatin1String(nui::kSimRuntimeFileName);
        void* handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY(handle);
        const auto open = reinterpret_cast<PosturionStudioLinkOpenFn>(dlsym(handle, kStudioLinkOpenExport));
        QVERIFY(open);
        const char* error = open(socket_.c_str());
        QVERIFY2(!error, error);
    }

    void recorded_from_the_studio_assesses_as_the_window_observed() {
        const auto w = start("[runtime]\nfps = 10\nscenario = work-cycle\nnoise = 0\n[sensor]\n");
        // Into the work cycle, where the worker is tracked.
        for (int i = 1; i <= 20; ++i)
            step(*w, 1);  // an odd frame: no observation yet
        QVERIFY(w->acquisition().core().skeleton_tracked);
        QCOMPARE(w->owas()->cycle().num_observaciones(), 0);

        studio::StudioClient client;
        QVERIFY(connect(client));
        QSignalSpy replies(&client, &studio::StudioClient::replied);
        client.record();
        QVERIFY(replies.wait(5000));
        // The recording's time 0 is the first frame after this; tick k falls on k x 200 ms.
        constexpr int kFrames = 150;
        for (int i = 0; i < kFrames; ++i)
            step(*w, i);
        QSignalSpy stopped(&client, &studio::StudioClient::recording_stopped);
        client.stop();
        QVERIFY(stopped.wait(5000));
        QCOMPARE(client.recorded_frames(), std::int64_t{kFrames});

        const std::string file = dir_ / "recorded.csv";
        {
            std::ofstream out(file, std::ios::binary);
            out << client.recorded_text();
        }
        const auto loaded = recording::load_recording(file);
        QVERIFY2(loaded, loaded.error.text().c_str());
        QCOMPARE(static_cast<int>(loaded.value->frames.size()), kFrames);
        QCOMPARE(loaded.value->frames.back().time_ms, std::int64_t{(kFrames - 1) * kFrameMs});

        const auto seen = window_codes(*w->owas());
        const auto assessed = assessed_codes(file, dir_, w->owas()->application_folder());
        QVERIFY2(seen.size() >= 70, qPrintable(show(seen)));
        QVERIFY2(distinct(seen) >= 2, qPrintable(show(seen)));
        QVERIFY2(seen == assessed, qPrintable(difference(seen, assessed)));
    }

    void a_recording_played_from_the_studio_drives_the_window_as_assessed() {
        // Another person's task: arms and knees changing every 0.4 to 1.1 s.
        recording::Recording rec;
        for (std::int64_t t = 0; t <= 12000; t += kFrameMs) {
            assess_test::Posture posture;
            posture.knee_flexion = static_cast<double>((t / 400) % 4) * 30.0;
            posture.left_arm_up = (t / 700) % 2 == 1;
            posture.right_arm_up = (t / 1100) % 2 == 1;
            rec.frames.push_back(assess_test::frame(t, posture));
        }
        const std::string file = dir_ / "played.csv";
        std::string error;
        QVERIFY(recording::save_recording(file, rec, error));
        const auto loaded = recording::load_recording(file);
        QVERIFY2(loaded, loaded.error.text().c_str());

        const auto w = start("[runtime]\nfps = 10\nscenario = standing\nnoise = 0\n[sensor]\n");
        studio::StudioClient client;
        QVERIFY(connect(client));
        QSignalSpy replies(&client, &studio::StudioClient::replied);
        QString why;
        QVERIFY2(client.play(*loaded.value, false, why), qPrintable(why));
        QVERIFY(replies.wait(5000));
        QCOMPARE(replies.at(0).at(0).toString(), QStringLiteral("playing %1 frames").arg(rec.frames.size()));
        const int frames = static_cast<int>(rec.frames.size());
        for (int i = 1; i < frames; ++i)
            step(*w, i);
        QVERIFY(w->acquisition().core().skeleton_tracked);

        const auto seen = window_codes(*w->owas());
        const auto assessed = assessed_codes(file, dir_, w->owas()->application_folder());
        QVERIFY2(seen.size() >= 55, qPrintable(show(seen)));
        QVERIFY2(distinct(seen) >= 4, qPrintable(show(seen)));
        QVERIFY2(seen == assessed, qPrintable(difference(seen, assessed)));
        client.stop();
    }
};

QTEST_MAIN(StudioAssessTest)
#include "studio_assess_test.moc"
