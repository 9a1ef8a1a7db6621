// Waitable manual-reset events. The application creates them and hands them to
// the sensor runtime, which signals them from its own threads; the user-interface
// thread tests them with a zero or short timeout and never blocks for long.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

using EventHandle = void*;

inline constexpr std::uint32_t kWaitObject0 = 0;
inline constexpr std::uint32_t kWaitTimeout = 258;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// The value a closed or never-created handle holds.
inline EventHandle const kInvalidHandle = reinterpret_cast<EventHandle>(~std::uintptr_t{0});

// A new event; manual_reset false gives an auto-reset event (one waiter released
// per signal). Events are unnamed.
EventHandle create_event(bool manual_reset = true, bool initially_signalled = false);
bool set_event(EventHandle event);
bool reset_event(EventHandle event);
// kWaitObject0 when signalled within timeout_ms, kWaitTimeout otherwise,
// kWaitFailed for a null or invalid handle.
std::uint32_t wait_for_event(EventHandle event, std::uint32_t timeout_ms);
bool is_signalled(EventHandle event);
// Closing a null or invalid handle is a no-op that returns false.
bool close_event(EventHandle event);
// Whether the handle names an event that is not closed.
bool is_open(EventHandle event);

// Watchers hear of every set_event of any event, on the signalling thread,
// after the event is signalled: a window that would otherwise poll can sleep
// until a frame arrives. A watcher must be quick, and must neither set events
// nor add or remove watchers.
using EventWatchId = std::uint64_t;
EventWatchId watch_events(std::function<void(EventHandle)> watcher);
// Once this returns the watcher is not running and is never called again.
void unwatch_events(EventWatchId id);

}  // namespace platform
