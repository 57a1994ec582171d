#include "tree/dir_tree/scan_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/disk/drive_seam.h"
#include "platform/disk/drives.h"
#include "platform/console/seams.h"
#include "tests/scenario.h"
#include "tree/dir_tree/dir_tree.h"

namespace {

// What a terminal shows at one PresentScreen, and the console state then.
struct Shown {
  std::vector<Cell> Cells;  // row by row
  int CursorX, CursorY;
  ConsoleWindow Window;
  uint8_t Attr;
};

Shown ShownNow() {
  return Shown{
      std::vector<Cell>(&ScreenBuffer[0][0], &ScreenBuffer[0][0] + kScreenRows * kScreenColumns),
      CursorX, CursorY, CurrentWindow, TextAttribute};
}

// Every difference as a line, so that a failure shows where; "" when equal.
std::string Differences(const Shown& want, const Shown& got) {
  std::string out;
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i)
    if (!(want.Cells[i] == got.Cells[i]))
      out += CellDifference(i % kScreenColumns + 1, i / kScreenColumns + 1, want.Cells[i],
                            got.Cells[i]);
  auto field = [&out](const char* name, int want, int got) {
    if (want != got)
      out += std::string(name) + " want " + std::to_string(want) + " got " + std::to_string(got) +
             "\n";
  };
  field("CursorX", want.CursorX, got.CursorX);
  field("CursorY", want.CursorY, got.CursorY);
  field("Window.X1", want.Window.X1, got.Window.X1);
  field("Window.Y1", want.Window.Y1, got.Window.Y1);
  field("Window.X2", want.Window.X2, got.Window.X2);
  field("Window.Y2", want.Window.Y2, got.Window.Y2);
  field("TextAttribute", want.Attr, got.Attr);
  return out;
}

// The row of the display, as characters, from column x over width cells.
std::string RowText(const Shown& s, int x, int y, int width) {
  std::string text;
  for (int i = 0; i < width; ++i)
    text.push_back(static_cast<char>(s.Cells[(y - 1) * kScreenColumns + x - 1 + i].Char));
  return text;
}

// Where a scan's display stands and in which colours.
struct Place {
  int X1, Y, X2;
  uint8_t Attr;
};

// s with text over the place's row, cut to it and blanks behind it, and the
// cursor just behind the text.
Shown WithText(Shown s, const Place& at, std::string text) {
  int width = at.X2 - at.X1 + 1;
  int end = std::min(static_cast<int>(text.size()), width);
  text.resize(width, ' ');
  for (int i = 0; i < width; ++i)
    s.Cells[(at.Y - 1) * kScreenColumns + at.X1 - 1 + i] =
        Cell{static_cast<uint8_t>(text[i]), at.Attr};
  s.CursorX = std::min(at.X1 + end, at.X2);
  s.CursorY = at.Y;
  return s;
}

// ---- scans in screen scenarios ----

// `levels` levels of ten directories with 8-character names below each (three
// levels: 1110 directories, with paths long enough to be cut in the prompt).
void MakeWideTree(const Scenario& s, const std::string& drive, int levels) {
  std::vector<std::string> paths{drive};
  for (int level = 0; level < levels; ++level) {
    std::vector<std::string> next;
    for (const std::string& p : paths)
      for (int i = 0; i < 10; ++i) next.push_back(p + "/folder_" + std::to_string(i));
    paths = next;
  }
  for (const std::string& p : paths) s.Root().MakeDirs(p);
}

// The paths of the current drive's directories in the order a scan reads them.
std::vector<std::string> ScanOrder() {
  DirEntry* root = NewRootEntry();
  ScanTree("", root);
  std::vector<std::string> order;
  std::vector<const DirEntry*> pending{root->FirstChild};
  while (!pending.empty()) {
    const DirEntry* e = pending.back();
    pending.pop_back();
    if (!e) continue;
    order.push_back(e->Path.Str());
    pending.push_back(e->Next);
    pending.push_back(e->FirstChild);
  }
  DisposeTree(root);
  return order;
}

constexpr Place kTreePanel{10, 15, 70, 0x30};   // the middle row of the empty panel
constexpr Place kDrivePrompt{14, 9, 54, 0x74};  // the prompt's row, red on light grey

