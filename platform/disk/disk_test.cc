/*
 * Checks the DOS-style disk services against real host directories. A test builds a tree under the
 * fixture's root, maps drive letters onto it, then drives searches and directory calls and
 * compares DOS names, attributes and result codes, often with the host's own view as well.
 * Searches are judged through SearchStatus and the other calls through PendingIoResult, both
 * shared by the whole process, so a code is taken before the next one is judged. Many tables run
 * as one sequence, where a row starts from the current directory or entries left by the rows
 * before it. Tests that need a mount, a file flag or another user skip themselves when the host
 * refuses.
 */
#include "platform/disk/disk.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/disk/drive_seam.h"
#include "platform/disk/drive_table.h"
#include "tests/disk_fixture.h"
#include "platform/runtime/run_time_error.h"
#include "platform/short_names/short_names.h"

namespace {

std::string Cwd() {
  char cwd[PATH_MAX];
  // A failed getcwd gives an empty string, which matches no host path a test compares it with.
  return getcwd(cwd, sizeof cwd) ? cwd : "";
}

// A tree browser's change of directory, checked as the program checks it.
void BrowseTree(std::string_view path) {
  ChangeDir(path);
  // The default argument of CheckIo is evaluated at this call, so the report names BrowseTree and
  // not the test that called it.
  CheckIo();
}

}  // namespace

TEST_F(DiskTest, DotEntriesComeFirstOutsideARootAndNeverInIt) {
  Dir("SUB/DEEPER");
  File("SUB/A.TXT", "12345");
  File("B.TXT");
  MapC();
  EXPECT_EQ(Search("\\*.*", kAttrAll), (Strings{"B.TXT 32 0", "SUB 16 0"}));
  EXPECT_EQ(Search("\\SUB\\*.*", kAttrAll),
            (Strings{". 16 0", ".. 16 0", "A.TXT 32 5", "DEEPER 16 0"}));
  EXPECT_EQ(Search("C:\\SUB\\*.", kAttrDirectory), (Strings{". 16 0", ".. 16 0", "DEEPER 16 0"}));
}

