#include "owas/owas_window.h"

Towas::Towas(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Towas"));
    setWindowTitle(QStringLiteral("OWAS Postural Assessment"));
}
