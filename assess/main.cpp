// posturion-assess: the OWAS assessment of a skeleton recording, without a window.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "assess/assess_cli.h"
#include "platform/clock.h"

#ifdef POSTURION_ASSESS_PDF
#include <QGuiApplication>

#include <cstdio>

#include "report/pdf_renderer.h"
#endif

namespace {

#ifdef POSTURION_ASSESS_PDF
// Qt only draws the PDF here; its notes about the desktop session
// (XDG_RUNTIME_DIR, platform plugins) mean nothing to the tool's user. What
// is left is a real failure and says whose it is.
void tool_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool toolkit_note = (context.category && std::string_view(context.category).starts_with("qt.")) ||
                              text.startsWith(QLatin1String("QStandardPaths:"));
    if (type == QtDebugMsg || type == QtInfoMsg || (type == QtWarningMsg && toolkit_note))
        return;
    std::fprintf(stderr, "posturion-assess: %s\n", text.toLocal8Bit().constData());
}
#endif

std::filesystem::path program_dir(const char* argv0) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return self.parent_path();
    return std::filesystem::absolute(argv0, ec).parent_path();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);

    assess::Environment env;
    env.program_dir = program_dir(argv[0]);
    env.print_datetime = platform::Clock::instance().now_datetime();
    env.show_progress = ::isatty(STDERR_FILENO) == 1;
    // The tracker's time stamps follow the recording.
    auto clock = std::make_shared<platform::ManualClock>(env.print_datetime);
    platform::Clock::set_instance(clock);
    env.clock = clock.get();

#ifdef POSTURION_ASSESS_PDF
    // Qt's PDF writer needs a QGuiApplication; the offscreen platform needs no display.
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<report::PdfRenderer> pdf;
    int qt_argc = 1;
    env.pdf_renderer = [&]() -> report::DocumentRenderer* {
        if (!pdf) {
            qInstallMessageHandler(tool_message);
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            app = std::make_unique<QGuiApplication>(qt_argc, argv);
            pdf = std::make_unique<report::PdfRenderer>();
        }
        return pdf.get();
    };
#endif

    const int code = assess::run_assess(args, env, std::cout, std::cerr);
    std::cout.flush();
    platform::Clock::set_instance(nullptr);
    return code;
}
