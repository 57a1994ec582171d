#include "platform/disk/listing_memory.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "platform/disk/disk.h"
#include "platform/short_names/short_names.h"
#include "tests/disk_fixture.h"

namespace {

// A tree read as the tree's reading makes it, depth first, with reading
// ahead on: "path: NAME attr ... (status)" for each directory searched.
Strings ReadTree() {
  Strings searches;
  std::function<void(const std::string&)> read = [&](const std::string& path) {
    std::string line = (path.empty() ? "\\" : path) + ":";
    Strings below;
    SearchRecord r;
    for (FindFirstDirectory(path + "\\*.", r); SearchStatus == 0; FindNextEntry(r)) {
      line += " " + r.Name.Str() + " " + std::to_string(r.Attr);
      if (r.Attr == kAttrDirectory && r.Name != "." && r.Name != "..")
        below.push_back(path + "\\" + r.Name.Str());
    }
    searches.push_back(line + " (" + std::to_string(SearchStatus) + ")");
    for (const std::string& sub : below) read(sub);
  };
  ReadSubdirectoriesAhead(true);
  read("");
  ReadSubdirectoriesAhead(false);
  return searches;
}

// ReadTree, and the listings it read.
Strings ReadCounted(uint64_t* reads) {
  uint64_t before = ListingsRead();
  Strings tree = ReadTree();
  *reads = ListingsRead() - before;
  return tree;
}

// The same read with nothing remembered: what a first read gives.
Strings ReadTreeAfresh() {
  ForgetListings();
  return ReadTree();
}

// Waits until the coarse clock, which a listing's look reads, has passed
// every change made so far: a listing read then is trusted at once.
void WaitPastChanges() {
  timespec fine, coarse;
  clock_gettime(CLOCK_REALTIME, &fine);
  do {
    usleep(500);
    clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
  } while (coarse.tv_sec < fine.tv_sec ||
           (coarse.tv_sec == fine.tv_sec && coarse.tv_nsec <= fine.tv_nsec));
}

// Other programs' mounts make the memory forget everything: the steps are
// taken again until the mount table stayed as it was while they ran.
template <typename Steps>
auto WithMountsUnchanged(Steps steps) {
  for (;;) {
    int table = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    auto seen = steps();
    pollfd watch{table, POLLPRI, 0};
    bool changed = table < 0 || poll(&watch, 1, 0) != 0;
    if (table >= 0) close(table);
    if (!changed) return seen;
  }
}

class ListingMemoryTest : public DiskTest {
 protected:
  void SetUp() override {
    DiskTest::SetUp();
    savedMargin_ = RacyListingMargin;
    RacyListingMargin = 0;
  }
  void TearDown() override {
    RacyListingMargin = savedMargin_;
    DiskTest::TearDown();
  }
  // Plain, dotted and long-named directories, files beside them, and a link
  // whose target is changed elsewhere.
  void MakeTree() {
    Dir("A/B/C");
    Dir("A/D");
    Dir("A/conf.d");
    Dir("A/a rather long name/below");
    Dir("E/F");
    Dir("T");
    Dir("L");
    File("A/README");
    File("A/notes.txt", "x");
    File("T/IT");
    std::filesystem::create_symlink("../T/IT", Host("L/lnk.d"));
    MapC();
  }
  // The first read of the tree, trusted, and the listings it read.
  Strings FirstRead(uint64_t* reads) {
    WaitPastChanges();
    return ReadCounted(reads);
  }