// One program run over a drive C of `levels` levels of ten directories:
// `script` adds the keys and switches the slow clock on and off. What the
// run showed at every present and at every reading of the free space (each
// scan is followed by one, with nothing drawn between them), and the order
// in which the drive is scanned.
struct Event {
  bool Present;  // else the free space was read
  Shown State;
};
struct ProgramRun {
  std::vector<Event> Events;
  std::vector<std::string> Order;
};

ProgramRun RunOverWideTree(int levels, const std::function<void(Scenario&)>& script) {
  Scenario s;
  s.MapDrive('C');
  MakeWideTree(s, "drive_C", levels);
  s.Root().WriteFile("drive_C/FILE.TXT", "a file to copy");
  ProgramRun run;
  EXPECT_EQ(s.Run([&run] { run.Order = ScanOrder(); }), 0);
  s.OnPresent([&run] { run.Events.push_back(Event{true, ShownNow()}); });
  SetFreeSpaceSource([&run](char) -> int64_t {
    run.Events.push_back(Event{false, ShownNow()});
    return 123456789;
  });
  script(s);
  EXPECT_EQ(s.RunProgram(), 0);
  return run;
}

void StartUpKeys(Scenario& s, int msPerRead) {
  s.AdvanceClockOnRead(msPerRead);
  s.Key(kEnter);
  s.Then([&s] { s.AdvanceClockOnRead(0); });
  s.Key(kEsc);
}

void DriveSelectionKeys(Scenario& s, int msPerRead) {
  s.Key(kEnter);
  s.Then([&s, msPerRead] { s.AdvanceClockOnRead(msPerRead); });
  s.Keys("dc");
  s.Then([&s] { s.AdvanceClockOnRead(0); });
  s.Key(kEsc);
}

// Copy of the root's marked file: the drive prompt, then the chooser's
// tree, which is left with Esc.
void CopyKeys(Scenario& s, int msPerRead) {
  s.Key(kEnter);
  s.Keys("o");
  s.Key(kEnter);
  s.Keys("c");
  s.Then([&s, msPerRead] { s.AdvanceClockOnRead(msPerRead); });
  s.Keys("c");
  s.Then([&s] { s.AdvanceClockOnRead(0); });
  s.Key(kEsc);
  s.Key(kEsc);
  s.Key(kEsc);
}

// The count and path a present shows at the place, when it shows any.
bool ProgressShown(const Shown& shown, const Place& at, int* count, std::string* path) {
  static const std::regex kProgress(R"(^(\d+) directories  (\\\S*)\s*$)");
  std::smatch m;
  std::string text = RowText(shown, at.X1, at.Y, at.X2 - at.X1 + 1);
  if (!std::regex_match(text, m, kProgress)) return false;
  *count = std::stoi(m[1]);
  *path = m[2];
  return true;
}

// The slow run shows the progress at the place a few times, each time with
// the count of directories read and the path of the last of them. Then it
// presents the screen put back, as it stands when the free space is read
// next; apart from the text (and the cursor behind it) every present of the
// progress showed that screen. Without these presents, the slow run shows
// exactly what the fast run shows.
void ExpectProgressOver(const ProgramRun& fast, const ProgramRun& slow, const Place& at) {
  std::vector<Event> rest;
  std::vector<std::pair<size_t, std::string>> progress;  // index in slow, text
  int lastCount = 0;
  for (size_t i = 0; i < slow.Events.size(); ++i) {
    int count = 0;
    std::string path;
    if (!slow.Events[i].Present || !ProgressShown(slow.Events[i].State, at, &count, &path)) {
      rest.push_back(slow.Events[i]);
      continue;
    }
    EXPECT_GT(count, lastCount);
    lastCount = count;
    ASSERT_LE(count, static_cast<int>(slow.Order.size()));
    progress.emplace_back(i, std::to_string(count) + " directories  " + slow.Order[count - 1]);
  }
  ASSERT_GE(progress.size(), 2u) << "the progress was not refreshed";
  size_t after = progress.back().first + 1;
  auto freeSpace = std::find_if(slow.Events.begin() + static_cast<std::ptrdiff_t>(after),
                                slow.Events.end(), [](const Event& e) { return !e.Present; });
  ASSERT_NE(freeSpace, slow.Events.end());
  ASSERT_TRUE(slow.Events[after].Present);
  const Shown& restored = slow.Events[after].State;
  EXPECT_EQ(Differences(freeSpace->State, restored), "");
  for (auto& [i, text] : progress)
    EXPECT_EQ(Differences(WithText(restored, at, text), slow.Events[i].State), "") << i;

  rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(after - progress.size()));
  ASSERT_EQ(rest.size(), fast.Events.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    EXPECT_EQ(rest[i].Present, fast.Events[i].Present) << i;
    EXPECT_EQ(Differences(fast.Events[i].State, rest[i].State), "") << i;
  }
}

