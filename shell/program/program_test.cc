/*
 * Runs the program from title to exit on scripted keys and mapped drives, and checks screen,
 * sounds, tree and window stack. Steps given to Then run between the keys queued around them,
 * while the program waits. Expected screens are built by painting rectangles in the order in which
 * the program opens its windows, then compared cell by cell. Esc ends a run with code 0 and Break
 * with 255; after a Break the tree and the windows are still held, so those tests call
 * FreeProgramState themselves.
 */
#include "shell/program/program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "files/file_list/file_list.h"
#include "platform/disk/drive_seam.h"
#include "platform/disk/drives.h"
#include "platform/console/seams.h"
#include "screen/window_stack/window_stack.h"
#include "shell/status_line/status_line.h"
#include "tests/scenario.h"
#include "tree/chooser/chooser.h"
#include "tree/dir_tree/dir_tree.h"
#include "tree/tree_view/tree_view.h"

namespace {

using Screen = std::vector<std::vector<Cell>>;

// A copy, so it stays valid while the program goes on drawing.
Screen ScreenNow() {
  Screen screen(kScreenRows);
  for (int y = 0; y < kScreenRows; ++y)
    screen[y].assign(ScreenBuffer[y], ScreenBuffer[y] + kScreenColumns);
  return screen;
}

// Paints the cells from (x1, y1) to (x2, y2) blank in attribute attr.
void Paint(Screen& screen, int x1, int y1, int x2, int y2, uint8_t attr) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) screen[y - 1][x - 1] = Cell{' ', attr};
}

// Takes screen coordinates from 1 and does not wrap: the caller must keep the text within the row.
void Write(Screen& screen, int x, int y, std::string_view bytes, uint8_t attr) {
  for (char c : bytes) screen[y - 1][x++ - 1] = Cell{static_cast<uint8_t>(c), attr};
}

// The screen as it stands while the title waits for its key.
Screen TitleScreen() {
  Screen screen(kScreenRows, std::vector<Cell>(kScreenColumns, Cell{' ', 0x07}));
  Paint(screen, 3, 3, 78, 23, 0x50);                   // black on magenta
  // ShowTitle writes at (1, 2) of a window that starts at (3, 3), which is row 4 from column 3.
  // The 32 blanks end at column 34 and the name follows at 35.
  Paint(screen, 3, 4, 34, 4, 0x5E);                    // the name line's 32 blanks
  Write(screen, 35, 4, "Halvex 1.0", 0x5E);            // yellow on magenta
  // Window position (50, 21) plus the offset of 2 each way. The two leading bytes are characters
  // on the screen, one cell each.
  Write(screen, 52, 23, "\x1b\xd9" "Enter to continue", 0x5E);
  return screen;
}

// Every differing cell as "(x,y) char/attr", so that a failure shows where.
std::string Differences(const Screen& want, const Screen& got) {
  std::string out;
  for (int y = 0; y < kScreenRows; ++y)
    for (int x = 0; x < kScreenColumns; ++x)
      if (!(want[y][x] == got[y][x]))
        out += CellDifference(x + 1, y + 1, want[y][x], got[y][x]);
  return out;
}

std::vector<std::string> NamesBelow(const DirEntry* parent) {
  std::vector<std::string> names;
  for (const DirEntry* x = parent->FirstChild; x; x = x->Next) names.push_back(x->Name.Str());
  return names;
}

TEST(Program, TitleScreenCellForCell) {
  Scenario s;
  s.MapDrive('C');
  // Stays in place if the step below never runs, so a title that never waits fails the test.
  std::string differences = "title never shown";
  s.Then([&] { differences = Differences(TitleScreen(), ScreenNow()); });
  s.Key(kEnter);
  s.Key(kEsc);
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(differences, "");
}

TEST(Program, ExtendedKeyAtTheTitleLeavesItsSecondCode) {
  Scenario s;
  s.Ext(scan::F1);
  // Builds the title's window by hand, because the whole program would go on to read the second
  // code itself.
  EXPECT_EQ(s.Run([] {
              InitWindows();
              OpenWindow(3, 3, 78, 23);
              FillWindow(13);
              ShowTitle();
            }),
            0);
  // The scenario has handed over the whole key, yet its second code still waits in the console:
  // GetKey in ShowTitle took just the 0.
  EXPECT_EQ(s.KeysLeft(), 0u);
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), scan::F1);
}

TEST(Program, SecondCodeOfAnExtendedKeyAtTheTitleIsTheBrowsersFirstKey) {
  Scenario s;
  s.MapDrive('C');
  s.Root().MakeDirs("drive_C/B");
  // Made after B, so the first step down reaches A only if the tree was sorted.
  s.Root().MakeDirs("drive_C/A");
  s.Ext(scan::Down);  // the title takes the 0; the browser reads 80, which moves down
  std::string cursor = "browser never waited";
  s.Then([&] { cursor = TreeCursor->Path.Str(); });
  s.Key(kEsc);
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(cursor, "\\A");
}