 private:
  int64_t savedMargin_ = 0;
};

TEST_F(ListingMemoryTest, ASecondReadOfAnUnchangedTreeGivesTheSameAndReadsNoListing) {
  MakeTree();
  struct Seen {
    Strings First, Second;
    uint64_t Reads, ReadsAgain;
  };
  // On one processor nothing is read ahead, and a tree read still remembers.
  for (bool onOne : {false, true}) {
    SCOPED_TRACE(onOne ? "on one processor" : "reading ahead");
    std::optional<PinnedToOneProcessor> pinned;
    if (onOne) pinned.emplace();
    Seen seen = WithMountsUnchanged([&] {
      ForgetListings();
      Seen s;
      s.First = FirstRead(&s.Reads);
      s.Second = ReadCounted(&s.ReadsAgain);
      return s;
    });
    EXPECT_EQ(seen.Reads, 12u);  // every directory
    EXPECT_EQ(seen.ReadsAgain, 0u);
    EXPECT_EQ(seen.Second, seen.First);
    EXPECT_EQ(ReadTreeAfresh(), seen.First);
  }
}

TEST_F(ListingMemoryTest, EachChangeBetweenTwoReadsGivesTheFreshTree) {
  struct Case {
    const char* What;
    std::function<void()> Change;
  };
  std::vector<Case> cases{
      {"a subdirectory added", [this] { Dir("A/B/NEW/BELOW"); }},
      {"a subdirectory added, its directory's times set back",
       [this] {
         struct stat before;
         ASSERT_EQ(stat(Host("A/B").c_str(), &before), 0);
         Dir("A/B/NEW");
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, Host("A/B").c_str(), times, 0), 0);
       }},
      {"a subdirectory removed", [this] { std::filesystem::remove(Host("A/D")); }},
      {"a subdirectory renamed", [this] { std::filesystem::rename(Host("A/D"), Host("A/R")); }},
      {"a directory swapped for another of its name",
       [this] {
         std::filesystem::rename(Host("E"), Host("A/OLD"));
         Dir("E/G/H");
       }},
      {"a file made a directory",
       [this] {
         std::filesystem::remove(Host("A/README"));
         Dir("A/README/IN");
       }},
  };
  struct Seen {
    Strings First, Second, Fresh;
    uint64_t Reads, ReadsAgain;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Seen seen = WithMountsUnchanged([&] {
      ResetDrives();
      std::filesystem::remove_all(Root);
      std::filesystem::create_directory(Root);
      MakeTree();
      Seen s;
      s.First = FirstRead(&s.Reads);
      c.Change();
      s.Second = ReadCounted(&s.ReadsAgain);
      s.Fresh = ReadTreeAfresh();
      return s;
    });
    EXPECT_EQ(seen.Second, seen.Fresh);
    EXPECT_NE(seen.Fresh, seen.First);  // the change shows
    EXPECT_GT(seen.ReadsAgain, 0u);
    EXPECT_LT(seen.ReadsAgain, seen.Reads);  // what did not change was not read again
  }
}

TEST_F(ListingMemoryTest, ATreeOfHundredsOfDirectoriesIsProvenOnSeveralThreads) {
  // W and V hold hundreds of directories each: proven on threads while the
  // searches go on, as one subtree or, below a changed directory, as two.
  struct Case {
    const char* What;
    std::vector<std::string> Made;  // after the first read
    uint64_t ReadsAgain;  // the directories changed, and those made in them
  };
  std::vector<Case> cases{
      {"a change deep in W", {"W/D123/SUB/NEW"}, 2},
      {"and one in the drive's own directory", {"W/D123/SUB/NEW", "NEW"}, 4},
      {"and one in V", {"W/D123/SUB/NEW", "NEW", "V/D7/NEW"}, 6},
  };
  for (int i = 0; i < 200; ++i) {
    Dir("W/D" + std::to_string(i) + "/SUB");
    Dir("V/D" + std::to_string(i) + "/SUB");
  }
  MapC();
  struct Seen {
    Strings First, Second, Fresh;
    uint64_t ReadsAgain;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Seen seen = WithMountsUnchanged([&] {
      ForgetListings();
      for (const std::string& made : c.Made) std::filesystem::remove_all(Host(made));
      Seen s;
      uint64_t reads = 0;
      s.First = FirstRead(&reads);
      for (const std::string& made : c.Made) Dir(made);
      s.Second = ReadCounted(&s.ReadsAgain);
      s.Fresh = ReadTreeAfresh();
      return s;
    });
    EXPECT_EQ(seen.Second, seen.Fresh);
    EXPECT_NE(seen.Fresh, seen.First);
    EXPECT_EQ(seen.ReadsAgain, c.ReadsAgain);
  }
}

