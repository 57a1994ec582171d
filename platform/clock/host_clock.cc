#include "platform/clock/host_clock.h"

#include <chrono>
#include <thread>

namespace {

struct SteadyClock : ClockEnd {
  int64_t NowMs() override {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  }
  // sleep_for may return early on a signal; wait out the rest.
  void SleepMs(int ms) override {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_until(until);
  }
};

}  // namespace

ClockEnd* HostClock() {
  static SteadyClock clock;
  return &clock;
}
