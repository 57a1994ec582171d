// Special files and names: FIFOs, sockets and devices in listed directories,
// symbolic links of every kind, a bind mount that loops, names that no 8.3
// name can hold, many names that share a short-name basis, a huge directory,
// a very deep tree and paths past the 67-character limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/file_list/file_list.h"
#include "files/file_panel/file_panel.h"
#include "ops/delete_files/delete_files.h"
#include "platform/short_names/short_names.h"
#include "tests/faults/fault_suite.h"
#include "tests/faults/scenes.h"
#include "tree/dir_tree/dir_tree.h"
#include "tree/tree_view/tree_view.h"

namespace {

void MakeFifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; }

void MakeDevice(const std::string& path, int major, int minor) {
  ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)), 0) << path;
}

void Link(const std::string& target, const std::string& path) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

using SpecialTest = FaultScene;

// The scan, the list and a delete in a directory full of things that are not
// files: nothing blocks, and only what is a file (or hidden, and so listed)
// shows.
TEST_F(SpecialTest, FifosSocketsAndDevicesNeverBlock) {
  FaultCase fc("special/fifo-socket-device-listed", 20);
  Dirs("dev");
  File("dev/a.txt", "file");
  MakeFifo(Host("dev/pipe"));
  MakeFifo(Host("dev/.pipe"));
  BoundSocket sock(Host("dev/sock"));
  MakeDevice(Host("dev/null"), 1, 3);
  MakeDevice(Host("dev/.zero"), 1, 5);
  DiskImage before = ReadDisk(c);
  std::vector<std::string> tree, panel;
  s.Key(kEnter);
  s.Then([&] { tree = TreePaths(TreeRoot); });
  s.Ext(scan::Down);
  s.Key('o');
  s.Then([&] { panel = PanelNames(); });
  s.Keys("\x1b\x1b");
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(tree, (std::vector<std::string>{"\\", "\\DEV"}));
  // Plain system entries (attribute 4) are not listed; hidden ones (6) are.
  EXPECT_EQ(panel, (std::vector<std::string>{"A.TXT", "PIPE~1", "ZERO~1"}));
  ExpectDisk(fc, c, before);
}

TEST_F(SpecialTest, DeletingAMarkedFifoRemovesItAlone) {
  FaultCase fc("special/fifo-deleted", 20);
  File("a.txt", "file");
  MakeFifo(Host(".pipe"));
  DiskImage before = ReadDisk(c);
  s.Key('y');
  WithList("\\", [&] {
    for (DirEntry* e = FileList; e; e = e->Next) e->Marked = e->Name == "PIPE~1";
    DeleteMarkedFiles(FileList);
  });
  ExpectDisk(fc, c, before, DiskChanges().Remove(".pipe"));
}

// Links: to a file (listed as that file), to a directory (listed, never
// entered by the scan), dangling and looping (system entries, left out), and
// one to the drive's own root. Deleting a link removes the link only.
TEST_F(SpecialTest, SymbolicLinksOfEveryKind) {
  FaultCase fc("special/links-scan-list-delete", 20);
  File("a.txt", "target file");
  File("sub/inner.txt", "inside");
  Link("a.txt", Host("tofile"));
  Link("sub", Host("todir"));
  Link("nowhere", Host("dangling"));
  Link("loop2", Host("loop1"));
  Link("loop1", Host("loop2"));
  Link("..", Host("sub/up"));
  Link(c, Host("sub/root"));
  DiskImage before = ReadDisk(c);
  std::vector<std::string> tree, panel;
  s.Key(kEnter);
  s.Then([&] { tree = TreePaths(TreeRoot); });
  s.Key('o');
  s.Then([&] { panel = PanelNames(); });
  // Mark TODIR and TOFILE (the list: A.TXT, TODIR, TOFILE) and delete them.
  s.Ext(scan::Down);
  s.Key(kEnter);
  s.Key(kEnter);
  s.Keys("dy");
  s.Then([&] { panel = PanelNames(); });
  s.Keys("\x1b\x1b");
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(tree, (std::vector<std::string>{"\\", "\\SUB"}));
  EXPECT_EQ(panel, (std::vector<std::string>{"A.TXT"}));
  ExpectDisk(fc, c, before, DiskChanges().Remove("tofile").Remove("todir"));
}