TEST_F(ListingMemoryTest, AChangeInTheSecondOfTheFirstReadGivesTheFreshTree) {
  RacyListingMargin = 2'000'000'000;
  MakeTree();
  Strings first = ReadTree();
  Dir("A/D/NEW");
  Strings second = ReadTree();
  EXPECT_NE(second, first);
  EXPECT_EQ(second, ReadTreeAfresh());
}

TEST_F(ListingMemoryTest, ALinkThatComesToLeadToADirectoryIsNamedAsOne) {
  MakeTree();
  uint32_t l = kNoBinding;
  bool boundFirst = WithMountsUnchanged([&] {
    ResetDrives();
    MapC();
    if (std::filesystem::is_directory(Host("T/IT"))) {
      std::filesystem::remove(Host("T/IT"));
      File("T/IT");
    }
    uint64_t reads = 0;
    FirstRead(&reads);
    l = FindShortName(RootTable(Root), "L");
    bool bound = FindHostName(l, "lnk.d") != kNoBinding;
    // Its own directory stays as it was: only what it leads to changes.
    unlink(Host("T/IT").c_str());
    Dir("T/IT");
    ReadTree();
    return bound;
  });
  ASSERT_NE(l, kNoBinding);
  EXPECT_FALSE(boundFirst);  // a file's name has an extension
  uint32_t link = FindHostName(l, "lnk.d");
  ASSERT_NE(link, kNoBinding);  // a directory's has none: it matches a tree's search
  EXPECT_EQ(BoundShort(link), "LNK_D");
}

