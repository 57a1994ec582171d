/*
 * Runs ShowIoError against scripted keys and a simulated clock, and checks the screen, the tone
 * and the keys left over. A step given to Then runs while the box waits for its key, the one
 * moment at which the message can be seen; checks after Run see the screen already restored. Most
 * cell checks compare with a snapshot taken before the call, so a stray write anywhere on the
 * screen shows up as well as a wrong message.
 */
#include "shell/error_box/error_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "screen/window_stack/window_stack.h"
#include "tests/scenario.h"

namespace {

// Background 4 in the high half, foreground 15 in the low half.
constexpr uint8_t kWhiteOnRed = 0x4F;

// Every cell gets a character and a colour of its own, none of them white on
// red, so that any cell the box writes or fails to restore shows.
void PaintPattern() {
  for (int y = 0; y < kScreenRows; ++y) {
    for (int x = 0; x < kScreenColumns; ++x) {
      // The letter moves on by 1 per column and by 3 per row, and the two colours alternate like a
      // chessboard. Cell (0, 0) is 'a' in 0x70, its right neighbour 'b' in 0x1E.
      ScreenBuffer[y][x] = Cell{static_cast<uint8_t>('a' + (x + 3 * y) % 26),
                                static_cast<uint8_t>((x + y) % 2 ? 0x1E : 0x70)};
    }
  }
}

// The array sits in a struct because a bare array can be neither returned nor captured by copy
// from a function's result.
struct Screen {
  Cell Cells[kScreenRows][kScreenColumns];
};

Screen TakeScreen() {
  Screen s;
  std::memcpy(s.Cells, ScreenBuffer, sizeof s.Cells);
  return s;
}

// Counts from 1 like the console's coordinates. The defaulted comparison is what lets whole
// vectors of positions be compared.
struct Position {
  int X, Y;
  bool operator==(const Position&) const = default;
};

// The cells that differ from before, row by row.
std::vector<Position> ChangedCells(const Screen& before) {
  std::vector<Position> changed;
  for (int y = 1; y <= kScreenRows; ++y) {
    for (int x = 1; x <= kScreenColumns; ++x) {
      if (!(ScreenBuffer[y - 1][x - 1] == before.Cells[y - 1][x - 1])) changed.push_back({x, y});
    }
  }
  return changed;
}

struct Message {
  int Code;
  std::string_view Text;
};

// Kept apart from the table in error_box.cc, so that a text changed or a code lost there fails
// here.
constexpr Message kMessages[] = {
    {2, "File Not Found"},
    {3, "Path Not Found"},
    {4, "Too Many Open Files"},
    {5, "File Access Denied"},
    {6, "Invalid File Handle"},
    {12, "Invalid Fiel Access Code"},
    {15, "Invalid Drive"},
    {16, "Cannot Remove Current Directory"},
    {17, "Cannot Rename Across Drives"},
    {100, "Disk Read Error"},
    {101, "Disk Write Error"},
    {102, "File Not Assigned"},
    {103, "File Not Open"},
    {104, "File Not Open For Input"},
    {105, "File Not Open For Output"},
    {106, "Invalid Numeric Format"},
    {150, "Disk is Write-Protected"},
    {151, "Unknown Unit"},
    {152, "Drive Not Ready"},
    {153, "Unknown Command"},
    {154, "CRC Error In Data"},
    {155, "Bad Drive Request Structure Length"},
    {156, "Disk Seek Error"},
    {157, "Unknown Media Type"},
    {158, "Sector Not Found"},
    {159, "Printer Out Of Paper"},
    {160, "Device Write Fault"},
    {161, "Hardware Failure"},
};

TEST(ShowIoError, WritesEachMessageAloneInWhiteOnRedAtTheTopLeft) {
  for (const Message& m : kMessages) {
    SCOPED_TRACE(m.Code);
    Scenario s;
    PaintPattern();
    Screen before = TakeScreen();
    s.Then([&] {
      int len = static_cast<int>(m.Text.size());
      EXPECT_EQ(Scenario::Text(5, 3, len), m.Text);
      // The expected changes, left to right on row 3, in the order ChangedCells reports them.
      // "File Not Found" has 14 characters and so covers columns 5 to 18.
      std::vector<Position> message;
      for (int x = 5; x < 5 + len; ++x) {
        message.push_back({x, 3});
        EXPECT_EQ(Scenario::Attr(x, 3), kWhiteOnRed) << "column " << x;
      }
      // The cells right of the message and the rows below keep theirs.
      EXPECT_EQ(ChangedCells(before), message);
    });
    // Queued after the check, so the check runs first and this key then closes the box.
    s.Key('x');
    EXPECT_EQ(s.Run([&] { ShowIoError(m.Code); }), 0);
    EXPECT_TRUE(ChangedCells(before).empty());
  }
}

TEST(ShowIoError, ACodeOutsideTheTableShowsNothingButStillBuzzesAndWaits) {
  // One code past each end of the table (162 and 1), zero, a negative one, and 7, 107 and 149 from
  // the gaps between its groups.
  for (int code : {162, 1, 0, 7, 107, 149, -5}) {
    SCOPED_TRACE(code);
    Scenario s;
    PaintPattern();
    Screen before = TakeScreen();
    // Without this flag the test would pass even if the box never waited and the step never ran.
    bool waited = false;
    s.Then([&] {
      waited = true;
      EXPECT_TRUE(ChangedCells(before).empty());
    });
    s.Key('x');
    EXPECT_EQ(s.Run([&] { ShowIoError(code); }), 0);
    EXPECT_TRUE(waited);
    EXPECT_EQ(s.KeysLeft(), 0u);
    ASSERT_EQ(s.Tones().size(), 1u);
    EXPECT_EQ(s.Tones()[0].Hz, 50);
  }
}

TEST(ShowIoError, BuzzesAt50HzFor750MsBeforeTheWait) {
  Scenario s;
  s.Then([&] {
    ASSERT_EQ(s.Tones().size(), 1u);
    EXPECT_EQ(s.Tones()[0].Hz, 50);
    EXPECT_EQ(s.Tones()[0].StartMs, 0);
    EXPECT_EQ(s.Tones()[0].DurationMs, 750);
    // The clock already stands at the end of the tone: the buzz is over before the wait for a key
    // begins.
    EXPECT_EQ(s.NowMs(), 750);
    EXPECT_EQ(Scenario::Text(5, 3, 16), "Hardware Failure");
  });
  s.Key(kEnter);
  EXPECT_EQ(s.Run([] { ShowIoError(161); }), 0);
  // The tone's length is the sole pause; the wait for the key adds none.
  EXPECT_EQ(s.Pauses(), std::vector<int>{750});
  EXPECT_EQ(s.Tones().size(), 1u);
}

TEST(ShowIoError, OpensItsOwnWindowAndGivesTheCallersBackInWhiteOnRed) {
  Scenario s;
  s.Then([] {
    // The caller's window is the first, the box the second.
    EXPECT_EQ(WindowDepth, 2);
    EXPECT_EQ(CurrentWindow.X1, 5);
    EXPECT_EQ(CurrentWindow.Y1, 3);
    EXPECT_EQ(CurrentWindow.X2, 39);
    EXPECT_EQ(CurrentWindow.Y2, 7);
  });
  s.Key('x');
  EXPECT_EQ(s.Run([] {
              OpenWindow(10, 10, 70, 20);
              FillWindow(3);
              // In a window that starts at (10, 10) this is screen position (16, 13). It differs
              // from the window's corner, so the cursor check below can tell that the close moved
              // the cursor there.
              MoveCursor(7, 4);
              ShowIoError(3);
              EXPECT_EQ(WindowDepth, 1);
              EXPECT_EQ(CurrentWindow.X1, 10);
              EXPECT_EQ(CurrentWindow.Y1, 10);
              EXPECT_EQ(CurrentWindow.X2, 70);
              EXPECT_EQ(CurrentWindow.Y2, 20);
              EXPECT_EQ(CursorX, 10);
              EXPECT_EQ(CursorY, 10);
              EXPECT_EQ(TextAttribute, kWhiteOnRed);
              // Row 3 lies above the caller's window, so these blanks show that the close restored
              // cells outside it too.
              EXPECT_EQ(Scenario::Text(5, 3, 14), std::string(14, ' '));
              CloseWindow();
            }),
            0);
}

TEST(ShowIoError, AKeyTypedAheadEndsTheWaitAtOnce) {
  Scenario s;
  // Both keys are queued before the box opens: 'a' closes it and 'b' is left for the caller.
  s.Keys("ab");
  uint8_t next = 0;
  EXPECT_EQ(s.Run([&] {
              ShowIoError(5);
              next = GetKey();
            }),
            0);
  EXPECT_EQ(next, 'b');  // the box took exactly one key
  EXPECT_EQ(s.NowMs(), 750);
}

TEST(ShowIoError, AnExtendedKeyIsTakenWhole) {
  // Left is 0 and 75: the 75 must not reach the caller as the letter K.
  for (uint8_t key : {scan::Left, scan::Right, scan::F1}) {
    SCOPED_TRACE(key);
    Scenario s;
    s.Ext(key);
    // An ordinary key behind the extended one: if the box took just the leading 0, GetKey would
    // return the scan code instead of 'x'.
    s.Key('x');
    uint8_t next = 0;
    EXPECT_EQ(s.Run([&] {
                ShowIoError(5);
                next = GetKey();
              }),
              0);
    EXPECT_EQ(next, 'x');
    EXPECT_EQ(s.KeysLeft(), 0u);
  }
}

}  // namespace
