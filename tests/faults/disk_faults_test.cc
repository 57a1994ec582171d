// Disks that fail: full (a small tmpfs, no free inodes), write-protected (a
// read-only mount) and failing on demand (I/O errors injected with strace
// where no device fails when asked to).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "files/file_list/file_list.h"
#include "ops/delete_files/delete_files.h"
#include "tests/faults/fault_suite.h"
#include "tests/faults/scenes.h"
#include "tree/dir_tree/dir_tree.h"
#include "tree/tree_view/tree_view.h"

namespace {

namespace fs = std::filesystem;

// ---- Full disks ----

using FullDiskTest = FaultScene;

// No inode left: a new directory is refused and the tree stays as it was.
TEST_F(FullDiskTest, MakeDirectoryWithNoFreeInodes) {
  FaultCase fc("full/make-directory-no-inodes", 20);
  TmpfsMount disk(c, "size=1m,nr_inodes=4");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  Dirs("dir");
  File("a.txt", "a");
  File("b.txt", "b");
  ASSERT_NE(mkdir(Host("probe").c_str(), 0755), 0);
  ASSERT_EQ(errno, ENOSPC);
  DiskImage before = ReadDisk(c);
  std::string error;
  s.Key(kEnter);
  s.Keys("mnew\r");
  s.Then([&] { error = ErrorText(); });
  s.Key(' ');
  s.Then([&] { EXPECT_EQ(TreePaths(TreeRoot), (std::vector<std::string>{"\\", "\\DIR"})); });
  s.Key(kEsc);
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(error, "File Access Denied");
  ExpectDisk(fc, c, before);
}

// ---- Write-protected disks ----

// Drive C is a read-only bind mount of the directory "disk".
class ReadOnlyTest : public FaultScene {
 protected:
  std::string disk = s.Root() / "disk";
  std::unique_ptr<BindMount> mount;

  void Protect() {
    mount = std::make_unique<BindMount>(disk, c, true);
    if (!mount->Mounted()) GTEST_SKIP() << mount->Why();
  }
  void DiskFile(const std::string& rel, const std::string& bytes) {
    s.Root().WriteFile("disk/" + rel, bytes);
  }
};

TEST_F(ReadOnlyTest, MakeAndRemoveDirectory) {
  FaultCase fc("read-only/make-remove-directory", 20);
  s.Root().MakeDirs("disk/empty");
  Protect();
  if (IsSkipped()) return;
  DiskImage before = ReadDisk(c);
  std::vector<std::string> errors;
  s.Key(kEnter);
  s.Keys("mnew\r");
  s.Then([&] { errors.push_back(ErrorText()); });
  s.Key(' ');
  s.Ext(scan::Down);
  s.Keys("ry");
  s.Then([&] { errors.push_back(ErrorText()); });
  s.Key(' ');
  s.Then([&] { EXPECT_EQ(TreePaths(TreeRoot), (std::vector<std::string>{"\\", "\\EMPTY"})); });
  s.Key(kEsc);
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(errors, std::vector<std::string>(2, "Disk is Write-Protected"));
  ExpectDisk(fc, c, before);
}

TEST_F(ReadOnlyTest, Delete) {
  FaultCase fc("read-only/delete", 20);
  DiskFile("a.txt", "a");
  DiskFile("b.txt", "b");
  Protect();
  if (IsSkipped()) return;
  DiskImage before = ReadDisk(c);
  std::vector<std::string> errors;
  s.Key('y');
  for (int i = 0; i < 2; ++i) {
    s.Then([&] { errors.push_back(ErrorText()); });
    s.Key(' ');
  }
  WithList("\\", [&] {
    for (DirEntry* e = FileList; e; e = e->Next) e->Marked = 1;
    DeleteMarkedFiles(FileList);
  });
  EXPECT_EQ(errors, std::vector<std::string>(2, "Disk is Write-Protected"));
  ExpectDisk(fc, c, before);
}

// ---- I/O errors on demand ----

class InjectedTest : public FaultScene {
 protected:
  void SetUp() override {
    std::string why;
    if (!StraceWorks(&why)) GTEST_SKIP() << why;
  }

