/*
 * Runs SelectDrive on scripted keys against temporary host directories mapped as drives, then
 * compares the tree, cursor, row, free space and current directory with what the answer should
 * give. Most tests share a fixture that fills the tree browser's globals first. Keys and screen
 * checks are queued in the order they are to happen, and only the later run works through them, so
 * a check queued before a key sees the screen while the prompt or box waits for that key.
 */
#include "ops/drive_select/drive_select.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/disk/drive_seam.h"
#include "shell/status_line/status_line.h"
#include "tests/test_trees.h"
#include "platform/console/console.h"
#include "platform/disk/disk.h"
#include "platform/disk/drives.h"
#include "screen/window_stack/window_stack.h"
#include "shell/program/program.h"
#include "tests/scenario.h"
#include "tree/tree_view/tree_view.h"

namespace {

// Different on each drive, so a figure tells which drive was asked. The status line test expects
// them as 1234K and 9876K: divided by 1000 and cut, not by 1024, which would give 1205K for C.
constexpr int64_t kFreeOnC = 1'234'567, kFreeOnD = 9'876'543;

constexpr std::string_view kTreeOfC =
    "\\ \\\n"
    "  DOS \\DOS\n"
    "    BIN \\DOS\\BIN\n"
    "  GAMES \\GAMES\n";
// TMP comes first although the fixture makes "work" first: the tree is sorted after the scan.
constexpr std::string_view kTreeOfD =
    "\\ \\\n"
    "  TMP \\TMP\n"
    "    X \\TMP\\X\n"
    "  WORK \\WORK\n";

// Drives C and D mapped, the program started in C:\DOS with the tree of C
// read as start-up reads it, the cursor on \DOS and the view scrolled. What
// the prompt echoed is caught when the free space is read, while the prompt
// is still open.
struct TwoDrives {
  Scenario s;
  std::string echoed;
  // Starts at a value other than 0, because 0 is what an extended key echoes.
  uint8_t echoedChar = 0xFF;

  TwoDrives() {
    s.MapDrive('C', "c");
    s.MapDrive('D', "d");
    s.Root().MakeDirs("c/dos/bin");
    s.Root().MakeDirs("c/games");
    s.Root().MakeDirs("d/work");
    s.Root().MakeDirs("d/tmp/x");
    s.StartIn('C', "dos");
    SetFreeSpaceSource([this](char letter) {
      // The prompt's 32 characters fill columns 14 to 45 of row 9, so the echo stands in column
      // 46.
      echoed = Scenario::Text(46, 9, 1);
      echoedChar = Scenario::Char(46, 9);
      return letter == 'C' ? kFreeOnC : kFreeOnD;
    });
    TreeRoot = ReadTree();
    DiskFreeBytes = QueryFreeSpace(0);
    CurrentDrive = QueryCurrentDir(0);
    TreeCursor = FindEntry(TreeRoot, "\\DOS");
    TreeRow = -3;
    // The QueryFreeSpace call above already ran the source and stored whatever the screen held;
    // cleared here, so that a later value can only come from the prompt.
    echoed.clear();
    echoedChar = 0xFF;
  }
  // Frees whichever tree TreeRoot holds by now, the first one or the one SelectDrive put in its
  // place, and leaves no dangling pointers in the globals for the next test.
  ~TwoDrives() {
    DisposeTree(TreeRoot);
    TreeRoot = nullptr;
    TreeCursor = nullptr;
  }

  int Select() {
    return s.Run([] { SelectDrive(TreeRoot, TreeCursor, TreeRow); });
  }

  // The error box shows message over the prompt, which echoed echo.
  void ExpectBox(std::string_view message, char echo) {
    // Queue this after the drive key and before Select. The 34 cells compared are the 32 of the
    // prompt, the echo and one blank, which shows that nothing follows the echo.
    s.Then([message, echo] {
      EXPECT_EQ(Scenario::Text(5, 3, static_cast<int>(message.size())), message);
      EXPECT_EQ(Scenario::Text(14, 9, 34),
                "Enter drive letter (A,B,C ...) :" + std::string(1, echo) + " ");
    });
    s.Key('x');
  }