TEST_F(SpecialTest, ListedLinksAreOpenedAsWhatTheyName) {
  FaultCase fc("special/links-read-through", 20);
  File("a.txt", "target file");
  File("sub/inner.txt", "inside");
  Link("a.txt", Host("tofile"));
  Link("sub", Host("todir"));
  Link("nowhere", Host(".dangling"));
  DiskImage before = ReadDisk(c);
  std::map<std::string, std::pair<int, std::string>> read;
  WithList("\\", [&] {
    for (DirEntry* e = FileList; e; e = e->Next) {
      int code;
      std::string bytes = ReadThrough(e, &code);
      read[e->Name.Str()] = {code, bytes};
    }
  });
  std::map<std::string, std::pair<int, std::string>> expected = {
      {"A.TXT", {0, "target file"}},
      {"TOFILE", {0, "target file"}},
      {"TODIR", {5, ""}},       // a directory is no file to read
      {"DANGLI~1", {2, ""}},    // the hidden dangling link: nothing there
  };
  EXPECT_EQ(read, expected);
  ExpectDisk(fc, c, before);
}

// A directory bound into its own subtree: the scan does not enter the bind
// mount, the list shows it as a system directory, and deleting it as a file
// is refused.
TEST_F(SpecialTest, BindMountLoopInTheScan) {
  FaultCase fc("special/bind-mount-loop", 30);
  File("a/b/f.txt", "x");
  BindMount loop(c, Host("a/b/loop"), false);
  if (!loop.Mounted()) GTEST_SKIP() << loop.Why();
  DiskImage before = ReadDisk(c);
  std::vector<std::string> tree, panel;
  std::string error;
  s.Key(kEnter);
  s.Then([&] { tree = TreePaths(TreeRoot); });
  s.Ext(scan::Down);
  s.Ext(scan::Down);
  s.Key('o');
  s.Then([&] { panel = PanelNames(); });
  s.Ext(scan::Down);
  s.Key(kEnter);  // LOOP marked
  s.Keys("dy");
  s.Then([&] { error = ErrorText(); });
  s.Keys(" \x1b\x1b");
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(tree, (std::vector<std::string>{"\\", "\\A", "\\A\\B"}));
  EXPECT_EQ(panel, (std::vector<std::string>{"F.TXT", "LOOP"}));
  EXPECT_EQ(error, "File Access Denied");
  ExpectDisk(fc, c, before);
}

// Names that are no 8.3 name: each gets its own short name, and the entry
// opens and deletes exactly the file it was listed for.
struct OddName {
  const char* Case;
  std::vector<std::string> Hosts;
};

const std::vector<OddName> kOddNames = {
    {"names/newline", {"new\nline.txt", "new_line.txt"}},
    {"names/spaces", {"with space.txt", " lead", "trail ", "with_space.txt"}},
    {"names/non-ascii-utf8", {"caf\xc3\xa9.txt", "na\xc3\xafve", "caf_.txt"}},
    {"names/invalid-bytes", {"\xff\xfe.bin", "\x80", "__.bin"}},
    {"names/255-bytes", {std::string(255, 'a'), std::string(253, 'a') + ".b", "aaaaaa~1"}},
    {"names/case-only", {"readme", "README", "ReadMe", "readMe.TXT", "README.txt"}},
    {"names/dots", {"..x", ".hidden", "a.b.c", "trailing.", "many...dots..txt"}},
};

