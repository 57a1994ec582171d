#include "shell/status_line/status_line.h"
#include "tree/tree_view/tree_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "shell/program/program.h"
#include "tests/scenario.h"
#include "tests/tree_outline.h"

namespace {

// The tree of the worked example: A with A1 (which has A1X) and A2, B, and C
// with C1, which has C11.
const std::vector<std::string> kExample = {
    "A", "  A1", "    A1X", "  A2", "B", "C", "  C1", "    C11",
};

// Screen cell of window column x, row y of the tree window (10,10)-(70,20).
Cell& WindowCell(int x, int y) { return ScreenBuffer[y + 8][x + 8]; }

bool IsConnector(uint8_t c) { return c == 179 || c == 192 || c == 195 || c == 196; }

// Checks rows 2 to 11 cell for cell. A row is written as the screen shows it,
// with the cursor's name in brackets: line glyphs are yellow on cyan, names
// yellow on blue (yellow on red in brackets), blanks untouched black on cyan.
void ExpectTreeCells(const std::vector<std::string>& rows) {
  ASSERT_EQ(rows.size(), 10u);
  for (int y = 2; y <= 11; ++y) {
    std::string text = Utf8ToCp437(rows[y - 2]);
    int x = 1;
    bool cursor = false;
    for (char ch : text) {
      if (ch == '[' || ch == ']') {
        cursor = ch == '[';
        continue;
      }
      uint8_t c = static_cast<uint8_t>(ch);
      uint8_t attr = c == ' ' ? 0x30 : IsConnector(c) ? 0x3E : cursor ? 0x4E : 0x1E;
      EXPECT_EQ(WindowCell(x, y), (Cell{c, attr})) << "column " << x << " row " << y;
      ++x;
    }
    for (; x <= 61; ++x)
      EXPECT_EQ(WindowCell(x, y), (Cell{' ', 0x30})) << "column " << x << " row " << y;
  }
}

class TreeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTreeWindow();
    CurrentDrive = "C";
    DiskFreeBytes = 12'333'333;
  }
  void TearDown() override {
    DisposeTree(root_);
    TreeRoot = TreeCursor = nullptr;
    TreeTopEntry = TreeBottomEntry = EntryMark{};
  }
  // A highlight or erase pass over the tree with its root on `row`.
  void Pass(int row, PassKind highlight) {
    TreeRow = row;
    DrawTree(root_, 0, highlight);
  }

  Scenario scenario_;
  DirEntry* root_ = nullptr;
};

TEST_F(TreeViewTest, WorkedExampleCellForCell) {
  root_ = BuildTree(kExample);
  TreeCursor = EntryNamed(root_, "A1X");
  DirEntry* earlierBottom = EntryNamed(root_, "B");
  TreeBottomEntry = MarkOf(earlierBottom);
  TreeCursorOnTop = true;
  Pass(2, kHighlightPass);
  ExpectTreeCells({
      "\\",
      "└───A",
      "    ├───A1",
      "    │   ├───[A1X]",
      "    ├───A2",
      "    B",
      "    C",
      "    └───C1",
      "        └───C11",
      "",
  });
  EXPECT_TRUE(IsMarked(TreeTopEntry, root_));
  EXPECT_TRUE(IsMarked(TreeBottomEntry, earlierBottom));  // no entry reached row 11
  EXPECT_EQ(TreeLastRow, 10);
  EXPECT_EQ(TreeRow, 10);
  EXPECT_FALSE(TreeCursorOnTop);  // the cursor was drawn on row 5
}

TEST_F(TreeViewTest, CursorOnRowTwoIsOnTop) {
  root_ = BuildTree(kExample);
  TreeCursor = root_;
  Pass(2, kHighlightPass);
  EXPECT_EQ(ViewRows()[0], "[\\]");
  EXPECT_TRUE(TreeCursorOnTop);
}

TEST_F(TreeViewTest, RootAlone) {
  root_ = BuildTree({});
  TreeCursor = root_;
  Pass(2, kHighlightPass);
  ExpectTreeCells({"[\\]", "", "", "", "", "", "", "", "", ""});
  EXPECT_EQ(TreeLastRow, 2);
  EXPECT_TRUE(IsMarked(TreeTopEntry, root_));
}

TEST_F(TreeViewTest, PassesCountRowsAboveTheWindow) {
  // Pre-order: root, A, A1 ... A6, B, B1, C, D ... on rows -3, -2, ...
  root_ = BuildTree({"A", "  A1", "  A2", "  A3", "  A4", "  A5", "  A6", "B", "  B1", "C",
                     "D", "E", "F", "G", "H"});
  TreeCursor = EntryNamed(root_, "B");
  Pass(-3, kHighlightPass);
  ExpectTreeCells({
      "    ├───A4",
      "    ├───A5",
      "    ├───A6",
      "    [B]",
      "    ├───B1",
      "    C",
      "    D",
      "    E",
      "    F",
      "    G",
  });
  EXPECT_TRUE(IsMarked(TreeTopEntry, EntryNamed(root_, "A4")));  // pre-order position 6
  EXPECT_TRUE(IsMarked(TreeBottomEntry, EntryNamed(root_, "G")));
  EXPECT_EQ(TreeLastRow, 12);
  // Entries above row 2 leave the status line as it is drawn.
  EXPECT_EQ(Scenario::Text(10, 10, 37), "Open   Change   Remove   Make   Drive");
}

