// Starting Kinect Studio from the main window and keeping its window docked
// beside it: Timerkinect's start (the periodic timers paused around it), the
// Enter answer to its connection dialog, its placement, docking on move and
// resize, and the close with the main window. Each wait ends after
// kStudioWaitMs with a message (docs/design.md).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace app {

class X11Windows;

inline constexpr const char* kStudioWindowTitle = "Kinect Studio";
inline constexpr const char* kStudioDialogTitle = "Connect to a Kinect App & Sensor";
inline constexpr const char* kStudioMissingMessage = "Error starting Kinect Studio! Is Kinect Studio installed?";
inline constexpr std::int64_t kStudioWaitMs = 30000;

class KinectStudioControl : public QObject {
    Q_OBJECT
public:
    struct Host {
        QWidget* main = nullptr;
        QWidget* windows_panel = nullptr;
        QWidget* applications_panel = nullptr;
        QWidget* devices_panel = nullptr;
        std::function<void()> recuerda_estado, pon_estado;
        std::function<std::string()> ruta_kinect_studio;
    };
    KinectStudioControl(Host host, QObject* parent);
    ~KinectStudioControl() override;

    // The "Kinect Studio" button and menu entry.
    void start() const;
    QTimer* timerkinect() const { return timerkinect_; }
    // True while a start waits for the studio's windows.
    bool starting() const { return phase_ != Phase::Idle; }
    // The main window moved or changed size; also a studio window that
    // appeared by itself (started by hand), which the watch notices.
    void dock();
    // Looks every second for a studio window not yet docked.
    QTimer* watch() const { return watch_; }

    // Where a window of size goes: wanted when it covers none of main's
    // controls and stays inside area, else the place nearest to wanted that
    // does; on a screen without such a place, the one covering the least.
    static QPoint free_place(QRect wanted, const QWidget* main, QRect area);
    // The main window closes.
    void close_studio();

private:
    enum class Phase { Idle, WaitWindow, WaitDialog, WaitDialogGone };

    void Timerkinect();
    void wait_tick();
    void place();
    void watch_tick();
    void move_on_screen(std::uint64_t window, int x, int y);
    void end_start(const QString& error);
    // The display, when the desktop has X11; says once when it has not.
    bool have_x11();
    X11Windows* x11();

    Host host_;
    QTimer* timerkinect_ = nullptr;
    QTimer* placement_ = nullptr;
    QTimer* wait_ = nullptr;
    QTimer* watch_ = nullptr;
    std::uint64_t docked_ = 0;  // the studio window placed or docked last
    std::unique_ptr<X11Windows> x11_;
    bool no_x11_said_ = false;
    Phase phase_ = Phase::Idle;
    std::int64_t phase_started_ms_ = 0;
};

}  // namespace app
