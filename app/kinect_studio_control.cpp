#include "app/kinect_studio_control.h"

#include <QGuiApplication>
#include <QMargins>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/x11_windows.h"
#include "platform/clock.h"
#include "ui/dialog_service.h"

namespace app {
namespace {

constexpr int kWaitTickMs = 100;

std::int64_t now_ms() { return platform::Clock::instance().monotonic_ms(); }

// The main window's screen, or the primary one before it is shown.
QRect available_area(const QWidget* main) {
    // With no screen at all the result is an empty rectangle, which move_on_screen takes as a sign
    // not to limit the position.
    const QScreen* screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The screen rectangles of main's visible controls: whatever takes a click
// (buttons, boxes, sliders, tables), the menu bar, and each child window
// whole (its title bar's buttons, its pictures and its 3D view take clicks too).
std::vector<QRect> control_rects(const QWidget* main) {
    std::vector<QRect> rects;
    if (!main)
        return rects;
    for (const QWidget* w : main->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != main || w->size().isEmpty())
            continue;
        if (qobject_cast<const QMdiArea*>(w))
            continue;
        if (qobject_cast<const QMdiSubWindow*>(w)) {
            rects.emplace_back(w->mapToGlobal(QPoint(0, 0)), w->size());
            continue;
        }
        const bool control = (w->focusPolicy() & Qt::ClickFocus) != 0 || qobject_cast<const QMenuBar*>(w);
        if (control)
            rects.emplace_back(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
    return rects;
}

// The window manager puts the frame where the window is moved to, so the
// window itself lies a title bar lower (and a border wider) than asked.
constexpr QMargins kFrame(4, 0, 4, 32);

// How many pixels of controls a window at r covers (overlaps counted twice).
long covered(const QRect& r, const std::vector<QRect>& controls) {
    const QRect framed = r.marginsAdded(kFrame);
    long pixels = 0;
    for (const QRect& c : controls) {
        const QRect both = c.intersected(framed);
        pixels += static_cast<long>(both.width()) * both.height();
    }
    return pixels;
}

}  // namespace

QPoint KinectStudioControl::free_place(QRect wanted, const QWidget* main, QRect area) {
    if (area.isValid()) {
        wanted.moveLeft(std::max(area.left(), std::min(wanted.x(), area.right() + 1 - wanted.width())));
        wanted.moveTop(std::max(area.top(), std::min(wanted.y(), area.bottom() + 1 - wanted.height())));
    }
    const std::vector<QRect> controls = control_rects(main);
    if (covered(wanted, controls) == 0 || !area.isValid())
        return wanted.topLeft();
    // The nearest free place on a grid over the screen's free area; on a
    // screen full of controls, the place that covers the least of them.
    constexpr int kStep = 16;
    std::optional<QPoint> best;
    long best_covered = 0, best_distance = 0;
    QRect r = wanted;
    for (int y = area.top(); y + wanted.height() <= area.bottom() + 1; y += kStep) {
        for (int x = area.left(); x + wanted.width() <= area.right() + 1; x += kStep) {
            r.moveTo(x, y);
            const long dx = x - wanted.x(), dy = y - wanted.y();
            const long distance = dx * dx + dy * dy;
            const long pixels = covered(r, controls);
            if (!best || pixels < best_covered || (pixels == best_covered && distance < best_distance)) {
                best = QPoint(x, y);
                best_covered = pixels;
                best_distance = distance;
            }
        }
    }
    return best.value_or(wanted.topLeft());
}

KinectStudioControl::KinectStudioControl(Host host, QObject* parent) : QObject(parent), host_(std::move(host)) {
    timerkinect_ = new QTimer(this);
    timerkinect_->setObjectName(QStringLiteral("Timerkinect"));
    timerkinect_->setSingleShot(true);
    timerkinect_->setInterval(200);
    connect(timerkinect_, &QTimer::timeout, this, &KinectStudioControl::Timerkinect);
    placement_ = new QTimer(this);
    placement_->setObjectName(QStringLiteral("kinect_studio_placement"));
    placement_->setSingleShot(true);
    placement_->setInterval(100);
    connect(placement_, &QTimer::timeout, this, &KinectStudioControl::place);
    wait_ = new QTimer(this);
    wait_->setInterval(kWaitTickMs);
    connect(wait_, &QTimer::timeout, this, &KinectStudioControl::wait_tick);
    watch_ = new QTimer(this);
    watch_->setObjectName(QStringLiteral("kinect_studio_watch"));
    watch_->setInterval(1000);
    connect(watch_, &QTimer::timeout, this, &KinectStudioControl::watch_tick);
    watch_->start();
}

void KinectStudioControl::watch_tick() {
    if (starting() || placement_->isActive() || !x11())
        return;
    if (const auto window = x11_->find(kStudioWindowTitle); window && window != docked_)
        dock();
}

// Defined here, where X11Windows is a complete type, because the unique_ptr member has to be able
// to delete it.
KinectStudioControl::~KinectStudioControl() = default;

// The phase stays Idle during the 200 ms delay, and starting a running timer restarts it, so quick
// repeated clicks lead to a single launch.
void KinectStudioControl::start() const {
    // A start that still waits is not begun again.
    if (phase_ == Phase::Idle)
        timerkinect_->start();
}

X11Windows* KinectStudioControl::x11() {
    // Made on first need and then kept, even when it is not ok: in that case later calls return
    // null without trying again.
    if (!x11_ && QGuiApplication::platformName() == QLatin1String("xcb"))
        x11_ = std::make_unique<X11Windows>();
    return x11_ && x11_->ok() ? x11_.get() : nullptr;
}

bool KinectStudioControl::have_x11() {
    if (x11())
        return true;
    if (!no_x11_said_) {
        no_x11_said_ = true;
        ui::DialogService::information(
            host_.main, QStringLiteral("Kinect Studio's windows can only be found on an X11 desktop (or Wayland "
                                       "with XWayland). Kinect Studio starts, but Posturion cannot answer its "
                                       "connection dialog or dock its window."));
    }
    return false;
}

void KinectStudioControl::Timerkinect() {
    timerkinect_->stop();
    if (host_.recuerda_estado)
        host_.recuerda_estado();
    const std::string path = host_.ruta_kinect_studio ? host_.ruta_kinect_studio() : std::string();
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        ui::DialogService::error(host_.main, QString::fromLatin1(kStudioMissingMessage));
        end_start({});
        return;
    }
    const bool x11 = have_x11();
    if (x11) {
        if (const auto AppWnd = x11_->find(kStudioWindowTitle)) {
            // Already running: a topmost strip 300 pixels wide, where it stands.
            x11_->make_topmost(AppWnd);
            x11_->resize(AppWnd, 300, 0);
            docked_ = AppWnd;
            end_start({});
            return;
        }
    }
    if (!QProcess::startDetached(QString::fromStdString(path), {})) {
        end_start({});
        return;
    }
    if (!x11) {
        end_start({});
        return;
    }
    phase_ = Phase::WaitWindow;
    phase_started_ms_ = now_ms();
    wait_->start();
}

void KinectStudioControl::wait_tick() {
    const bool late = now_ms() - phase_started_ms_ > kStudioWaitMs;
    switch (phase_) {
    case Phase::Idle: wait_->stop(); return;
    case Phase::WaitWindow:
        if (x11_->find(kStudioWindowTitle)) {
            phase_ = Phase::WaitDialog;
            phase_started_ms_ = now_ms();
        } else if (late) {
            end_start(
                QStringLiteral("Kinect Studio did not show its window within %1 seconds.").arg(kStudioWaitMs / 1000));
        }
        return;
    case Phase::WaitDialog:
    case Phase::WaitDialogGone:
        if (const auto AppWnd2 = x11_->find(kStudioDialogTitle)) {
            if (late) {
                end_start(QStringLiteral("Kinect Studio's dialog \"%1\" did not close within %2 seconds.")
                              .arg(QString::fromLatin1(kStudioDialogTitle))
                              .arg(kStudioWaitMs / 1000));
                return;
            }
            if (phase_ == Phase::WaitDialog) {
                phase_ = Phase::WaitDialogGone;
                phase_started_ms_ = now_ms();
            }
            // Enter again, until the dialog closes.
            x11_->post_enter(AppWnd2);
        } else if (phase_ == Phase::WaitDialogGone) {
            placement_->start();
            end_start({});
        } else if (late) {
            end_start(QStringLiteral("Kinect Studio did not show its dialog \"%1\" within %2 seconds.")
                          .arg(QString::fromLatin1(kStudioDialogTitle))
                          .arg(kStudioWaitMs / 1000));
        }
        return;
    }
}

void KinectStudioControl::end_start(const QString& error) {
    // Polling stops and the phase is reset before any message opens, so no tick can carry on the
    // old start while the message is up. An empty error means a quiet end.
    wait_->stop();
    phase_ = Phase::Idle;
    if (!error.isEmpty())
        ui::DialogService::error(host_.main, error);
    if (host_.pon_estado)
        host_.pon_estado();
}

void KinectStudioControl::place() {
    placement_->stop();
    if (!x11() || !host_.windows_panel || !host_.applications_panel)
        return;
    if (const auto AppWnd = x11_->find(kStudioWindowTitle)) {
        // The panels' own coordinates, taken as screen coordinates.
        const QRect w = host_.windows_panel->geometry();
        const QRect a = host_.applications_panel->geometry();
        x11_->make_topmost(AppWnd);
        move_on_screen(AppWnd, w.x() + w.width() + 5, a.y() + a.height() + 40);
    }
}

void KinectStudioControl::dock() {
    if (!host_.main || !host_.devices_panel || starting() || !x11())
        return;
    if (const auto AppWnd = x11_->find(kStudioWindowTitle)) {
        const QRect main = host_.main->frameGeometry();
        const QPoint at = host_.devices_panel->mapTo(host_.main, QPoint(0, 0));
        x11_->make_topmost(AppWnd);
        move_on_screen(AppWnd, main.x() + at.x() + host_.devices_panel->width() + 10, main.y() + at.y() + 25);
    }
}

// The studio's strip goes where it is asked, but never past the screen's edge (the main
// window's right-hand panels are narrower than the strip, so beside a maximised main window its
// Record and Play buttons would be cut off) and never over a control of the main window.
void KinectStudioControl::move_on_screen(std::uint64_t window, int x, int y) {
    docked_ = window;
    if (const auto size = x11_->geometry(window)) {
        const QPoint at = free_place(QRect(x, y, size->width, size->height), host_.main, available_area(host_.main));
        x = at.x();
        y = at.y();
    }
    x11_->move(window, x, y);
}

void KinectStudioControl::close_studio() {
    if (X11Windows* x = x11())
        if (const auto AppWnd = x->find(kStudioWindowTitle))
            x->post_close(AppWnd);
}

}  // namespace app
