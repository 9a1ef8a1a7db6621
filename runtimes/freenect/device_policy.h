// The rules the freenect runtime's thread follows, kept apart from libfreenect
// so that they can be tested with a fake device list and a hand-moved clock.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nui/nui_api.h"

namespace fnrt {

// How often the runtime asks the device library which sensors are present:
// libfreenect has no plug notification.
inline constexpr std::int64_t kPollIntervalMs = 1000;
// The tilt motor takes at most one change in this time.
inline constexpr std::int64_t kTiltIntervalMs = 1000;

struct PlugChange {
    bool added = false;  // false: removed
    std::string id;
};

// Hot-plug from polling: compares each list of present devices with the last
// and says which were plugged in and which pulled out.
class PlugWatch {
public:
    // present: the ids the device library lists now. Removals come first, then
    // additions in list order.
    std::vector<PlugChange> update(const std::vector<std::string>& present);
    // A failing event pump: every attached device counts as pulled out, and
    // stays out until a poll no longer lists it (it was unplugged), so that a
    // device that keeps failing does not come and go every second.
    std::vector<PlugChange> fail_all();
    // Attached devices in the order they came; a device's place is its runtime index.
    const std::vector<std::string>& attached() const { return attached_; }

private:
    std::vector<std::string> attached_;
    std::set<std::string> failed_;
};

// The tilt the application asks for, passed to the motor at most once each
// kTiltIntervalMs; a request that comes sooner waits, and only the newest
// waiting request is sent.
class TiltLimiter {
public:
    // Clamps to -27..27 and returns the clamped angle.
    LONG request(LONG degrees);
    // The angle to send now, if one is waiting and the motor may move.
    std::optional<LONG> due(std::int64_t now_ms);

private:
    std::optional<LONG> waiting_;
    std::optional<LONG> sent_;
    std::optional<std::int64_t> sent_at_;
};

}  // namespace fnrt