TEST(ScanProgress, StartUpShowsCountAndPathInTheEmptyTreePanel) {
  ProgramRun fast = RunOverWideTree(3, [](Scenario& s) { StartUpKeys(s, 0); });
  ProgramRun slow = RunOverWideTree(3, [](Scenario& s) { StartUpKeys(s, 20); });
  ASSERT_EQ(slow.Order.size(), 1110u);
  ExpectProgressOver(fast, slow, kTreePanel);
}

TEST(ScanProgress, DriveSelectionShowsItOnThePromptRowCutToIts41Columns) {
  ProgramRun fast = RunOverWideTree(3, [](Scenario& s) { DriveSelectionKeys(s, 0); });
  ProgramRun slow = RunOverWideTree(3, [](Scenario& s) { DriveSelectionKeys(s, 20); });
  ExpectProgressOver(fast, slow, kDrivePrompt);
  // The deepest paths do not fit behind the count: they are cut.
  int count = 0;
  std::string path;
  bool cut = false;
  for (const Event& e : slow.Events)
    if (e.Present && ProgressShown(e.State, kDrivePrompt, &count, &path))
      cut |= path.size() < slow.Order[count - 1].size();
  EXPECT_TRUE(cut);
}

TEST(ScanProgress, ChooserOfCopyShowsItOnThePromptRow) {
  ProgramRun fast = RunOverWideTree(3, [](Scenario& s) { CopyKeys(s, 0); });
  ProgramRun slow = RunOverWideTree(3, [](Scenario& s) { CopyKeys(s, 20); });
  ExpectProgressOver(fast, slow, kDrivePrompt);
}

// Scans that end before a third of a second has passed on the clock, however
// often it is read: no present more, not a cell changed.
TEST(ScanProgress, ShortScanLeavesNoTrace) {
  for (auto keys : {StartUpKeys, DriveSelectionKeys, CopyKeys}) {
    ProgramRun still = RunOverWideTree(2, [keys](Scenario& s) { keys(s, 0); });
    ProgramRun moving = RunOverWideTree(2, [keys](Scenario& s) { keys(s, 2); });
    ASSERT_EQ(moving.Order.size(), 110u);
    ASSERT_EQ(moving.Events.size(), still.Events.size());
    int count = 0;
    std::string path;
    for (size_t i = 0; i < still.Events.size(); ++i) {
      EXPECT_EQ(moving.Events[i].Present, still.Events[i].Present) << i;
      EXPECT_EQ(Differences(still.Events[i].State, moving.Events[i].State), "") << i;
      for (const Place& at : {kTreePanel, kDrivePrompt})
        EXPECT_FALSE(ProgressShown(moving.Events[i].State, at, &count, &path)) << i;
    }
  }
}

// ---- the display on its own, with a clock and a terminal of the test ----

// One millisecond of scanning between two readings of the clock; each
// present takes presentMs and is remembered with what it showed.
struct TestEnds : TerminalEnd, ClockEnd {
  int64_t now = 0;
  int64_t presentMs = 0;
  std::vector<int64_t> presentedAt;
  Shown last;
  void Present(const Cell (&)[25][80], int, int) override {
    presentedAt.push_back(now);
    last = ShownNow();
    now += presentMs;
  }
  int64_t NowMs() override { return ++now; }
  void SleepMs(int) override {}
};

class ScanProgressAlone : public testing::Test {
 protected:
  TestEnds ends;
  void SetUp() override {
    InitConsole();
    InstallEnds(nullptr, &ends, nullptr, &ends);
  }
  void TearDown() override {
    InstallEnds(nullptr, nullptr, nullptr, nullptr);
    InitConsole();
  }
  // Counts directories until a present has shown the display, at most limit.
  void CountUntilShown(const PathString& path, int limit = 100000) {
    size_t before = ends.presentedAt.size();
    for (int i = 0; i < limit && ends.presentedAt.size() == before; ++i)
      CountScannedDirectory(path);
  }
};

