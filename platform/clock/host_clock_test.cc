/*
 * Checks that the host clock's SleepMs lasts the time asked for.
 */
#include "platform/clock/host_clock.h"

#include <gtest/gtest.h>

TEST(HostClock, SleepReallyWaits) {
  ClockEnd* clock = HostClock();
  int64_t before = clock->NowMs();
  clock->SleepMs(30);
  EXPECT_GE(clock->NowMs() - before, 30);
}
