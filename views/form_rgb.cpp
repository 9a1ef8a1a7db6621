#include "views/form_rgb.h"

Tform_rgb::Tform_rgb(QWidget* parent) : QMdiSubWindow(parent) {
    setObjectName(QStringLiteral("Tform_rgb"));
    setWindowTitle(QStringLiteral("RGB Map"));
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}