TEST_F(SpecialTest, OddNamesKeepTheirOwnFiles) {
  for (const OddName& odd : kOddNames) {
    SCOPED_TRACE(odd.Case);
    FaultCase fc(odd.Case, 20);
    for (const std::string& host : odd.Hosts) File("odd/" + host, host);
    // Each entry in turn: read through it, then delete it alone.
    for (size_t k = 0; k < odd.Hosts.size(); ++k) {
      DiskImage before = ReadDisk(c);
      std::string owner;
      std::set<std::string> shortNames;
      s.Key('y');
      WithList("\\ODD", [&] {
        size_t i = 0;
        for (DirEntry* e = FileList; e; e = e->Next, ++i) {
          EXPECT_TRUE(IsShortName(e->Name.View())) << e->Name.Str();
          shortNames.insert(e->Name.Str());
          if (i != 0) continue;  // the first entry left is the one deleted
          int code;
          owner = ReadThrough(e, &code);
          EXPECT_EQ(code, 0) << e->Name.Str();
          e->Marked = 1;
        }
        EXPECT_EQ(i, odd.Hosts.size() - k);
        DeleteMarkedFiles(FileList);
      });
      EXPECT_EQ(shortNames.size(), odd.Hosts.size() - k);
      ExpectDisk(fc, c, before, DiskChanges().Remove("odd/" + owner));
    }
  }
}

// Names that differ only in case: a new directory is refused when any case
// of its name is taken.
TEST_F(SpecialTest, MakeDirectoryRefusesANameTakenInAnotherCase) {
  FaultCase fc("names/case-only-make-directory", 20);
  Dirs("work");
  Dirs("Src");
  DiskImage before = ReadDisk(c);
  std::vector<std::string> errors;
  s.Key(kEnter);
  for (const char* name : {"WORK", "Work", "src", "SRC"}) {
    s.Key('m');
    s.Keys(name);
    s.Key(kEnter);
    s.Then([&] { errors.push_back(ErrorText()); });
    s.Key(' ');
  }
  s.Then([&] {
    EXPECT_EQ(TreePaths(TreeRoot), (std::vector<std::string>{"\\", "\\SRC", "\\WORK"}));
  });
  s.Key(kEsc);
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(errors, std::vector<std::string>(4, "File Access Denied"));
  ExpectDisk(fc, c, before);
}

// 120 names on one basis: generated names past ~9 and ~99 stay 8.3, stay
// apart, and each opens its own file; deleting the 100th deletes that file.
TEST_F(SpecialTest, ManyNamesShareABasis) {
  FaultCase fc("names/shared-basis-120", 30);
  std::vector<std::string> hosts;
  for (int i = 1; i <= 120; ++i) {
    hosts.push_back("longfilename_" + std::to_string(1000 + i) + ".txt");
    File("many/" + hosts.back(), hosts.back());
  }
  DiskImage before = ReadDisk(c);
  std::set<std::string> names, owners;
  std::string deleted;
  s.Key('y');
  WithList("\\MANY", [&] {
    for (DirEntry* e = FileList; e; e = e->Next) {
      EXPECT_TRUE(IsShortName(e->Name.View())) << e->Name.Str();
      names.insert(e->Name.Str());
      int code;
      owners.insert(ReadThrough(e, &code));
      EXPECT_EQ(code, 0) << e->Name.Str();
      if (e->Name == "LONG~100.TXT") {
        e->Marked = 1;
        deleted = ReadThrough(e, &code);
      }
    }
    DeleteMarkedFiles(FileList);
  });
  EXPECT_EQ(names.size(), 120u);
  EXPECT_EQ(owners, std::set<std::string>(hosts.begin(), hosts.end()));
  EXPECT_TRUE(names.count("LONGFI~9.TXT") && names.count("LONGF~10.TXT") &&
              names.count("LONG~100.TXT"));
  ASSERT_FALSE(deleted.empty());
  ExpectDisk(fc, c, before, DiskChanges().Remove("many/" + deleted));
}

