/*
 * Checks the scenario harness itself: a test scripts its keys, hands a short routine to Run and
 * compares what comes out with what the script implies. The last test covers only the CP437
 * conversions.
 */
#include "tests/scenario.h"

#include <gtest/gtest.h>

#include "platform/console/console.h"

namespace {

TEST(Scenario, KeysChecksAndTonesReachTheRoutine) {
  Scenario s;
  s.Keys("ab");
  // Runs while the third GetKey waits, when both letters have been written.
  s.Then([] { EXPECT_EQ(Scenario::Text(1, 1, 2), "ab"); });
  s.Ext(scan::Up);
  std::string seen;
  int code = s.Run([&] {
    for (int i = 0; i < 4; ++i) {
      uint8_t k = GetKey();
      seen.push_back(static_cast<char>(k));
      if (k >= 32) WriteText(static_cast<char>(k));
      StartTone(2000);
      Pause(2);
      StopTone();
    }
  });
  EXPECT_EQ(code, 0);
  // Ext gives two codes, 0 and then 72, which is "H"; the explicit length keeps the zero byte in
  // the expected string.
  EXPECT_EQ(seen, std::string("ab\0H", 4));
  ASSERT_EQ(s.Tones().size(), 4u);
  EXPECT_EQ(s.Tones()[3].Hz, 2000);
  // Only Pause moves the clock here, so three earlier passes of 2 ms put the fourth tone at 6.
  EXPECT_EQ(s.Tones()[3].StartMs, 6);
  EXPECT_EQ(s.Tones()[3].DurationMs, 2);
}

TEST(Scenario, RunningOutOfKeysStopsTheRunWhereItWaits) {
  Scenario s;
  s.Keys("x");
  EXPECT_EQ(s.Run([] {
              GetKey();
              WriteText("waiting");
              GetKey();
              WriteText("never");
            }),
            -1);
  EXPECT_EQ(Scenario::Text(1, 1, 8), "waiting ");
}

TEST(Scenario, LaterKeysStayHiddenFromKeyWaiting) {
  Scenario s;
  s.Later(2);
  s.Keys("k");
  std::vector<bool> waiting;
  s.Run([&] {
    for (int i = 0; i < 3; ++i) waiting.push_back(KeyWaiting());
  });
  EXPECT_EQ(waiting, (std::vector<bool>{false, false, true}));
}

TEST(Scenario, BreakEndsWith255) {
  Scenario s;
  s.Break();
  EXPECT_EQ(s.Run([] { GetKey(); }), 255);
  EXPECT_EQ(s.Report(), "^C");
  EXPECT_EQ(Scenario::Text(1, 1, 2), "^C");
}

TEST(Scenario, Cp437RoundTrip) {
  EXPECT_EQ(Cp437ToUtf8("\xC0\xC4\xC3\xB3\x1B\xD9"), "└─├│←┘");
  EXPECT_EQ(Utf8ToCp437("└─├│ A"), "\xC0\xC4\xC3\xB3 A");
}

}  // namespace
