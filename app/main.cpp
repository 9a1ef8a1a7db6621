#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/principal.h"
#include "nui/runtime_binding.h"

int main(int argc, char** argv) {
    // Help and version answer without a display.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(app::usage_text("posturion").c_str(), stdout);
            return EXIT_SUCCESS;
        }
        if (arg == "--version" || arg == "-v") {
            std::printf("Posturion NUI %s\n", POSTURION_VERSION);
            return EXIT_SUCCESS;
        }
    }

    QApplication app(argc, argv);  // takes Qt's own options out of argv
    QApplication::setApplicationName(QString::fromLatin1(app::kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(POSTURION_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("posturion"));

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
    principal.create_windows();
    principal.show();
    return QApplication::exec();
}
