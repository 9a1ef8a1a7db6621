#include "tracker/skeleton_tracker.h"

Tskeleton_tracker::Tskeleton_tracker(QWidget* parent) : QMdiSubWindow(parent) {
    setObjectName(QStringLiteral("Tskeleton_tracker"));
    setWindowTitle(QStringLiteral("Skeleton Tracker"));
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}
