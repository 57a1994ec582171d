#include "tree/chooser/chooser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "screen/window_stack/window_stack.h"
#include "tests/scenario.h"
#include "tests/tree_outline.h"

namespace {

// Attributes, background in the high nibble: the screen as found, the
// shadow, the chooser's own blanks, blue text on cyan (header and
// connectors), blue on red (the cursor's name), blue on green (any other
// name), and cyan on cyan (what an erase pass wrote).
constexpr uint8_t kScreen = 0x07, kShadow = 0x70, kBlank = 0x30, kText = 0x31;
constexpr uint8_t kCursorName = 0x41, kName = 0x21, kErased = 0x33;

const char kHeader[] = "Choose Directory, Press Enter to Continue.";

// The whole screen as the user should see it.
struct Picture {
  Cell Cells[kScreenRows][kScreenColumns];

  Picture() { Fill(1, 1, kScreenColumns, kScreenRows, kScreen); }
  void Fill(int x1, int y1, int x2, int y2, uint8_t attr) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) Cells[y - 1][x - 1] = Cell{' ', attr};
  }
  // Column x, row y of the chooser window (5,5)-(65,15).
  Cell& At(int x, int y) { return Cells[y + 3][x + 3]; }
  void Write(int x, int y, const std::string& cp437, uint8_t attr) {
    for (char c : cp437) At(x++, y) = Cell{static_cast<uint8_t>(c), attr};
  }
};

// The screen right after both windows opened, header included.
Picture Opened() {
  Picture p;
  p.Fill(6, 6, 66, 16, kShadow);
  p.Fill(5, 5, 65, 15, kBlank);
  p.Write(1, 1, kHeader, kText);
  return p;
}

bool IsConnector(uint8_t c) { return c == 179 || c == 192 || c == 195 || c == 196; }

// One pass over a tree whose display rows are `lines` (connectors and name,
// as the tree view lays them out), the root on rootRow. Blanks in a line are
// cells that no pass writes. cursor is the index of the cursor's line.
void Pass(Picture& p, const std::vector<std::string>& lines, int rootRow, int cursor,
          bool highlight) {
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    int row = rootRow + i;
    if (row < 2 || row > 11) continue;
    std::string text = Utf8ToCp437(lines[i]);
    for (int x = 1; x <= static_cast<int>(text.size()); ++x) {
      uint8_t c = static_cast<uint8_t>(text[x - 1]);
      if (c == ' ') continue;
      uint8_t attr = !highlight       ? kErased
                     : IsConnector(c) ? kText
                     : i == cursor    ? kCursorName
                                      : kName;
      p.At(x, row) = Cell{c, attr};
    }
  }
}

std::string Hex(const Cell* row) {
  std::string out;
  for (int x = 0; x < kScreenColumns; ++x) {
    char h[4];
    std::snprintf(h, sizeof h, "%02x ", row[x].Attr);
    out += h;
  }
  return out;
}

std::string Chars(const Cell* row) {
  std::string bytes;
  for (int x = 0; x < kScreenColumns; ++x) bytes.push_back(static_cast<char>(row[x].Char));
  return Cp437ToUtf8(bytes);
}

void ExpectScreen(const Picture& p) {
  for (int y = 0; y < kScreenRows; ++y) {
    EXPECT_EQ(Chars(ScreenBuffer[y]), Chars(p.Cells[y])) << "screen row " << y + 1;
    EXPECT_EQ(Hex(ScreenBuffer[y]), Hex(p.Cells[y])) << "screen row " << y + 1;
  }
}

// The display rows of FlatTree(children): the root, then D01, D02, ...
std::vector<std::string> FlatLines(int children) {
  std::vector<std::string> lines{"\\"};
  for (int i = 1; i <= children; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%02d", i);
    lines.push_back((i == 1 ? "└───" : "    ") + std::string(name));
  }
  return lines;
}

// Twelve directories on rows 2 to 13 when shown from the top.
const std::vector<std::string> kTree = {
    "A", "  A1", "    A1X", "  A2", "    A2X", "      A2XY", "B", "C", "  C1", "  C2", "D",
};
const std::vector<std::string> kTreeLines = {
    "\\",
    "└───A",
    "    ├───A1",
    "    │   ├───A1X",
    "    ├───A2",
    "    │   └───A2X",
    "    │       └───A2XY",
    "    B",
    "    C",
    "    ├───C1",
    "    ├───C2",
    "    D",
};

