// posturion-studio: records from and plays into a running Posturion NUI.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display_check.h"
#include "recording/studio_link.h"
#include "studio/studio_window.h"
#include "ui/theme.h"

namespace {

constexpr const char* kUsage =
    "Usage: posturion-studio [options]\n"
    "Records what the running Posturion NUI's sensor runtime delivers as a skeleton recording,\n"
    "and plays recordings into it (the main window's \"Kinect Studio\" starts it).\n"
    "It connects to the application through $XDG_RUNTIME_DIR/posturion-runtime.sock.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered without a display, so before Qt sees the line.
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return EXIT_SUCCESS;
        }
        if (arg == "--version" || arg == "-v") {
            std::printf("posturion-studio %s\n", POSTURION_VERSION);
            return EXIT_SUCCESS;
        }
    }
    const auto unknown = [](const char* arg) {
        std::fprintf(stderr, "posturion-studio: unknown option %s\nTry 'posturion-studio --help'.\n", arg);
        return 2;
    };
    if (const std::string why = platform::missing_display(args); !why.empty()) {
        // Without a display Qt takes none of its options: whatever is left is not understood.
        if (!args.empty())
            return unknown(args.front().c_str());
        std::fputs(platform::needs_display_message("posturion-studio", why, "").c_str(), stderr);
        return EXIT_FAILURE;
    }

    QApplication application(argc, argv);  // takes Qt's own options out of argv
    if (argc > 1)
        return unknown(argv[1]);
    QApplication::setApplicationName(QString::fromLatin1(studio::kMainWindowTitle));
    QApplication::setApplicationVersion(QStringLiteral(POSTURION_VERSION));
    QApplication::setPalette(ui::dark_palette());
    studio::StudioWindow window(studio_link::default_socket_path());
    window.start();
    return QApplication::exec();
}