// Ends that photograph the screen and the tree when the chime's first tone
// sounds: what the scan left on screen, after the scan and the sort.
struct ChimeWatch : KeyboardEnd, TerminalEnd, SpeakerEnd, ClockEnd {
  // Enter leaves the title, Esc leaves the browser.
  std::deque<uint8_t> keys{kEnter, kEsc};
  int tonesStarted = 0;
  bool taken = false;
  Screen screen;
  std::vector<std::string> rootList;
  int64_t now = 0;

  void WaitKey(std::deque<uint8_t>& codes, bool* breakKey) override {
    // Out of keys: a Break ends the run instead of letting it wait forever.
    if (keys.empty()) {
      *breakKey = true;
      return;
    }
    codes.push_back(keys.front());
    keys.pop_front();
  }
  void PollKeys(std::deque<uint8_t>&, bool*) override {}
  void Present(const Cell (&)[25][80], int, int) override {
    // Takes the first screen presented between the first tone and the second. By then ScanTree and
    // SortTree have returned and BrowseTree has not begun, so nothing of the browser is in the
    // picture.
    if (tonesStarted != 1 || taken) return;
    taken = true;
    screen = ScreenNow();
    rootList = NamesBelow(TreeRoot);
  }
  void Start(int) override { ++tonesStarted; }
  void Stop() override {}
  int64_t NowMs() override { return now; }
  // Moves the clock on without sleeping, so pauses pass at once and time still advances for the
  // console.
  void SleepMs(int ms) override { now += ms; }
};

TEST(Program, TreePanelStaysEmptyWhileTheTreeIsRead) {
  Scenario s;
  std::string host = s.MapDrive('C');
  // Created out of order, with one nested directory that must not appear among the root's own
  // children.
  for (const char* dir : {"ZETA", "ALPHA/INNER", "MID"})
    s.Root().MakeDirs("drive_C/" + std::string(dir));
  s.StartIn('C');
  ChimeWatch watch;
  // One object stands for all four ends, so that its tone count decides when its Present takes the
  // picture.
  InstallEnds(&watch, &watch, &watch, &watch);
  EXPECT_EQ(s.RunProgram(), 0);

  ASSERT_TRUE(watch.taken);
  // The title is never closed before the panels open, so it remains as the backdrop. The panel
  // covers the shadow except for column 71 and row 21.
  Screen want = TitleScreen();
  Paint(want, 11, 11, 71, 21, 0x10);  // the shadow, blue
  Paint(want, 10, 10, 70, 20, 0x30);  // the panel, black on cyan
  EXPECT_EQ(Differences(want, watch.screen), "");
  EXPECT_EQ(watch.rootList, (std::vector<std::string>{"ALPHA", "MID", "ZETA"}));
}

// A drive with subdirectories and one without: the chime sounds for both.
class ProgramChime : public testing::TestWithParam<bool> {};

TEST_P(ProgramChime, FourRisingTonesOf100msWithoutAGap) {
  Scenario s;
  s.MapDrive('C');
  if (GetParam()) s.Root().MakeDirs("drive_C/SUB/DEEPER");
  // A plain file beside the directories; in the second case the root holds nothing else.
  s.Root().WriteFile("drive_C/FILE", "not a directory");
  s.Key(kEnter);
  s.Key(kEsc);
  EXPECT_EQ(s.RunProgram(), 0);
  const std::vector<ToneHeard>& tones = s.Tones();
  // At least four, since the run may sound more after the chime; the first four are the ones
  // checked.
  ASSERT_GE(tones.size(), 4u);
  const int pitches[] = {550, 660, 750, 850};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tones[i].Hz, pitches[i]);
    // Each tone starts where the one before ends: 0, 100, 200 and 300 ms after the first.
    EXPECT_EQ(tones[i].StartMs, tones[0].StartMs + 100 * i);
    EXPECT_EQ(tones[i].DurationMs, 100);
  }
  ASSERT_GE(s.Pauses().size(), 4u);
  EXPECT_EQ(std::vector<int>(s.Pauses().begin(), s.Pauses().begin() + 4),
            (std::vector<int>{100, 100, 100, 100}));
}

INSTANTIATE_TEST_SUITE_P(Drives, ProgramChime, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           // Names the two cases in the test report in place of 0 and 1.
                           return info.param ? "WithSubdirectories" : "RootAlone";
                         });

