// A manual clock installed for a scope, starting at the system's now, so that
// the age of a skeleton frame moves only when a test says so.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/clock.h"

namespace test_support {

class ScopedManualClock {
public:
    ScopedManualClock() : clock_(std::make_shared<platform::ManualClock>(platform::Clock::instance().now_datetime())) {
        platform::Clock::set_instance(clock_);
    }
    ~ScopedManualClock() { platform::Clock::set_instance(nullptr); }
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;

    void advance_ms(std::int64_t ms) { clock_->advance_ms(ms); }
    double now() const { return clock_->now_datetime(); }

private:
    std::shared_ptr<platform::ManualClock> clock_;
};

}  // namespace test_support
