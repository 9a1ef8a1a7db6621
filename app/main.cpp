#include <dlfcn.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/display_check.h"
#include "app/options.h"
#include "app/principal.h"
#include "nui/runtime_binding.h"
#include "recording/studio_link.h"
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
    bool platform_option = false;
    for (int i = 1; i < argc; ++i)
        platform_option = platform_option || std::string(argv[i]).rfind("-platform", 0) == 0;
    if (const std::string why = app::missing_display(); !why.empty() && !platform_option) {
        std::fprintf(stderr, app::kNeedsDisplayMessage, why.c_str());
        return EXIT_FAILURE;
    }

    QApplication application(argc, argv);  // takes Qt's own options out of argv
    QApplication::setApplicationName(QString::fromLatin1(app::kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(POSTURION_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("posturion"));

    // Read again without Qt's own options, which QApplication took out.
    const app::Options options = app::parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.error.empty()) {
        std::fprintf(stderr, "posturion: %s\n%s", options.error.c_str(), app::usage_text("posturion").c_str());
        return 2;
    }
    if (!options.sim.empty())
        setenv("POSTURION_SIM", options.sim.c_str(), 1);

    const std::string runtime_path =
        nui::choose_runtime_path(options.runtime, QCoreApplication::applicationDirPath().toStdString());
    TPrincipal principal(QString::fromStdString(runtime_path));
    if (!principal.started())
        return EXIT_FAILURE;
    open_studio_link(runtime_path);
    principal.create_windows();
    principal.show();
    return QApplication::exec();
}
