/*
 * Tests the file list at two levels. LinkFoundEntries is compared with InsertFromHead, a plain
 * one-by-one insertion that serves as the model, on random names and on each order of three names.
 * BuildFileList then runs inside a Scenario on real files below a mapped drive C, where ListOf
 * copies the resulting entries into plain values and frees the list. Both levels check the Prev
 * links as well as the order.
 */
#include "files/file_list/file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/disk/disk.h"
#include "tests/scenario.h"

namespace {

namespace fs = std::filesystem;

// The insertion of one entry as the list was first specified: walk from the
// head to the first name not less than the new one, or to the last entry.
void InsertFromHead(DirEntry*& head, DirEntry* e) {
  if (!head) {
    e->Prev = e->Next = nullptr;
    head = e;
    return;
  }
  DirEntry* cur = head;
  while (CompareBytes(e->Name, cur->Name) > 0 && cur->Next) cur = cur->Next;
  // The walk also stops at the last entry, which may still be less than the new name; this second
  // comparison tells appending from inserting before cur.
  if (CompareBytes(e->Name, cur->Name) > 0) {
    e->Prev = cur;
    e->Next = nullptr;
    cur->Next = e;
    return;
  }
  // cur->Prev is read here and again below to link the entry before, so it may be overwritten only
  // at the end.
  e->Prev = cur->Prev;
  e->Next = cur;
  if (cur == head) {
    head = e;
  } else {
    cur->Prev->Next = e;
  }
  cur->Prev = e;
}

// Checks the links of a list and returns the Size tags in list order.
std::vector<int64_t> TagsOf(const DirEntry* head) {
  // Equal names cannot be told apart by name, so Size carries a tag that shows which of them
  // stands where.
  std::vector<int64_t> tags;
  const DirEntry* prev = nullptr;
  for (const DirEntry* e = head; e; prev = e, e = e->Next) {
    EXPECT_EQ(e->Prev, prev);
    tags.push_back(e->Size);
  }
  return tags;
}

DirEntry* Tagged(std::string_view name, int64_t tag) {
  DirEntry* e = NewDirEntry("");
  e->Name = name;
  e->Size = tag;
  return e;
}

std::string RandomName(std::mt19937& rng) {
  // Few characters, so that equal names and prefixes are common; 0xC8 tests
  // that bytes compare unsigned.
  static const char kChars[] = {'A', 'B', '.', '1', 'a', '\xC8'};
  // Lengths run from 0 to 3, so empty names occur too.
  std::string name(rng() % 4, ' ');
  for (char& c : name) c = kChars[rng() % sizeof kChars];
  return name;
}

TEST(LinkFoundEntries, GivesTheListAndLinksOfInsertionFromTheHead) {
  // A fixed seed makes a failing round repeat on the next run.
  std::mt19937 rng(20240601);
  for (int round = 0; round < 300; ++round) {
    DirEntry* expected = nullptr;
    DirEntry* actual = nullptr;
    // Counts on through both batches, so no two entries of one list share a tag. Adding B, A, A
    // with tags 0, 1, 2 must give 2, 1, 0: the later A goes before the earlier one.
    int64_t tag = 0;
    // Two batches: the second is added to the list the first one built.
    for (int batch = 0; batch < 2; ++batch) {
      std::vector<DirEntry*> found;
      int count = static_cast<int>(rng() % 30);
      for (int i = 0; i < count; ++i, ++tag) {
        std::string name = RandomName(rng);
        // Each list links and frees its own entries, so every name is made twice with the same
        // tag.
        InsertFromHead(expected, Tagged(name, tag));
        found.push_back(Tagged(name, tag));
      }
      LinkFoundEntries(actual, found);
      ASSERT_EQ(TagsOf(actual), TagsOf(expected)) << "round " << round << " batch " << batch;
    }
    DisposeTree(expected);
    DisposeTree(actual);
  }
}

TEST(LinkFoundEntries, AnySearchOrderOfThreeNamesGivesTheSameList) {
  // next_permutation ends at the last order, so it covers all six only when it starts from the
  // sorted one.
  std::vector<std::string> order = {"A.TXT", "B.TXT", "C.TXT"};
  do {
    DirEntry* head = nullptr;
    std::vector<DirEntry*> found;
    for (const std::string& name : order) found.push_back(Tagged(name, 0));
    LinkFoundEntries(head, found);
    std::vector<std::string> names;
    for (DirEntry* e = head; e; e = e->Next) names.push_back(e->Name.Str());
    EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
    DisposeTree(head);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(IsListedAttribute, LeavesOutExactlyPlainSystemVolumeAndDirectory) {
  struct Case {
    uint8_t attr;
    bool listed;
  };
  // Only the exact values 4, 8 and 16 are left out. One more bit gets an entry listed: 17 is 16 +
  // 1, and 12 joins two values that are each left out alone.
  for (Case c : {Case{4, false}, Case{8, false}, Case{16, false}, Case{0, true},
                 Case{32, true}, Case{33, true}, Case{17, true}, Case{18, true},
                 Case{48, true}, Case{20, true}, Case{6, true}, Case{36, true},
                 Case{12, true}, Case{24, true}}) {
    // The cast prints a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(IsListedAttribute(c.attr), c.listed) << "attribute " << int(c.attr);
  }
}

// Holds copies of an entry's fields, which stay valid after the list is freed.
struct Listed {
  std::string Name, Path;
  int64_t Size;
  bool operator==(const Listed&) const = default;
};

// Lets a failed comparison print the entries in readable form.
std::ostream& operator<<(std::ostream& out, const Listed& l) {
  return out << l.Name << " " << l.Path << " " << l.Size;
}

class BuildFileListTest : public ::testing::Test {
 protected:
  Scenario s;
  // Must stay below s, since members are initialised in order of declaration and this one calls s.
  std::string drive = s.MapDrive('C');

  void File(std::string_view rel, size_t size = 0) {
    s.Root().WriteFile("drive_C/" + std::string(rel), std::string(size, 'x'));
  }
  void Dir(std::string_view rel) { s.Root().MakeDirs("drive_C/" + std::string(rel)); }

  // The list BuildFileList makes of a directory of drive C, with its links checked.
  std::vector<Listed> ListOf(std::string_view path) {
    std::vector<Listed> listed;
    EXPECT_EQ(s.Run([&] {
      DirEntry* directory = NewDirEntry(path);
      // BuildFileList adds to the list it finds, so each listing has to start from none.
      FileList = nullptr;
      BuildFileList(directory);
      const DirEntry* prev = nullptr;
      for (const DirEntry* e = FileList; e; prev = e, e = e->Next) {
        EXPECT_EQ(e->Prev, prev);
        EXPECT_EQ(e->Marked, 0);
        EXPECT_EQ(e->FirstChild, nullptr);
        listed.push_back({e->Name.Str(), e->Path.Str(), e->Size});
      }
      DisposeTree(FileList);
      FileList = nullptr;
      DisposeTree(directory);
    }), 0);
    return listed;
  }

  std::vector<std::string> NamesOf(std::string_view path) {
    std::vector<std::string> names;
    for (const Listed& l : ListOf(path)) names.push_back(l.Name);
    return names;
  }
};

TEST_F(BuildFileListTest, RootFilesHaveASingleLeadingBackslash) {
  File("AUTOEXEC.BAT", 12);
  File("CONFIG.SYS", 3);
  // Joining the root's path and a name must not double the backslash.
  EXPECT_EQ(ListOf("\\"), (std::vector<Listed>{{"AUTOEXEC.BAT", "\\AUTOEXEC.BAT", 12},
                                               {"CONFIG.SYS", "\\CONFIG.SYS", 3}}));
}

TEST_F(BuildFileListTest, SubdirectoryFilesFollowItsPath) {
  File("DOS/EDIT.COM", 5);
  File("DOS/WORK/NOTE.TXT", 1);
  EXPECT_EQ(ListOf("\\DOS\\WORK"), (std::vector<Listed>{{"NOTE.TXT", "\\DOS\\WORK\\NOTE.TXT", 1}}));
}

TEST_F(BuildFileListTest, ASubdirectoryWithNothingButDotAndDotDotListsNothing) {
  Dir("EMPTY");
  EXPECT_TRUE(ListOf("\\EMPTY").empty());
}

TEST_F(BuildFileListTest, HiddenAndLinkedDirectoriesAreListedButPlainOnesNot) {
  Dir("SUB/PLAIN");                                            // 16
  // The value is 16 + 2, no longer a plain directory, so it is listed.
  Dir("SUB/.hidden");                                          // 18, short name HIDDEN~1
  // The target is relative to the link's own directory, so it names SUB/PLAIN.
  fs::create_directory_symlink("PLAIN", drive + "/SUB/LINK");  // 20
  File("SUB/FILE.TXT", 7);
  EXPECT_EQ(ListOf("\\SUB"), (std::vector<Listed>{{"FILE.TXT", "\\SUB\\FILE.TXT", 7},
                                                  {"HIDDEN~1", "\\SUB\\HIDDEN~1", 0},
                                                  {"LINK", "\\SUB\\LINK", 0}}));
}

TEST_F(BuildFileListTest, APlainSystemFileIsLeftOutButAHiddenOneIsListed) {
  // FIFOs are system files (4); the dotted one is hidden as well (6).
  Dir("DEV");
  ASSERT_EQ(std::system(("mkfifo '" + drive + "/DEV/PIPE' '" + drive + "/DEV/.pipe'").c_str()), 0);
  EXPECT_EQ(ListOf("\\DEV"), (std::vector<Listed>{{"PIPE~1", "\\DEV\\PIPE~1", 0}}));
}

TEST_F(BuildFileListTest, NamesStandInByteOrder) {
  for (const char* name : {"ZETAS", "C.TXT", "ABC", "A1.TXT", "ZETA.BAK", "AB.C", "A.TXT",
                           "B.TXT", "ZETA", "AB"}) {
    File(name);
  }
  // The dot sorts before digits and letters, so A.TXT precedes A1.TXT and AB.C precedes ABC; a
  // name that begins another, such as ZETA, comes first.
  EXPECT_EQ(NamesOf("\\"), (std::vector<std::string>{"A.TXT", "A1.TXT", "AB", "AB.C", "ABC",
                                                     "B.TXT", "C.TXT", "ZETA", "ZETA.BAK",
                                                     "ZETAS"}));
}

TEST_F(BuildFileListTest, ALongPathIsCutTo67) {
  // Six levels of 9 characters and one of 8: a directory path of 62.
  std::string rel = "D1234561/D1234562/D1234563/D1234564/D1234565/D1234566/D123456";
  File(rel + "/LONGNAME.TXT");
  std::string path = "\\" + rel;
  std::replace(path.begin(), path.end(), '/', '\\');
  ASSERT_EQ(path.size(), 62u);
  std::vector<Listed> listed = ListOf(path);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].Name, "LONGNAME.TXT");
  // The uncut path has 62 + 13 = 75 characters, so it ends after \LONG, while Name above keeps the
  // whole name.
  EXPECT_EQ(listed[0].Path, (path + "\\LONGNAME.TXT").substr(0, 67));
}

TEST_F(BuildFileListTest, ADirectoryPathOfTheFull67IsNotListedForItMayNameAnother) {
  // The tree cuts \...\ABCDEFGH to the 67 characters of its sibling \...\ABC.
  const std::string levels = "D1234567/D1234567/D1234567/D1234567/D1234567/D1234567/D1234567";
  // This file exists under the very path that is asked for, so an empty list below shows that the
  // directory was not searched.
  File(levels + "/ABC/SIBLING.TXT");
  Dir(levels + "/ABCDEFGH");
  std::string path = "\\" + levels + "/ABC";
  std::replace(path.begin(), path.end(), '/', '\\');
  // Seven levels of 9 characters and \ABC make 63 + 4 = 67.
  ASSERT_EQ(path.size(), 67u);
  s.Then([] { EXPECT_EQ(Scenario::Text(5, 3, 14), "Path Not Found"); });
  s.Keys(" ");
  EXPECT_TRUE(NamesOf(path).empty());
  // Shows that the one key supplied was taken.
  EXPECT_EQ(s.KeysLeft(), 0u);
}

TEST_F(BuildFileListTest, AddsToTheListAlreadyThereWithEqualNamesFirst) {
  File("X/A.TXT");
  File("X/C.TXT");
  File("Y/A.TXT");
  File("Y/B.TXT");
  std::vector<std::string> paths;
  // ListOf empties FileList before each call, so the two directories are read here directly.
  EXPECT_EQ(s.Run([&] {
    DirEntry* x = NewDirEntry("\\X");
    DirEntry* y = NewDirEntry("\\Y");
    FileList = nullptr;
    BuildFileList(x);
    BuildFileList(y);
    // Paths are collected because the two A.TXT differ only in their directory. The one read
    // second, from Y, must come first.
    for (DirEntry* e = FileList; e; e = e->Next) paths.push_back(e->Path.Str());
    DisposeTree(FileList);
    FileList = nullptr;
    DisposeTree(x);
    DisposeTree(y);
  }), 0);
  EXPECT_EQ(paths, (std::vector<std::string>{"\\Y\\A.TXT", "\\X\\A.TXT", "\\Y\\B.TXT",
                                             "\\X\\C.TXT"}));
}

TEST_F(BuildFileListTest, AFailedSearchIsReportedOnceAndMakesNoEntry) {
  Dir("GONE");
  // Removed before the run, so the search fails at its start and no entry is made.
  fs::remove(drive + "/GONE");
  s.Then([] { EXPECT_EQ(Scenario::Text(5, 3, 14), "Path Not Found"); });
  s.Keys(" ");
  std::vector<std::string> names = NamesOf("\\GONE");
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(s.KeysLeft(), 0u);
}

}  // namespace
