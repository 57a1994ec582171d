#include "shell/program/way_out.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/runtime/run_time_error.h"
#include "platform/terminal/terminal.h"

namespace {

struct Case {
  const char* What;
  std::function<void()> Run;
  int ExitCode;
  std::string Stderr;  // "[restored]" marks where the terminal was given back
  bool RestoreFails = false;  // as when the cwd file cannot be written
};

// The terminal is given back once, before the report, on every way out.
TEST(RunToTheEnd, RestoresBeforeTheReportOnEveryWayOut) {
  const Case cases[] = {
      {"normal end", [] {}, 0, "[restored]"},
      {"run-time error", [] { RunTimeError(3, "BrowseTree"); }, 3,
       "[restored]Runtime error 003 at BrowseTree.\n"},
      {"Ctrl-Break", [] { BreakProgram(); }, 255, "[restored]^C\n"},
      {"library exception", [] { throw std::length_error("basic_string::_M_create"); }, 1,
       "[restored]halvex: basic_string::_M_create\n"},
      {"full heap in a helper list", [] { throw std::bad_alloc(); }, 203,
       "[restored]Runtime error 203 at RunProgram.\n"},
      {"foreign exception", [] { throw 42; }, 1, "[restored]halvex: unexpected exception\n"},
      // A failed restore turns success into 1 and leaves any other code.
      {"normal end, restore fails", [] {}, 1, "[restored]", true},
      {"run-time error, restore fails", [] { RunTimeError(3, "BrowseTree"); }, 3,
       "[restored]Runtime error 003 at BrowseTree.\n", true},
  };
  for (const Case& c : cases) {
    int restored = 0;
    bool wasEarly = false;
    testing::internal::CaptureStderr();
    int code = RunToTheEnd(c.Run, [&](bool early) {
      ++restored;
      wasEarly = early;
      std::fputs("[restored]", stderr);
      return !c.RestoreFails;
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.Stderr) << c.What;
    EXPECT_EQ(code, c.ExitCode) << c.What;
    EXPECT_EQ(restored, 1) << c.What;
    EXPECT_EQ(wasEarly, c.Stderr != "[restored]") << c.What;  // only an early end reports
  }
}

// A signal ends the process by that signal, after the terminal is back.
TEST(RunToTheEndDeathTest, SignalIsRaisedAfterTheRestore) {
  EXPECT_EXIT(RunToTheEnd([] { throw SignalEnd{SIGTERM}; },
                          [](bool) { return std::fputs("[restored]", stderr) >= 0; }),
              testing::KilledBySignal(SIGTERM), "^\\[restored\\]$");
}

}  // namespace
