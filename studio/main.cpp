// posturion-studio: records from and plays into a running Posturion NUI.
#include <QApplication>

#include "recording/studio_link.h"
#include "studio/studio_window.h"
#include "ui/theme.h"

// Builds the Qt application and one studio window on the default socket path, then runs the event
// loop; the dark palette is set first, so the window's widgets start with it.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(studio::kMainWindowTitle));
    QApplication::setApplicationVersion(QStringLiteral(POSTURION_VERSION));
    QApplication::setPalette(ui::dark_palette());
    studio::StudioWindow window(studio_link::default_socket_path());
    window.start();
    return QApplication::exec();
}
