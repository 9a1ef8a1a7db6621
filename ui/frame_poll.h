// A poll that sleeps between frames. While it is on, its timer (named, at its
// interval) runs as long as a frame may be waiting; when a tick finds none it
// calls sleep_until with the events it polls, the timer stops, and the sensor
// runtime's next signal of one of them starts it again through a queued call.
// Events polled so are manual-reset (a look must not consume a signal).
// A window so polls for the millisecond after each frame instead of a thousand
// times a second, and still reads a frame within a tick of its arrival.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/event.h"

namespace ui {

class FramePoll : public QObject {
    Q_OBJECT
public:
    FramePoll(const QString& timer_name, int interval_ms, QObject* parent);
    ~FramePoll() override;

    // On: the owner's state, as a plain timer's isActive would be.
    bool isActive() const { return on_; }
    int interval() const;
    void start();
    void stop();
    // The timer polling now; stopped while the poll sleeps.
    QTimer* timer() const { return timer_; }
    bool sleeping() const;

    // The tick found no frame: sleep until one of events is signalled, a
    // watched event is closed (the streams were opened anew), or at_most_ms
    // (never when negative) has passed. With no open event to watch any
    // signal wakes the poll, so that newly opened streams are found.
    void sleep_until(const std::vector<platform::EventHandle>& events, int at_most_ms = -1);
    // Poll now, as a signal would (the owner changed what a tick shows).
    void wake();

Q_SIGNALS:
    void timeout();

private:
    void heard(platform::EventHandle handle);

    QTimer* timer_ = nullptr;
    QTimer* limit_ = nullptr;
    bool on_ = false;
    std::atomic<bool> asleep_{false};
    std::mutex mutex_;  // guards watched_, read on the runtime's threads
    std::vector<platform::EventHandle> watched_;
    platform::EventWatchId watch_ = 0;
};

// A timer another window pauses and resumes: a plain one or a frame poll.
// It follows the timer's life: once the timer is gone it is null.
class HeldTimer {
public:
    HeldTimer() = default;
    HeldTimer(QTimer* timer) : timer_(timer) {}  // NOLINT(google-explicit-constructor)
    HeldTimer(FramePoll* poll) : poll_(poll) {}  // NOLINT(google-explicit-constructor)
    explicit operator bool() const { return timer_ || poll_; }
    bool isActive() const;
    void start() const;
    void stop() const;

private:
    QPointer<QTimer> timer_;
    QPointer<FramePoll> poll_;
};

}  // namespace ui
