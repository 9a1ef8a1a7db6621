// The main window's sensor operations: the status watch, "Restart devices",
// the tilt and the sensor part of the close sequence; and its one-shot timers.
#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QTimer>

#include "app/device_grid.h"
#include "app/device_status.h"
#include "app/principal.h"
#include "app/principal_panels.h"
#include "owas/owas_window.h"
#include "tracker/skeleton_tracker.h"
#include "ui/dialog_service.h"
#include "views/form_depth.h"
#include "views/form_rgb.h"

namespace {

constexpr const char* kNewDeviceQuestion =
    "New device detected. Do you want to add this device? Detection will be stopped.";
constexpr const char* kDeviceRemovedMessage = "A device has been removed. Detection will be stopped.";

// The timer comes back stopped; the owner deletes it as its QObject parent.
QTimer* make_timer(QObject* owner, const char* name, int interval, bool single_shot) {
    auto* timer = new QTimer(owner);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(interval);
    timer->setSingleShot(single_shot);
    return timer;
}

}  // namespace

// Needs devices_ and its grid already built, since the tilt sliders are wired here. Of the timers
// made here only vigilante1_ starts at once.
void TPrincipal::build_timers() {
    vigilante1_ = make_timer(this, "vigilante1", 300, false);
    vigilante2_ = make_timer(this, "vigilante2", 1500, false);
    connect(vigilante1_, &QTimer::timeout, this, &TPrincipal::vigilante1Timer);
    connect(vigilante2_, &QTimer::timeout, this, &TPrincipal::vigilante2Timer);
    // Reports counted up to now are taken as handled, so the count alone does not trigger a check
    // at start-up.
    reports_handled_ = app::estado_reports();
    vigilante1_->start();

    maximize_timer_ = make_timer(this, "Timer_maximize", 1, true);
    connect(maximize_timer_, &QTimer::timeout, this, [this] {
        maximize_timer_->stop();
        showMaximized();
    });
    relayout_timer_ = make_timer(this, "Timer_relayout", 1000, true);
    connect(relayout_timer_, &QTimer::timeout, this, &TPrincipal::relayout);

    tilt_timer_ = make_timer(this, "Timer_tilt", 100, true);
    connect(tilt_timer_, &QTimer::timeout, this, &TPrincipal::tilt_timer_fired);
    // Each slider change restarts the same single-shot timer: moves at 0, 40 and 80 ms lead to one
    // firing at about 180 ms.
    for (int k = 0; k < sensors::kSlotCount; ++k)
        connect(devices_->grid->tilt(k), &QSlider::valueChanged, tilt_timer_, qOverload<>(&QTimer::start));
}

void TPrincipal::vigilante1Timer() {
    // A running vigilante2 keeps its interval: a burst of reports leads to one check.
    const bool reported = app::estado_pendiente() != ultimo_estado_ || app::estado_reports() != reports_handled_;
    if (reported && !vigilante2_->isActive())
        vigilante2_->start();
}

void TPrincipal::vigilante2Timer() {
    // While a question about the last change is open the next check waits its turn.
    if (asking_)
        return;
    // Both values are stored before the question opens, so a report that arrives while it is open
    // differs from them and starts another check.
    reports_handled_ = app::estado_reports();
    ultimo_estado_ = app::estado_pendiente();
    vigilante2_->stop();
    preguntadevice();
}

// The sign of the count comparison picks the path: more sensors ask first, fewer only inform and
// then detect, 0 (same or unknown) does nothing.
void TPrincipal::preguntadevice() {
    if (!core_)
        return;
    int count = 0;
    const int change = core_->compare_sensor_count(count);
    if (change == 0)
        return;
    // The dialogs run an event loop in which the timers still fire; this flag keeps a second
    // question from opening.
    asking_ = true;
    if (change > 0) {
        if (ui::DialogService::question(this, QString::fromLatin1(kNewDeviceQuestion),
                                        ui::DialogService::Kind::Information))
            detect_devices();
    } else {
        ui::DialogService::information(this, QString::fromLatin1(kDeviceRemovedMessage));
        detect_devices();
    }
    // Also after a No, so that the same sensor is not offered again.
    core_->table().sensores_conocidos = count;
    asking_ = false;
}

void TPrincipal::restart_devices() {
    if (!core_)
        return;
    // Visibility is read first because the detection hooks can close these views.
    const bool depth_visible = depth_ && depth_->isVisible();
    const bool tracker_visible = tracker_ && tracker_->isVisible();
    const bool rgb_visible = rgb_ && rgb_->isVisible();

    devices_->restarting->show();
    // Painted at once, as the calls below hold up the event loop.
    devices_->restarting->repaint();
    if (owas_)
        owas_->observation_timer()->stop();
    // False goes on past a failed step, so the other sensors are still shut down. This comes
    // before the release, which empties the references it works on.
    core_->shutdown_sensors(false);
    core_->release_sensors();
    detect_devices();

    devices_->restarting->hide();
    const std::pair<QWidget*, bool> remembered[] = {
        {depth_, depth_visible}, {tracker_, tracker_visible}, {rgb_, rgb_visible}};
    for (const auto& [view, visible] : remembered) {
        if (view)
            view->setVisible(visible);
    }
}

// Sends the angle of every enabled slider, not just the one moved, because the timer does not know
// which one started it.
void TPrincipal::tilt_timer_fired() {
    tilt_timer_->stop();
    if (!core_)
        return;
    for (int k = 0; k < sensors::kSlotCount; ++k) {
        if (devices_->grid->tilt(k)->isEnabled())
            core_->send_tilt(k, devices_->grid->tilt(k)->value());
    }
}

// Stops at the first failed step and returns false; without a core there is nothing to shut down
// and the result is true.
bool TPrincipal::shut_down_for_close() {
    if (owas_)
        owas_->observation_timer()->stop();
    return !core_ || core_->shutdown_sensors(true);
}
