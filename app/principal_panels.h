// The main window's panels and menus: each builds its part of the layout and
// exposes the controls the window wires.
#pragma once

#include <QGroupBox>
#include <QWidget>

#include <initializer_list>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSpinBox;

namespace app {

class DeviceGrid;

// The product name on a dark band with a red rule, as wide as the window.
class Header : public QWidget {
    Q_OBJECT
public:
    Header();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Devices Control": the device grid with its two notices over it, the count
// of connected devices, the tracking options and "Restart devices".
class DevicesControl : public QGroupBox {
    Q_OBJECT
public:
    DevicesControl();

    DeviceGrid* grid = nullptr;
    QLabel* no_devices = nullptr;
    QLabel* restarting = nullptr;
    QLabel* connected_count = nullptr;
    QCheckBox* seated = nullptr;
    QCheckBox* near_mode = nullptr;
    QCheckBox* all_skeletons = nullptr;
    QSpinBox* event_wait = nullptr;
    QPushButton* restart = nullptr;
};

// A titled column of buttons, top-aligned.
class ButtonColumn : public QGroupBox {
    Q_OBJECT
protected:
    ButtonColumn(const QString& title, const QString& object_name);
    // Lays the buttons out top to bottom.
    void stack(std::initializer_list<QPushButton*> buttons);
};

// "Windows": one button per view, "All" and "Kinect Studio".
class WindowsPanel : public ButtonColumn {
    Q_OBJECT
public:
    WindowsPanel();

    QPushButton* rgb = nullptr;
    QPushButton* depth = nullptr;
    QPushButton* tracker = nullptr;
    QPushButton* all = nullptr;
    QPushButton* kinect_studio = nullptr;
};

// "Applications": "OWAS"; "REBA" and "SEATED" stay hidden.
class ApplicationsPanel : public ButtonColumn {
    Q_OBJECT
public:
    ApplicationsPanel();

    QPushButton* owas = nullptr;
    QPushButton* reba = nullptr;
    QPushButton* seated = nullptr;
};

// The expander: a title bar with its collapse and expand links over the
// three panels side by side.
class Expander : public QWidget {
    Q_OBJECT
public:
    Expander();

    QWidget* bar = nullptr;
    QLabel* collapse = nullptr;
    QLabel* expand = nullptr;
    QWidget* content = nullptr;
    DevicesControl* devices = nullptr;
    WindowsPanel* windows = nullptr;
    ApplicationsPanel* applications = nullptr;
};

// The menu bar's menus and their entries, added to bar.
struct MainMenus {
    explicit MainMenus(QMenuBar* bar);

    QMenu* file = nullptr;
    QAction* kinect_studio = nullptr;
    QAction* exit = nullptr;
    QMenu* windows = nullptr;
    QAction* rgb = nullptr;
    QAction* depth = nullptr;
    QAction* tracker = nullptr;
    QMenu* applications = nullptr;
    QAction* owas = nullptr;
    QMenu* help = nullptr;
    QAction* manual = nullptr;
    QAction* about = nullptr;
};

}  // namespace app