  // halvex over drive C with the key script, its calls of `syscall` on path
  // (or relative to it) failing with EIO; `when` picks the calls.
  ProgramRun Failing(FaultCase& fc, const std::string& syscall, const std::string& path,
                     const std::string& script, const std::string& when = "") {
    return RunProcess(fc,
                      HeadlessArgv(script, {"C=" + c}, false,
                                   {"-P", path, "-e", "inject=" + syscall + ":error=EIO" + when}));
  }
};

// A directory that cannot be read: the scan leaves it without children and
// goes on; its file list is reported once and opens empty.
TEST_F(InjectedTest, ReadErrorInTheScanAndTheList) {
  FaultCase fc("io/directory-read-error", 30);
  File("bad/inner/x.txt", "x");
  File("bad/f.txt", "f");
  File("good/inner/g.txt", "g");
  DiskImage before = ReadDisk(c);
  ProgramRun run =
      Failing(fc, "getdents64", Host("bad"), "{Enter}{screen}{Down}o{screen} {screen}{Esc}{Esc}");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  std::vector<std::vector<std::string>> screens = run.Screens();
  ASSERT_EQ(screens.size(), 3u) << run.Out;
  EXPECT_EQ(TrimRight(ScreenText(screens[0], 14, 12, 10)), "BAD");
  EXPECT_EQ(TrimRight(ScreenText(screens[0], 14, 13, 10)), "GOOD");
  EXPECT_EQ(ErrorText(screens[1]), "Hardware Failure");
  EXPECT_EQ(TrimRight(ScreenText(screens[2], 50, 6, 13)), "");
  ExpectDisk(fc, c, before);
}

// A failed erase is reported and the file stays listed and on the disk; the
// next marked file is deleted.
TEST_F(InjectedTest, EraseErrorInADelete) {
  FaultCase fc("io/delete-erase-error", 30);
  File("a.txt", "a");
  File("b.txt", "b");
  DiskImage before = ReadDisk(c);
  // The first unlink in the directory, held open, is A.TXT's.
  ProgramRun run = Failing(fc, "unlinkat", c, "{Enter}okdy{screen} {screen}{Esc}{Esc}", ":when=1");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  std::vector<std::vector<std::string>> screens = run.Screens();
  ASSERT_EQ(screens.size(), 2u) << run.Out;
  EXPECT_EQ(ErrorText(screens[0]), "Hardware Failure");
  EXPECT_EQ(TrimRight(ScreenText(screens[1], 50, 6, 13)), "A.TXT");
  EXPECT_EQ(TrimRight(ScreenText(screens[1], 50, 7, 13)), "");
  ExpectDisk(fc, c, before, DiskChanges().Remove("b.txt"));
}

TEST_F(InjectedTest, MakeAndRemoveDirectoryErrors) {
  FaultCase fc("io/make-remove-directory-error", 30);
  Dirs("empty");
  DiskImage before = ReadDisk(c);
  // Each is made or removed in the directory of C, held open.
  ProgramRun made = Failing(fc, "mkdirat", c, "{Enter}mnew{Enter}{screen} {Esc}");
  ProgramRun removed = Failing(fc, "unlinkat", c, "{Enter}{Down}ry{screen} {screen}{Esc}");
  EXPECT_EQ(made.ExitCode, 0) << made.Err;
  EXPECT_EQ(removed.ExitCode, 0) << removed.Err;
  ASSERT_EQ(made.Screens().size(), 1u) << made.Out;
  ASSERT_EQ(removed.Screens().size(), 2u) << removed.Out;
  EXPECT_EQ(ErrorText(made.Screens()[0]), "Hardware Failure");
  EXPECT_EQ(ErrorText(removed.Screens()[0]), "Hardware Failure");
  EXPECT_EQ(TrimRight(ScreenText(removed.Screens()[1], 14, 12, 10)), "EMPTY");
  ExpectDisk(fc, c, before);
}

// The browser's change of directory is checked: a failure ends the program
// with the run-time error report.
TEST_F(InjectedTest, ChangeDirectoryError) {
  FaultCase fc("io/change-directory-error", 30);
  Dirs("sub");
  DiskImage before = ReadDisk(c);
  ProgramRun run = Failing(fc, "fchdir", Host("sub"), "{Enter}{Down}c");
  EXPECT_EQ(run.ExitCode, 161);
  EXPECT_EQ(run.Err, "Runtime error 161 at BrowseTree.\n");
  ExpectDisk(fc, c, before);
}

}  // namespace