class ChooserTest : public ::testing::Test {
 protected:
  ~ChooserTest() override { DisposeTree(root_); }

  // Runs the chooser over root_ to its end; returns Confirmed, which starts
  // as `before` so that the chooser must set it.
  bool Choose(bool before) {
    bool confirmed = before;
    EXPECT_EQ(s_.Run([&] { ChooseDirectory(root_, confirmed); }), 0);
    EXPECT_EQ(s_.KeysLeft(), 0u);
    EXPECT_EQ(WindowDepth, 0);
    return confirmed;
  }

  // Checks, when the chooser next waits, the whole screen, the cursor entry
  // and the root's row.
  void Shows(const Picture& p, const std::string& cursor, int rootRow) {
    s_.Then([=] {
      ExpectScreen(p);
      ASSERT_NE(ChooserCursor, nullptr);
      EXPECT_EQ(ChooserCursor->Name.Str(), cursor);
      EXPECT_EQ(ChooserRow, rootRow);
    });
  }
  void At(const std::string& cursor, int rootRow) {
    s_.Then([=] {
      EXPECT_EQ(ChooserCursor->Name.Str(), cursor);
      EXPECT_EQ(ChooserRow, rootRow);
    });
  }

  // Every key sounded the chooser's tone.
  void ExpectKeyTones(size_t keys) {
    ASSERT_EQ(s_.Tones().size(), keys);
    for (const ToneHeard& t : s_.Tones()) {
      EXPECT_EQ(t.Hz, 1000);
      EXPECT_EQ(t.DurationMs, 2);
    }
  }

  Scenario s_;
  DirEntry* root_ = nullptr;
};

TEST_F(ChooserTest, TheRootAloneMovesNowhereAndEnterGivesTheRoot) {
  root_ = FlatTree(0);
  Picture p = Opened();
  Pass(p, FlatLines(0), 2, 0, true);
  Shows(p, "\\", 2);
  s_.Then([] {
    // The text cursor waits at the start of the window's last row.
    EXPECT_EQ(CursorX, 5);
    EXPECT_EQ(CursorY, 15);
    EXPECT_EQ(ChooserLastRow, 2);
  });
  for (uint8_t key : {scan::Up, scan::Down, scan::PgDn}) {
    s_.Ext(key);
    Shows(p, "\\", 2);
  }
  s_.Key(kEnter);
  EXPECT_TRUE(Choose(false));
  EXPECT_EQ(ChooserCursor, root_);
  EXPECT_EQ(ChooserCursor->Path.Str(), "\\");
  ExpectScreen(Picture());  // both windows closed, nothing drawn after Enter
  ExpectKeyTones(4);
}

TEST_F(ChooserTest, PageDownWithTheLastEntryOnTheScreenDoesNothing) {
  root_ = FlatTree(9);  // ten entries, the last on row 11
  Picture p = Opened();
  Pass(p, FlatLines(9), 2, 0, true);
  s_.Then([] { EXPECT_EQ(ChooserLastRow, 11); });
  s_.Ext(scan::PgDn);
  Shows(p, "\\", 2);
  s_.Key(kEsc);
  EXPECT_FALSE(Choose(true));
}

TEST_F(ChooserTest, PageDownBringsTheEntryOfRowElevenUp) {
  struct Case {
    int Children;
    int RootRow;  // after PgDn
    int Cursor;   // index of the new cursor: the entry that stood on row 11
  } cases[] = {
      {14, -3, 9},  // 15 entries: up 5, the cursor on row 6, the last entry on row 11
      {19, -7, 9},  // 20 entries: up 9, the cursor on row 2
      {29, -7, 9},  // 30 entries: up 9, the cursor on row 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Children + 1) + " entries");
    Scenario fresh;
    DisposeTree(root_);
    root_ = FlatTree(c.Children);
    std::vector<std::string> lines = FlatLines(c.Children);
    Picture p = Opened();
    Pass(p, lines, 2, 0, true);
    // The old picture is erased in place, then the new one drawn over it.
    Pass(p, lines, 2, 0, false);
    Pass(p, lines, c.RootRow, c.Cursor, true);
    char name[8];
    std::snprintf(name, sizeof name, "D%02d", c.Cursor);
    fresh.Ext(scan::PgDn);
    fresh.Then([&, p] {
      ExpectScreen(p);
      EXPECT_EQ(ChooserCursor->Name.Str(), name);
      EXPECT_EQ(ChooserRow, c.RootRow);
      EXPECT_EQ(ChooserLastRow, c.RootRow + c.Children);
    });
    fresh.Key(kEnter);
    bool confirmed = false;
    EXPECT_EQ(fresh.Run([&] { ChooseDirectory(root_, confirmed); }), 0);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(ChooserCursor->Name.Str(), name);
  }
}

