// Access denied: root passes permission checks, so these cases run halvex as
// the unprivileged user (setpriv, without a terminal), or stay root and make
// files immutable (chattr +i), which stops root too. Unreadable, untraversable
// and unwritable directories, read-only and immutable files, in the scan,
// the file list, delete and make and remove directory.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/file_list/file_list.h"
#include "ops/delete_files/delete_files.h"
#include "platform/console/cp437.h"
#include "tests/faults/fault_suite.h"
#include "tests/faults/scenes.h"
#include "tree/dir_tree/dir_tree.h"
#include "tree/tree_view/tree_view.h"

namespace {

namespace fs = std::filesystem;

// The names in the tree panel of a printed screen, top to bottom, without
// the connector glyphs.
std::vector<std::string> TreeNames(const std::vector<std::string>& rows) {
  std::vector<std::string> names;
  for (int y = 11; y <= 20; ++y) {
    std::string cells = Utf8ToCp437(rows.at(y - 1)).substr(9, 61);
    size_t start = cells.find_first_not_of(std::string(" \xB3\xC0\xC3\xC4", 5));
    if (start == std::string::npos) continue;
    names.push_back(TrimRight(cells.substr(start)));
  }
  return names;
}

// The names on the file panel's rows of a printed screen.
std::vector<std::string> PanelNames(const std::vector<std::string>& rows) {
  std::vector<std::string> names;
  for (int y = 6; y <= 23; ++y) {
    std::string name = TrimRight(ScreenText(rows, 50, y, 13));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

class AccessTest : public FaultScene {
 protected:
  void SetUp() override {
    if (getuid() != 0) GTEST_SKIP() << "the access cases need root, to run as another user";
    OpenForAll(c);
  }

  // Runs halvex as the unprivileged user over drive C with the key script;
  // the screens it printed at {screen} and at the end of the script.
  ProgramRun AsNobody(FaultCase& fc, const std::string& script,
                      const std::vector<std::string>& drives = {}) {
    std::vector<std::string> all{"C=" + c};
    all.insert(all.end(), drives.begin(), drives.end());
    return RunProcess(fc, HeadlessArgv(script, all, true));
  }
};

// An unreadable directory and an untraversable one in the scan, then in the
// file list: the scan shows them without their insides, the unreadable list
// is reported once, and nothing blocks.
TEST_F(AccessTest, UnreadableDirectoriesInTheScanAndTheList) {
  FaultCase fc("access/scan-and-list-unreadable", 30);
  File("locked/inner/deep.txt", "x");
  File("noexec/inner/f.txt", "y");
  File("noexec/g.txt", "g");
  File("open/o.txt", "o");
  chmod(Host("locked").c_str(), 0);
  chmod(Host("noexec").c_str(), 0644);
  DiskImage before = ReadDisk(c);
  ProgramRun run =
      AsNobody(fc, "{Enter}{screen}{Down}o{screen} {screen}{Esc}{Down}o{screen}{Esc}{Esc}");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  std::vector<std::vector<std::string>> screens = run.Screens();
  ASSERT_EQ(screens.size(), 4u) << run.Out;
  EXPECT_EQ(TreeNames(screens[0]),
            (std::vector<std::string>{"\\", "LOCKED", "NOEXEC", "INNER", "OPEN"}));
  EXPECT_EQ(ErrorText(screens[1]), "File Access Denied");
  EXPECT_TRUE(PanelNames(screens[2]).empty());
  // Names can be read without entering: none can be looked at, none is listed.
  EXPECT_TRUE(PanelNames(screens[3]).empty());
  ExpectDisk(fc, c, before);
}

// Delete: a file in a directory the user may not write, and a read-only
// file in one the user owns. Both are refused and stay; the writable file
// marked with them goes.
TEST_F(AccessTest, DeleteRefusedFiles) {
  FaultCase fc("access/delete-unwritable-dir-and-read-only-file", 30);
  File("rodir/f.txt", "f");
  File("mine/r.txt", "read only");
  File("mine/w.txt", "writable");
  chmod(Host("rodir/f.txt").c_str(), 0666);
  GiveToNobody(Host("mine"));
  chmod(Host("mine/r.txt").c_str(), 0444);
  DiskImage before = ReadDisk(c);
  // \MINE: mark all (K), delete: R.TXT refused, W.TXT deleted.
  // \RODIR: mark F.TXT, delete: refused.
  ProgramRun run =
      AsNobody(fc, "{Enter}{Down}okdy{screen} {screen}{Esc}{Down}o{Enter}dy{screen} {Esc}{Esc}");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  std::vector<std::vector<std::string>> screens = run.Screens();
  ASSERT_EQ(screens.size(), 3u) << run.Out;
  EXPECT_EQ(ErrorText(screens[0]), "File Access Denied");
  EXPECT_EQ(PanelNames(screens[1]), std::vector<std::string>{"R.TXT"});
  EXPECT_EQ(ErrorText(screens[2]), "File Access Denied");
  ExpectDisk(fc, c, before, DiskChanges().Remove("mine/w.txt"));
}

// Make and remove directory where the user may not write: refused, the tree
// unchanged.
TEST_F(AccessTest, MakeAndRemoveDirectoryRefused) {
  FaultCase fc("access/make-remove-directory-unwritable", 30);
  Dirs("rodir/sub");
  DiskImage before = ReadDisk(c);
  // M in \RODIR, then R on \RODIR\SUB.
  ProgramRun run = AsNobody(fc, "{Enter}{Down}mnew{Enter}{screen} {Down}ry{screen} {screen}{Esc}");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  std::vector<std::vector<std::string>> screens = run.Screens();
  ASSERT_EQ(screens.size(), 3u) << run.Out;
  EXPECT_EQ(ErrorText(screens[0]), "File Access Denied");
  EXPECT_EQ(ErrorText(screens[1]), "File Access Denied");
  EXPECT_EQ(TreeNames(screens[2]), (std::vector<std::string>{"\\", "RODIR", "SUB"}));
  ExpectDisk(fc, c, before);
}

// Changing into a directory the user may not enter ends the program with
// the run-time error report.
TEST_F(AccessTest, ChangeIntoAnUntraversableDirectory) {
  FaultCase fc("access/change-into-locked-directory", 30);
  Dirs("locked");
  chmod(Host("locked").c_str(), 0);
  DiskImage before = ReadDisk(c);
  ProgramRun run = AsNobody(fc, "{Enter}{Down}c");
  EXPECT_EQ(run.ExitCode, 5);
  EXPECT_EQ(run.Err, "Runtime error 005 at BrowseTree.\n");
  ExpectDisk(fc, c, before);
}

// A drive whose directory the user may not read is not ready: switching to
// it is refused and drive C stays.
TEST_F(AccessTest, ADriveTheUserMayNotRead) {
  FaultCase fc("access/drive-not-readable", 30);
  File("c.txt", "c");
  std::string d = s.Root() / "d";
  s.Root().WriteFile("d/d.txt", "d");
  chmod(d.c_str(), 0700);
  DiskImage before = ReadDisk(c);
  ProgramRun run = AsNobody(fc, "{Enter}dd{screen} {screen}{Esc}", {"D=" + d});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  std::vector<std::vector<std::string>> screens = run.Screens();
  ASSERT_EQ(screens.size(), 2u) << run.Out;
  EXPECT_EQ(ErrorText(screens[0]), "Drive Not Ready");
  EXPECT_EQ(ScreenText(screens[1], 54, 10, 2), "C:");
  ExpectDisk(fc, c, before);
}

// ---- Immutable files and directories: root is refused too ----

class ImmutableTest : public FaultScene {
 protected:
  Immutable locks;
  void Lock(const std::string& rel) {
    std::string why;
    if (!locks.Add(Host(rel), &why)) GTEST_SKIP() << why;
  }
};

TEST_F(ImmutableTest, DeleteImmutableFileAndFileInImmutableDirectory) {
  FaultCase fc("access/delete-immutable", 20);
  File("i.txt", "immutable");
  File("w.txt", "writable");
  File("frozen/f.txt", "in a frozen directory");
  Lock("i.txt");
  Lock("frozen");
  if (IsSkipped()) return;
  DiskImage before = ReadDisk(c);
  std::vector<std::string> errors;
  for (int i = 0; i < 2; ++i) {
    s.Later(1);  // the walk goes on after the box: no key is waiting yet
    s.Key('y');
    s.Then([&] { errors.push_back(ErrorText()); });
    s.Key(' ');
  }
  WithList("\\", [&] {
    for (DirEntry* e = FileList; e; e = e->Next) e->Marked = 1;
    DeleteMarkedFiles(FileList);  // I.TXT refused, W.TXT goes
  });
  WithList("\\FROZEN", [&] {
    for (DirEntry* e = FileList; e; e = e->Next) e->Marked = 1;
    DeleteMarkedFiles(FileList);
  });
  EXPECT_EQ(errors, std::vector<std::string>(2, "File Access Denied"));
  ExpectDisk(fc, c, before, DiskChanges().Remove("w.txt"));
}

TEST_F(ImmutableTest, MakeAndRemoveDirectoryWhereImmutable) {
  FaultCase fc("access/make-remove-directory-immutable", 20);
  Dirs("frozen/sub");
  Dirs("icy");
  Lock("frozen");
  Lock("icy");
  if (IsSkipped()) return;
  DiskImage before = ReadDisk(c);
  std::vector<std::string> errors;
  s.Key(kEnter);
  s.Ext(scan::Down);  // \FROZEN: a new directory in it, then its SUB removed
  s.Keys("mnew\r");
  s.Then([&] { errors.push_back(ErrorText()); });
  s.Key(' ');
  s.Ext(scan::Down);
  s.Keys("ry");
  s.Then([&] { errors.push_back(ErrorText()); });
  s.Key(' ');
  s.Ext(scan::Down);  // \ICY, empty but immutable
  s.Keys("ry");
  s.Then([&] { errors.push_back(ErrorText()); });
  s.Key(' ');
  s.Then([&] {
    EXPECT_EQ(TreePaths(TreeRoot),
              (std::vector<std::string>{"\\", "\\FROZEN", "\\FROZEN\\SUB", "\\ICY"}));
  });
  s.Key(kEsc);
  EXPECT_EQ(s.RunProgram(), 0);
  EXPECT_EQ(errors, std::vector<std::string>(3, "File Access Denied"));
  ExpectDisk(fc, c, before);
}

}  // namespace