TEST_F(TreeViewTest, CursorOutsideTheWindowIsNotMarked) {
  root_ = FlatTree(14);
  TreeCursor = EntryNamed(root_, "D13");  // row 15
  TreeCursorOnTop = true;
  Pass(2, kHighlightPass);
  for (const std::string& row : ViewRows()) EXPECT_EQ(row.find('['), std::string::npos) << row;
  EXPECT_TRUE(TreeCursorOnTop);
  EXPECT_TRUE(IsMarked(TreeBottomEntry, EntryNamed(root_, "D09")));
  EXPECT_EQ(TreeLastRow, 16);
}

// Fills the rows of the tree window below the status line with a mark that
// no pass writes.
void Scribble() {
  for (int y = 2; y <= 11; ++y)
    for (int x = 1; x <= 61; ++x) WindowCell(x, y) = Cell{'#', 0x07};
}

// The cells a pass changed on rows 2 to 11, after Scribble.
std::vector<std::pair<int, Cell>> Written() {
  std::vector<std::pair<int, Cell>> cells;
  for (int y = 2; y <= 11; ++y)
    for (int x = 1; x <= 61; ++x)
      if (WindowCell(x, y) != Cell{'#', 0x07}) cells.emplace_back(y * 100 + x, WindowCell(x, y));
  return cells;
}

TEST_F(TreeViewTest, EraseWritesTheHighlightCellsInCyanOnCyan) {
  root_ = BuildTree({"A", "  A1", "    A1X", "  A2", "B", "C", "  C1", "    C11", "    C12",
                     "  C2", "D"});
  TreeCursor = EntryNamed(root_, "A1");  // drawn on row 2
  Scribble();
  Pass(0, kHighlightPass);
  std::vector<std::pair<int, Cell>> highlight = Written();
  ASSERT_TRUE(TreeCursorOnTop);
  Scribble();
  TreeCursorOnTop = false;
  TreeTopEntry = TreeBottomEntry = EntryMark{};
  Pass(0, kErasePass);
  std::vector<std::pair<int, Cell>> erase = Written();
  ASSERT_EQ(erase.size(), highlight.size());
  for (size_t i = 0; i < erase.size(); ++i) {
    EXPECT_EQ(erase[i].first, highlight[i].first);
    EXPECT_EQ(erase[i].second, (Cell{highlight[i].second.Char, 0x33})) << erase[i].first;
  }
  EXPECT_FALSE(TreeCursorOnTop);
  EXPECT_TRUE(IsMarked(TreeTopEntry, EntryNamed(root_, "A1")));
  EXPECT_TRUE(IsMarked(TreeBottomEntry, EntryNamed(root_, "D")));
  EXPECT_EQ(TreeLastRow, 11);
}

// A chain of single directories, each the first child of the one before.
DirEntry* ChainTree(int depth, int longNameDepth = 0) {
  DirEntry* root = NewRootEntry();
  DirEntry* e = root;
  for (int d = 1; d <= depth; ++d) {
    DirEntry* child = NewDirEntry("");
    child->Name = d == longNameDepth ? "ABCDEFGH" : "N";
    child->Prev = e;
    e->FirstChild = child;
    e = child;
  }
  return root;
}

TEST_F(TreeViewTest, DeepNamesAreNotClipped) {
  root_ = ChainTree(17, 14);
  TreeCursor = root_;
  Pass(-9, kHighlightPass);  // depth d on row d - 9
  // Depth 14, row 5: the name starts at column 57 and runs on into row 6.
  EXPECT_EQ(Scenario::Text(10 + 52, 14, 9), "└───ABCDE");
  EXPECT_EQ(WindowCell(57, 5).Attr, 0x1E);
  EXPECT_EQ(Scenario::Text(10, 15, 3), "FGH");
  // Depth 15, row 6: its corner at 57 to 60, its name at 61.
  EXPECT_EQ(Scenario::Text(10 + 56, 15, 5), "└───N");
  // Depth 16, row 7: its corner starts at 61 and wraps; the move to its name
  // column 65 lies outside the window, so the name follows where it stands.
  EXPECT_EQ(Scenario::Text(10 + 60, 16, 1), "└");
  EXPECT_EQ(Scenario::Text(10, 17, 4), "───N");
  // Depth 17, row 8: both moves lie outside, so corner and name follow the
  // status line just drawn, behind its "K".
  EXPECT_EQ(Scenario::Text(10, 10, 59).substr(44), "C:  12333K└───N");
  EXPECT_EQ(TreeLastRow, 8);
}