TEST_F(SpecialTest, ManyDirectoriesShareABasisInTheTree) {
  FaultCase fc("names/shared-basis-directories", 30);
  for (int i = 1; i <= 120; ++i) Dirs("directory number " + std::to_string(i) + "/inner");
  DiskImage before = ReadDisk(c);
  std::set<std::string> names;
  size_t inner = 0;
  s.Key(kEnter);
  s.Then([&] {
    for (DirEntry* e = TreeRoot->FirstChild; e; e = e->Next) {
      EXPECT_TRUE(IsShortName(e->Name.View())) << e->Name.Str();
      names.insert(e->Name.Str());
      inner += e->FirstChild && e->FirstChild->Name == "INNER" && !e->FirstChild->Next;
    }
  });
  s.Key(kEsc);
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(names.size(), 120u);
  EXPECT_EQ(inner, 120u);
  ExpectDisk(fc, c, before);
}

// ---- Size and depth ----

TEST_F(SpecialTest, ADirectoryOfAHundredThousandFiles) {
  FaultCase fc("big/100000-files", 240);
  Dirs("big");
  int dir = open(Host("big").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  char name[16];
  for (int i = 0; i < 100000; ++i) {
    std::snprintf(name, sizeof name, "f%06d", 99999 - i);
    int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  close(dir);
  File("big/keep.txt", "kept");
  DiskImage before = ReadDisk(c);
  std::vector<std::string> panel;
  size_t listed = 0;
  s.Key(kEnter);
  s.Ext(scan::Down);
  s.Key('o');
  s.Then([&] {
    panel = PanelNames();
    for (DirEntry* e = FileList; e; e = e->Next) ++listed;
  });
  s.Key(kEnter);  // F000000 marked
  s.Keys("dy");
  s.Then([&] { EXPECT_EQ(PanelNames().front(), "F000001"); });
  s.Keys("\x1b\x1b");
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(listed, 100001u);
  ASSERT_EQ(panel.size(), 18u);
  EXPECT_EQ(panel.front(), "F000000");
  EXPECT_EQ(panel.back(), "F000017");
  ExpectDisk(fc, c, before, DiskChanges().Remove("big/f000000"));
}

// A chain of directories "d" below dir, levels deep, with a file at the
// bottom; made and removed one level at a time, as no host path reaches it.
void MakeChain(const std::string& dir, int levels) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < levels; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  int file = openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(write(file, "deep", 4), 4);
  close(file);
  close(fd);
}

// The number of levels of the chain and the bottom file's bytes.
int ChainDepth(const std::string& dir, std::string* bottom) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY), levels = 0;
  for (int next; (next = openat(fd, "d", O_RDONLY | O_DIRECTORY)) >= 0; ++levels) {
    close(fd);
    fd = next;
  }
  char bytes[16];
  int file = openat(fd, "bottom.txt", O_RDONLY);
  ssize_t n = file >= 0 ? read(file, bytes, sizeof bytes) : 0;
  bottom->assign(bytes, n > 0 ? n : 0);
  if (file >= 0) close(file);
  close(fd);
  return levels;
}

// Removes the chain at the end of the case, whatever happened.
struct ChainGuard {
  std::string Dir;
  ~ChainGuard();
};

void RemoveChain(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY), levels = 0;
  for (int next; (next = openat(fd, "d", O_RDONLY | O_DIRECTORY)) >= 0; ++levels) {
    close(fd);
    fd = next;
  }
  unlinkat(fd, "bottom.txt", 0);
  for (; levels > 0; --levels) {
    int up = openat(fd, "..", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = up;
    unlinkat(fd, "d", AT_REMOVEDIR);
  }
  close(fd);
}

ChainGuard::~ChainGuard() { RemoveChain(Dir); }

