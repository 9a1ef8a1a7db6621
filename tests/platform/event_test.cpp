/*
 * Pins down how long a signal lasts, what a wait returns and how dead handles fail. A timeout of 0
 * turns a wait into a poll, so only the test with a second thread can block.
 */
#include <gtest/gtest.h>

#include <thread>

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
    // Auto-reset and signalled from the start: the first wait succeeds with no set_event call and
    // uses the signal up.
    EventHandle e = create_event(false, true);
    EXPECT_EQ(wait_for_event(e, 0), kWaitObject0);
    EXPECT_EQ(wait_for_event(e, 0), kWaitTimeout);
    close_event(e);
}

TEST(Event, SignalFromAnotherThreadWakesATimedWait) {
    EventHandle e = create_event();
    std::thread signaller([e] { set_event(e); });
    // The signal may come before this wait starts; it stays set, so both orders pass.
    EXPECT_EQ(wait_for_event(e, 5000), kWaitObject0);
    // Joining before the close ensures that set_event has finished with the handle.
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
