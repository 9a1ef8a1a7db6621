#include <dlfcn.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/principal.h"
#include "nui/runtime_binding.h"
#include "platform/display_check.h"
#include "platform/program_files.h"
#include "recording/studio_link.h"
#include "tracker/scene/scene_viewer.h"
#include "tracker/skeleton_tracker.h"
#include "ui/auto_answer.h"

namespace {

// A runtime that offers the studio link listens for posturion-studio; one that
// does not simply lacks the export.
void open_studio_link(const std::string& runtime_path) {
    void* handle = dlopen(runtime_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return;
    using OpenFn = const char* (*)(const char*);
    const auto open = reinterpret_cast<OpenFn>(dlsym(handle, "PosturionStudioLinkOpen"));
    if (!open)
        return;
    const std::string path = studio_link::default_socket_path();
    if (path.empty()) {
        std::fputs("posturion: XDG_RUNTIME_DIR is not set, so Kinect Studio cannot connect to this application\n",
                   stderr);
        return;
    }
    if (const char* error = open(path.c_str()))
        std::fprintf(stderr, "posturion: Kinect Studio cannot connect: %s\n", error);
}

// For scripted runs (the package's smoke test): what a user would look at
// first, the main window's state and the tracker's status, one line each
// time either changes.
void log_status(TPrincipal& principal, const std::string& path) {
    if (std::FILE* out = std::fopen(path.c_str(), "a")) {
        std::fprintf(out, "posturion: process %lld\n", static_cast<long long>(QCoreApplication::applicationPid()));
        std::fclose(out);
    }
    auto* timer = new QTimer(&principal);
    auto last = std::make_shared<std::pair<QString, QString>>();
    QObject::connect(timer, &QTimer::timeout, &principal, [&principal, path, last] {
        const QString window = principal.isMaximized()
                                   ? QStringLiteral("maximised %1x%2").arg(principal.width()).arg(principal.height())
                                   : QStringLiteral("not maximised");
        const auto* status = principal.skeleton_tracker()
                                 ? principal.skeleton_tracker()->findChild<QLabel*>(QStringLiteral("label_status"))
                                 : nullptr;
        const QString tracker = status ? status->text() : QStringLiteral("none");
        if (window == last->first && tracker == last->second)
            return;
        *last = {window, tracker};
        if (std::FILE* out = std::fopen(path.c_str(), "a")) {
            std::fprintf(out, "main window: %s; tracker: %s\n", qPrintable(window), qPrintable(tracker));
            std::fclose(out);
        }
    });
    timer->start(200);
}

}  // namespace

int main(int argc, char** argv) {
    // Help and version answer without a display, so before Qt sees the line.
    const app::Options early = app::parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (early.help) {
        std::fputs(app::usage_text("posturion").c_str(), stdout);
        return EXIT_SUCCESS;
    }
    if (early.version) {
        std::printf("Posturion NUI %s\n", POSTURION_VERSION);
        return EXIT_SUCCESS;
    }

    const char* auto_answer = std::getenv("POSTURION_AUTO_ANSWER");
    if (!ui::parse_auto_answer(auto_answer).valid) {
        std::fprintf(stderr, "posturion: POSTURION_AUTO_ANSWER must be yes or no, not \"%.40s\"\n", auto_answer);
        return 2;
    }

    // Qt would abort with a hint about reinstalling; say what is missing instead.
    if (const std::string why = platform::missing_display(std::vector<std::string>(argv + 1, argv + argc));
        !why.empty()) {
        // Without a display Qt takes none of its options: a line not understood is that.
        if (!early.error.empty()) {
            std::fprintf(stderr, "posturion: %s\nTry 'posturion --help'.\n", early.error.c_str());
            return 2;
        }
        std::fputs(platform::needs_display_message("posturion", why,
                                                   "Without a display, scripts/run runs the OWAS assessment headless "
                                                   "on a simulated work cycle,\nand posturion-assess assesses a "
                                                   "recording: posturion-assess --help")
                       .c_str(),
                   stderr);
        return EXIT_FAILURE;
    }

    scene::limit_software_rasteriser_threads();
    QApplication application(argc, argv);  // takes Qt's own options out of argv
    QApplication::setApplicationName(QString::fromLatin1(app::kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(POSTURION_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.posturion.Posturion"));

    // Read again without Qt's own options, which QApplication took out.
    const app::Options options = app::parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.error.empty()) {
        std::fprintf(stderr, "posturion: %s\nTry 'posturion --help'.\n", options.error.c_str());
        return 2;
    }
    if (!options.sim.empty())
        setenv("POSTURION_SIM", options.sim.c_str(), 1);

    // The simulated runtime beside the program (the build folder) or in ../lib/posturion.
    const std::filesystem::path runtime_dir =
        platform::find_file(platform::library_dirs(platform::program_dir()), nui::kSimRuntimeFileName).parent_path();
    const std::string runtime_path = nui::choose_runtime_path(options.runtime, runtime_dir.string());
    TPrincipal principal(QString::fromStdString(runtime_path));
    if (!principal.started())
        return EXIT_FAILURE;
    open_studio_link(runtime_path);
    principal.create_windows();
    principal.show();
    if (const char* log = std::getenv("POSTURION_STATUS_LOG"); log && *log)
        log_status(principal, log);
    return QApplication::exec();
}
