// CPU time of the whole application over the simulated sensor: the main
// window with the tracker, both camera views and the OWAS window open and
// observing, then with each view alone. Not a Google Benchmark: it needs a
// window manager and a screen of a given size, so bench/desktop_cpu.sh starts
// it under Xvfb with openbox. Prints one Markdown table.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/principal.h"
#include "nui/runtime_binding.h"
#include "owas/owas_window.h"
#include "tracker/scene/scene_viewer.h"
#include "tracker/skeleton_tracker.h"
#include "views/form_depth.h"
#include "views/form_rgb.h"

namespace {

// User and system time of every thread of this process, and of the main
// thread alone, in seconds.
struct CpuTimes {
    double process = 0;
    double main_thread = 0;
    double llvmpipe = 0;  // Mesa's rasteriser threads
};

double thread_seconds(const std::string& stat_path) {
    QFile f(QString::fromStdString(stat_path));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = f.readAll();
    // Fields after the command name in parentheses: utime is the 14th, stime the 15th.
    const int close = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

CpuTimes cpu_now() {
    CpuTimes t;
    t.process = thread_seconds("/proc/self/stat");
    t.main_thread = thread_seconds("/proc/self/task/" + std::to_string(getpid()) + "/stat");
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(tasks)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string task = std::string("/proc/self/task/") + e->d_name;
            QFile comm(QString::fromStdString(task + "/comm"));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("llvmpipe"))
                t.llvmpipe += thread_seconds(task + "/stat");
        }
        closedir(tasks);
    }
    return t;
}

// Counts paints of a widget: how often a view showed something.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) : QObject(w) { w->installEventFilter(this); }
    long count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Runs the event loop for ms milliseconds, sleeping while it has nothing to do.
void wait_ms(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Phase {
    const char* name;
    bool tracker, colour, depth;
};

}  // namespace

int main(int argc, char** argv) {
    scene::limit_software_rasteriser_threads();  // as the application does
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const QString bin = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QCoreApplication::applicationDirPath();
    const QString runtime = QDir(bin).filePath(QString::fromLatin1(nui::kSimRuntimeFileName));

    TPrincipal w(runtime);
    if (!w.started())
        return EXIT_FAILURE;
    w.create_windows();
    w.show();
    wait_ms(4000);  // the start step shows the colour view and the tracker
    w.findChild<QAbstractButton*>(QStringLiteral("button_all"))->click();
    w.owas_button_clicked();
    // "reba" as the third argument also opens the REBA window (its button is never shown).
    if (argc > 3 && QLatin1String(argv[3]) == QLatin1String("reba"))
        w.findChild<QAbstractButton*>(QStringLiteral("button_reba"))->click();
    wait_ms(1500);

    Tskeleton_tracker* tracker = w.skeleton_tracker();
    const auto sw = [](QWidget* window) { return window->findChild<QAbstractButton*>(QStringLiteral("switch_view")); };
    PaintCounter colour_paints(w.form_rgb()->image());
    PaintCounter depth_paints(w.form_depth()->image());

    const Phase phases[] = {
        {"tracker, colour, depth, OWAS", true, true, true}, {"views Off, OWAS observing", false, false, false},
        {"colour view alone (On)", false, true, false},     {"depth view alone (On)", false, false, true},
        {"tracker alone (On)", true, false, false},
    };
    // DESKTOP_CPU_ROWS=1,4 measures only those rows (counted from 0), e.g. under a profiler.
    const QStringList rows = qEnvironmentVariable("DESKTOP_CPU_ROWS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    std::printf("Screen %d x %d, %d s per row, simulated sensor at 30 frames a second.\n\n", screen.width(),
                screen.height(), seconds);
    std::printf("| open and On | process, %% of a core | UI thread, %% | llvmpipe threads, %% | colour paints/s | "
                "depth paints/s | 3D "
                "frames/s | tracker FPS label |\n|---|---|---|---|---|---|---|---|\n");
    for (const Phase& p : phases) {
        if (!rows.isEmpty() && !rows.contains(QString::number(&p - phases)))
            continue;
        sw(tracker)->setChecked(p.tracker);
        sw(w.form_rgb())->setChecked(p.colour);
        sw(w.form_depth())->setChecked(p.depth);
        wait_ms(3000);
        const long c0 = colour_paints.count, d0 = depth_paints.count;
        const auto f0 = tracker->viewer()->frames_rendered();
        const CpuTimes t0 = cpu_now();
        QElapsedTimer wall;
        wall.start();
        wait_ms(seconds * 1000);
        const CpuTimes t1 = cpu_now();
        const double s = static_cast<double>(wall.elapsed()) / 1000.0;
        const QString fps = tracker->findChild<QWidget*>(QStringLiteral("label_fps"))->property("text").toString();
        std::printf("| %s | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %s |\n", p.name,
                    100.0 * (t1.process - t0.process) / s, 100.0 * (t1.main_thread - t0.main_thread) / s,
                    100.0 * (t1.llvmpipe - t0.llvmpipe) / s, (colour_paints.count - c0) / s,
                    (depth_paints.count - d0) / s, static_cast<double>(tracker->viewer()->frames_rendered() - f0) / s,
                    p.tracker ? qPrintable(fps) : "-");
        std::fflush(stdout);
    }
    return EXIT_SUCCESS;
}