TEST_F(DiskTest, PatternsMatchShortNames) {
  Dir("SUB");
  File("README");
  File("read me.txt");
  File("A.B");
  MapC();
  struct Case {
    const char* Pattern;
    Strings Expected;
  } cases[] = {
      {"\\*.*", {"A.B", "README", "SUB", "READ_M~1.TXT"}},
      {"\\*.", {"README", "SUB"}},
      {"\\read_m~1.txt", {"READ_M~1.TXT"}},
      {"\\A.B", {"A.B"}},
      {"\\A", {}},
      {"\\READ_M~1.TXTX", {}},  // never cut to READ_M~1.TXT
      {"\\SUB\\*.", {".", ".."}},
      {"\\SUB\\SUB", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(c.Pattern), c.Expected) << c.Pattern;
}

// Only the hidden (2), system (4) and directory (16) bits keep an entry out, and all that it has
// must be in the mask. DIRLINK is 16 + 4 = 20, so mask 16 or mask 4 alone misses it and 20 finds
// it; HIDDEN~1 is 16 + 2 = 18 and shows up here just under kAttrAll. Masks made of the read-only,
// archive and volume bits find the same files as mask 0.
TEST_F(DiskTest, AttributeMaskKeepsOutHiddenSystemAndDirectoryEntries) {
  Dir("PLAIN");
  Dir(".hidden");
  File("FILE.TXT", "abc");
  File(".dotfile", "z");
  ASSERT_EQ(mkfifo(Host("PIPE").c_str(), 0644), 0);
  std::filesystem::create_directory_symlink(Host("PLAIN"), Host("DIRLINK"));
  std::filesystem::create_symlink(Host("FILE.TXT"), Host("FILELINK"));
  std::filesystem::create_symlink(Host("NOWHERE"), Host("DANGLING"));
  MapC();
  struct Case {
    uint8_t Mask;
    Strings Expected;
  } cases[] = {
      {0, {"FILE.TXT 32 3", "FILELINK 32 3"}},
      {kAttrDirectory, {"FILE.TXT 32 3", "FILELINK 32 3", "PLAIN 16 0"}},
      {kAttrHidden, {"DOTFIL~1 34 1", "FILE.TXT 32 3", "FILELINK 32 3"}},
      {kAttrSystem, {"DANGLING 4 0", "FILE.TXT 32 3", "FILELINK 32 3", "PIPE 4 0"}},
      {kAttrSystem | kAttrDirectory,
       {"DANGLING 4 0", "DIRLINK 20 0", "FILE.TXT 32 3", "FILELINK 32 3", "PIPE 4 0",
        "PLAIN 16 0"}},
      {kAttrAll,
       {"DOTFIL~1 34 1", "HIDDEN~1 18 0", "DANGLING 4 0", "DIRLINK 20 0", "FILE.TXT 32 3",
        "FILELINK 32 3", "PIPE 4 0", "PLAIN 16 0"}},
      {kAttrReadOnly | kAttrArchive | kAttrVolume, {"FILE.TXT 32 3", "FILELINK 32 3"}},
  };
  // The mask is a uint8_t, which a stream would print as a character; the cast makes the failure
  // message show its number.
  for (const Case& c : cases) EXPECT_EQ(Search("\\*.*", c.Mask), c.Expected) << int(c.Mask);
}

// A tree's search: the entries of exactly 16 that the same search with the
// mask 16 gives, whatever else the directory holds.
TEST_F(DiskTest, ADirectorySearchGivesTheDirectoriesOfTheSameSearch) {
  Dir("SUB/PLAIN");
  Dir("SUB/.hidden");
  Dir("SUB/dotted.dir");
  Dir("SUB/long directory");
  File("SUB/README", "abc");
  File("SUB/readme.txt");
  File("SUB/plain2");
  ASSERT_EQ(mkfifo(Host("SUB/PIPE").c_str(), 0644), 0);
  std::filesystem::create_directory_symlink(Host("SUB/PLAIN"), Host("SUB/DIRLINK"));
  std::filesystem::create_symlink(Host("SUB/README"), Host("SUB/FILELINK"));
  MapC();
  // Leaves the size out of its strings. Any nonzero status ends the loop, so a failing search
  // would show as a list that is too short.
  auto directories = [](const std::string& pattern) {
    Strings found;
    SearchRecord r;
    for (FindFirstDirectory(pattern, r); SearchStatus == 0; FindNextEntry(r))
      found.push_back(r.Name.Str() + " " + std::to_string(r.Attr));
    return found;
  };
  for (const char* pattern : {"\\SUB\\*.", "\\SUB\\*.*", "\\*."}) {
    Strings kept;
    // Mask 16 also lets plain files through, such as "README 32 3". Keeping the entries that end
    // in " 16 0" drops them, and cutting the last two characters turns "PLAIN 16 0" into "PLAIN
    // 16", the form the lambda above gives.
    for (const std::string& entry : Search(pattern, kAttrDirectory))
      if (entry.ends_with(" 16 0")) kept.push_back(entry.substr(0, entry.size() - 2));
    EXPECT_EQ(directories(pattern), kept) << pattern;
  }
  // A dotted directory's name has no extension: dotted.dir is DOTTED~1.
  EXPECT_EQ(directories("\\SUB\\*."),
            (Strings{". 16", ".. 16", "PLAIN 16", "DOTTED~1 16", "LONG_D~1 16"}));
}

// The paths of the directories a tree's read finds below a path, depth first,
// found with the searches the read makes.
Strings ReadTree(const std::string& path = "") {
  Strings found;
  SearchRecord r;
  // Subdirectories are collected first and searched after this search has run out, so the parent's
  // search is complete before the searches of its children begin.
  Strings below;
  // An empty path gives the pattern "\*.", the root. Below a root the search also returns "." and
  // "..", which must be passed over or the recursion would walk back into directories it is
  // already reading.
  for (FindFirstDirectory(path + "\\*.", r); SearchStatus == 0; FindNextEntry(r))
    if (r.Attr == kAttrDirectory && r.Name != "." && r.Name != "..")
      below.push_back(path + "\\" + r.Name.Str());
  // A directory is listed before what lies below it, so \SUB\README~1 comes just ahead of
  // \SUB\README~1\INNER.
  for (const std::string& sub : below) {
    found.push_back(sub);
    for (const std::string& deeper : ReadTree(sub)) found.push_back(deeper);
  }
  return found;
}

// A tree's read binds the directories it finds, never the files it names
// beside them: they take the names a file list or a lookup gives them later,
// which are the names they would have had.
TEST_F(DiskTest, FilesNamedBesideATreesDirectoriesLaterTakeTheNamesTheyWouldHaveHad) {
  // Three directories here lose a short name to a file beside them: "readme" to README, "foo bar"
  // to FOO_BA~1 and "conf.d" to CONF_D. They must become README~1, FOO_BA~2 and CONF_D~1 even when
  // the tree's read meets the directories alone.
  Dir("SUB/readme/inner");  // after the file README
  File("SUB/README", "file");
  Dir("SUB/foo bar");  // FOO_BA~1 is a file's
  File("SUB/FOO_BA~1", "tilde");
  Dir("SUB/conf.d");  // CONF_D is a file's
  File("SUB/CONF_D");
  File("SUB/notes.txt");
  File("SUB/readme/x y");
  const Strings tree{"\\SUB", "\\SUB\\CONF_D~1", "\\SUB\\FOO_BA~2", "\\SUB\\README~1",
                     "\\SUB\\README~1\\INNER"};
  const Strings lists[] = {
      {".", "..", "CONF_D", "FOO_BA~1", "README", "CONF_D~1", "FOO_BA~2", "NOTES.TXT", "README~1"},
      {".", "..", "INNER", "X_Y~1"},
  };
  auto fileLists = [] {
    return std::vector<Strings>{Names("\\SUB\\*.*"), Names("\\SUB\\README~1\\*.*")};
  };
  MapC();
  // The reference case: full file lists name files and directories together, with no tree read
  // before them. Both rounds below must arrive at the same lists.
  EXPECT_EQ(fileLists(),
            std::vector<Strings>(std::begin(lists), std::end(lists)));  // named at once
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "read as searched");
    // Drives are reset and mapped again so that the tree's read is the first thing to name entries
    // in this round.
    ResetDrives();
    MapC();
    ReadSubdirectoriesAhead(ahead);
    EXPECT_EQ(ReadTree(), tree);
    // Turning it off drops what was read ahead, so the checks that follow do not rest on it.
    ReadSubdirectoriesAhead(false);
    uint32_t sub = FindHostName(DriveOf('C')->Root, "SUB");
    ASSERT_NE(sub, kNoBinding);
    // The directory was returned by the read and so has a binding, under its host spelling
    // "readme".
    EXPECT_NE(FindHostName(sub, "readme"), kNoBinding);
    for (const char* file : {"README", "FOO_BA~1", "CONF_D"})
      EXPECT_EQ(FindHostName(sub, file), kNoBinding) << file;
    // An unbound file is found by its name, and holds it against a new directory.
    CreateDir("\\SUB\\readme");
    EXPECT_EQ(TakeIoResult(), 5);
    EXPECT_EQ(ReadThrough("\\SUB\\foo_ba~1"), "tilde");
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(fileLists(), std::vector<Strings>(std::begin(lists), std::end(lists)));
  }
  CreateDir("\\SUB\\NEW");
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_EQ(Names("\\SUB\\N*.*"), (Strings{"NEW", "NOTES.TXT"}));
}

