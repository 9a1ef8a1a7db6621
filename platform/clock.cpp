#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <vector>

namespace platform {
namespace {

class SystemClock : public Clock {
public:
    std::int64_t monotonic_ms() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    double now_datetime() const override {
        using namespace std::chrono;
        const auto now = system_clock::now();
        const std::time_t t = system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&t, &local);
        const double ms = static_cast<double>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
        // 25569 days lie between 1899-12-30 and 1970-01-01.
        const double unix_local = static_cast<double>(t) + static_cast<double>(local.tm_gmtoff);
        return 25569.0 + (unix_local + ms / 1000.0) / 86400.0;
    }
};

// Every clock ever installed stays alive: a reference from instance() may
// still be in use on another thread. Only tests replace clocks, a handful of
// times. So instance() reads a plain pointer, without a lock.
struct Installed {
    Installed() : all{std::make_shared<SystemClock>()}, current(all.back().get()) {}
    std::mutex mutex;
    std::vector<std::shared_ptr<Clock>> all;
    std::atomic<const Clock*> current;
};

Installed& installed() {
    static Installed clocks;
    return clocks;
}

}  // namespace

const Clock& Clock::instance() { return *installed().current.load(std::memory_order_acquire); }

void Clock::set_instance(std::shared_ptr<Clock> clock) {
    if (!clock)
        clock = std::make_shared<SystemClock>();
    Installed& clocks = installed();
    const std::lock_guard lock(clocks.mutex);
    clocks.all.push_back(clock);
    clocks.current.store(clock.get(), std::memory_order_release);
}

std::int64_t datetime_diff_ms(double later, double earlier) {
    return static_cast<std::int64_t>(std::llround((later - earlier) * 86'400'000.0));
}

}  // namespace platform