TEST_F(SpecialTest, ATreeTenThousandLevelsDeep) {
  FaultCase fc("big/10000-levels", 120);
  Dirs("deep");
  ChainGuard guard{Host("deep")};
  MakeChain(Host("deep"), 10000);
  std::vector<std::string> tree;
  s.Key(kEnter);
  s.Then([&] { tree = TreePaths(TreeRoot); });
  s.Key(kEsc);
  EXPECT_EQ(s.RunProgram(), 0);
  // \DEEP, then \DEEP\D ... as far as a path fits: every entry names its
  // own level, none is cut.
  std::string path = "\\DEEP";
  ASSERT_GE(tree.size(), 3u);
  EXPECT_EQ(tree[1], path);
  for (size_t i = 2; i < tree.size(); ++i) {
    path += "\\D";
    EXPECT_EQ(tree[i], path);
  }
  EXPECT_LE(path.size(), 67u);
  EXPECT_GT(path.size() + 2, 64u);
  std::string bottom;
  EXPECT_EQ(ChainDepth(Host("deep"), &bottom), 10000);
  EXPECT_EQ(bottom, "deep");
}

// ---- The 67-character limit ----

// A directory whose path has 60 characters; the path of its file
// ABCDEFGH.TXT is cut to 67, which reads as its other file ABCDEF.
const char* kSixty = "dirname1/dirname2/dirname3/dirname4/dirname5/dirname6/dirna";
const char* kSixtyDos = "\\DIRNAME1\\DIRNAME2\\DIRNAME3\\DIRNAME4\\DIRNAME5\\DIRNAME6\\DIRNA";

TEST_F(SpecialTest, ACutFilePathNamesNoOtherFile) {
  FaultCase fc("limit/cut-file-path-delete", 20);
  ASSERT_EQ(std::string(kSixtyDos).size(), 60u);
  File(std::string(kSixty) + "/abcdefgh.txt", "long");
  File(std::string(kSixty) + "/abcdef", "other");
  DiskImage before = ReadDisk(c);
  std::string error;
  s.Key('y');
  s.Then([&] { error = ErrorText(); });
  s.Key(' ');
  WithList(kSixtyDos, [&] {
    for (DirEntry* e = FileList; e; e = e->Next) e->Marked = e->Name == "ABCDEFGH.TXT";
    DeleteMarkedFiles(FileList);
  });
  EXPECT_EQ(error, "Path Not Found");
  ExpectDisk(fc, c, before);
}

// A directory whose path would pass the limit is left out of the tree: its
// cut path would name another directory, which a file list, a new
// directory or a copy would then act on.
TEST_F(SpecialTest, DirectoriesPastTheLimitAreLeftOutOfTheTree) {
  FaultCase fc("limit/cut-directory-in-tree", 20);
  Dirs(std::string(kSixty) + "/abcdefgh/inner");
  Dirs(std::string(kSixty) + "/abcdef");
  DiskImage before = ReadDisk(c);
  std::vector<std::string> tree;
  s.Key(kEnter);
  s.Then([&] { tree = TreePaths(TreeRoot); });
  s.Key(kEsc);
  EXPECT_EQ(s.RunProgram(), 0);
  ASSERT_GE(tree.size(), 2u);
  EXPECT_EQ(tree[tree.size() - 2], kSixtyDos);
  EXPECT_EQ(tree.back(), std::string(kSixtyDos) + "\\ABCDEF");
  ExpectDisk(fc, c, before);
}

// A new directory whose path would pass the limit is not made: its entry's
// cut path would name another directory.
TEST_F(SpecialTest, MakeDirectoryPastTheLimitIsRefused) {
  FaultCase fc("limit/make-directory-past-limit", 20);
  Dirs(std::string(kSixty) + "/abcdef");
  DiskImage before = ReadDisk(c);
  std::string error;
  s.Key(kEnter);
  for (int i = 0; i < 7; ++i) s.Ext(scan::Down);  // \...\DIRNAM
  s.Then([&] { EXPECT_EQ(TreeCursor->Path.Str(), kSixtyDos); });
  s.Key('m');
  s.Keys("abcdefgh\r");
  s.Then([&] { error = ErrorText(); });
  s.Keys(" \x1b");
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(error, "Path Not Found");
  ExpectDisk(fc, c, before);
}

}  // namespace
