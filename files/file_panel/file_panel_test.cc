/*
 * Drives the file panel through scripted keys and compares the screen with computed rows. Tests
 * queue keys and checks on a Scenario, and nothing runs until BrowseDirectory plays the script, so
 * a check sees the state left by the keys queued before it. Expected screens come from Layout,
 * given the file count, the row of file 1, the file under the cursor and the marks, so that file n
 * stands on row first + n - 1. The panel's state is global, which is why the closing helper also
 * checks that it was reset. The last two tests call ToggleAllMarks and DrawFileList directly on
 * hand-made lists.
 */
#include "files/file_panel/file_panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/file_list/file_list.h"
#include "platform/console/console.h"
#include "tests/file_panel_expect.h"
#include "screen/window_stack/window_stack.h"
#include "tests/scenario.h"

namespace {

using namespace panel;

class FilePanelTest : public ::testing::Test {
 protected:
  // Declared before host, because members are initialised in order and MapDrive needs the
  // scenario.
  Scenario s;
  std::string host = s.MapDrive('C', "c");

  void Files(int count) { MakeFiles(s.Root(), "c", count); }
  void Downs(int count) {
    for (int i = 0; i < count; ++i) s.Ext(scan::Down);
  }
  void CursorOn(int file) {
    // The lambda takes file by value: it runs later, when this method has already returned.
    s.Then([file] {
      ASSERT_NE(FileCursor, nullptr);
      EXPECT_EQ(FileCursor->Name.Str(), FileName(file));
    });
  }
  // The qualified name is needed, as the method hides the free function of the same name.
  void Shows(std::vector<Row> rows) { panel::Shows(s, std::move(rows)); }
  // Closes the panel with Esc and checks that nothing of it is left.
  void BrowseAndClose() {
    s.Key(kEsc);
    // The queued script runs here, so checks added after this call in a test look at the final
    // state.
    ASSERT_EQ(BrowseDirectory(s, "\\"), 0);
    // A key left over would mean that the panel closed before the end of the script.
    EXPECT_EQ(s.KeysLeft(), 0u);
    ExpectBlankScreen();
    EXPECT_EQ(WindowDepth, 0);
    EXPECT_EQ(FileList, nullptr);
    EXPECT_EQ(FileCursor, nullptr);
    EXPECT_EQ(FileTopEntry.Entry, nullptr);
    EXPECT_EQ(FileBottomEntry.Entry, nullptr);
  }
};

// Eighteen entries are exactly what rows 2 to 19 hold: file 18 stands on row 2 + 17 = 19.
// Seventeen Downs therefore reach the end without scrolling, and one more must change nothing.
TEST_F(FilePanelTest, EighteenFilesAllShowAndDownStopsOnTheLast) {
  Files(18);
  Shows(Layout(18, 2, 1));
  Downs(17);
  Shows(Layout(18, 2, 18));
  s.Then([] { EXPECT_TRUE(IsMarked(FileBottomEntry, FileCursor)); });
  Downs(1);
  Shows(Layout(18, 2, 18));
  CursorOn(18);
  BrowseAndClose();
}

// One file more than fits. The eighteenth Down would put file 19 on row 20, so file 1 goes from
// row 2 to row 1 and the cursor stays on row 1 + 18 = 19. Going up afterwards moves the cursor,
// not the list.
TEST_F(FilePanelTest, NineteenFilesScrollOneRowUnderTheCursorOnRowNineteen) {
  Files(19);
  Downs(17);
  Shows(Layout(19, 2, 18));
  Downs(1);
  Shows(Layout(19, 1, 19));
  s.Then([] { EXPECT_EQ(FileRow, 1); });
  Downs(1);
  Shows(Layout(19, 1, 19));
  s.Ext(scan::Up);
  Shows(Layout(19, 1, 18));
  BrowseAndClose();
}

// Starts from the scrolled state with file 1 on row 1. Seventeen Ups bring the cursor from file 19
// to file 2 on row 2, still without scrolling; the next Up has no visible row left and must bring
// the list back to row 2.
TEST_F(FilePanelTest, ScrollingBackUpFromTheTopRow) {
  Files(19);
  Downs(18);
  for (int i = 0; i < 17; ++i) s.Ext(scan::Up);
  Shows(Layout(19, 1, 2));
  s.Ext(scan::Up);
  Shows(Layout(19, 2, 1));
  BrowseAndClose();
}

// The page moves the cursor ten files on, from 1 to 11, and the list ten rows up, from 2 to -8, so
// the cursor keeps its row. File 25 then lies on row -8 + 24 = 16, which leaves rows 17 to 19
// without an entry to overwrite them.
TEST_F(FilePanelTest, PageDownOnTwentyFiveFilesLeavesTheRowsBelowTheEndErased) {
  Files(25);
  s.Ext(scan::PgDn);
  // The erase pass drew files 1 to 18 in the panel colour; 16 to 18 stay under.
  Shows(WithErased(Layout(25, -8, 11), 25, 2));
  // From file 11 these reach file 25 on row 16; the list need not scroll, so the leftovers below
  // stay.
  Downs(14);
  Shows(WithErased(Layout(25, -8, 25), 25, 2));
  Downs(1);
  Shows(WithErased(Layout(25, -8, 25), 25, 2));
  CursorOn(25);
  BrowseAndClose();
}

// With too few files above for a whole page, PgUp must go to the first file and also put it on row
// 2. The second half starts at file 2, the shortest distance at which this matters.
TEST_F(FilePanelTest, PageUpFromTheSixthFileGoesToTheFirst) {
  Files(25);
  Downs(5);
  Shows(Layout(25, 2, 6));
  s.Ext(scan::PgUp);
  Shows(Layout(25, 2, 1));
  // One step up from the second file would put the first on row 3.
  Downs(1);
  s.Ext(scan::PgUp);
  Shows(Layout(25, 2, 1));
  s.Then([] { EXPECT_EQ(FileRow, 2); });
  BrowseAndClose();
}

// Two PgDn and three Downs lead from file 1 to 11, 21 and 24, with file 1 on row 2 - 20 = -18 and
// the cursor on row -18 + 23 = 5. PgUp then adds 15 to the list's row and takes 15 from the file
// number, so file 9 is on row -3 + 8 = 5.
TEST_F(FilePanelTest, PageUpWithTwentyFilesAboveKeepsTheCursorRow) {
  Files(40);
  s.Ext(scan::PgDn);
  s.Ext(scan::PgDn);
  Downs(3);
  Shows(Layout(40, -18, 24));
  s.Ext(scan::PgUp);
  // Fifteen files up, still on row 5, with files 1 to 5 above the panel.
  Shows(Layout(40, -3, 9));
  s.Then([] { EXPECT_EQ(FileRow, -3); });
  BrowseAndClose();
}

// The first Enter marks file 1 and steps to file 2. On file 3 there is no next entry, so Enter
// stays there, and pressing it twice sets the mark and clears it again.
TEST_F(FilePanelTest, EnterMarksAndMovesDownButOnTheLastOnlyToggles) {
  Files(3);
  s.Key(kEnter);
  Shows(Layout(3, 2, 2, {1}));
  Downs(1);
  s.Key(kEnter);
  Shows(Layout(3, 2, 3, {1, 3}));
  s.Key(kEnter);
  Shows(Layout(3, 2, 3, {1}));
  BrowseAndClose();
}

// Enter itself moves down, which the counts of Downs allow for: it marks 2 and goes to 3, two
// Downs reach 5, Enter goes to 6, three Downs reach 9, and the last Enter ends on file 10.
// Inverting twice must give back the first set of marks.
TEST_F(FilePanelTest, KInvertsEveryMark) {
  Files(10);
  Downs(1);
  s.Key(kEnter);
  Downs(2);
  s.Key(kEnter);
  Downs(3);
  s.Key(kEnter);
  Shows(Layout(10, 2, 10, {2, 5, 9}));
  s.Key('K');
  Shows(Layout(10, 2, 10, {1, 3, 4, 6, 7, 8, 10}));
  s.Key('k');
  Shows(Layout(10, 2, 10, {2, 5, 9}));
  BrowseAndClose();
}

// An extended key's scan code shares its values with capital letters: Left is 75, the code of K,
// Down is 80, that of P, and PgDn is 81, that of Q. The table fixes which of these double meanings
// act and which are held back, such as F9, whose code 67 is that of C. Small letters have no arrow
// behind them.
TEST(FilePanelKeys, ActByTheirByteValue) {
  struct Case {
    const char* what;
    bool extended;
    uint8_t code;
    int cursor;   // where the cursor stands after the key, from file 4
    int fileRow;  // the row of file 1 afterwards
    bool allMarked;
  };
  const Case cases[] = {
      {"Left arrow reads as K", true, scan::Left, 4, 2, true},
      {"extended k", true, 107, 4, 2, true},
      {"K", false, 'K', 4, 2, true},
      {"Right arrow only sounds", true, scan::Right, 4, 2, false},
      {"F9 only sounds", true, scan::F9, 4, 2, false},
      {"extended c only sounds", true, 99, 4, 2, false},
      {"extended m only sounds", true, 109, 4, 2, false},
      {"P is down", false, 'P', 5, 2, false},
      {"H is up", false, 'H', 3, 2, false},
      {"Q is page down", false, 'Q', 14, -8, false},
      {"I is page up", false, 'I', 1, 2, false},
      {"small p does nothing", false, 'p', 4, 2, false},
      {"small h does nothing", false, 'h', 4, 2, false},
      {"small q does nothing", false, 'q', 4, 2, false},
      {"small i does nothing", false, 'i', 4, 2, false},
      {"Home does nothing", true, scan::Home, 4, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own scenario, so that no key, file or tone of the case before remains.
    Scenario s;
    s.MapDrive('C', "c");
    MakeFiles(s.Root(), "c", 25);
    // File 4 leaves room on both sides: a step up gives 3, a step down 5, a page down 14 and a
    // page up the first file.
    for (int i = 0; i < 3; ++i) s.Ext(scan::Down);
    c.extended ? s.Ext(c.code) : s.Key(c.code);
    std::set<int> marked;
    for (int i = 1; c.allMarked && i <= 25; ++i) marked.insert(i);
    // For page down, file 14 with file 1 on row -8 is again on row -8 + 13 = 5, where file 4 was.
    std::vector<Row> rows = Layout(25, c.fileRow, c.cursor, marked);
    // Capturing by reference works because the script is played below, while rows and c still
    // exist.
    s.Then([&] {
      ExpectScreen(c.fileRow == 2 ? rows : WithErased(rows, 25, 2));
      ASSERT_NE(FileCursor, nullptr);
      EXPECT_EQ(FileCursor->Name.Str(), FileName(c.cursor));
    });
    s.Key(kEsc);
    EXPECT_EQ(BrowseDirectory(s, "\\"), 0);
    EXPECT_EQ(s.KeysLeft(), 0u);
  }
}

// The answer n deletes nothing, yet the list is shown from its first entry and not from file 4,
// where F10 was pressed. The files are checked on the host after the panel has closed.
TEST_F(FilePanelTest, FTenAsksToDeleteAndTheAnswerNoResetsTheCursor) {
  Files(25);
  Downs(3);
  s.Ext(scan::F10);
  s.Then([] {
    EXPECT_EQ(Scenario::Text(5, 5, 22), "Are you Sure (Y,N) !!!");
    EXPECT_EQ(Scenario::Attr(5, 5), 0x74);
  });
  s.Key('n');
  Shows(Layout(25, 2, 1));
  BrowseAndClose();
  for (int i = 1; i <= 25; ++i) EXPECT_TRUE(s.Root().Exists("c/" + FileName(i)));
}

// Twenty-one Downs put the cursor on file 22 and scroll file 1 to row -2, so both the cursor and
// the list's row have to be reset. Esc in the chooser keeps all 25 files in place, which lets the
// same layout serve for both commands.
TEST_F(FilePanelTest, CopyAndMoveStartTheListAgainAtItsFirstEntry) {
  s.MapDrive('D', "d");
  for (char command : {'c', 'm'}) {
    SCOPED_TRACE(command);
    Files(25);
    Downs(21);
    s.Key(command);
    s.Key('d');
    s.Key(kEsc);  // out of the chooser: nothing is copied or moved
    CursorOn(1);
    Shows(Layout(25, 2, 1));
    BrowseAndClose();
  }
}

// The four keys are Down, x, Right and the closing Esc: a key without any action sounds as well,
// and each tone has its own pause of 2.
TEST_F(FilePanelTest, EveryKeySoundsTheShortHighTone) {
  Files(2);
  Downs(1);
  s.Key('x');
  s.Ext(scan::Right);
  BrowseAndClose();
  ASSERT_EQ(s.Tones().size(), 4u);
  for (const ToneHeard& tone : s.Tones()) {
    EXPECT_EQ(tone.Hz, 3000);
    EXPECT_EQ(tone.DurationMs, 2);
  }
  EXPECT_EQ(s.Pauses(), (std::vector<int>{2, 2, 2, 2}));
}

TEST_F(FilePanelTest, AnEightDigitSizeFillsItsField) {
  s.Root().WriteFile("c/BIG", "");
  s.Root().WriteFile("c/SMALL", "x");
  // Enlarging the empty file sets its listed size without writing the bytes.
  std::filesystem::resize_file(host + "/BIG", 12345678);
  // Zero files give the header and blank rows to fill in by hand; rows[i] is panel row i + 1.
  std::vector<Row> rows = Layout(0, 2, 0);
  rows[1] = Entry("BIG", 12345678, kCursor);
  rows[2] = Entry("SMALL", 1, kPlain);
  Shows(rows);
  BrowseAndClose();
}

TEST_F(FilePanelTest, ANineDigitSizeReachesTheLastColumn) {
  s.Root().WriteFile("c/HUGE", "");
  s.Root().WriteFile("c/SMALL", "x");
  std::filesystem::resize_file(host + "/HUGE", 123456789);
  std::vector<Row> rows = Layout(0, 2, 0);
  rows[1] = Entry("HUGE", 123456789, kCursor);
  rows[2] = Entry("SMALL", 1, kPlain);
  Shows(rows);
  BrowseAndClose();
}

// Row 19 is the panel's last row, and the ninth digit lands in its last column. Eighteen files are
// needed to have an entry there at all.
TEST_F(FilePanelTest, ANineDigitSizeOnRowNineteenScrollsThePanel) {
  Files(18);
  std::filesystem::resize_file(host + "/" + FileName(18), 123456789);
  std::vector<Row> rows = Layout(18, 2, 1);
  rows[18] = Entry(FileName(18), 123456789, kPlain);
  // Writing the bottom-right cell scrolls the panel: the header leaves it and
  // a blank row in the last entry's colours comes in.
  rows.erase(rows.begin());
  rows.push_back(Blank(kPlain));
  Shows(rows);
  BrowseAndClose();
}

// Both calls are made in one run with the same directory entry, so marks kept anywhere between two
// openings would show. The check queued after the first Esc is met in the second panel.
TEST_F(FilePanelTest, OpeningAgainShowsNoOldMarks) {
  Files(3);
  s.Key('K');
  s.Key(kEsc);
  Shows(Layout(3, 2, 1));
  s.Key(kEsc);
  EXPECT_EQ(s.Run([] {
    std::unique_ptr<DirEntry, void (*)(DirEntry*)> root(NewDirEntry("\\"), DisposeTree);
    BrowseFiles(root.get());
    BrowseFiles(root.get());
  }), 0);
  EXPECT_EQ(s.KeysLeft(), 0u);
}

// With no entry the cursor is null, so each of these keys must do without one, and the row of the
// list must stay 2.
TEST_F(FilePanelTest, AnEmptyDirectoryShowsTheHeaderOnlyAndIgnoresMovement) {
  Shows(Layout(0, 2, 0));
  s.Key(kEnter);
  s.Ext(scan::Up);
  s.Ext(scan::Down);
  s.Ext(scan::PgUp);
  s.Ext(scan::PgDn);
  s.Key('K');
  Shows(Layout(0, 2, 0));
  s.Then([] {
    EXPECT_EQ(FileList, nullptr);
    EXPECT_EQ(FileCursor, nullptr);
    EXPECT_EQ(FileRow, 2);
  });
  BrowseAndClose();
}

// The error box waits for a key before the panel's window exists, hence a depth of 1. After the
// space the panel opens with an empty list and still needs its own Esc.
TEST_F(FilePanelTest, AnUnreadableDirectoryIsReportedBeforeThePanelOpens) {
  s.Then([] {
    EXPECT_EQ(WindowDepth, 1);  // the error box alone
    EXPECT_EQ(Scenario::Text(5, 3, 14), "Path Not Found");
  });
  s.Key(' ');
  Shows(Layout(0, 2, 0));
  s.Key(kEsc);
  EXPECT_EQ(BrowseDirectory(s, "\\GONE"), 0);
  EXPECT_EQ(s.KeysLeft(), 0u);
  ExpectBlankScreen();
}

// Starting at the second of three entries shows that the walk follows Next and leaves what comes
// before alone: marks 0, 0, 1 become 0, 1, 0. A null start is allowed and does nothing.
TEST(ToggleAllMarks, InvertsFromTheGivenEntryToTheEnd) {
  DirEntry* first = NewDirEntry("");
  DirEntry* second = NewDirEntry("");
  DirEntry* third = NewDirEntry("");
  first->Next = second;
  second->Prev = first;
  second->Next = third;
  third->Prev = second;
  third->Marked = 1;
  ToggleAllMarks(second);
  EXPECT_EQ(first->Marked, 0);
  EXPECT_EQ(second->Marked, 1);
  EXPECT_EQ(third->Marked, 0);
  ToggleAllMarks(nullptr);
  DisposeTree(first);
}

// What a drawing pass leaves: the panel's cells, the colour it set last,
// the row after its last entry and the entries it noted on rows 2 and 19.
struct PassResult {
  std::vector<Cell> Cells;
  uint8_t Attribute;
  int Row;
  // Compared by address, so two passes agree only if they noted the very same entry.
  const DirEntry* Top;
  const DirEntry* Bottom;
  bool operator==(const PassResult&) const = default;
};

// Draws one pass on a freshly filled panel and records its result. Changing FileListChanges makes
// the pass start from the list's head; without that it may step on from where the last pass began.
PassResult Pass(int row, PassKind kind, bool fromHead) {
  FillWindow(1);
  if (fromHead) ++FileListChanges;  // the place of the pass before no longer holds
  // Needed before each pass, because drawing moves FileRow on to the row after the last entry.
  FileRow = row;
  DrawFileList(FileList, kind);
  PassResult r{{}, TextAttribute, FileRow, FileTopEntry.Entry, FileBottomEntry.Entry};
  for (int y = 4; y <= 23; ++y)
    r.Cells.insert(r.Cells.end(), ScreenBuffer[y] + 49, ScreenBuffer[y] + 79);
  return r;
}

// A pass steps to its first row from where the pass before began, as PgDn
// near the end of a long list does: it draws and notes what a pass from the
// list's head does, at every row the list can start on.
TEST(DrawFileList, APassFromThePassBeforeDrawsWhatAPassFromTheHeadDraws) {
  InitConsole();
  InitWindows();
  OpenWindow(50, 5, 79, 23);
  std::vector<DirEntry*> found;
  for (int i = 0; i < 300; ++i) {
    DirEntry* e = NewDirEntry("");
    e->Name = FileName(i + 1);
    e->Size = i;
    e->Marked = i % 7 == 0;
    found.push_back(e);
  }
  FileList = nullptr;
  LinkFoundEntries(FileList, found);
  // File 291 stands on row 2 when the list starts at -288, on row 10 at -280 and on row 20, just
  // below the panel, at -270.
  FileCursor = found[290];
  // Long and short steps in both directions, and the ends of the range: at 5 the list starts below
  // the top row, at -297 the last file is on row 2, and from -298 on the whole list lies above it.
  for (int row : {2, 5, -8, -280, -270, -288, -297, -298, -299, -310, -150, 1, -140, -9, 2}) {
    for (PassKind kind : {kHighlightPass, kErasePass}) {
      // This pass must come first and be kept in a variable: it starts from the place left by the
      // pass before, which the pass from the head then replaces.
      PassResult stepped = Pass(row, kind, false);
      EXPECT_EQ(stepped, Pass(row, kind, true)) << row << " " << kind;
    }
  }
  DisposeTree(FileList);
  // These globals outlive the test and would otherwise point to freed entries.
  FileList = FileCursor = nullptr;
  FileTopEntry = FileBottomEntry = {};
  ReleaseWindows();
}

}  // namespace
