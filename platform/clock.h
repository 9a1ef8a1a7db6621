// The one source of wall-clock and monotonic time. Tests install a manual clock
// so that stamps, ages and timed rules are deterministic.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic scale; only differences mean anything.
    virtual std::int64_t monotonic_ms() const = 0;
    // Local wall-clock time as a date-time: days (and fractions) since 1899-12-30.
    virtual double now_datetime() const = 0;

    static const Clock& instance();
    // Installs a clock for the whole process; nullptr restores the system clock.
    static void set_instance(std::shared_ptr<Clock> clock);
};

// A clock that moves only when told: for tests.
class ManualClock : public Clock {
public:
    explicit ManualClock(double datetime = 46000.0) : datetime_(datetime) {}
    std::int64_t monotonic_ms() const override { return ms_; }
    double now_datetime() const override { return datetime_ + static_cast<double>(ms_) / kMsPerDay; }
    void advance_ms(std::int64_t ms) { ms_ += ms; }

    static constexpr double kMsPerDay = 86'400'000.0;

private:
    double datetime_;
    std::int64_t ms_ = 0;
};

// Whole milliseconds between two date-times, rounded to the nearest.
std::int64_t datetime_diff_ms(double later, double earlier);

}  // namespace platform