TEST_F(DiskTest, AnImmutableFileIsReadOnly) {
  File("LOCKED.TXT", "x");
  if (system(("chattr +i " + Host("LOCKED.TXT") + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "chattr +i is not available on " << Root;
  MapC();
  // The search runs while the flag is set, but its result is compared only after the flag is
  // cleared: an immutable file could not be deleted when the tree is cleaned up. The expected 33
  // is 32 for a regular file plus 1 for read-only.
  Strings found = Search("\\*.*", kAttrAll);
  EXPECT_EQ(system(("chattr -i " + Host("LOCKED.TXT")).c_str()), 0);
  EXPECT_EQ(found, (Strings{"LOCKED.TXT 33 1"}));
}

TEST_F(DiskTest, AnUnprivilegedUserSeesReadOnlyFilesAndClosedDirectories) {
  // Root may read and write anything: look as another user, in a child.
  ASSERT_EQ(chmod(Root.c_str(), 0755), 0);
  File("MINE.TXT");
  File("THEIRS.TXT");
  Dir("SECRET");
  ASSERT_EQ(chmod(Host("THEIRS.TXT").c_str(), 0444), 0);
  ASSERT_EQ(chmod(Host("MINE.TXT").c_str(), 0666), 0);
  ASSERT_EQ(chmod(Host("SECRET").c_str(), 0700), 0);
  MapC();
  // Giving up the user's identity cannot be undone, so a child process does it. The child reports
  // through its exit status, since a failed expectation there would not reach the parent, and
  // leaves with _exit so that no destructor or exit handler runs twice.
  pid_t child = fork();
  if (child == 0) {
    // The group goes first, because once the user is changed the process no longer has the right
    // to change its group. Status 100 makes the parent skip the test.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    bool seen =
        Search("\\*.*", kAttrAll) == Strings{"MINE.TXT 32 0", "SECRET 16 0", "THEIRS.TXT 33 0"};
    SearchRecord r;
    FindFirstEntry("\\SECRET\\*.*", kAttrAll, r);
    bool refused = SearchStatus == 5;
    FindNextEntry(r);
    _exit(!seen ? 1 : !refused ? 2 : SearchStatus != kSearchDone ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot become an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: attributes, 2: no 5 for the closed directory, 3: no 18 after it";
}

// A failing search reports its own code once, and every further FindNextEntry on that record gives
// 18. The long pattern is 1 + 65 + 1 = 67 characters, the length that is refused as possibly cut.
TEST_F(DiskTest, AFailedSearchGivesItsCodeOnceThenNoMore) {
  File("FILE.TXT");
  MapC();
  struct Case {
    std::string Pattern;
    int Code;
  } cases[] = {
      {"\\NOPE\\*.*", 3},
      {"\\FILE.TXT\\*.*", 3},
      {"Q:\\*.*", 15},
      {"\\" + std::string(65, 'A') + "*", 3},  // exactly 67: maybe cut
      {"\\", 3},
  };
  for (const Case& c : cases) {
    SearchRecord r;
    FindFirstEntry(c.Pattern, kAttrAll, r);
    EXPECT_EQ(SearchStatus, c.Code) << c.Pattern;
    FindNextEntry(r);
    EXPECT_EQ(SearchStatus, kSearchDone) << c.Pattern;
    FindNextEntry(r);
    EXPECT_EQ(SearchStatus, kSearchDone) << c.Pattern;
  }
  // Failed searches must leave the pending code alone, or a later CheckIo would end the program
  // over a search.
  EXPECT_EQ(PendingIoResult, 0);
  EXPECT_EQ(FirstStatus("\\*.XYZ"), kSearchDone);
}

TEST_F(DiskTest, ChangeDirRules) {
  Dir("C/SUB/INNER");
  Dir("D/WORK");
  File("C/FILE.TXT");
  std::string error;
  ASSERT_TRUE(MapDrives({{'C', Host("C")}, {'D', Host("D")}}, &error)) << error;
  ASSERT_EQ(chdir("/"), 0);
  StartDrives();
  struct Case {
    // A std::string and not a char pointer, because one path begins with the character 0 and needs
    // its explicit length of 3 to carry the "D:" behind it.
    std::string Path;
    int Code;
    std::string Current;  // QueryCurrentDir(0) afterwards
  } cases[] = {
      {"", 0, "C:\\"},
      {std::string("\0D:", 3), 0, "C:\\"},
      {"\\SUB", 0, "C:\\SUB"},
      {"INNER", 0, "C:\\SUB\\INNER"},
      {"..", 0, "C:\\SUB"},
      {"\\..\\..\\SUB\\.\\INNER", 0, "C:\\SUB\\INNER"},
      {"d:", 0, "D:\\"},
      {"C:", 0, "C:\\SUB\\INNER"},
      {"Q:\\", 15, "C:\\SUB\\INNER"},
      {"D:\\NOPE", 3, "D:\\"},
      {"C:\\FILE.TXT", 3, "C:\\SUB\\INNER"},
      {"\\SUB\\", 3, "C:\\SUB\\INNER"},
      {"C:\\" + std::string(64, 'A'), 3, "C:\\SUB\\INNER"},
      {"D:work", 0, "D:\\WORK"},
      {"c:\\sub", 0, "C:\\SUB"},
  };
  for (const Case& c : cases) {
    ChangeDir(c.Path);
    EXPECT_EQ(TakeIoResult(), c.Code) << c.Path;
    EXPECT_EQ(QueryCurrentDir(0), c.Current) << c.Path;
  }
  EXPECT_EQ(QueryCurrentDir(3), "C:\\SUB");
  EXPECT_EQ(QueryCurrentDir(4), "D:\\WORK");
  // Drive 5 is E, which is not mapped here; the answer is its root path and not an empty string.
  EXPECT_EQ(QueryCurrentDir(5), "E:\\");
  EXPECT_EQ(Cwd(), Host("C/SUB"));
  EXPECT_EQ(CurrentHostDir(), Host("C/SUB"));
}

// Each level adds 9 characters, a backslash and 8 letters, so seven levels make 63 and fit within
// 64 while eight make 72. As 72 is not 67, the refusal comes from the limit on the current
// directory and not from the check for a cut path.
TEST_F(DiskTest, ACurrentDirectoryLongerThan64CharactersIsRefused) {
  std::string rel;
  for (int i = 0; i < 8; ++i)
    rel += std::string(rel.empty() ? "" : "/") + "DIRNAME" + char('0' + i);
  Dir(rel);  // "\DIRNAME0\...\DIRNAME7" is 72 characters
  MapC();
  std::string dos = "\\" + rel;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  ChangeDir(dos.substr(0, 63));  // seven levels
  EXPECT_EQ(TakeIoResult(), 0);
  ChangeDir(dos);
  EXPECT_EQ(TakeIoResult(), 3);
  EXPECT_EQ(QueryCurrentDir(0), "C:" + dos.substr(0, 63));
}

TEST_F(DiskTest, ADriveWhoseDirectoryHasGoneIsNotReady) {
  Dir("C");
  Dir("E/SUB");
  std::string error;
  ASSERT_TRUE(MapDrives({{'C', Host("C")}, {'E', Host("E")}}, &error)) << error;
  StartDrives();
  std::filesystem::remove_all(Host("E"));
  ChangeDir("E:\\");
  EXPECT_EQ(TakeIoResult(), 152);
  EXPECT_EQ(QueryCurrentDir(0), "E:\\");  // selected all the same
  EXPECT_EQ(QueryFreeSpace(0), -1);
  EXPECT_EQ(FirstStatus("E:\\*.*"), 152);
  ChangeDir("C:\\");
  EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(DiskTest, AnUnmountedDriveIsNotReady) {
  Dir("C");
  // Held by pointer so that the filesystem can be unmounted in the middle of the test by resetting
  // it.
  auto mounted = std::make_unique<TmpfsMount>(Host("U"), "size=64k");
  if (!mounted->Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::string error;
  ASSERT_TRUE(MapDrives({{'C', Host("C")}, {'U', Host("U")}}, &error));
  StartDrives();
  // Drive numbers count from A as 1, which makes U number 21.
  EXPECT_GT(QueryFreeSpace(21), 0);
  mounted.reset();  // the directory stays, on the device of its parent
  ChangeDir("U:\\");
  EXPECT_EQ(TakeIoResult(), 152);
  EXPECT_EQ(QueryFreeSpace(21), -1);
  ChangeDir("C:\\");
}

TEST_F(DiskTest, FreeSpace) {
  MapC();
  EXPECT_GT(QueryFreeSpace(0), 0);
  EXPECT_GT(QueryFreeSpace(3), 0);  // C: by its number (other tests change the figure meanwhile)
  EXPECT_EQ(QueryFreeSpace(4), -1);
  EXPECT_EQ(QueryFreeSpace(27), -1);
  // A replacement source gives a fixed figure, 5 * 2^32 = 21474836480 bytes. Its low 32 bits are
  // all zero, so a result narrowed anywhere on the way would come out as 0.
  SetFreeSpaceSource([](char letter) { return letter == 'C' ? int64_t{5} << 32 : 0; });
  EXPECT_EQ(QueryFreeSpace(0), int64_t{5} << 32);  // beyond 32 bits
  // The source outlives the test unless it is taken out; with nullptr the host's own figure is
  // used again.
  SetFreeSpaceSource(nullptr);
  EXPECT_NE(QueryFreeSpace(0), int64_t{5} << 32);
}

TEST_F(DiskTest, PendingCodeStaysUntilTakenAndSuccessKeepsIt) {
  Dir("SUB");
  MapC();
  ChangeDir("\\NOPE");
  ChangeDir("\\SUB");
  EXPECT_EQ(PendingIoResult, 3);
  // The 3 is still pending here, and the newer failure replaces it: the next take gives 15 and the
  // one after it 0.
  ChangeDir("Q:");
  EXPECT_EQ(TakeIoResult(), 15);
  EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(DiskTest, CheckIoEndsTheProgramWithTheReport) {
  MapC();
  BrowseTree("\\");  // no code pending: goes on
  // In this program the end arrives as a ProgramEnd exception, which lets the test read the exit
  // code and the report.
  try {
    BrowseTree("\\NOPE");
    FAIL() << "CheckIo returned with a code pending";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.ExitCode, 3);
    EXPECT_EQ(end.Report, "Runtime error 003 at BrowseTree.");
  }
  EXPECT_EQ(PendingIoResult, 0);
}

TEST_F(DiskTest, CreateDirRules) {
  Dir("SUB");
  Dir("Mixed");
  Dir("Long Directory Name");
  File("FILE.TXT");
  MapC();
  // Makes the root current, so that the relative path REL is created there and shows up in the
  // host list below.
  ChangeDir("\\");
  struct Case {
    const char* Path;
    int Code;
  } cases[] = {
      {"\\NEW", 0},                // created as typed
      {"\\SUB\\work", 0},          // lower case stays lower case on the host
      {"C:\\SUB\\WORK\\X.Y", 0},   // a drive and an extension
      {"REL", 0},                  // in the current directory
      {"\\", 3},                   // an empty name
      {"\\SUB\\", 3},
      {"C:", 3},
      {"\\NINECHARS", 3},          // not a valid 8.3 name
      {"\\A B", 3},
      {"\\..", 3},
      {"\\NOPE\\X", 3},            // a directory on the way is missing
      {"\\FILE.TXT\\X", 3},
      {"\\sub", 5},                // matches SUB without regard to case
      {"\\MIXED", 5},
      {"\\file.txt", 5},
      {"\\long_d~1", 5},           // matches a generated name
      {"Q:\\X", 15},
  };
  // The rows build on each other: X.Y can be made because the row before it made "work", which
  // WORK then matches. A missing or invalid name gives 3, and a name that an entry already holds
  // gives 5.
  for (const Case& c : cases) {
    CreateDir(c.Path);
    EXPECT_EQ(TakeIoResult(), c.Code) << c.Path;
  }
  EXPECT_EQ(HostNames(),
            (Strings{"FILE.TXT", "Long Directory Name", "Mixed", "NEW", "REL", "SUB"}));
  EXPECT_EQ(HostNames("SUB"), (Strings{"work"}));
  EXPECT_EQ(HostNames("SUB/work"), (Strings{"X.Y"}));
  EXPECT_EQ(Names("\\SUB\\*.*"), (Strings{".", "..", "WORK"}));
}

TEST_F(DiskTest, ARemovedDirectoryCanBeMadeAgainUnderItsOwnName) {
  MapC();
  // The first character selects the operation, "+" to create and "-" to delete, and the path
  // starts at the second.
  for (const char* step : {"+\\work", "-\\WORK", "+\\work", "-\\work"}) {
    (step[0] == '+' ? CreateDir : DeleteDir)(step + 1);
    EXPECT_EQ(TakeIoResult(), 0) << step;
  }
  // WORK is still bound to the host name "work": another host name cannot have it.
  CreateDir("\\WORK");
  EXPECT_EQ(TakeIoResult(), 5);
  EXPECT_EQ(HostNames(), Strings{});
}

// Drive D is mapped onto a directory inside C, so the same host directory can be reached through
// both letters. D is left in \DCUR before C becomes current, which lets the table show that a
// directory in use by the other drive is refused with 16 even when it is named through C.
TEST_F(DiskTest, DeleteDirRules) {
  Dir("C/EMPTY");
  Dir("C/FULL/INNER");
  Dir("C/CUR");
  Dir("C/OTHER/DCUR");
  File("C/FILE.TXT");
  std::string error;
  ASSERT_TRUE(MapDrives({{'C', Host("C")}, {'D', Host("C/OTHER")}}, &error));
  StartDrives();
  ChangeDir("D:\\DCUR");
  ChangeDir("C:\\CUR");
  ASSERT_EQ(TakeIoResult(), 0);
  struct Case {
    const char* Path;
    int Code;
  } cases[] = {
      {"\\", 16},                  // the root of the drive
      {"C:\\..", 16},
      {"D:\\", 16},
      {"\\CUR", 16},               // the current directory
      {".", 16},
      {"\\OTHER\\DCUR", 16},       // the current directory of drive D
      {"\\OTHER", 16},             // the root of drive D
      {"\\FULL", 5},               // not empty
      {"\\NOPE", 3},
      {"\\NOPE\\X", 3},
      {"\\FILE.TXT", 3},
      {"Q:\\EMPTY", 15},
      {"\\empty", 0},
      {"\\EMPTY", 3},              // gone now
  };
  for (const Case& c : cases) {
    DeleteDir(c.Path);
    EXPECT_EQ(TakeIoResult(), c.Code) << c.Path;
  }
  EXPECT_EQ(HostNames("C"), (Strings{"CUR", "FILE.TXT", "FULL", "OTHER"}));
  EXPECT_EQ(QueryCurrentDir(0), "C:\\CUR");
}

TEST_F(DiskTest, AnotherFilesystemInsideADrive) {
  Dir("SUB");
  // The mount is undone when this object is destroyed at the end of the test, before the fixture
  // clears its tree.
  TmpfsMount mounted(Host("MNT"), "size=64k");
  if (!mounted.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  MapC();
  EXPECT_EQ(Search("\\*.*", kAttrAll), (Strings{"MNT 20 0", "SUB 16 0"}));
  // MNT carries 16 + 4, and the mask lacks the 4.
  EXPECT_EQ(Search("\\*.", kAttrDirectory), (Strings{"SUB 16 0"}));  // a scan never enters it
  DeleteDir("\\MNT");
  EXPECT_EQ(TakeIoResult(), 3);  // another filesystem is never walked into
}

TEST_F(DiskTest, AReadOnlyFilesystemAndAFullOne) {
  TmpfsMount ro(Host("RO"), "size=64k");
  // With two inodes the root directory takes one and ONE the other, so creating TWO fails for want
  // of an inode, however many bytes are free.
  TmpfsMount full(Host("FULL"), "size=64k,nr_inodes=2");
  if (!ro.Mounted() || !full.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  ASSERT_TRUE(ro.MakeReadOnly());
  std::string error;
  ASSERT_TRUE(MapDrives({{'R', Host("RO")}, {'F', Host("FULL")}}, &error));
  StartDrives();
  CreateDir("R:\\NEW");
  EXPECT_EQ(TakeIoResult(), 150);
  CreateDir("F:\\ONE");
  EXPECT_EQ(TakeIoResult(), 0);
  CreateDir("F:\\TWO");
  EXPECT_EQ(TakeIoResult(), 5);  // no room when creating
  // A filesystem that holds the process's current directory is busy, so the process steps out
  // before the two mounts are undone.
  ASSERT_EQ(chdir("/"), 0);
}
