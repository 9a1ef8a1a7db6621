/*
 * Turns polled device lists into plug changes, and tilt requests into spaced motor commands.
 * Neither class reads a clock or touches a device: the caller passes in the list or the time and
 * acts on what is returned.
 */
#include "runtimes/freenect/device_policy.h"

#include <algorithm>

namespace fnrt {

std::vector<PlugChange> PlugWatch::update(const std::vector<std::string>& present) {
    auto listed = [&](const std::string& id) { return std::find(present.begin(), present.end(), id) != present.end(); };
    std::vector<PlugChange> changes;
    for (auto it = attached_.begin(); it != attached_.end();) {
        if (listed(*it)) {
            ++it;
            continue;
        }
        changes.push_back({false, *it});
        it = attached_.erase(it);
    }
    // A failed id is forgotten once a poll misses it, so plugging it in again counts as an
    // addition.
    std::erase_if(failed_, [&](const std::string& id) { return !listed(id); });
    for (const std::string& id : present) {
        // Searching attached_ also makes an id listed twice in one poll count once.
        if (id.empty() || failed_.contains(id) || std::find(attached_.begin(), attached_.end(), id) != attached_.end())
            continue;
        attached_.push_back(id);
        changes.push_back({true, id});
    }
    return changes;
}

std::vector<PlugChange> PlugWatch::fail_all() {
    std::vector<PlugChange> changes;
    for (const std::string& id : attached_) {
        changes.push_back({false, id});
        failed_.insert(id);
    }
    attached_.clear();
    return changes;
}

LONG TiltLimiter::request(LONG degrees) {
    const LONG clamped = std::clamp(degrees, NUI_CAMERA_ELEVATION_MINIMUM, NUI_CAMERA_ELEVATION_MAXIMUM);
    waiting_ = clamped;
    return clamped;
}

std::optional<LONG> TiltLimiter::due(std::int64_t now_ms) {
    if (!waiting_)
        return std::nullopt;
    if (sent_ && *sent_ == *waiting_) {
        waiting_.reset();  // the motor is already there
        return std::nullopt;
    }
    // With 10 sent at 0 ms, then 5 requested at 400 and 8 at 700, the call at 1000 sends 8. The
    // very first request does not wait.
    if (sent_at_ && now_ms - *sent_at_ < kTiltIntervalMs)
        return std::nullopt;
    sent_ = waiting_;
    sent_at_ = now_ms;
    waiting_.reset();
    return sent_;
}

}  // namespace fnrt