// Whether a child may take a mount namespace of its own and mount a tmpfs
// in it (the child makes only host calls: the parent has threads).
bool CanMountInANamespaceOfItsOwn(const std::string& dir) {
  pid_t child = fork();
  if (child == 0)
    _exit(unshare(CLONE_NEWNS) == 0 &&
                  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                  mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0
              ? 0
              : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The steps of a test that changes who it is or where it stands run in a
// child started afresh (the reading ahead's threads do not survive a fork).
TEST_F(ListingMemoryTest, ADirectoryMadeUnreadableIsReadAgain) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to read as another user";
  // Root reads every directory: read as another user, who owns the tree.
  ASSERT_EQ(chmod(Root.c_str(), 0755), 0);
  MakeTree();
  for (const auto& e : std::filesystem::recursive_directory_iterator(Root))
    ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto readAsAnother = [this] {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    uint64_t reads = 0;
    FirstRead(&reads);
    if (chmod(Host("A/B").c_str(), 0) != 0) _exit(101);
    Strings second = ReadTree();
    Strings fresh = ReadTreeAfresh();
    bool refused = std::find(fresh.begin(), fresh.end(), "\\A\\B: (5)") != fresh.end();
    _exit(second != fresh ? 1 : !refused ? 2 : 0);
  };
  // 1: not the fresh tree, 2: the closed directory was read.
  EXPECT_EXIT(readAsAnother(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ListingMemoryTest, AMountOnASubdirectoryGivesTheFreshTree) {
  MakeTree();
  if (!CanMountInANamespaceOfItsOwn(Host("A/B")))
    GTEST_SKIP() << "cannot mount in a namespace of its own";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The namespace, and the mount, end with the child.
  auto readAroundAMount = [this] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(100);
    ResetDrives();  // the mount table watched is the new namespace's
    MapC();
    uint64_t reads = 0;
    Strings first = FirstRead(&reads);
    if (mount("tmpfs", Host("A/B").c_str(), "tmpfs", 0, "size=64k") != 0) _exit(101);
    Strings second = ReadTree();
    Strings fresh = ReadTreeAfresh();
    _exit(second != fresh ? 1 : fresh == first ? 2 : 0);
  };
  // 1: not the fresh tree, 2: the mount did not show.
  EXPECT_EXIT(readAroundAMount(), ::testing::ExitedWithCode(0), "");
}

// The proof of a listing of "/" (held open at *fd) read now, with nothing
// remembered and the mount table watched.
ListingProof ProofOfRoot(int* fd) {
  ForgetListings();
  WatchMounts();
  *fd = open("/", O_RDONLY | O_DIRECTORY);
  return *fd < 0 ? ListingProof{} : ProofBeforeReading(*fd);
}

TEST(ListingProof, AListingIsTrustedOnlyWhenItsDirectoryIsOlderThanTheMargin) {
  int fd;
  ListingProof proof = ProofOfRoot(&fd);
  ASSERT_TRUE(proof.Seen);
  struct Case {
    int64_t ModifiedBefore, ChangedBefore;  // the look, in nanoseconds
    bool Trusted;
  };
  int64_t m = RacyListingMargin;
  std::vector<Case> cases{{m + 1, m + 1, true},  {m, m + 1, false}, {m + 1, m, false},
                          {0, m + 1, false},     {m + 1, -5, false}, {10 * m, 10 * m, true}};
  uint32_t dir = 1000;
  for (const Case& c : cases) {
    ListingProof p = proof;
    p.Modified = p.ReadAt - c.ModifiedBefore;
    p.Changed = p.ReadAt - c.ChangedBefore;
    bool remembered = WithMountsUnchanged([&] {
      p.Mounts = ProofBeforeReading(fd).Mounts;
      RememberListing(++dir, p, {}, "");
      return IsRemembered(dir);
    });
    EXPECT_EQ(remembered, c.Trusted) << c.ModifiedBefore << " " << c.ChangedBefore;
  }
  ListingProof unwatched = proof;
  unwatched.Mounts = 0;
  unwatched.Modified = unwatched.Changed = 0;
  RememberListing(++dir, unwatched, {}, "");
  EXPECT_FALSE(IsRemembered(dir));  // read before the mount table was watched
  close(fd);
  ForgetListings();
}

// Directories are remembered by their bindings, however far apart their
// numbers, each apart from its neighbours.
TEST(ListingProof, EachDirectoryIsRememberedByItsOwnBinding) {
  int fd;
  ListingProof proof = ProofOfRoot(&fd);
  ASSERT_TRUE(proof.Seen);
  proof.Modified = proof.Changed = proof.ReadAt - 10 * RacyListingMargin;
  const uint32_t remembered[] = {1, 2, 63, 64, 65, 127, 1000, 5000, 100000};
  WithMountsUnchanged([&] {
    ForgetListings();
    proof.Mounts = ProofBeforeReading(fd).Mounts;
    for (uint32_t dir : remembered) RememberListing(dir, proof, {}, "");
    return 0;
  });
  for (uint32_t dir : remembered) EXPECT_TRUE(IsRemembered(dir)) << dir;
  for (uint32_t dir : {0u, 3u, 62u, 66u, 128u, 999u, 1001u, 99999u, 100001u, 200000u})
    EXPECT_FALSE(IsRemembered(dir)) << dir;
  // A listing no longer trusted forgets its directory alone.
  ListingProof racy = proof;
  racy.Modified = racy.ReadAt;
  RememberListing(64, racy, {}, "");
  EXPECT_FALSE(IsRemembered(64));
  for (uint32_t dir : {63u, 65u, 127u}) EXPECT_TRUE(IsRemembered(dir)) << dir;
  close(fd);
  ForgetListings();
  ForgetShortNames();
}

// A listing read while the mount table is not watched can never be
// remembered: its proof sees nothing.
TEST(ListingProof, SeesNothingWhileTheMountTableIsNotWatched) {
  ForgetListings();
  int fd = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(ProofBeforeReading(fd).Seen);
  WatchMounts();
  EXPECT_TRUE(ProofBeforeReading(fd).Seen);
  close(fd);
  ForgetListings();
}

// What one thread learns of a device's filesystem serves no other device:
// looked at in turn, each directory is seen as its own filesystem keeps it.
TEST(ListingProof, EachDirectoryIsSeenAsItsOwnFilesystemKeepsItsTimes) {
  ForgetListings();
  WatchMounts();
  struct Case {
    const char* Dir;
    bool Seen;
  };
  std::vector<Case> cases{{"/", true}, {"/proc", false}, {"/", true},
                          {"/proc/self", false}, {"/proc", false}, {"/", true}};
  for (const Case& c : cases) {
    int fd = open(c.Dir, O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0) << c.Dir;
    EXPECT_EQ(ProofBeforeReading(fd).Seen, c.Seen) << c.Dir;
    close(fd);
  }
  ForgetListings();
}

}  // namespace
