// The skeleton tracker window, a child window of the main window's scroll area.
#pragma once

#include <QMdiSubWindow>

#include "geometry/body_geometry.h"
#include "tracker/core/tracker_core.h"

class QTimer;
struct SensorTable;

class Tskeleton_tracker : public QMdiSubWindow {
    Q_OBJECT
public:
    // table is the main window's sensor table; it outlives this window.
    explicit Tskeleton_tracker(SensorTable& table, QWidget* parent = nullptr);

    // The acquisition pipeline and the values the assessments read (joint
    // sets, coordinates table, skeleton_tracked, skeleton_actual).
    tracker::SkeletonTracker& core() { return core_; }
    const tracker::SkeletonTracker& core() const { return core_; }

    // The acquisition timer (1 ms), which goes on while the window is closed;
    // the main window pauses and restores it.
    QTimer* acquisition_timer() const { return acquisition_timer_; }

    // The four body-plane grids of the scene (sagital, frontal, troncofrontal,
    // troncosagital): an assessment places them on every evaluation and its
    // plane boxes decide which are shown (the last click in either window wins).
    void place_planes(const geometry::BodyPlanes& planes);
    void set_plane_visibility(const geometry::PlaneVisibility& visibility);

private:
    SensorTable& table_;
    tracker::SkeletonTracker core_;
    QTimer* acquisition_timer_ = nullptr;
};
