/*
 * Tests the console against its screen model, with scripted ends in place of the host's. A test
 * queues keys, calls the console, then reads back the global screen, cursor, window and attribute,
 * or the tones and time that its fake ends recorded. These globals outlive a test, so the fixture
 * resets the console and the pending I/O code before each one. An ending of the program arrives as
 * a thrown ProgramEnd, which the tests catch to check its exit code.
 */
#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/disk/disk.h"
#include "platform/console/seams.h"
#include "platform/runtime/run_time_error.h"

namespace {

// Keys handed out one PollKeys/WaitKey call at a time; running dry ends the test's wait.
struct ListKeyboard : KeyboardEnd {
  // One element is one key: an extended key is a single element of two codes, so both arrive
  // together.
  std::deque<std::vector<uint8_t>> keys;
  bool breakNext = false;
  void WaitKey(std::deque<uint8_t>& codes, bool* breakKey) override {
    // A break comes ahead of queued keys, adds no codes and is reported once.
    if (breakNext) {
      *breakKey = true;
      breakNext = false;
      return;
    }
    // Without the throw, a console that asks for more keys than were typed could wait forever.
    if (keys.empty()) throw std::runtime_error("no more keys");
    codes.insert(codes.end(), keys.front().begin(), keys.front().end());
    keys.pop_front();
  }
  void PollKeys(std::deque<uint8_t>& codes, bool* breakKey) override {
    // The test for emptiness keeps a poll from reaching the throw in WaitKey: no key is an
    // ordinary answer here.
    if (!keys.empty() || breakNext) WaitKey(codes, breakKey);
  }
  void Type(std::string_view text) {
    for (char c : text) keys.push_back({static_cast<uint8_t>(c)});
  }
};

struct ToneLog : SpeakerEnd {
  std::vector<int> events;  // pitch of each start, 0 for a stop
  void Start(int hz) override { events.push_back(hz); }
  void Stop() override { events.push_back(0); }
};

struct FakeClock : ClockEnd {
  int64_t now = 0;
  int64_t NowMs() override { return now; }
  // Sleeping only moves the time on, so a Pause takes no real time and its length can be read from
  // now.
  void SleepMs(int ms) override { now += ms; }
};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitConsole();
    // A code left pending would make text output do nothing.
    PendingIoResult = 0;
    InstallEnds(&keys, nullptr, &tones, &clock);
  }
  void TearDown() override {
    // The ends are members of the fixture and are destroyed with it, so the console must let go of
    // them first.
    InstallEnds(nullptr, nullptr, nullptr, nullptr);
    PendingIoResult = 0;
  }
  // Reads len characters from an absolute screen position, whatever the current window is; the run
  // must stay within one row.
  static std::string Text(int x, int y, int len) {
    std::string s;
    for (int i = 0; i < len; ++i)
      s.push_back(static_cast<char>(ScreenBuffer[y - 1][x + i - 1].Char));
    return s;
  }
  static uint8_t AttrAt(int x, int y) { return ScreenBuffer[y - 1][x - 1].Attr; }
  ListKeyboard keys;
  ToneLog tones;
  FakeClock clock;
};

TEST_F(ConsoleTest, StartsAsFoundScreen) {
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(ScreenBuffer[y - 1][x - 1], (Cell{' ', 7}));
  EXPECT_EQ(TextAttribute, 7);
  EXPECT_EQ(CursorX, 1);
  EXPECT_EQ(CursorY, 1);
}