TEST(Program, EndRestoresTheScreenAndPutsTheCursorOnRow25) {
  Scenario s;
  s.MapDrive('C');
  s.Root().MakeDirs("drive_C/SUB");
  s.MapDrive('D');
  s.Root().MakeDirs("drive_D/OTHER");
  s.StartIn('D');
  // The two drives report different sizes, so a query of the wrong drive shows. 5000000000 does
  // not fit in 32 bits, so a narrowed value shows too.
  SetFreeSpaceSource([](char letter) -> int64_t { return letter == 'D' ? 5000000000 : 1; });
  // Fills the screen with varied cells, so that a shifted or partial restore differs. The
  // attribute wraps at 256: x 79 and y 24 give 261, stored as 5.
  for (int y = 0; y < kScreenRows; ++y)
    for (int x = 0; x < kScreenColumns; ++x)
      ScreenBuffer[y][x] =
          Cell{static_cast<uint8_t>('A' + (x + y) % 26), static_cast<uint8_t>(x * 3 + y)};
  Screen before = ScreenNow();
  s.Key(kEnter);
  s.Key(kEsc);

  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(Differences(before, ScreenNow()), "");
  EXPECT_EQ(CursorX, 1);
  EXPECT_EQ(CursorY, 25);
  EXPECT_EQ(CurrentWindow.X1, 1);
  EXPECT_EQ(CurrentWindow.Y1, 1);
  EXPECT_EQ(CurrentWindow.X2, 80);
  EXPECT_EQ(CurrentWindow.Y2, 25);
  EXPECT_EQ(WindowDepth, 0);
  EXPECT_EQ(TreeRoot, nullptr);  // freed, and not freed again by a later clean-up
  EXPECT_EQ(DiskFreeBytes, 5000000000);
  EXPECT_EQ(CurrentDrive.Str(), "D");
}

TEST(Program, EscAfterAChangeOfDriveFreesTheLastDrivesTree) {
  Scenario s;
  s.MapDrive('C');
  s.Root().MakeDirs("drive_C/ONLYC");
  s.MapDrive('D');
  s.Root().MakeDirs("drive_D/DB");
  s.Root().MakeDirs("drive_D/DA");
  s.StartIn('C');
  std::vector<std::string> before, after;
  s.Key(kEnter);
  s.Then([&] { before = NamesBelow(TreeRoot); });
  // These two keys change to drive D, whose tree replaces the one read from C.
  s.Keys("Dd");
  s.Then([&] { after = NamesBelow(TreeRoot); });
  s.Key(kEsc);
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(before, std::vector<std::string>{"ONLYC"});
  EXPECT_EQ(after, (std::vector<std::string>{"DA", "DB"}));
  EXPECT_EQ(CurrentDrive.Str(), "D");
  EXPECT_EQ(TreeRoot, nullptr);  // each tree freed once: the sanitizer sees no leak, no double free
}

TEST(Program, BreakInTheBrowserLeavesTreeAndWindowsForTheCleanUp) {
  Scenario s;
  s.MapDrive('C');
  s.Root().MakeDirs("drive_C/SUB/DEEPER");
  s.Key(kEnter);
  // Comes after the title's key, so it arrives in the browser, with the tree built and all three
  // windows open.
  s.Break();
  EXPECT_EQ(s.RunProgram(), 255);
  ASSERT_NE(TreeRoot, nullptr);
  EXPECT_EQ(NamesBelow(TreeRoot), std::vector<std::string>{"SUB"});
  // The title panel, the shadow and the tree panel: the unwinding skipped the closes at the end of
  // RunProgram.
  EXPECT_EQ(WindowDepth, 3);
  FreeProgramState();
  EXPECT_EQ(TreeRoot, nullptr);
  EXPECT_EQ(WindowDepth, 0);
}

TEST(Program, BreakAtTheTitleLeavesTheWindowsForTheCleanUp) {
  Scenario s;
  s.MapDrive('C');
  s.Break();
  EXPECT_EQ(s.RunProgram(), 255);
  // Just the title panel is open, and the null tree below shows that the scan had not started. The
  // clean-up must cope with that.
  EXPECT_EQ(WindowDepth, 1);
  EXPECT_EQ(TreeRoot, nullptr);
  FreeProgramState();
  EXPECT_EQ(WindowDepth, 0);
}

TEST(Program, FreeProgramStateFreesTreesListAndScreens) {
  Scenario s;
  InitWindows();
  // One window more than a normal run holds, to show that the clean-up goes by WindowDepth and not
  // by a fixed count.
  for (int i = 0; i < 4; ++i) OpenWindow(1, 1, 80, 25);
  TreeRoot = NewRootEntry();
  TreeRoot->FirstChild = NewDirEntry("");
  // A first child's Prev points to its parent; between siblings, as in the list below, it points
  // to the one before.
  TreeRoot->FirstChild->Prev = TreeRoot;
  ChooserRoot = NewRootEntry();
  FileList = NewDirEntry("");
  FileList->Next = NewDirEntry("");
  FileList->Next->Prev = FileList;

  FreeProgramState();
  EXPECT_EQ(TreeRoot, nullptr);
  EXPECT_EQ(ChooserRoot, nullptr);
  EXPECT_EQ(FileList, nullptr);
  EXPECT_EQ(WindowDepth, 0);
  FreeProgramState();  // nothing left: the sanitizer sees no second free
}

}  // namespace
