#include "tree/tree_browser/tree_browser.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/disk/disk.h"
#include "screen/window_stack/window_stack.h"
#include "tests/scenario.h"
#include "tests/tree_outline.h"
#include "tree/tree_view/tree_view.h"

namespace {

// Display order: root, A, A1, A1X, A2, A2X, A2XY, B, C, C1 on rows 2 to 11.
const std::vector<std::string> kTree = {
    "A", "  A1", "    A1X", "  A2", "    A2X", "      A2XY", "B", "C", "  C1",
};
const std::vector<std::string> kTreeView = {
    "[\\]",
    "└───A",
    "    ├───A1",
    "    │   ├───A1X",
    "    ├───A2",
    "    │   └───A2X",
    "    │       └───A2XY",
    "    B",
    "    C",
    "    └───C1",
};

// Ten rows of the tree window; rows not given are empty.
std::vector<std::string> Rows(std::vector<std::string> rows) {
  rows.resize(10);
  return rows;
}

// The window rows of FlatTree(children) with the root on rootRow and the
// entry numbered `cursor` (0 the root) as the cursor.
std::vector<std::string> FlatRows(int children, int rootRow, int cursor) {
  std::vector<std::string> rows;
  for (int row = 2; row <= 11; ++row) {
    int n = row - rootRow;
    if (n > children) break;
    std::string text = n == 0 ? "\\" : (n < 10 ? "D0" : "D") + std::to_string(n);
    if (n == cursor) text = "[" + text + "]";
    rows.push_back((n == 0 ? "" : n == 1 ? "└───" : "    ") + text);
  }
  return Rows(rows);
}

// A cell of the tree window's last row that no pass writes: only a clearing
// of the window blanks it.
constexpr int kMarkX = 70, kMarkY = 20;

class TreeBrowserTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DisposeTree(TreeRoot);
    TreeRoot = TreeCursor = nullptr;
  }

  // Runs the browser in the tree window over TreeRoot, built from the
  // outline unless a test set it.
  int Browse(const std::vector<std::string>& outline = {}) {
    return s_.Run([&] {
      UseTreeWindow();
      if (!TreeRoot) TreeRoot = BuildTree(outline);
      BrowseTree();
    });
  }
  int BrowseFlat(int children) {
    TreeRoot = FlatTree(children);
    return Browse();
  }

  void Downs(int n) {
    for (int i = 0; i < n; ++i) s_.Ext(scan::Down);
  }
  // Checks, when the browser next waits, the cursor and the root's row.
  void ExpectAt(const std::string& cursor, int rootRow) {
    s_.Then([=] {
      EXPECT_EQ(TreeCursor->Name.Str(), cursor);
      EXPECT_EQ(TreeRow, rootRow);
    });
  }
  void ExpectView(const std::vector<std::string>& rows) {
    s_.Then([rows = Rows(rows)] { EXPECT_EQ(ViewRows(), rows); });
  }
  void PutMark() {
    s_.Then([] { ScreenBuffer[kMarkY - 1][kMarkX - 1] = Cell{'Z', 0x30}; });
  }
  void ExpectMark(bool kept) {
    s_.Then([=] { EXPECT_EQ(Scenario::Char(kMarkX, kMarkY) == 'Z', kept); });
  }

  // A command key. Its routine may open pop-ups of its own: each is answered
  // (a prompt on row 9 with Enter, anything else with Esc, so that nothing is
  // made, removed or changed) until the browser waits again; then `rest`
  // adds the remaining script. A check runs when the script has run out, so
  // what it adds comes next.
  void Command(char key, std::function<void()> rest) {
    s_.Key(static_cast<uint8_t>(key));
    s_.Then([this, rest] { Settle(rest); });
  }
  void Settle(const std::function<void()>& rest) {
    if (WindowDepth == 0) return rest();
    s_.Key(CurrentWindow.Y1 == 9 ? kEnter : kEsc);
    s_.Then([this, rest] { Settle(rest); });
  }

  // The pitches heard, each with its length.
  std::vector<std::pair<int, int64_t>> Tones() {
    std::vector<std::pair<int, int64_t>> heard;
    for (const ToneHeard& t : s_.Tones()) heard.emplace_back(t.Hz, t.DurationMs);
    return heard;
  }

  Scenario s_;
};

using Heard = std::vector<std::pair<int, int64_t>>;

TEST_F(TreeBrowserTest, StartsOnTheRootAndWaitsOnTheLastRow) {
  ExpectView(kTreeView);
  ExpectAt("\\", 2);
  s_.Then([] {
    EXPECT_EQ(CursorX, 10);
    EXPECT_EQ(CursorY, 20);
    EXPECT_TRUE(TreeCursorOnTop);
  });
  s_.Key(kEsc);
  EXPECT_EQ(Browse(kTree), 0);
  EXPECT_EQ(Tones(), (Heard{{2000, 2}}));  // Esc sounds too
}