TEST_F(ConsoleTest, SetWindowValidatesCornersAndHomesCursor) {
  struct Case { int x1, y1, x2, y2; bool valid; };
  const Case cases[] = {{10, 10, 70, 20, true}, {1, 1, 80, 25, true}, {5, 5, 5, 5, true},
                        {0, 1, 10, 10, false},  {1, 0, 10, 10, false}, {11, 1, 10, 10, false},
                        {1, 11, 10, 10, false}, {1, 1, 81, 10, false}, {1, 1, 10, 26, false}};
  for (const Case& c : cases) {
    // Each case starts from the same window and cursor: (4, 4) in a window at (2, 3) is screen
    // position (5, 6), which a refused call must leave alone.
    SetWindow(2, 3, 40, 12);
    MoveCursor(4, 4);
    SetWindow(c.x1, c.y1, c.x2, c.y2);
    if (c.valid) {
      EXPECT_EQ(CurrentWindow.X1, c.x1);
      EXPECT_EQ(CurrentWindow.Y2, c.y2);
      EXPECT_EQ(CursorX, c.x1);
      EXPECT_EQ(CursorY, c.y1);
    } else {
      EXPECT_EQ(CurrentWindow.X1, 2) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
      EXPECT_EQ(CursorX, 5);  // the earlier cursor stays
      EXPECT_EQ(CursorY, 6);
    }
  }
}

TEST_F(ConsoleTest, MoveCursorIsWindowRelativeAndIgnoredOutside) {
  SetWindow(10, 10, 70, 20);
  // The window is 70 - 10 + 1 = 61 columns by 11 rows, so this is its last cell; 62 and 12 below
  // are the first values outside.
  MoveCursor(61, 11);
  EXPECT_EQ(CursorX, 70);
  EXPECT_EQ(CursorY, 20);
  for (auto [x, y] : {std::pair{0, 1}, {62, 1}, {1, 0}, {1, 12}, {-3, 5}}) {
    MoveCursor(x, y);
    EXPECT_EQ(CursorX, 70);
    EXPECT_EQ(CursorY, 20);
  }
}

TEST_F(ConsoleTest, ColoursFollowBlinkAndBackgroundRules) {
  // 13 is cut to three bits, 13 and 7 = 5, because bit 7 of the attribute is the blink.
  SetBackground(13);
  EXPECT_EQ(TextAttribute, 0x57);  // background 5, foreground kept
  SetBackground(15);
  EXPECT_EQ(TextAttribute >> 4, 7);
  SetForeground(20);  // 20 and 15 is 4, blinking
  EXPECT_EQ(TextAttribute, 0x80 | 0x70 | 4);
  SetBackground(2);  // keeps the blink bit
  EXPECT_EQ(TextAttribute, 0x80 | 0x20 | 4);
  SetForeground(14);  // a plain colour ends the blinking
  EXPECT_EQ(TextAttribute, 0x20 | 14);
}

TEST_F(ConsoleTest, WriteWrapsAndScrollsAsSoonAsBottomRightIsWritten) {
  SetWindow(3, 3, 6, 4);  // 4 columns, 2 rows
  ClearWindow();
  WriteText("abcdefg");
  EXPECT_EQ(Text(3, 3, 4), "abcd");
  EXPECT_EQ(Text(3, 4, 4), "efg ");
  EXPECT_EQ(CursorX, 6);
  SetBackground(4);
  WriteText('h');  // the bottom-right cell: the window scrolls at once
  EXPECT_EQ(Text(3, 3, 4), "efgh");
  EXPECT_EQ(Text(3, 4, 4), "    ");
  EXPECT_EQ(AttrAt(3, 4), 0x47);  // the new row in the current attribute
  EXPECT_EQ(CursorX, 3);
  EXPECT_EQ(CursorY, 4);
  EXPECT_EQ(Text(2, 3, 1), " ");  // nothing outside the window moves
  EXPECT_EQ(Text(7, 3, 1), " ");
}

TEST_F(ConsoleTest, WriteNumberPadsButNeverCuts) {
  WriteNumber(999, 6);
  WriteNumber(-1, 2);
  WriteNumber(1234567, 6);
  WriteNumber(5000000000LL, 0);
  EXPECT_EQ(Text(1, 1, 25), "   999-112345675000000000");
}