  // Nothing of the tree browser's state has changed.
  void ExpectAllStayed(DirEntry* root) {
    // The same pointer alone would not prove that the tree was kept, as a new root could reuse a
    // freed address; the outline is compared as well.
    EXPECT_EQ(TreeRoot, root);
    EXPECT_EQ(Outline(TreeRoot), kTreeOfC);
    ASSERT_NE(TreeCursor, nullptr);
    EXPECT_EQ(TreeCursor->Path, "\\DOS");
    EXPECT_EQ(TreeRow, -3);
    EXPECT_EQ(DiskFreeBytes, kFreeOnC);
    // CurrentDrive is assigned the whole "C:\DOS" but holds just the letter.
    EXPECT_EQ(CurrentDrive, "C");
    EXPECT_EQ(QueryCurrentDir(0), "C:\\DOS");
    // A code left pending would end the program at the next console write.
    EXPECT_EQ(PendingIoResult, 0);
  }
};

TEST(SelectDrive, AsksOnOneLightGreyRow) {
  TwoDrives t;
  t.s.Then([] {
    for (int x = 14; x <= 54; ++x) ASSERT_EQ(Scenario::Bg(x, 9), 7) << x;
    EXPECT_EQ(Scenario::Attr(13, 9), 0x07);
    EXPECT_EQ(Scenario::Attr(55, 9), 0x07);
    EXPECT_EQ(Scenario::Attr(14, 8), 0x07);
    EXPECT_EQ(Scenario::Attr(14, 10), 0x07);
    EXPECT_EQ(Scenario::Text(14, 9, 33), "Enter drive letter (A,B,C ...) : ");
    // Background 7 and foreground 4: SetBackground keeps the low three bits of 15, which gives
    // 0x70, and the red adds 4.
    EXPECT_EQ(Scenario::Attr(14, 9), 0x74);
    EXPECT_EQ(CursorX, 46);
  });
  t.s.Key('d');
  EXPECT_EQ(t.Select(), 0);
  EXPECT_EQ(WindowDepth, 0);
  EXPECT_EQ(Scenario::Row(9), std::string(80, ' '));
}

TEST(SelectDrive, ReadsTheNewDrivesTreeFromItsRoot) {
  TwoDrives t;
  // Entries outside TreeRoot are counted apart. Both trees have four entries, so a tree of C left
  // behind would show as othersLive + 8 instead of + 4.
  int64_t othersLive = LiveDirEntries - EntriesIn(TreeRoot);
  t.s.Key('d');
  EXPECT_EQ(t.Select(), 0);
  EXPECT_EQ(Outline(TreeRoot), kTreeOfD);
  EXPECT_EQ(LiveDirEntries, othersLive + EntriesIn(TreeRoot));  // the tree of C is freed
  EXPECT_EQ(TreeCursor, TreeRoot);
  EXPECT_EQ(TreeRow, 2);
  EXPECT_EQ(DiskFreeBytes, kFreeOnD);
  EXPECT_EQ(CurrentDrive, "D");
  EXPECT_EQ(t.echoed, "D");
  EXPECT_EQ(QueryCurrentDir(0), "D:\\");
  EXPECT_EQ(QueryCurrentDir(3), "C:\\DOS");  // C keeps its own directory
}

// Only the echo is upper-cased; ChangeDir gets the letter as typed, "c:\" or "C:\". Choosing the
// drive that is already current still moves the cursor to the root.
TEST(SelectDrive, SmallAndCapitalLetterSelectTheSameDriveAndEchoTheCapital) {
  for (char key : {'c', 'C'}) {
    SCOPED_TRACE(key);
    TwoDrives t;
    t.s.Key(static_cast<uint8_t>(key));
    EXPECT_EQ(t.Select(), 0);
    EXPECT_EQ(t.echoed, "C");
    EXPECT_EQ(Outline(TreeRoot), kTreeOfC);
    EXPECT_EQ(TreeCursor, TreeRoot);
    EXPECT_EQ(TreeRow, 2);
    EXPECT_EQ(CurrentDrive, "C");
    EXPECT_EQ(QueryCurrentDir(0), "C:\\");  // the root is made current
  }
}

// Enter and Esc do not cancel the prompt: they are tried as drive letters like other keys and end
// in the error box.
TEST(SelectDrive, AKeyThatNamesNoDriveIsAnInvalidDriveAndEverythingStays) {
  for (uint8_t key : {uint8_t('5'), uint8_t('q'), kEnter, kEsc}) {
    SCOPED_TRACE(key);
    TwoDrives t;
    DirEntry* root = TreeRoot;
    t.s.Key(key);
    t.s.Then([] { EXPECT_EQ(Scenario::Text(5, 3, 14), "Invalid Drive "); });
    t.s.Key('x');
    EXPECT_EQ(t.Select(), 0);
    EXPECT_EQ(t.s.KeysLeft(), 0u);
    t.ExpectAllStayed(root);
    EXPECT_EQ(WindowDepth, 0);
  }
}

TEST(SelectDrive, TheEchoIsTheKeyInUpperCase) {
  TwoDrives t;
  t.s.Key('q');
  t.ExpectBox("Invalid Drive", 'Q');
  EXPECT_EQ(t.Select(), 0);
}

TEST(SelectDrive, AnExtendedKeyReadsTheCurrentDriveAfresh) {
  TwoDrives t;
  // Made after the fixture read its tree, so NEW can appear in the outline only through a fresh
  // scan.
  t.s.Root().MakeDirs("c/new");
  t.s.Ext(scan::Up);
  uint8_t next = 0;
  // SelectDrive takes one code, the 0, and leaves the scan code waiting; the GetKey after it, in
  // the same run, picks that up.
  EXPECT_EQ(t.s.Run([&] {
              SelectDrive(TreeRoot, TreeCursor, TreeRow);
              next = GetKey();
            }),
            0);
  EXPECT_EQ(Outline(TreeRoot),
            "\\ \\\n"
            "  DOS \\DOS\n"
            "    BIN \\DOS\\BIN\n"
            "  GAMES \\GAMES\n"
            "  NEW \\NEW\n");
  EXPECT_EQ(TreeCursor, TreeRoot);
  EXPECT_EQ(TreeRow, 2);
  EXPECT_EQ(QueryCurrentDir(0), "C:\\DOS");  // the directory stays where it was
  EXPECT_EQ(t.echoedChar, 0);  // the 0 itself, shown as a blank cell
  EXPECT_EQ(next, scan::Up);
}

TEST(SelectDrive, ADriveWhoseDirectoryHasGoneIsNotReadyAndThePreviousOneIsCurrentAgain) {
  TwoDrives t;
  DirEntry* root = TreeRoot;
  // Removed after the tree was read: the letter stays mapped, but changing to it fails and
  // SelectDrive goes back to the saved C:\DOS.
  std::filesystem::remove_all(t.s.Root() / "d");
  t.s.Key('d');
  t.ExpectBox("Drive Not Ready", 'D');
  EXPECT_EQ(t.Select(), 0);
  t.ExpectAllStayed(root);
}

TEST(SelectDrive, WithoutATreeBuildsOneOrLeavesNone) {
  TwoDrives t;
  DirEntry* chooserRoot = nullptr;
  DirEntry* chooserCursor = TreeRoot;
  int chooserRow = 7;
  // The keys serve two runs: '5' and the 'x' for its error box go to the first, 'd' to the second.
  t.s.Key('5');
  t.s.Key('x');
  t.s.Key('d');
  EXPECT_EQ(t.s.Run([&] { SelectDrive(chooserRoot, chooserCursor, chooserRow); }), 0);
  EXPECT_EQ(chooserRoot, nullptr);
  EXPECT_EQ(chooserCursor, TreeRoot);
  EXPECT_EQ(chooserRow, 7);

  EXPECT_EQ(t.s.Run([&] { SelectDrive(chooserRoot, chooserCursor, chooserRow); }), 0);
  EXPECT_EQ(Outline(chooserRoot), kTreeOfD);
  EXPECT_EQ(chooserCursor, chooserRoot);
  EXPECT_EQ(chooserRow, 2);
  EXPECT_EQ(Outline(TreeRoot), kTreeOfC);  // the main tree is another one
  // The fixture frees TreeRoot only, so the second tree is freed here.
  DisposeTree(chooserRoot);
}

TEST(SelectDrive, InTheProgramTheStatusLineShowsTheNewDriveAndItsRootIsTheCursorOnRow2) {
  Scenario s;
  s.MapDrive('C', "c");
  s.MapDrive('D', "d");
  s.Root().MakeDirs("c/dos");
  s.Root().MakeDirs("d/work");
  s.StartIn('C', "dos");
  SetFreeSpaceSource([](char letter) { return letter == 'C' ? kFreeOnC : kFreeOnD; });
  s.Key(kEnter);  // the title
  s.Then([] { EXPECT_EQ(Scenario::Text(54, 10, 10), "C:   1234K"); });
  // The first d is the browser's command, the second answers its prompt.
  s.Keys("dd");
  s.Then([] {
    EXPECT_EQ(Scenario::Text(54, 10, 10), "D:   9876K");
    EXPECT_EQ(Scenario::Text(10, 11, 2), "\\ ");
    EXPECT_EQ(Scenario::Attr(10, 11), 0x4E);  // the cursor: yellow on red
    EXPECT_EQ(Scenario::Text(14, 12, 5), "WORK ");
    EXPECT_EQ(Scenario::Attr(14, 12), 0x1E);
    EXPECT_EQ(TreeCursor, TreeRoot);
    EXPECT_EQ(TreeRow, 2);
  });
  s.Key(kEsc);
  EXPECT_EQ(s.RunProgram(), 0);
}

}  // namespace
