/*
 * Checks the life of an event handle: created, set, waited on, reset and closed, from one thread
 * or two. A wait of 0 polls the current state, so those checks do not block. The last two tests
 * add watchers, callbacks run on a signal until their id is unwatched, and check the order of
 * signal, callback and unwatching.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/event.h"

using namespace platform;

TEST(Event, StartsUnsignalledAndStaysSignalledUntilReset) {
    EventHandle e = create_event();
    EXPECT_EQ(wait_for_event(e, 0), kWaitTimeout);
    ASSERT_TRUE(set_event(e));
    EXPECT_EQ(wait_for_event(e, 0), kWaitObject0);
    EXPECT_EQ(wait_for_event(e, 0), kWaitObject0) << "manual reset: a wait must not consume the signal";
    reset_event(e);
    EXPECT_EQ(wait_for_event(e, 0), kWaitTimeout);
    close_event(e);
}

TEST(Event, AutoResetEventReleasesOneWaitPerSignal) {
    // With these arguments the event starts signalled and resets itself: the first wait succeeds
    // with no set_event before it and uses the signal up, so the second times out.
    EventHandle e = create_event(false, true);
    EXPECT_EQ(wait_for_event(e, 0), kWaitObject0);
    EXPECT_EQ(wait_for_event(e, 0), kWaitTimeout);
    close_event(e);
}

TEST(Event, SignalFromAnotherThreadWakesATimedWait) {
    EventHandle e = create_event();
    std::thread signaller([e] { set_event(e); });
    // The signal may come before this wait begins; the event stays set until reset, so the wait
    // succeeds either way.
    EXPECT_EQ(wait_for_event(e, 5000), kWaitObject0);
    signaller.join();
    close_event(e);
}

TEST(Event, ClosedAndInvalidHandlesFailWithoutTouchingMemory) {
    EventHandle e = create_event();
    ASSERT_TRUE(close_event(e));
    EXPECT_FALSE(set_event(e));
    EXPECT_FALSE(close_event(e));
    EXPECT_EQ(wait_for_event(e, 0), kWaitFailed);
    EXPECT_EQ(wait_for_event(kInvalidHandle, 0), kWaitFailed);
    EXPECT_EQ(wait_for_event(nullptr, 0), kWaitFailed);
    EXPECT_FALSE(close_event(kInvalidHandle));
}

TEST(Event, HandlesAreNotReusedAfterClose) {
    EventHandle first = create_event();
    close_event(first);
    EventHandle second = create_event();
    EXPECT_NE(first, second) << "a late signal for a closed event must not reach a new one";
    close_event(second);
}

TEST(Event, WatchersHearEverySignalAfterItIsSetUntilUnwatched) {
    EventHandle a = create_event();
    EventHandle b = create_event();
    std::vector<EventHandle> heard;
    bool signalled_when_heard = true;
    // The callback refers to locals of this test, so it is unwatched before they go out of scope.
    const EventWatchId id = watch_events([&](EventHandle h) {
        heard.push_back(h);
        signalled_when_heard = signalled_when_heard && wait_for_event(h, 0) == kWaitObject0;
    });
    set_event(a);
    set_event(b);
    reset_event(a);  // resetting is no signal
    EXPECT_EQ(heard, (std::vector<EventHandle>{a, b}));
    EXPECT_TRUE(signalled_when_heard) << "a watcher woken before the signal would look and find nothing";
    unwatch_events(id);
    set_event(a);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_TRUE(is_open(a));
    close_event(a);
    close_event(b);
    EXPECT_FALSE(is_open(a));
    EXPECT_FALSE(is_open(kInvalidHandle));
}

TEST(Event, UnwatchingWaitsForAWatcherRunningOnAnotherThread) {
    EventHandle e = create_event();
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    const EventWatchId id = watch_events([&](EventHandle) {
        inside = true;
        // Keeps the callback busy while the main thread unwatches; an unwatching that returned at
        // once would find finished still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
    });
    std::thread signaller([e] { set_event(e); });
    // Unwatching before the callback has begun could leave nothing to wait for, and finished would
    // stay false.
    while (!inside)
        std::this_thread::yield();
    unwatch_events(id);
    EXPECT_TRUE(finished) << "the watcher's owner may be destroyed as soon as unwatching returns";
    signaller.join();
    close_event(e);
}