TEST_F(ConsoleTest, NewLineScrollsAtTheBottom) {
  SetWindow(1, 1, 10, 2);
  WriteText("one");
  NewLine();
  WriteText("two");
  // The second NewLine starts on the window's last row, so "one" scrolls out and "two" moves up to
  // row 1.
  NewLine();
  EXPECT_EQ(Text(1, 1, 3), "two");
  EXPECT_EQ(CursorX, 1);
  EXPECT_EQ(CursorY, 2);
}

TEST_F(ConsoleTest, ReadLineEditsAndRecallsThePreviousLine) {
  SetWindow(1, 1, 40, 3);
  // The literal is split after \x1b because a, b and c are hex digits and would be read as part of
  // the escape.
  keys.Type("workx\b\x13zz\x1b" "abc\r");  // Backspace and Ctrl-S erase, Esc the line
  EXPECT_EQ(ReadLine(8), "abc");
  EXPECT_EQ(Text(1, 1, 8), "abc     ");
  EXPECT_EQ(CursorY, 2);
  keys.Type("\x04\x04X\x06\r");  // Ctrl-D twice, X, Ctrl-F: the rest of "abc" after 3 chars
  EXPECT_EQ(ReadLine(8), "abX");
  keys.Type("\x01\x06\r");  // Ctrl-A erases, Ctrl-F recalls the whole previous line
  EXPECT_EQ(ReadLine(8), "abX");
}

TEST_F(ConsoleTest, ReadLineIgnoresControlAndExtendedKeysAndCutsToMax) {
  // 75 is also the code of "K", which would show up in the line if the scan code were taken as a
  // key of its own.
  keys.keys.push_back({0, 75});  // Left arrow: both codes ignored
  keys.Type("\x02\x09" "abcdefghijk\r");
  EXPECT_EQ(ReadLine(8), "abcdefgh");
  // The cut applies to the result alone: all eleven characters typed stay on the screen.
  EXPECT_EQ(Text(1, 1, 12), "abcdefghijk ");
}

TEST_F(ConsoleTest, ReadLineTakesAtMost126Characters) {
  keys.Type(std::string(130, 'x') + "\r");
  // The caller allows 200, so the limit met here is ReadLine's own.
  EXPECT_EQ(ReadLine(200).size(), 126u);
}

TEST_F(ConsoleTest, ExtendedKeyGivesZeroThenScanCode) {
  keys.keys.push_back({0, 72});
  EXPECT_EQ(GetKey(), 0);
  // The list is empty by now; what waits is the 72 that came with the 0.
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());  // consumes nothing
  EXPECT_EQ(GetKey(), 72);
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(ConsoleTest, PendingCodeSkipsTextAndEndsAtTheCheck) {
  PendingIoResult = 152;
  try {
    WriteText("lost");
    FAIL() << "the check did not end the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.ExitCode, 152);
    // TestBody is the function that TEST_F makes of this body; the default source_location
    // argument is taken at the call, so the report names the caller and not WriteText.
    EXPECT_EQ(end.Report, "Runtime error 152 at TestBody.");
  }
  EXPECT_EQ(Text(1, 1, 4), "    ");
}

TEST_F(ConsoleTest, CtrlBreakShowsCaretCAndEnds) {
  WriteText("x");
  keys.breakNext = true;
  try {
    GetKey();
    FAIL() << "Ctrl-Break did not end the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.ExitCode, 255);
  }
  // The caret and C are written at the cursor, after the "x", and a new line follows before the
  // program ends.
  EXPECT_EQ(Text(1, 1, 3), "x^C");
  EXPECT_EQ(CursorY, 2);
  EXPECT_EQ(CursorX, 1);
}

TEST_F(ConsoleTest, TonesIgnoreLowPitchesAndPauseWaitsOnTheClock) {
  StartTone(18);
  StartTone(550);
  StartTone(660);
  Pause(100);
  StopTone();
  // 18 leaves no event at all, and going from 550 to 660 needs no stop between.
  EXPECT_EQ(tones.events, (std::vector<int>{550, 660, 0}));
  EXPECT_EQ(clock.now, 100);
}

}  // namespace
