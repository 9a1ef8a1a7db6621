// The tracker window's panels: each builds its part of the layout and exposes
// the controls the window wires.
#pragma once

#include <QWidget>

#include <array>
#include <string>

#include "tracker/core/tracker_core.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QTableWidget;
class QToolButton;

namespace scene {
class SceneViewer;
}

namespace tracker_panels {

// The bar above: the view switch, the frame rate, the loading notice and the
// settings button.
class TopBar : public QWidget {
    Q_OBJECT
public:
    TopBar();

    QAbstractButton* view_switch = nullptr;
    QLabel* fps = nullptr;
    QLabel* loading = nullptr;
    QToolButton* settings = nullptr;
};

// The left column: the joint coordinates table filled from table, its
// legend, "Show values" and the status line.
// Above the coordinates table while "All Skeletons" is on: the table follows
// the main sensor only, so it shows no values.
inline constexpr const char* kAllSkeletonsNotice = "No values while All Skeletons is on";

class JointPanel : public QWidget {
    Q_OBJECT
public:
    JointPanel(const tracker::CoordinatesTable& table, bool show_values, const std::string& status);

    QTableWidget* coordinates = nullptr;
    // One line above the table: why it shows no values.
    QLabel* notice = nullptr;
    QCheckBox* show_values = nullptr;
    QLabel* status = nullptr;
};

// The 3D view with its overlays: the view options, the clipping warnings and
// the right-hand indicator.
class ViewPanel : public QWidget {
    Q_OBJECT
public:
    explicit ViewPanel(bool real_time);

    scene::SceneViewer* viewer = nullptr;
    QCheckBox* real_time = nullptr;
    QCheckBox* floor = nullptr;
    std::array<QLabel*, 4> warnings{};  // bottom, top, left, right
    QLabel* hand_indicator = nullptr;
};

}  // namespace tracker_panels
