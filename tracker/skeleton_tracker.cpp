#include "tracker/skeleton_tracker.h"

#include <QTimer>

Tskeleton_tracker::Tskeleton_tracker(SensorTable& table, QWidget* parent)
    : QMdiSubWindow(parent), table_(table), acquisition_timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("Tskeleton_tracker"));
    setWindowTitle(QStringLiteral("Skeleton Tracker"));
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    acquisition_timer_->setObjectName(QStringLiteral("Timer1"));
    acquisition_timer_->setInterval(1);
    connect(acquisition_timer_, &QTimer::timeout, this, [this] { core_.tick(table_); });
}

// Filled with the scene by the window's full layout.
void Tskeleton_tracker::place_planes(const geometry::BodyPlanes&) {}
void Tskeleton_tracker::set_plane_visibility(const geometry::PlaneVisibility&) {}
