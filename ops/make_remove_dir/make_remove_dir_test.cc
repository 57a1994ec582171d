/*
 * Runs the make and remove commands on a real temporary directory mapped as drive C and checks
 * that disk and tree change together, or that neither changes when a command is refused. A test
 * builds the fixture, puts the cursor on an entry, queues keys and screen checks in the order they
 * are to happen, and then runs the command, which works through them. The commands patch the tree
 * at the global cursor, so the outcome is read from the globals and from the host directory. The
 * last test also compares the stored subtree sizes with a count made by walking the tree.
 */
#include "ops/make_remove_dir/make_remove_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tests/test_trees.h"
#include "platform/console/console.h"
#include "screen/window_stack/window_stack.h"
#include "tests/scenario.h"
#include "tree/tree_view/tree_view.h"

namespace {

// Background 7 in the high digit, foreground 4 in the low one.
constexpr uint8_t kRedOnGrey = 0x74;

// Drive C over a temporary directory holding the host directories dirs ("/"
// between levels), the program started in its directory rel, and TreeRoot
// read from it with the cursor on the root. The tree is freed at the end.
struct DriveC {
  Scenario s;
  std::string host;

  explicit DriveC(std::initializer_list<std::string_view> dirs, std::string_view rel = "",
                  std::string_view file = "") {
    host = s.MapDrive('C', "c");
    // Directories and file must exist before ReadTree below, as the tree is a snapshot of the
    // disk. A test that changes the host afterwards makes the two differ on purpose.
    for (std::string_view d : dirs) s.Root().MakeDirs("c/" + std::string(d));
    if (!file.empty()) s.Root().WriteFile("c/" + std::string(file), "kept");
    s.StartIn('C', rel);
    TreeRoot = ReadTree();
    TreeCursor = TreeRoot;
  }
  // Frees what the commands left of the tree, entries added by them included, and clears the
  // globals so that the next test starts without dangling pointers.
  ~DriveC() {
    DisposeTree(TreeRoot);
    TreeRoot = nullptr;
    TreeCursor = nullptr;
  }

  // The path is given as the tree holds it, in upper case and from the root: host directory
  // dos/bin is "\DOS\BIN".
  void PutCursorOn(std::string_view path) {
    TreeCursor = FindEntry(TreeRoot, path);
    ASSERT_NE(TreeCursor, nullptr) << path;
  }

  // Parent path and cursor must belong to the same entry: the directory is created under the path,
  // while the new entry is linked below TreeCursor. Remove has the same need.
  int Make() {
    return s.Run([] { MakeDirectory(TreeCursor->Path); });
  }
  int Remove() {
    return s.Run([] { RemoveDirectory(TreeCursor->Path); });
  }

  // The error box shows message while it waits; a key then dismisses it.
  void ExpectBox(std::string_view message) {
    // Queue this after the keys that lead to the error, since the check runs when the box waits
    // for its key. 0x4F is white on red.
    s.Then([message] {
      EXPECT_EQ(Scenario::Text(5, 3, static_cast<int>(message.size())), message);
      EXPECT_EQ(Scenario::Attr(5, 3), 0x4F);
    });
    s.Key('x');
  }

