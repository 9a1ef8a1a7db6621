#include "platform/event.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct Event {
    bool manual_reset = true;
    bool signalled = false;
    std::mutex mutex;
    std::condition_variable cv;
};

// Handles are ids into one process-wide table (this library is shared by the
// application and the runtime it loads), so a runtime thread that signals an
// event the application has just closed finds nothing instead of freed memory.
struct Table {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Event>> events;
    std::uintptr_t next_id = 1;
};

Table& table() {
    static Table* t = new Table;  // never destroyed: runtime threads may outlive statics
    return *t;
}

// The returned shared pointer keeps the event alive for its caller even if close_event drops it
// from the table meanwhile.
std::shared_ptr<Event> find(EventHandle handle) {
    if (handle == nullptr || handle == kInvalidHandle)
        return nullptr;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.events.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == t.events.end() ? nullptr : it->second;
}

struct Watchers {
    std::mutex mutex;  // held while watchers run, so that unwatching waits for them
    std::vector<std::pair<EventWatchId, std::function<void(EventHandle)>>> list;
    EventWatchId next_id = 1;
};

Watchers& watchers() {
    static Watchers* w = new Watchers;  // never destroyed, as the table
    return *w;
}

void tell_watchers(EventHandle handle) {
    Watchers& w = watchers();
    std::lock_guard lock(w.mutex);
    for (const auto& entry : w.list)
        entry.second(handle);
}

}  // namespace

EventHandle create_event(bool manual_reset, bool initially_signalled) {
    auto event = std::make_shared<Event>();
    event->manual_reset = manual_reset;
    event->signalled = initially_signalled;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    // Ids start at 1 and count up, so none equals the null handle and a closed handle does not
    // come to mean a newer event.
    std::uintptr_t id = t.next_id++;
    t.events.emplace(id, std::move(event));
    return reinterpret_cast<EventHandle>(id);
}

bool set_event(EventHandle handle) {
    auto event = find(handle);
    if (!event)
        return false;
    {
        std::lock_guard lock(event->mutex);
        event->signalled = true;
    }
    if (event->manual_reset)
        event->cv.notify_all();
    else
        event->cv.notify_one();
    tell_watchers(handle);
    return true;
}

bool reset_event(EventHandle handle) {
    auto event = find(handle);
    if (!event)
        return false;
    std::lock_guard lock(event->mutex);
    event->signalled = false;
    return true;
}

std::uint32_t wait_for_event(EventHandle handle, std::uint32_t timeout_ms) {
    auto event = find(handle);
    if (!event)
        return kWaitFailed;
    std::unique_lock lock(event->mutex);
    auto ready = [&event] { return event->signalled; };
    // A poll only looks: a condition-variable wait that has already timed out
    // still sleeps in the kernel, and the frame timers poll a thousand times a second.
    if (timeout_ms == 0 && !ready())
        return kWaitTimeout;
    if (timeout_ms == kInfinite)
        event->cv.wait(lock, ready);
    else if (!event->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready))
        return kWaitTimeout;
    if (!event->manual_reset)
        event->signalled = false;
    return kWaitObject0;
}

// On an auto-reset event a true answer also uses up the signal.
bool is_signalled(EventHandle handle) { return wait_for_event(handle, 0) == kWaitObject0; }

bool close_event(EventHandle handle) {
    if (handle == nullptr || handle == kInvalidHandle)
        return false;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.events.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1;
}

bool is_open(EventHandle handle) { return find(handle) != nullptr; }

EventWatchId watch_events(std::function<void(EventHandle)> watcher) {
    Watchers& w = watchers();
    std::lock_guard lock(w.mutex);
    const EventWatchId id = w.next_id++;
    w.list.emplace_back(id, std::move(watcher));
    return id;
}

void unwatch_events(EventWatchId id) {
    Watchers& w = watchers();
    std::lock_guard lock(w.mutex);
    std::erase_if(w.list, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace platform