TEST_F(ChooserTest, ASecondPageDownOfTwentyEntriesMovesOneRowMore) {
  root_ = FlatTree(19);
  std::vector<std::string> lines = FlatLines(19);
  Picture p = Opened();
  Pass(p, lines, 2, 0, true);
  Pass(p, lines, 2, 0, false);
  Pass(p, lines, -7, 9, true);
  s_.Ext(scan::PgDn);
  Shows(p, "D09", -7);
  Pass(p, lines, -7, 9, false);
  Pass(p, lines, -8, 18, true);
  s_.Ext(scan::PgDn);
  Shows(p, "D18", -8);  // D18 stood on row 11 and is now on row 10
  s_.Then([] { EXPECT_EQ(ChooserLastRow, 11); });
  s_.Ext(scan::PgDn);  // the last entry is on row 11 now
  Shows(p, "D18", -8);
  s_.Key(kEsc);
  EXPECT_FALSE(Choose(true));
  EXPECT_EQ(ChooserCursor->Name.Str(), "D18");  // Esc leaves the cursor where it was
  ExpectKeyTones(4);
}

TEST_F(ChooserTest, PageUpShowsTheTreeFromItsTopWithTheCursorOnTheRoot) {
  root_ = FlatTree(29);
  std::vector<std::string> lines = FlatLines(29);
  s_.Ext(scan::PgDn);
  s_.Ext(scan::PgDn);
  s_.Ext(scan::Down);
  At("D19", -16);
  Picture p = Opened();
  Pass(p, lines, 2, 0, true);
  Pass(p, lines, 2, 0, false);
  Pass(p, lines, -7, 9, true);
  Pass(p, lines, -7, 9, false);
  Pass(p, lines, -16, 19, true);
  Pass(p, lines, -16, 19, false);
  Pass(p, lines, 2, 0, true);
  s_.Ext(scan::PgUp);
  Shows(p, "\\", 2);
  s_.Ext(scan::PgUp);  // from the top: the same picture, no erase pass
  Shows(p, "\\", 2);
  s_.Key(kEnter);
  EXPECT_TRUE(Choose(false));
  EXPECT_EQ(ChooserCursor, root_);
}

TEST_F(ChooserTest, UpAndDownWalkTheTreeInDisplayOrderAndScrollAtTheEdges) {
  root_ = BuildTree(kTree);
  const char* down[] = {"A", "A1", "A1X", "A2", "A2X", "A2XY", "B", "C", "C1"};
  for (const char* name : down) {
    s_.Ext(scan::Down);
    At(name, 2);
  }
  Picture p = Opened();
  Pass(p, kTreeLines, 2, 9, true);
  Shows(p, "C1", 2);
  // C1 is on row 11: Down scrolls the view up one row, and again from C2.
  s_.Ext(scan::Down);
  Pass(p, kTreeLines, 2, -1, false);
  Pass(p, kTreeLines, 1, 10, true);
  Shows(p, "C2", 1);
  s_.Ext(scan::Down);
  Pass(p, kTreeLines, 1, -1, false);
  Pass(p, kTreeLines, 0, 11, true);
  Shows(p, "D", 0);
  s_.Ext(scan::Down);  // the tree's last entry: nothing moves or scrolls
  Shows(p, "D", 0);
  // Up from a later sibling goes to the last entry of the previous
  // sibling's subtree; from a first child to its parent.
  const char* up[] = {"C2", "C1", "C", "B", "A2XY", "A2X", "A2", "A1X", "A1"};
  for (const char* name : up) {
    s_.Ext(scan::Up);
    At(name, 0);
  }
  // A1 is on row 2: Up moves the view down one row, and again from A.
  s_.Ext(scan::Up);
  Pass(p, kTreeLines, 0, -1, false);
  Pass(p, kTreeLines, 1, 1, true);
  Shows(p, "A", 1);
  s_.Ext(scan::Up);
  Pass(p, kTreeLines, 1, -1, false);
  Pass(p, kTreeLines, 2, 0, true);
  Shows(p, "\\", 2);
  s_.Ext(scan::Up);
  At("\\", 2);
  s_.Key(kEsc);
  EXPECT_FALSE(Choose(true));
  ExpectKeyTones(25);
}