TEST_F(TreeViewTest, APassFromAnInnerEntryStopsAtItsLevel) {
  root_ = BuildTree(kExample);
  TreeCursor = root_;
  TreeRow = 4;
  DrawTree(EntryNamed(root_, "A1"), 2, kHighlightPass);
  std::vector<std::string> rows = ViewRows();
  EXPECT_EQ(rows[2], "    ├───A1");
  EXPECT_EQ(rows[3], "    │   ├───A1X");
  EXPECT_EQ(rows[4], "    ├───A2");
  EXPECT_EQ(rows[5], "");  // B follows A's subtree, which the pass did not start in
  EXPECT_EQ(TreeLastRow, 6);
}

TEST_F(TreeViewTest, LongSiblingListsAndDeepChainsDoNotRecurse) {
  root_ = FlatTree(100'000);
  TreeCursor = root_;
  Pass(2, kHighlightPass);
  EXPECT_EQ(TreeLastRow, 100'002);
  DisposeTree(root_);
  root_ = ChainTree(20'000);
  Pass(2, kHighlightPass);
  EXPECT_EQ(TreeLastRow, 20'002);
}

// ---- passes over a tree that keeps subtree sizes ----

// An outline of n entries with a random shape up to depth 16 and some names
// of 8 characters, so that deep rows run past the window's edge.
std::vector<std::string> RandomOutline(int n, uint32_t seed) {
  std::vector<std::string> outline;
  int depth = 0;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    depth = 1 + static_cast<int>((seed >> 8) % static_cast<uint32_t>(std::min(depth + 1, 16)));
    std::string name = (seed >> 20) % 3 ? std::string("N") + std::to_string(i) : "LONGNAME";
    outline.push_back(std::string(2 * (depth - 1), ' ') + name);
  }
  return outline;
}

void ClearSubtreeSizes(DirEntry* e) {
  for (; e; e = e->Next) {
    e->SubtreeSize = 0;
    ClearSubtreeSizes(e->FirstChild);
  }
}

std::string MarkedPath(const EntryMark& mark) {
  return mark.Entry ? mark.Entry->Path.Str() : "none";
}

// Everything a pass leaves: the screen, cursor and colour, markers and rows.
std::string PassOutcome(DirEntry* start, int depth, int row, PassKind highlight) {
  UseTreeWindow();
  TreeTopEntry = TreeBottomEntry = EntryMark{};
  TreeCursorOnTop = false;
  TreeRow = row;
  DrawTree(start, depth, highlight);
  return Scenario::Dump() + "cursor " + std::to_string(CursorX) + "," + std::to_string(CursorY) +
         " attribute " + std::to_string(TextAttribute) + " top " +
         MarkedPath(TreeTopEntry) + " bottom " + MarkedPath(TreeBottomEntry) +
         " last " + std::to_string(TreeLastRow) + " row " + std::to_string(TreeRow) +
         (TreeCursorOnTop ? " on top" : "");
}

TEST_F(TreeViewTest, SteppingOverSubtreesLeavesWhatAVisitOfEveryEntryLeaves) {
  root_ = BuildTree(RandomOutline(90, 7));
  for (const char* cursor : {"\\", "N40", "LONGNAME"}) {
    TreeCursor = std::string_view(cursor) == "\\" ? root_ : EntryNamed(root_, cursor);
    ASSERT_NE(TreeCursor, nullptr);
    for (PassKind highlight : {kErasePass, kHighlightPass}) {
      for (int row = -95; row <= 14; ++row) {
        ClearSubtreeSizes(root_);
        std::string everyEntry = PassOutcome(root_, 0, row, highlight);
        CountSubtrees(root_);
        ASSERT_EQ(PassOutcome(root_, 0, row, highlight), everyEntry)
            << "root on row " << row << ", highlight " << highlight << ", cursor " << cursor;
      }
    }
  }
}

TEST_F(TreeViewTest, SteppingOverSubtreesInAPassFromAnInnerEntry) {
  std::vector<std::string> outline = RandomOutline(90, 11);
  root_ = BuildTree(outline);
  TreeCursor = root_;
  // The first entry of depth 2 in display order.
  auto line = std::find_if(outline.begin(), outline.end(), [](const std::string& l) {
    return l.rfind("  ", 0) == 0 && l[2] != ' ';
  });
  ASSERT_NE(line, outline.end());
  DirEntry* inner = EntryNamed(root_, line->substr(2));
  for (int row = -60; row <= 14; ++row) {
    ClearSubtreeSizes(root_);
    std::string everyEntry = PassOutcome(inner, 2, row, kHighlightPass);
    CountSubtrees(root_);
    ASSERT_EQ(PassOutcome(inner, 2, row, kHighlightPass), everyEntry) << "row " << row;
  }
}

}  // namespace
