#include "views/form_depth.h"

Tform_depth::Tform_depth(QWidget* parent) : QMdiSubWindow(parent) {
    setObjectName(QStringLiteral("Tform_depth"));
    setWindowTitle(QStringLiteral("Depth Map"));
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}
