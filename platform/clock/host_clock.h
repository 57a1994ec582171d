// The host's clock for Pause: milliseconds of a steady clock, and real waits.
#ifndef HALVEX_PLATFORM_CLOCK_HOST_CLOCK_H_
#define HALVEX_PLATFORM_CLOCK_HOST_CLOCK_H_

#include "platform/console/seams.h"

/// The one host clock.
ClockEnd* HostClock();

#endif  // HALVEX_PLATFORM_CLOCK_HOST_CLOCK_H_