TEST_F(ChooserTest, EnterGivesTheHighlightedDirectoryAndEscNothing) {
  struct Case {
    uint8_t Key;
    bool Confirmed;
  } cases[] = {{kEnter, true}, {kEsc, false}};
  for (const Case& c : cases) {
    Scenario fresh;
    DisposeTree(root_);
    root_ = BuildTree(kTree);
    for (int i = 0; i < 5; ++i) fresh.Ext(scan::Down);
    fresh.Key(c.Key);
    bool confirmed = !c.Confirmed;
    EXPECT_EQ(fresh.Run([&] { ChooseDirectory(root_, confirmed); }), 0);
    EXPECT_EQ(confirmed, c.Confirmed);
    EXPECT_EQ(ChooserCursor->Path.Str(), "\\A\\A2\\A2X");
    ExpectScreen(Picture());
  }
}

TEST_F(ChooserTest, OnlyTheMovementKeysEnterAndEscAct) {
  root_ = FlatTree(29);
  Picture p = Opened();
  Pass(p, FlatLines(29), 2, 0, true);
  // The neutralised extended codes, other extended keys and letters that
  // are no command: the tone and the same picture.
  const uint8_t idleExt[] = {scan::F9, scan::F10, scan::Right, scan::End, scan::Ins, 99, 100,
                             109,      111,       114,         scan::Left, scan::Home, scan::Del};
  for (uint8_t code : idleExt) {
    s_.Ext(code);
    Shows(p, "\\", 2);
  }
  for (char key : std::string("hpiqCDMORx 0")) {
    s_.Key(static_cast<uint8_t>(key));
    Shows(p, "\\", 2);
  }
  // The capitals H, P, I and Q act as Up, Down, PgUp and PgDn.
  s_.Key('P');
  At("D01", 2);
  s_.Key('Q');
  At("D09", -7);
  s_.Key('H');
  At("D08", -6);
  s_.Key('I');
  At("\\", 2);
  // The extended code 27 leaves as Esc does.
  s_.Ext(27);
  EXPECT_FALSE(Choose(true));
  ExpectKeyTones(std::size(idleExt) + 12 + 4 + 1);
}

TEST_F(ChooserTest, TheWindowIsNeverClearedAndTheHeaderIsRedrawnAtEveryPass) {
  root_ = FlatTree(14);
  s_.Then([] {
    // A cell no pass writes, and the header spoilt.
    ScreenBuffer[14][64] = Cell{'Z', 0x07};
    for (int x = 5; x < 5 + 42; ++x) ScreenBuffer[4][x - 1] = Cell{'#', 0x07};
  });
  s_.Key('x');
  s_.Then([] {
    EXPECT_EQ(Scenario::Text(5, 5, 42), kHeader);
    for (int x = 5; x < 5 + 42; ++x) EXPECT_EQ(Scenario::Attr(x, 5), kText) << x;
    EXPECT_EQ(Scenario::Attr(47, 5), kBlank);
  });
  s_.Ext(scan::PgDn);
  s_.Then([] { EXPECT_EQ(ScreenBuffer[14][64], (Cell{'Z', 0x07})); });
  s_.Key(kEnter);
  EXPECT_TRUE(Choose(false));
}

TEST_F(ChooserTest, EachOpeningClearsTheMarkersOfTheLast) {
  root_ = FlatTree(14);
  s_.Ext(scan::PgDn);
  s_.Key(kEnter);
  EXPECT_TRUE(Choose(false));
  EXPECT_NE(ChooserBottomEntry.Entry, nullptr);
  DisposeTree(root_);

  root_ = FlatTree(2);  // no entry reaches row 11
  Scenario second;
  second.Then([&] {
    EXPECT_EQ(ChooserBottomEntry.Entry, nullptr);
    EXPECT_TRUE(IsMarked(ChooserTopEntry, root_));
    EXPECT_EQ(ChooserRow, 2);
    EXPECT_EQ(ChooserCursor, root_);
    EXPECT_EQ(ChooserLastRow, 4);
  });
  second.Ext(scan::PgDn);
  second.Ext(scan::Down);
  second.Key(kEnter);
  bool confirmed = false;
  EXPECT_EQ(second.Run([&] { ChooseDirectory(root_, confirmed); }), 0);
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(ChooserCursor->Name.Str(), "D01");
}

}  // namespace