TEST_F(TreeBrowserTest, UpOnTheRootMovesNothingButRedraws) {
  s_.Then([] { ScreenBuffer[10][9] = Cell{'#', 0x07}; });  // over the root's name
  s_.Ext(scan::Up);
  ExpectAt("\\", 2);
  ExpectView(kTreeView);
  s_.Key(kEsc);
  EXPECT_EQ(Browse(kTree), 0);
  EXPECT_EQ(Tones(), (Heard{{2000, 2}, {2000, 2}}));
}

TEST_F(TreeBrowserTest, DownOnTheRootAloneMovesNothing) {
  s_.Ext(scan::Down);
  ExpectAt("\\", 2);
  ExpectView({"[\\]"});
  s_.Key(kEsc);
  EXPECT_EQ(Browse(), 0);
  EXPECT_EQ(Tones(), (Heard{{2000, 2}, {2000, 2}}));
}

struct Move {
  const char* What;
  int DownsFirst;
  uint8_t Key;
  const char* Cursor;
};

class CursorMoves : public TreeBrowserTest, public ::testing::WithParamInterface<Move> {};

TEST_P(CursorMoves, GoToTheEntryDrawnNext) {
  const Move& m = GetParam();
  Downs(m.DownsFirst);
  s_.Ext(m.Key);
  ExpectAt(m.Cursor, 2);
  s_.Then([&] {
    int marked = 0;  // rows with a name on red
    for (const std::string& row : ViewRows()) marked += row.find('[') != std::string::npos;
    EXPECT_EQ(marked, 1);
  });
  s_.Key(kEsc);
  EXPECT_EQ(Browse(kTree), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tree, CursorMoves,
    ::testing::Values(Move{"UpFromAFirstChildToItsParent", 1, scan::Up, "\\"},
                      Move{"UpFromADeepFirstChild", 3, scan::Up, "A1"},
                      Move{"UpFromALaterSibling", 4, scan::Up, "A1X"},
                      Move{"UpToTheDeepestOfThePreviousSubtree", 7, scan::Up, "A2XY"},
                      Move{"UpToAPreviousSiblingWithoutChildren", 8, scan::Up, "B"},
                      Move{"DownIntoAFirstChild", 8, scan::Down, "C1"},
                      Move{"DownToASibling", 7, scan::Down, "C"},
                      Move{"DownOutOfASubtree", 3, scan::Down, "A2"},
                      Move{"DownOutOfTwoLevels", 6, scan::Down, "B"},
                      Move{"DownOnTheLastEntry", 9, scan::Down, "C1"}),
    [](const auto& info) { return std::string(info.param.What); });

TEST_F(TreeBrowserTest, DownOnRowElevenAndUpOnRowTwoScroll) {
  Downs(9);
  ExpectAt("D09", 2);
  s_.Ext(scan::Down);
  ExpectAt("D10", 1);
  ExpectView(FlatRows(14, 1, 10));  // the erase pass left nothing of the old rows
  for (int i = 0; i < 9; ++i) s_.Ext(scan::Up);
  ExpectAt("D01", 1);
  s_.Ext(scan::Up);
  ExpectAt("\\", 2);
  ExpectView(FlatRows(14, 2, 0));
  s_.Key(kEsc);
  EXPECT_EQ(BrowseFlat(14), 0);
}

TEST_F(TreeBrowserTest, DownOnTheLastEntryOnRowElevenDoesNotScroll) {
  Downs(10);
  ExpectAt("D09", 2);
  ExpectView(FlatRows(9, 2, 9));
  s_.Key(kEsc);
  EXPECT_EQ(BrowseFlat(9), 0);
}

TEST_F(TreeBrowserTest, PageDownOnFifteenEntries) {
  s_.Ext(scan::PgDn);
  ExpectAt("D09", -3);
  ExpectView(FlatRows(14, -3, 9));  // the cursor on row 6, the last entry on row 11
  s_.Ext(scan::PgDn);
  ExpectAt("D09", -3);  // the last entry is on the screen
  s_.Ext(scan::PgUp);
  ExpectAt("\\", 2);
  ExpectView(FlatRows(14, 2, 0));
  s_.Key(kEsc);
  EXPECT_EQ(BrowseFlat(14), 0);
}

TEST_F(TreeBrowserTest, PageDownOnTwentyEntries) {
  s_.Ext(scan::PgDn);
  ExpectAt("D09", -7);
  ExpectView(FlatRows(19, -7, 9));  // the cursor on row 2
  s_.Ext(scan::PgDn);
  ExpectAt("D18", -8);
  ExpectView(FlatRows(19, -8, 18));
  s_.Ext(scan::PgUp);
  ExpectAt("\\", 2);
  ExpectView(FlatRows(19, 2, 0));
  s_.Key(kEsc);
  EXPECT_EQ(BrowseFlat(19), 0);
}

TEST_F(TreeBrowserTest, PageDownWithTheLastEntryShownDoesNothing) {
  Downs(2);
  s_.Ext(scan::PgDn);
  ExpectAt("A1", 2);
  s_.Key(kEsc);
  EXPECT_EQ(Browse(kTree), 0);
}

TEST_F(TreeBrowserTest, CapitalsHPIQMoveAndSmallOnesDoNot) {
  const struct {
    char Key;
    const char* Cursor;
    int RootRow;
  } steps[] = {{'P', "D01", 2}, {'p', "D01", 2}, {'H', "\\", 2},  {'h', "\\", 2},
               {'Q', "D09", -3}, {'q', "D09", -3}, {'I', "\\", 2}, {'i', "\\", 2}};
  for (const auto& step : steps) {
    s_.Key(static_cast<uint8_t>(step.Key));
    ExpectAt(step.Cursor, step.RootRow);
  }
  ExpectView(FlatRows(14, 2, 0));
  s_.Key(kEsc);
  EXPECT_EQ(BrowseFlat(14), 0);
}

TEST_F(TreeBrowserTest, NeutralisedExtendedKeysOnlySoundAndRedraw) {
  const uint8_t codes[] = {67, 68, 77, 79, 82, 99, 100, 109, 111, 114};
  s_.Ext(scan::Down);
  PutMark();
  for (uint8_t code : codes) {
    s_.Ext(code);
    ExpectAt("A", 2);
    ExpectMark(true);  // no command cleared the window
  }
  s_.Key(kEsc);
  EXPECT_EQ(Browse(kTree), 0);
  EXPECT_EQ(Tones(), Heard(12, {2000, 2}));  // and C's chime never sounded
}

TEST_F(TreeBrowserTest, ExtendedCodeTwentySevenLeaves) {
  s_.Ext(27);
  s_.Keys("P");
  EXPECT_EQ(Browse(kTree), 0);
  EXPECT_EQ(s_.KeysLeft(), 1u);
  EXPECT_EQ(Tones(), (Heard{{2000, 2}}));
}

// D, M, O and R, in either case, clear the window before the redraw; R also
// moves the tree down a row when the cursor stood on row 2.
class ClearingKeys : public TreeBrowserTest, public ::testing::WithParamInterface<char> {};

TEST_P(ClearingKeys, ClearTheWindow) {
  char key = GetParam();
  bool lowers = std::toupper(key) == 'R';
  PutMark();
  Command(key, [=, this] {
    ExpectMark(false);
    ExpectAt("\\", lowers ? 3 : 2);
    std::vector<std::string> view = kTreeView;
    if (lowers) view.insert(view.begin(), "");
    ExpectView(view);
    s_.Key(kEsc);
  });
  EXPECT_EQ(Browse(kTree), 0);
  EXPECT_EQ(s_.KeysLeft(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Tree, ClearingKeys,
                         ::testing::Values('D', 'd', 'M', 'm', 'O', 'o', 'R', 'r'),
                         [](const auto& info) {
                           char key = info.param;
                           return std::string(1, key) + (std::islower(key) ? "Small" : "Capital");
                         });

TEST_F(TreeBrowserTest, RemoveOnRowTwoDrawsTheCursorOnRowThree) {
  s_.Ext(scan::PgDn);  // D09 on row 6
  for (int i = 0; i < 4; ++i) s_.Ext(scan::Up);
  ExpectAt("D05", -3);
  Command('R', [this] {
    ExpectAt("D05", -2);
    ExpectView(FlatRows(14, -2, 5));
    Command('R', [this] {  // the cursor is on row 3 now: no further move
      ExpectAt("D05", -2);
      s_.Key(kEsc);
    });
  });
  EXPECT_EQ(BrowseFlat(14), 0);
  EXPECT_EQ(s_.KeysLeft(), 0u);
}

TEST_F(TreeBrowserTest, RemoveOnTheRootLeavesRowTwoEmptyUntilPageUp) {
  Command('R', [this] {
    s_.Ext(scan::Down);
    ExpectAt("A", 3);
    std::vector<std::string> view = kTreeView;
    view[0] = "\\";
    view[1] = "└───[A]";
    view.insert(view.begin(), "");
    ExpectView(view);
    s_.Ext(scan::PgUp);
    ExpectAt("\\", 2);
    ExpectView(kTreeView);
    s_.Key(kEsc);
  });
  EXPECT_EQ(Browse(kTree), 0);
  EXPECT_EQ(s_.KeysLeft(), 0u);
}

// The drive C holds D01 to D14, and TreeRoot is its tree.
void FlatDriveC(Scenario& s) {
  s.MapDrive('C');
  for (int i = 1; i <= 14; ++i)
    s.Root().MakeDirs((i < 10 ? "drive_C/D0" : "drive_C/D") + std::to_string(i));
  TreeRoot = FlatTree(14);
}

TEST_F(TreeBrowserTest, RemovingTheEntryOnRowTwoShowsTheOneAboveItAsTheCursor) {
  FlatDriveC(s_);
  s_.Ext(scan::PgDn);  // D09 on row 6
  for (int i = 0; i < 4; ++i) s_.Ext(scan::Up);
  ExpectAt("D05", -3);
  s_.Keys("Ry");
  ExpectAt("D04", -2);
  ExpectView(Rows({"    [D04]", "    D06", "    D07", "    D08", "    D09", "    D10", "    D11",
                   "    D12", "    D13", "    D14"}));
  s_.Key(kEsc);
  EXPECT_EQ(Browse(), 0);
  EXPECT_FALSE(s_.Root().Exists("drive_C/D05"));
}

TEST_F(TreeBrowserTest, AnotherDriveShowsItsTreeFromTheTopWithTheCursorOnItsRoot) {
  FlatDriveC(s_);
  s_.MapDrive('D');
  s_.Root().MakeDirs("drive_D/ONLY");
  s_.Ext(scan::PgDn);
  ExpectAt("D09", -3);
  s_.Keys("DD");
  ExpectAt("\\", 2);
  ExpectView({"[\\]", "└───ONLY"});  // nothing of C's tree is left
  s_.Key(kEsc);
  EXPECT_EQ(Browse(), 0);
}

TEST_F(TreeBrowserTest, AFailedDriveChangeKeepsTreeCursorAndRowButRedraws) {
  FlatDriveC(s_);
  const DirEntry* tree = TreeRoot;
  s_.Ext(scan::PgDn);
  ExpectAt("D09", -3);
  PutMark();
  s_.Keys("DZ");  // no drive Z: the error box waits for its key
  s_.Then([] { EXPECT_EQ(Scenario::Text(5, 3, 13), "Invalid Drive"); });
  s_.Keys("x");
  ExpectAt("D09", -3);
  ExpectMark(false);
  ExpectView(FlatRows(14, -3, 9));
  s_.Then([=] { EXPECT_EQ(TreeRoot, tree); });
  s_.Key(kEsc);
  EXPECT_EQ(Browse(), 0);
  EXPECT_EQ(s_.KeysLeft(), 0u);
}

TEST_F(TreeBrowserTest, ChangeMakesTheCursorsDirectoryCurrent) {
  s_.MapDrive('C');
  s_.Root().MakeDirs("drive_C/A/A1");
  Downs(2);
  s_.Keys("C");
  s_.Then([] { EXPECT_EQ(QueryCurrentDir(0), "C:\\A\\A1"); });
  ExpectAt("A1", 2);
  s_.Ext(scan::Up);
  s_.Keys("c");
  s_.Then([] { EXPECT_EQ(QueryCurrentDir(0), "C:\\A"); });
  s_.Ext(scan::PgUp);
  s_.Keys("c");
  s_.Then([] { EXPECT_EQ(QueryCurrentDir(0), "C:\\"); });
  s_.Key(kEsc);
  EXPECT_EQ(Browse(kTree), 0);
  // Every key's tone; each C adds its chime.
  EXPECT_EQ(Tones(), (Heard{{2000, 2}, {2000, 2}, {2000, 2}, {1000, 100}, {2000, 2},
                            {2000, 2}, {1000, 100}, {2000, 2}, {2000, 2}, {1000, 100},
                            {2000, 2}}));
}

TEST_F(TreeBrowserTest, ChangeToADirectoryThatIsGoneEndsTheProgram) {
  s_.MapDrive('C');
  s_.Root().MakeDirs("drive_C/A");  // no A1 on the disk
  Downs(2);
  s_.Keys("C");
  s_.Key(kEsc);
  EXPECT_EQ(Browse(kTree), 3);
  EXPECT_EQ(s_.Report(), "Runtime error 003 at BrowseTree.");
  EXPECT_EQ(s_.KeysLeft(), 1u);
}

}  // namespace
