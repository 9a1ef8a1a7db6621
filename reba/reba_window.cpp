#include "reba/reba_window.h"

Treba::Treba(QWidget* parent) : QMdiSubWindow(parent) {
    setObjectName(QStringLiteral("Treba"));
    setWindowTitle(QStringLiteral("REBA Postural Assessment"));
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}