// A screen of letters in many colours, so that a cell put back wrong shows.
void FillWithPattern() {
  for (int y = 0; y < kScreenRows; ++y)
    for (int x = 0; x < kScreenColumns; ++x)
      ScreenBuffer[y][x] =
          Cell{static_cast<uint8_t>('a' + (x + y) % 26), static_cast<uint8_t>(x + 7 * y)};
}

// The count at the start of the row last presented.
std::string CountShown(const Shown& shown, int x, int y) {
  std::string row = RowText(shown, x, y, 8);
  return row.substr(0, row.find(' '));
}

TEST_F(ScanProgressAlone, NarrowWindowCutsTheTextAndEveryCellComesBack) {
  FillWithPattern();
  SetWindow(30, 4, 41, 7);  // 12 columns, 4 rows: the display goes on row 5
  MoveCursor(3, 4);
  SetForeground(14);
  SetBackground(2);
  Shown before = ShownNow();

  StartScanProgress();
  CountUntilShown(PathString("\\LONGNAME\\DEEPER"));
  ASSERT_EQ(ends.presentedAt.size(), 1u);
  EXPECT_EQ(ends.presentedAt[0], 1 + 333);  // the first reading a third of a second after the start
  Place at{30, 5, 41, 0x2E};
  std::string text = CountShown(ends.last, 30, 5) + " directories  \\LONGNAME\\DEEPER";
  Shown shown = WithText(before, at, text);
  EXPECT_EQ(Differences(shown, ends.last), "");
  shown.CursorX = before.CursorX;  // the cursor only stood behind the text while presented
  shown.CursorY = before.CursorY;
  EXPECT_EQ(Differences(shown, ShownNow()), "");
  EndScanProgress();
  EXPECT_EQ(ends.presentedAt.size(), 2u);
  EXPECT_EQ(Differences(before, ends.last), "");
  EXPECT_EQ(Differences(before, ShownNow()), "");
}

TEST_F(ScanProgressAlone, ShorterTextLeavesNothingOfTheLonger) {
  FillWithPattern();
  Shown before = ShownNow();
  StartScanProgress();
  CountUntilShown(PathString("\\A_LONG_PATH\\WITH_LEVELS"));
  CountUntilShown(PathString("\\B"));
  ASSERT_EQ(ends.presentedAt.size(), 2u);
  Place at{1, 13, 80, 0x07};
  EXPECT_EQ(Differences(WithText(before, at, CountShown(ends.last, 1, 13) + " directories  \\B"),
                        ends.last),
            "");
  EndScanProgress();
  EXPECT_EQ(Differences(before, ShownNow()), "");
}

// A few refreshes a second; a slow terminal gets at most a tenth or so of
// the time, however long it takes to show a screen.
TEST_F(ScanProgressAlone, RefreshesPaceThemselvesToTheTerminal) {
  for (int64_t presentMs : {0, 10, 100}) {
    ends.presentedAt.clear();
    ends.presentMs = presentMs;
    StartScanProgress();
    for (int i = 0; i < 20; ++i) CountUntilShown(PathString("\\X"));
    ASSERT_EQ(ends.presentedAt.size(), 20u) << presentMs;
    int64_t least = std::max<int64_t>(250, 11 * presentMs);
    for (size_t i = 1; i < ends.presentedAt.size(); ++i) {
      int64_t gap = ends.presentedAt[i] - ends.presentedAt[i - 1];
      EXPECT_GE(gap, least) << presentMs;
      EXPECT_LE(gap, least + 12) << presentMs;
    }
    EndScanProgress();
  }
}

TEST_F(ScanProgressAlone, WithoutAClockNothingIsShown) {
  InstallEnds(nullptr, &ends, nullptr, nullptr);
  Shown before = ShownNow();
  StartScanProgress();
  for (int i = 0; i < 100000; ++i) CountScannedDirectory(PathString("\\X"));
  EndScanProgress();
  EXPECT_TRUE(ends.presentedAt.empty());
  EXPECT_EQ(Differences(before, ShownNow()), "");
}

}  // namespace