  // Asks the host itself, with "/" between levels and the case as on disk, so it does not depend
  // on what the tree claims.
  bool OnDisk(std::string_view rel) const { return s.Root().Exists("c/" + std::string(rel)); }
};

// The prompt window (14,9)-(54,11): light grey, nothing around it touched.
void ExpectPromptWindow() {
  for (int y = 9; y <= 11; ++y) {
    for (int x = 14; x <= 54; ++x) ASSERT_EQ(Scenario::Bg(x, y), 7) << x << "," << y;
    EXPECT_EQ(Scenario::Attr(13, y), 0x07);
    EXPECT_EQ(Scenario::Attr(55, y), 0x07);
  }
  EXPECT_EQ(Scenario::Attr(14, 8), 0x07);
  EXPECT_EQ(Scenario::Attr(14, 12), 0x07);
}

TEST(DirCommands, MakeAsksInRedAndEchoesTheNameInBlack) {
  DriveC c({"dos"});
  c.s.Then([] {
    ExpectPromptWindow();
    // The prompt's 40 characters leave the last of the 41 columns blank. One more would wrap by
    // itself, and the NewLine after it would then skip row 10, where the name is expected.
    EXPECT_EQ(Scenario::Text(14, 9, 41), "Enter New Directory (Return to Cancel) : ");
    EXPECT_EQ(Scenario::Attr(14, 9), kRedOnGrey);
    EXPECT_EQ(WindowDepth, 1);
  });
  c.s.Keys("work");
  c.s.Then([] {
    EXPECT_EQ(Scenario::Text(14, 10, 5), "work ");
    EXPECT_EQ(Scenario::Attr(14, 10), 0x70);
  });
  c.s.Key(kEnter);
  EXPECT_EQ(c.Make(), 0);
  EXPECT_EQ(WindowDepth, 0);
  EXPECT_EQ(Scenario::Row(9), std::string(80, ' '));
}

// The "\r" is the code 13 that ends ReadLine. CreateDir gets the name as typed, and only the tree
// entry is upper-cased, so the host must show "work" and not "WORK".
TEST(DirCommands, MakeCreatesTheNameAsTypedAndAddsItUpperCasedAsFirstChild) {
  DriveC c({"dos/aaa", "dos/bin"});
  c.PutCursorOn("\\DOS");
  DirEntry* dos = TreeCursor;
  DirEntry* aaa = FindEntry(TreeRoot, "\\DOS\\AAA");
  c.s.Keys("work\r");
  EXPECT_EQ(c.Make(), 0);

  EXPECT_TRUE(c.OnDisk("dos/work"));
  EXPECT_FALSE(c.OnDisk("dos/WORK"));
  EXPECT_EQ(TreeCursor, dos);
  DirEntry* added = dos->FirstChild;
  EXPECT_EQ(added->Next, aaa);  // first, although "WORK" sorts last
  EXPECT_EQ(added->FirstChild, nullptr);
  EXPECT_EQ(Outline(TreeRoot),
            "\\ \\\n"
            "  DOS \\DOS\n"
            "    WORK \\DOS\\WORK\n"
            "    AAA \\DOS\\AAA\n"
            "    BIN \\DOS\\BIN\n");
}

// Under the root the parent path "\" is dropped before joining, which gives "\new" and not
// "\\new". DOS has no children yet, so there the new entry gets no Next whose Prev would need
// setting.
TEST(DirCommands, MakeUnderTheRootAndUnderALeaf) {
  DriveC c({"dos"});
  c.s.Keys("new\r");
  EXPECT_EQ(c.Make(), 0);
  c.PutCursorOn("\\DOS");
  c.s.Keys("Sub\r");
  EXPECT_EQ(c.Make(), 0);
  EXPECT_TRUE(c.OnDisk("new"));
  EXPECT_TRUE(c.OnDisk("dos/Sub"));
  EXPECT_EQ(Outline(TreeRoot),
            "\\ \\\n"
            "  NEW \\NEW\n"
            "  DOS \\DOS\n"
            "    SUB \\DOS\\SUB\n");
}

// ReadLine takes and echoes all ten characters and cuts the line to eight only after Enter. The
// cut comes before the directory is created, so disk and tree get the same name.
TEST(DirCommands, MakeCutsANameOfMoreThanEightCharactersToEight) {
  DriveC c({});
  c.s.Keys("abcdefghij\r");
  EXPECT_EQ(c.Make(), 0);
  EXPECT_EQ(HostListing(c.host), std::vector<std::string>{"abcdefgh"});
  EXPECT_EQ(Outline(TreeRoot), "\\ \\\n  ABCDEFGH \\ABCDEFGH\n");
}

// Names holding a backslash are refused before the disk is touched; the others get their code from
// CreateDir. An empty answer cancels in the same way, through the box, because the path then ends
// in a bare "\".
TEST(DirCommands, MakeRefusesWithTheBoxAndTouchesNothing) {
  struct Case {
    std::string_view Typed;
    std::string_view Message;
  };
  const Case cases[] = {
      {"", "Path Not Found"},            // the empty answer
      {"BIN", "File Access Denied"},     // exists, whatever the case
      {"bin", "File Access Denied"},
      {"a.bcde", "Path Not Found"},      // not an 8.3 name
      {"x*y", "Path Not Found"},
      {"bin\\new", "Path Not Found"},  // a path, not a name
      {"..\\new", "Path Not Found"},
      {".", "Path Not Found"},
      {"..", "Path Not Found"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.Typed);
    DriveC c({"dos/bin"});
    c.PutCursorOn("\\DOS");
    DirEntry* cursor = TreeCursor;
    // Tree and host are noted before the command runs, to be compared with their state after it.
    std::string tree = Outline(TreeRoot);
    std::vector<std::string> host = HostListing(c.host);
    c.s.Keys(t.Typed);
    c.s.Key(kEnter);
    c.ExpectBox(t.Message);
    EXPECT_EQ(c.Make(), 0);
    EXPECT_EQ(c.s.KeysLeft(), 0u);
    EXPECT_EQ(HostListing(c.host), host);
    EXPECT_EQ(Outline(TreeRoot), tree);
    EXPECT_EQ(TreeCursor, cursor);
    EXPECT_EQ(WindowDepth, 0);
  }
}

// The seven levels take 7 * 8 characters and 6 separators, 62 in all; the leading "\" makes 63 and
// "\ABC" 67. The path of ABCDEFGH would need 72, and its first 67 characters also end in "\ABC".
TEST(DirCommands, MakeUnderAParentPathOfTheFull67CreatesNothingElsewhere) {
  // ABCDEFGH's path would be cut to the 67 characters of its sibling ABC:
  // the scan leaves it out, and a parent path of 67 may be such a cut one.
  const std::string levels = "d1234567/d1234567/d1234567/d1234567/d1234567/d1234567/d1234567";
  DriveC c({levels + "/abc", levels + "/abcdefgh"});
  std::string abc = "\\" + levels + "/ABC";
  std::replace(abc.begin(), abc.end(), '/', '\\');
  std::transform(abc.begin(), abc.end(), abc.begin(), ::toupper);
  ASSERT_EQ(abc.size(), 67u);
  c.PutCursorOn(abc);
  // No sibling after ABC: the tree really lacks ABCDEFGH, although it is on the disk.
  ASSERT_EQ(TreeCursor->Next, nullptr);
  std::string tree = Outline(TreeRoot);
  c.s.Keys("work\r");
  c.ExpectBox("Path Not Found");
  EXPECT_EQ(c.Make(), 0);
  EXPECT_FALSE(c.OnDisk(levels + "/abc/work"));
  EXPECT_FALSE(c.OnDisk(levels + "/abcdefgh/work"));
  EXPECT_EQ(Outline(TreeRoot), tree);
}

TEST(DirCommands, RemoveAsksOnTwoRowsAndWaitsBehindTheQuestion) {
  DriveC c({"dos"});
  c.PutCursorOn("\\DOS");
  c.s.Then([] {
    ExpectPromptWindow();
    EXPECT_EQ(Scenario::Text(14, 9, 37), "Are you sure you want to remove this ");
    EXPECT_EQ(Scenario::Text(14, 10, 24), "this directory (Y/N) ?  ");
    EXPECT_EQ(Scenario::Attr(14, 10), kRedOnGrey);
    // The second row's text has 23 characters, its closing blank included, so the cursor waits in
    // column 14 + 23 = 37.
    EXPECT_EQ(CursorX, 37);
    EXPECT_EQ(CursorY, 10);
  });
  c.s.Key('n');
  EXPECT_EQ(c.Remove(), 0);
  EXPECT_EQ(WindowDepth, 0);
}

// Prev is the parent for a first child and the sibling before it for a later one.
// UnlinkCursorEntry tells them apart by whether Prev's Next is the removed entry: for A1, Prev is
// A, whose Next is B, so A's FirstChild is changed; for A2, Prev is A1, whose Next is A2, so that
// Next is changed.
TEST(DirCommands, RemoveUnlinksTheEntryAndMovesTheCursorToItsPrev) {
  struct Case {
    std::string_view Removed;
    std::string_view HostDir;
    std::string_view CursorAfter;
    char Key;
    std::string_view Outline;
  };
  const Case cases[] = {
      {"\\A\\A1", "a/a1", "\\A", 'y',  // a first child: to the parent
       "\\ \\\n  A \\A\n    A2 \\A\\A2\n    A3 \\A\\A3\n  B \\B\n    B1 \\B\\B1\n"},
      {"\\A\\A2", "a/a2", "\\A\\A1", 'Y',  // a later sibling: to the one before
       "\\ \\\n  A \\A\n    A1 \\A\\A1\n    A3 \\A\\A3\n  B \\B\n    B1 \\B\\B1\n"},
      {"\\A\\A3", "a/a3", "\\A\\A2", 'y',  // the last sibling
       "\\ \\\n  A \\A\n    A1 \\A\\A1\n    A2 \\A\\A2\n  B \\B\n    B1 \\B\\B1\n"},
      {"\\B\\B1", "b/b1", "\\B", 'Y',  // the only child
       "\\ \\\n  A \\A\n    A1 \\A\\A1\n    A2 \\A\\A2\n    A3 \\A\\A3\n  B \\B\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.Removed);
    DriveC c({"a/a1", "a/a2", "a/a3", "b/b1"});
    c.PutCursorOn(t.Removed);
    c.s.Key(static_cast<uint8_t>(t.Key));
    EXPECT_EQ(c.Remove(), 0);
    EXPECT_FALSE(c.OnDisk(t.HostDir));
    EXPECT_EQ(Outline(TreeRoot), t.Outline);
    ASSERT_NE(TreeCursor, nullptr);
    EXPECT_EQ(TreeCursor->Path, t.CursorAfter);
  }
}

TEST(DirCommands, RemoveOfTheOnlyChildLeavesTheParentWithoutChildren) {
  DriveC c({"b/b1"});
  c.PutCursorOn("\\B\\B1");
  c.s.Key('y');
  EXPECT_EQ(c.Remove(), 0);
  DirEntry* b = FindEntry(TreeRoot, "\\B");
  EXPECT_EQ(TreeCursor, b);
  // The removed entry's empty Next becomes B's FirstChild. B's own Next must stay empty too, as
  // the unlinking changes just one of the two.
  EXPECT_EQ(b->FirstChild, nullptr);
  EXPECT_EQ(b->Next, nullptr);
}

// A yes alone changes nothing in the tree: the entry is unlinked only when the disk reports
// success. The cases cover a directory that is not empty and one that is current on its drive.
TEST(DirCommands, RemoveRefusesWithTheBoxAndTouchesNothing) {
  struct Case {
    std::string_view Cursor;
    std::string_view StartIn;
    std::string_view Message;
  };
  const Case cases[] = {
      {"\\", "", "Cannot Remove Current Directory"},             // the root
      {"\\F", "", "File Access Denied"},                         // holds a file
      {"\\A", "", "File Access Denied"},                         // holds a directory
      {"\\A\\A1", "a/a1", "Cannot Remove Current Directory"},  // current on its drive
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.Cursor);
    DriveC c({"a/a1"}, t.StartIn, "f/readme.txt");
    c.PutCursorOn(t.Cursor);
    DirEntry* cursor = TreeCursor;
    std::string tree = Outline(TreeRoot);
    std::vector<std::string> host = HostListing(c.host);
    c.s.Key('y');
    c.ExpectBox(t.Message);
    EXPECT_EQ(c.Remove(), 0);
    EXPECT_EQ(c.s.KeysLeft(), 0u);
    EXPECT_EQ(HostListing(c.host), host);
    // Reads the contents back, since the listing compared above is not relied on to show that the
    // file kept them.
    EXPECT_EQ(c.s.Root().ReadFile("c/f/readme.txt"), "kept");
    EXPECT_EQ(Outline(TreeRoot), tree);
    EXPECT_EQ(TreeCursor, cursor);
  }
}

// Any key but y and Y closes the prompt without a disk call, so no box appears and no second key
// is needed.
TEST(DirCommands, RemoveTakesOnlyYForYes) {
  for (uint8_t key : {uint8_t('n'), uint8_t('N'), kEsc, kEnter, uint8_t(' '), uint8_t('j')}) {
    SCOPED_TRACE(key);
    DriveC c({"dos"});
    c.PutCursorOn("\\DOS");
    c.s.Key(key);
    EXPECT_EQ(c.Remove(), 0);
    EXPECT_TRUE(c.OnDisk("dos"));
    EXPECT_EQ(TreeCursor->Path, "\\DOS");
    EXPECT_EQ(Outline(TreeRoot), "\\ \\\n  DOS \\DOS\n");
  }
}

// The question reads one code with GetKey. The 0 of an extended key is not a yes, and the scan
// code after it stays queued for the next read.
TEST(DirCommands, AnExtendedKeyAtTheQuestionIsNoAndLeavesItsSecondCode) {
  DriveC c({"dos"});
  c.PutCursorOn("\\DOS");
  c.s.Ext(scan::Down);
  uint8_t next = 0;
  EXPECT_EQ(c.s.Run([&] {
              RemoveDirectory(TreeCursor->Path);
              next = GetKey();
            }),
            0);
  EXPECT_EQ(next, scan::Down);
  EXPECT_TRUE(c.OnDisk("dos"));
  EXPECT_EQ(TreeCursor->Path, "\\DOS");
}

// The host directory is empty by the time of the removal, so the disk allows it, while the tree
// still holds A1 and A2 below A. They must go with their parent, or they would be left with
// nothing pointing to them.
TEST(DirCommands, RemoveFreesChildrenThatLeftTheDiskBehindTheTreesBack) {
  DriveC c({"a/a1", "a/a2"});
  std::filesystem::remove(c.host + "/a/a1");
  std::filesystem::remove(c.host + "/a/a2");
  c.PutCursorOn("\\A");
  c.s.Key('y');
  EXPECT_EQ(c.Remove(), 0);
  EXPECT_FALSE(c.OnDisk("a"));
  EXPECT_EQ(TreeCursor, TreeRoot);
  EXPECT_EQ(Outline(TreeRoot), "\\ \\\n");
}

// The entries of e's subtree, counted by walking it.
uint32_t Counted(const DirEntry* e) {
  uint32_t n = 1;
  for (const DirEntry* c = e->FirstChild; c; c = c->Next) n += Counted(c);
  return n;
}

// Goes through the whole subtree, so a size left wrong at an ancestor or in a side branch is
// reported with its path.
void ExpectSizes(const DirEntry* e) {
  EXPECT_EQ(e->SubtreeSize, Counted(e)) << e->Path.Str();
  for (const DirEntry* c = e->FirstChild; c; c = c->Next) ExpectSizes(c);
}

// The tree starts with six entries: the root, A, A1, DEEP, A2 and B. NEW makes seven. Removing A1
// takes DEEP and NEW with it, three entries, which leaves four. Working three levels down shows
// that the change reaches the sizes of all ancestors.
TEST(DirCommands, MakeAndRemoveKeepTheSubtreeSizesOfTheTree) {
  DriveC c({"a/a1/deep", "a/a2", "b"});
  c.PutCursorOn("\\A\\A1\\DEEP");
  c.s.Keys("new\r");
  EXPECT_EQ(c.Make(), 0);
  EXPECT_EQ(TreeRoot->SubtreeSize, 7u);
  ExpectSizes(TreeRoot);
  // A1 itself stays on the disk, now empty, so that its removal succeeds while the tree still has
  // DEEP and NEW below it.
  std::filesystem::remove_all(c.host + "/a/a1/deep");  // what is below a1 left the disk
  c.PutCursorOn("\\A\\A1");
  c.s.Key('y');
  EXPECT_EQ(c.Remove(), 0);
  EXPECT_EQ(TreeRoot->SubtreeSize, 4u);
  ExpectSizes(TreeRoot);
}

}  // namespace
