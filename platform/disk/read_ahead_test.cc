#include "platform/disk/read_ahead.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "platform/disk/disk.h"
#include "platform/runtime/thread_slabs.h"
#include "tests/disk_fixture.h"

namespace {

// Every search of a tree's reading, depth first as ScanTree makes them:
// "path: NAME attr size ..." for each directory searched.
std::vector<std::string> SearchesOfATreeRead() {
  std::vector<std::string> searches;
  std::function<void(const std::string&)> read = [&](const std::string& path) {
    std::string line = (path.empty() ? "\\" : path) + ":";
    std::vector<std::string> below;
    SearchRecord r;
    for (FindFirstEntry(path + "\\*.", kAttrDirectory, r); SearchStatus == 0; FindNextEntry(r)) {
      line += " " + r.Name.Str() + " " + std::to_string(r.Attr) + " " + std::to_string(r.Size);
      if (r.Attr == kAttrDirectory && r.Name != "." && r.Name != "..")
        below.push_back(path + "\\" + r.Name.Str());
    }
    searches.push_back(line + " (status " + std::to_string(SearchStatus) + ")");
    for (const std::string& sub : below) read(sub);
  };
  read("");
  return searches;
}

// The searches of a tree read as made, checked to give the same with the
// subdirectories read ahead.
std::vector<std::string> ExpectReadAheadGivesTheSame() {
  std::vector<std::string> whenMade = SearchesOfATreeRead();
  ReadSubdirectoriesAhead(true);
  std::vector<std::string> readAhead = SearchesOfATreeRead();
  ReadSubdirectoriesAhead(false);
  EXPECT_EQ(readAhead, whenMade);
  EXPECT_EQ(SlabBytesHeld(), 0u) << "the threads' memory is given back";
  return whenMade;
}

class ReadAheadTest : public DiskTest {
 protected:
  // Directories of every kind a tree's searches meet: plain ones, dotted and
  // hidden ones, long names with generated short names, a link to a
  // directory, files with and without dots, and paths that grow past what
  // is searched.
  void MakeMixedTree() {
    for (int i = 0; i < 12; ++i) {
      std::string top = std::string("d") + std::to_string(i);
      Dir(top + "/inner/deepest");
      Dir(top + "/second.ext/below");
      Dir(top + "/.hidden/below");
      Dir(top + "/a rather long name/below");
      Dir(top + "/trailing./below");
      File(top + "/README", std::string(static_cast<size_t>(i) * 7, 'x'));
      File(top + "/inner/notes.txt", "abc");
      File(top + "/inner/MAKEFILE", "all:");
    }
    std::string deep = "long";
    for (int i = 0; i < 9; ++i) deep += "/level" + std::to_string(i);
    Dir(deep);
    std::filesystem::create_directory_symlink(Host("d0"), Host("link"));
  }
};

TEST_F(ReadAheadTest, SearchesOfATreeReadAheadGiveWhatSearchesReadWhenMadeGive) {
  MakeMixedTree();
  MapC();
  std::vector<std::string> whenMade = ExpectReadAheadGivesTheSame();
  EXPECT_GT(whenMade.size(), 60u);
}

// Far more siblings than are queued at once: the later ones are queued as
// the searches take the earlier, and every search finds what it would read.
TEST_F(ReadAheadTest, ADirectoryOfThousandsOfSubdirectoriesReadAheadGivesWhatItsSearchesRead) {
  for (int i = 0; i < 1500; ++i) Dir("many/s" + std::to_string(i) + (i % 3 ? "" : "/below"));
  MapC();
  std::vector<std::string> whenMade = ExpectReadAheadGivesTheSame();
  EXPECT_EQ(whenMade.size(), 2u + 1500 + 500);
}

// Read as from a cold disk, by more threads further ahead of the searches,
// and past that while the searches come to directories no thread has read.
TEST_F(ReadAheadTest, ATreeReadAsFromTheDiskGivesWhatItsSearchesRead) {
  MakeMixedTree();
  for (int i = 0; i < 2500; ++i) Dir("many/s" + std::to_string(i) + (i % 2 ? "" : "/below"));
  MapC();
  CountReadsAsFromDisk = true;
  std::vector<std::string> whenMade = ExpectReadAheadGivesTheSame();
  CountReadsAsFromDisk = false;
  EXPECT_GT(whenMade.size(), 2500u + 1250);
}

TEST_F(ReadAheadTest, WhatWasReadAheadIsDroppedWhenReadingAheadEnds) {
  Dir("A/B");
  MapC();
  ReadSubdirectoriesAhead(true);
  EXPECT_EQ(Names("\\*.", kAttrDirectory), Strings{"A"});  // A is queued, perhaps read
  ReadSubdirectoriesAhead(false);
  Dir("A/C");
  ReadSubdirectoriesAhead(true);
  EXPECT_EQ(Names("\\A\\*.", kAttrDirectory), (Strings{".", "..", "B", "C"}));
  ReadSubdirectoriesAhead(false);
}

// What is read ahead is read for the tree's searches, which want no name
// with an extension: a search that wants such names reads its own listing.
TEST_F(ReadAheadTest, ASearchForNamesWithExtensionsInADirectoryReadAheadFindsThem) {
  Dir("A/B");
  File("A/notes.txt", "abc");
  File("A/README", "abc");
  MapC();
  ReadSubdirectoriesAhead(true);
  EXPECT_EQ(Names("\\*.", kAttrDirectory), Strings{"A"});  // A is queued, perhaps read
  EXPECT_EQ(Names("\\A\\*.*"), (Strings{".", "..", "B", "README", "NOTES.TXT"}));
  ReadSubdirectoriesAhead(false);
}

// The drive is looked at as each directory is read: one that is not the
// directory it was mapped on gives 152 in place of the listing.
TEST_F(ReadAheadTest, ADirectoryReadAheadOnADriveThatIsNotReadyGives152) {
  if (UsableProcessors() == 1) GTEST_SKIP() << "nothing is read ahead on one processor";
  Dir("A");
  Dir("B");
  MapC();
  struct stat st;
  ASSERT_EQ(stat(Root.c_str(), &st), 0);
  ReadSubdirectoriesAhead(true);
  ReadAhead(Root, {{"A", 2}}, AheadDrive{Root, st.st_dev});
  ReadAhead(Root, {{"B", 2}}, AheadDrive{Root, st.st_dev + 1});
  DirectoryFacts a, b;
  ASSERT_TRUE(TakeReadAhead(Host("A"), &a));
  ASSERT_TRUE(TakeReadAhead(Host("B"), &b));
  ReadSubdirectoriesAhead(false);
  EXPECT_EQ(a.Code, 0);
  EXPECT_EQ(b.Code, 152);
  EXPECT_TRUE(b.Listing.Items.empty());
}

// Taken out of the order of a walk, each queued directory is found, with
// its own listing, once; a directory never queued is not found.
TEST_F(ReadAheadTest, DirectoriesTakenInAnyOrderAreEachFoundOnce) {
  if (UsableProcessors() == 1) GTEST_SKIP() << "nothing is read ahead on one processor";
  for (const char* name : {"A/a", "B/b", "C/c", "D/d"}) Dir(name);
  MapC();
  struct stat st;
  ASSERT_EQ(stat(Root.c_str(), &st), 0);
  AheadDrive drive{Root, st.st_dev};
  ReadSubdirectoriesAhead(true);
  ReadAhead(Root, {{"A", 2}, {"B", 2}, {"C", 2}}, drive);
  ReadAhead(Root, {{"D", 2}}, drive);
  std::vector<std::string> taken;
  for (const char* name : {"C", "A", "C", "D", "B", "D", "A/a", "E"}) {
    DirectoryFacts facts;
    std::string line = name;
    if (TakeReadAhead(Host(name), &facts)) {
      line += ":";
      for (const HostListing::Item& item : facts.Listing.Items)
        line += " " + std::string(facts.Listing.NameOf(item));
    }
    taken.push_back(line);
  }
  ReadSubdirectoriesAhead(false);
  // A's subdirectory was queued as A was read.
  EXPECT_EQ(taken, (Strings{"C: c", "A: a", "C", "D: d", "B: b", "D", "A/a:", "E"}));
}

TEST_F(ReadAheadTest, ASearchOfThousandsOfEntriesGivesEachWithItsFacts) {
  // In the byte order of the host names: ".hidden", the files, "LINK", "SUB".
  File(".hidden", "abc");
  Strings expected{"HIDDEN~1 34 3"};
  for (int i = 0; i < 3000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.TXT", i);
    File(name, std::string(static_cast<size_t>(i % 97), 'x'));
    expected.push_back(std::string(name) + " 32 " + std::to_string(i % 97));
  }
  Dir("SUB");
  std::filesystem::create_directory_symlink(Host("SUB"), Host("LINK"));
  expected.push_back("LINK 20 0");
  expected.push_back("SUB 16 0");
  MapC();
  EXPECT_EQ(Search("\\*.*", kAttrAll), expected);
}

// Pinned as taskset pins it, the process counts the processors it may use,
// not the machine's.
TEST(UsableProcessors, CountsTheProcessorsThisProcessMayRunOn) {
  unsigned all = UsableProcessors();
  PinnedToOneProcessor pinned;
  EXPECT_EQ(all, static_cast<unsigned>(CPU_COUNT(&pinned.Saved())));
  EXPECT_EQ(UsableProcessors(), 1u);
}

// With one processor no thread reads ahead: each search of a tree's reading
// reads its own directory, and gives what it gives with reading ahead off.
TEST_F(ReadAheadTest, OnOneProcessorTheSearchesReadTheirOwnDirectories) {
  MakeMixedTree();
  MapC();
  std::vector<std::string> whenMade = SearchesOfATreeRead();
  PinnedToOneProcessor pinned;
  ReadSubdirectoriesAhead(true);
  EXPECT_FALSE(ReadAheadOn());
  std::vector<std::string> onOne = SearchesOfATreeRead();
  ReadSubdirectoriesAhead(false);
  EXPECT_EQ(onOne, whenMade);
}

// A tree read's search below the root reads its listing before it looks at
// the drive: a drive gone since the search above still answers 152, and a
// directory put in the place of the one seen is not read.
TEST_F(ReadAheadTest, ATreeSearchBelowTheRootOfADriveGoneOrReplacedReadsNothing) {
  struct Case {
    const char* What;
    bool Replaced;
    int Status;
  };
  for (const Case& c : {Case{"gone", false, 152}, Case{"replaced", true, 3}}) {
    Dir("A/B");
    MapC();
    PinnedToOneProcessor pinned;  // each search reads its own directory
    ReadSubdirectoriesAhead(true);
    SearchRecord r;
    FindFirstDirectory("\\*.", r);  // binds A, with the inode it sees
    std::string moved = Root + ".moved";
    ASSERT_EQ(rename(Root.c_str(), moved.c_str()), 0);
    if (c.Replaced) Dir("A/B");
    FindFirstDirectory("\\A\\*.", r);
    EXPECT_EQ(SearchStatus, c.Status) << c.What;
    ReadSubdirectoriesAhead(false);
    std::filesystem::remove_all(Root);
    ASSERT_EQ(rename(moved.c_str(), Root.c_str()), 0);
    std::filesystem::remove_all(Host("A"));
  }
}

// In byte order, each with its kind alone: a tree's searches pass files by.
// A listing for names without extension leaves out the file whose short
// names all have one, and keeps the link, which may lead to a directory.
TEST(ReadFacts, LooksAtTheKindOfEveryEntryAndAtNoFile) {
  char tmpl[] = "/tmp/halvex-facts-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::filesystem::create_directory(dir + "/sub");
  std::ofstream(dir + "/plain") << "12345";
  std::ofstream(dir + "/dotted.txt") << "12";
  std::filesystem::create_directory_symlink(dir + "/sub", dir + "/link.d");
  struct Case {
    ListingFor Use;
    Strings Seen;
  };
  for (const Case& c :
       {Case{ListingFor::kAllNames,
             {"dotted.txt 2 32 0", "link.d 2 20 0", "plain 2 32 0", "sub 2 16 0"}},
        Case{ListingFor::kNamesWithoutExtension, {"link.d 2 20 0", "plain 2 32 0", "sub 2 16 0"}}}) {
    int fd = OpenHostDirectory(dir);
    ASSERT_GE(fd, 0);
    DirectoryFacts facts;
    ReadFacts(fd, &facts, c.Use);
    close(fd);
    ASSERT_EQ(facts.Code, 0);
    std::vector<std::string> seen;
    for (size_t i = 0; i < facts.Facts.size(); ++i) {
      const EntryFacts& f = facts.Facts[i];
      seen.push_back(std::string(facts.Listing.NameOf(facts.Listing.Items[i])) + " " +
                     std::to_string(f.State) + " " + std::to_string(f.Attr) + " " +
                     std::to_string(f.Size));
    }
    EXPECT_EQ(seen, c.Seen);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
