// The tracker window's settings panel: one class per section, each building
// its widgets and exposing the controls the window wires.
#pragma once

#include <QFrame>
#include <QGroupBox>

#include <array>

#include "tracker/core/tracker_core.h"
#include "tracker/core/virtual_sensor.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace tracker_panels {

// The camera target's Desp X, Y and Z that "Restore" puts back.
inline constexpr std::array<int, 3> kCameraTargetDefaults = {0, 7, 0};

// "Skeletons": the four skeleton options, as o holds them.
class SkeletonsSection : public QGroupBox {
    Q_OBJECT
public:
    explicit SkeletonsSection(const tracker::TrackerOptions& o);

    QCheckBox* centered = nullptr;
    QCheckBox* seated = nullptr;
    QCheckBox* all_skeletons = nullptr;
    QCheckBox* mixed = nullptr;
};

// "Skeleton Rendering": constant limb length, height and the two widths.
class RenderingSection : public QGroupBox {
    Q_OBJECT
public:
    explicit RenderingSection(const tracker::TrackerOptions& o);

    QCheckBox* const_limb_length = nullptr;
    QSpinBox* height = nullptr;
    QSpinBox* lines_width = nullptr;
    QSpinBox* joints_width = nullptr;
};

// "Smoothing": the five smoothing edits at their defaults.
class SmoothingSection : public QGroupBox {
    Q_OBJECT
public:
    SmoothingSection();

    std::array<QSpinBox*, 5> edits{};  // smoothing, correction, prediction, jitter, max deviation
};

// "Camera Target": the target in tenths of a metre and "Restore".
class CameraTargetSection : public QGroupBox {
    Q_OBJECT
public:
    CameraTargetSection();

    std::array<QSpinBox*, 3> target{};
    QPushButton* restore = nullptr;
};

// "Environment": the mesh import, its visibility and its pose.
class EnvironmentSection : public QGroupBox {
    Q_OBJECT
public:
    EnvironmentSection();

    QPushButton* import = nullptr;
    QCheckBox* show = nullptr;
    std::array<QSpinBox*, 6> pose{};  // Desp X, Y, Z, Rot X, Y, Z
};

// "Sensors": the virtual sensor's table filled from vs, and the editors of
// its selected row.
class SensorsSection : public QGroupBox {
    Q_OBJECT
public:
    explicit SensorsSection(const tracker::VirtualSensor& vs);

    QTableWidget* table = nullptr;
    QLineEdit* name = nullptr;
    std::array<QComboBox*, 2> joints{};
    std::array<QSpinBox*, 9> numbers{};  // Pos, Rot and Size, X to Z
    QCheckBox* enabled = nullptr;
    QCheckBox* visible = nullptr;
    QCheckBox* colocar = nullptr;
};

// The configuration-file buttons beneath the sections.
class FileButtons : public QWidget {
    Q_OBJECT
public:
    FileButtons();

    QPushButton* save_default = nullptr;
    QPushButton* open_default = nullptr;
    QPushButton* save_as = nullptr;
    QPushButton* open_configuration = nullptr;
};

// The panel the settings button shows over the window (hidden at first): the
// sections scroll inside it and the file buttons stay in sight.
class SettingsPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 557;
    static constexpr int kHeight = 434;

    SettingsPanel(const tracker::TrackerOptions& o, const tracker::VirtualSensor& vs, QWidget* parent);

    SkeletonsSection* skeletons = nullptr;
    RenderingSection* rendering = nullptr;
    SmoothingSection* smoothing = nullptr;
    CameraTargetSection* camera_target = nullptr;
    EnvironmentSection* environment = nullptr;
    SensorsSection* sensors = nullptr;
    FileButtons* files = nullptr;
};

}  // namespace tracker_panels
