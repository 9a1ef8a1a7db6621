/*
 * Runs a repeating timer while frames may be waiting and stops it while none are. A watched event
 * or the one-shot limit timer then starts it again. on_ is the owner's wish; asleep_ is the state
 * shared with the signalling threads.
 */
#include "ui/frame_poll.h"

#include <algorithm>

namespace ui {

FramePoll::FramePoll(const QString& timer_name, int interval_ms, QObject* parent)
    : QObject(parent), timer_(new QTimer(this)), limit_(new QTimer(this)) {
    timer_->setObjectName(timer_name);
    timer_->setInterval(interval_ms);
    connect(timer_, &QTimer::timeout, this, &FramePoll::timeout);
    limit_->setSingleShot(true);
    limit_->setTimerType(Qt::PreciseTimer);  // never early: a stale limit must have passed
    connect(limit_, &QTimer::timeout, this, &FramePoll::wake);
    // Registered last, as heard may be called as soon as the watch exists.
    watch_ = platform::watch_events([this](platform::EventHandle handle) { heard(handle); });
}

FramePoll::~FramePoll() { platform::unwatch_events(watch_); }

int FramePoll::interval() const { return timer_->interval(); }

bool FramePoll::sleeping() const { return on_ && asleep_.load(); }

void FramePoll::start() {
    on_ = true;
    asleep_ = false;
    limit_->stop();
    timer_->start();
}

void FramePoll::stop() {
    on_ = false;
    asleep_ = false;
    limit_->stop();
    timer_->stop();
}

void FramePoll::sleep_until(const std::vector<platform::EventHandle>& events, int at_most_ms) {
    if (!on_)
        return;
    {
        std::lock_guard lock(mutex_);
        watched_.clear();
        for (platform::EventHandle e : events)
            if (platform::is_open(e))
                watched_.push_back(e);
    }
    // Set after the watch list is filled and before the events are looked at: a signal is then
    // either heard or found by the loop below.
    asleep_ = true;
    timer_->stop();
    if (at_most_ms >= 0)
        limit_->start(at_most_ms);
    // A frame signalled after the tick looked and before the poll slept woke nobody.
    for (platform::EventHandle e : events)
        if (platform::is_open(e) && platform::wait_for_event(e, 0) == platform::kWaitObject0) {
            wake();
            return;
        }
}

void FramePoll::wake() {
    asleep_ = false;
    limit_->stop();
    // A wake queued before stop may arrive after it; on_ keeps it from restarting the timer.
    if (on_ && !timer_->isActive())
        timer_->start();
}

void FramePoll::heard(platform::EventHandle handle) {
    if (!asleep_.load())
        return;
    {
        std::lock_guard lock(mutex_);
        const bool mine = watched_.empty() || std::find(watched_.begin(), watched_.end(), handle) != watched_.end() ||
                          std::any_of(watched_.begin(), watched_.end(),
                                      [](platform::EventHandle e) { return !platform::is_open(e); });
        if (!mine)
            return;
    }
    // Of several signals in a row only the one that flips asleep_ queues a wake.
    if (asleep_.exchange(false))
        QMetaObject::invokeMethod(this, &FramePoll::wake, Qt::QueuedConnection);
}

// Once the held timer is destroyed both pointers are null, and this reports false.
bool HeldTimer::isActive() const {
    if (QTimer* t = timer_.data())
        return t->isActive();
    FramePoll* p = poll_.data();
    return p != nullptr && p->isActive();
}

void HeldTimer::start() const {
    if (QTimer* t = timer_.data())
        t->start();
    else if (FramePoll* p = poll_.data())
        p->start();
}

void HeldTimer::stop() const {
    if (QTimer* t = timer_.data())
        t->stop();
    else if (FramePoll* p = poll_.data())
        p->stop();
}

}  // namespace ui
