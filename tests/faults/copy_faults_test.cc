// Copy and move when things go wrong: full and write-protected disks, I/O
// errors on demand, access denied, files changed behind the program's back,
// special files and names, and copies onto themselves. After every case the
// source, every file that was there before and the target directory are
// checked byte for byte: a failed copy leaves no partial file and no
// temporary, a failed move keeps its source.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/file_list.h"
#include "files/file_panel.h"
#include "ops/copy_move.h"
#include "platform/drives.h"
#include "tests/faults/fault_suite.h"
#include "tests/faults/scenes.h"
#include "tree/dir_tree.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr int kCopy = 0, kMove = 1;

const char* ModeName(int mode) { return mode == kCopy ? "copy" : "move"; }

// Bytes that differ from file to file and from block to block.
std::string Bytes(size_t n, unsigned seed) {
  std::string out(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

// Drives C and D; the disk below the scenario's root is read before the
// command and checked after it.
class CopyFaultTest : public FaultScene {
 protected:
  std::string d = s.MapDrive('D', "d");
  std::string root = s.Root().Path;

  void OnD(const std::string& rel, const std::string& bytes) { s.Root().WriteFile("d/" + rel, bytes); }

  // The drive prompt's answer, then the chooser: `downs` times Down, Enter.
  void Choose(char drive, int downs = 0) {
    s.Key(static_cast<uint8_t>(drive));
    for (int i = 0; i < downs; ++i) s.Ext(scan::Down);
    s.Key(kEnter);
  }
  // The error box, when the program next waits: its message is kept.
  void TakeError(std::string* message) {
    s.Then([message] { *message = ErrorText(); });
    s.Key(' ');
  }
  void TakeDiskFull(std::string* message) {
    s.Then([message] { *message = TrimRight(Scenario::Text(11, 10, 10)); });
    s.Key(' ');
  }

  // Lists the directory `path` of C, marks the entries named, runs
  // `meanwhile`, then copies or moves with the keys scripted so far; the
  // list left (a marked entry with "*").
  Names CopyMarked(const std::string& path, const std::set<std::string>& marked, int mode,
                   const std::function<void()>& meanwhile = {}) {
    Names left;
    WithList(path, [&] {
      for (DirEntry* e = FileList; e; e = e->Next) e->Marked = marked.count(e->Name.Str());
      if (meanwhile) meanwhile();
      CopyMarkedFiles(FileList, mode);
      for (DirEntry* e = FileList; e; e = e->Next) left.push_back(e->Name.Str() + (e->Marked ? "*" : ""));
    });
    return left;
  }
};

// ---- Full disks ----

// A file larger than the free space is refused before anything is written.
TEST_F(CopyFaultTest, DiskFullBeforeTheCopy) {
  TmpfsMount disk(d, "size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  File("big.bin", Bytes(100000, 1));
  File("small.txt", "small");
  for (int mode : {kCopy, kMove}) {
    FaultCase fc(std::string("full/") + ModeName(mode) + "-before", 20);
    DiskImage before = ReadDisk(root);
    std::string box;
    Choose('d');
    TakeDiskFull(&box);
    EXPECT_EQ(CopyMarked("\\", {"BIG.BIN", "SMALL.TXT"}, mode), (Names{"BIG.BIN*", "SMALL.TXT*"}));
    EXPECT_EQ(box, "Disk Full");
    ExpectDisk(fc, root, before);
  }
}

// The free-space test passes (the figure is taken from elsewhere) but the
// disk fills during the copy: the "Disk Full" box, no partial target, the
// file it was to replace and the source intact; a file before it is whole.
TEST_F(CopyFaultTest, DiskFullDuringTheCopy) {
  TmpfsMount disk(d, "size=128k");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  File("a.txt", Bytes(20000, 2));
  File("big.bin", Bytes(300000, 3));
  OnD("big.bin", "the old target");
  SetFreeSpaceSource([](char) -> int64_t { return int64_t{1} << 40; });
  for (int mode : {kCopy, kMove}) {
    FaultCase fc(std::string("full/") + ModeName(mode) + "-during", 20);
    fs::remove(d + "/a.txt");
    DiskImage before = ReadDisk(root);
    std::string box;
    Choose('d');
    TakeDiskFull(&box);
    Names left = CopyMarked("\\", {"A.TXT", "BIG.BIN"}, mode);
    EXPECT_EQ(left, mode == kCopy ? (Names{"A.TXT", "BIG.BIN*"}) : (Names{"BIG.BIN*"}));
    EXPECT_EQ(box, "Disk Full");
    DiskChanges changes;
    changes.File("d/a.txt", Bytes(20000, 2));
    if (mode == kMove) changes.Remove("c/a.txt");
    ExpectDisk(fc, root, before, changes);
  }
}

// ---- Write-protected disks ----

// Drive D, or C, is a read-only bind mount.
TEST_F(CopyFaultTest, ReadOnlyTargetOrSource) {
  File("a.txt", "to be copied");
  s.Root().WriteFile("ro/old.txt", "on the protected disk");
  for (int mode : {kCopy, kMove}) {
    FaultCase fc(std::string("read-only/") + ModeName(mode) + "-target", 20);
    BindMount ro(s.Root() / "ro", d, true);
    if (!ro.Mounted()) GTEST_SKIP() << ro.Why();
    DiskImage before = ReadDisk(root);
    std::string error;
    Choose('d');
    TakeError(&error);
    EXPECT_EQ(CopyMarked("\\", {"A.TXT"}, mode), (Names{"A.TXT*"}));
    EXPECT_EQ(error, "Disk is Write-Protected");
    ExpectDisk(fc, root, before);
  }
}

TEST_F(CopyFaultTest, ReadOnlySource) {
  s.Root().WriteFile("ro/a.txt", "on the protected disk");
  BindMount ro(s.Root() / "ro", c, true);
  if (!ro.Mounted()) GTEST_SKIP() << ro.Why();
  {
    // A move cannot erase its source: refused before anything is written.
    FaultCase fc("read-only/move-source", 20);
    DiskImage before = ReadDisk(root);
    std::string error;
    Choose('d');
    TakeError(&error);
    EXPECT_EQ(CopyMarked("\\", {"A.TXT"}, kMove), (Names{"A.TXT*"}));
    EXPECT_EQ(error, "Disk is Write-Protected");
    ExpectDisk(fc, root, before);
  }
  {
    // A copy only reads it.
    FaultCase fc("read-only/copy-source", 20);
    DiskImage before = ReadDisk(root);
    Choose('d');
    EXPECT_EQ(CopyMarked("\\", {"A.TXT"}, kCopy), (Names{"A.TXT"}));
    ExpectDisk(fc, root, before, DiskChanges().File("d/a.txt", "on the protected disk"));
  }
}

// ---- I/O errors on demand ----

// One run of halvex without a terminal under strace: the first file of C's
// root marked and copied or moved to D's root, `inject` failing on `path`
// (every call when path is empty).
class InjectedCopyTest : public CopyFaultTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!StraceWorks(&why)) GTEST_SKIP() << why;
  }

  void Prepare() {
    fs::remove_all(c);
    fs::remove_all(d);
    File("a.txt", Bytes(50000, 7));
    File("b.txt", "unmarked");
    OnD("old.txt", "already there");
  }
  std::vector<std::string> Argv(int mode, const std::vector<std::string>& strace) {
    std::string script = std::string("{Enter}o{Enter}") + (mode == kCopy ? "c" : "m") + "d{Enter}";
    return HeadlessArgv(script, {"C=" + c, "D=" + d}, false, strace);
  }

  // The number of the run's first write to a temporary among all its writes
  // (the sanitizers write too), from a run traced with decoded descriptors.
  std::string FirstWriteOfTheCopy(FaultCase& fc, int mode) {
    std::string log = root + "/strace.log";
    RunProcess(fc, Argv(mode, {"-y", "-e", "trace=write", "-o", log}));
    std::ifstream in(log);
    int writes = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.find(" write(") == std::string::npos) continue;
      ++writes;
      if (line.find("/.halvex-") != std::string::npos) break;
    }
    fs::remove(log);
    return std::to_string(writes);
  }

  // Copies or moves A.TXT of C's root to D's root with `inject` failing on
  // `path` (every call when path is empty): the program ends with the
  // report of `place`, and nothing on the disk has changed.
  void ExpectRunTimeError(const std::string& name, int mode, std::string inject,
                          const std::string& path, const std::string& place) {
    FaultCase fc(name, 30);
    Prepare();
    if (inject.find("when=COPY") != std::string::npos) {
      inject.replace(inject.find("COPY"), 4, FirstWriteOfTheCopy(fc, mode));
      Prepare();
    }
    DiskImage before = ReadDisk(root);
    std::vector<std::string> strace{"-e", "inject=" + inject};
    if (!path.empty()) strace.insert(strace.begin(), {"-P", path});
    ProgramRun run = RunProcess(fc, Argv(mode, strace));
    EXPECT_EQ(run.ExitCode, 161) << run.Err;
    EXPECT_EQ(run.Err, "Runtime error 161 at " + place + ".\n");
    ExpectDisk(fc, root, before);
  }
};

TEST_F(InjectedCopyTest, ReadWriteCloseAndEraseErrors) {
  std::string a = c + "/a.txt";
  for (int mode : {kCopy, kMove}) {
    std::string m = ModeName(mode);
    ExpectRunTimeError("io/" + m + "-read-error", mode, "read:error=EIO", a, "CopyBlocks");
    ExpectRunTimeError("io/" + m + "-write-error", mode, "write:error=EIO:when=COPY", "", "CopyBlocks");
    ExpectRunTimeError("io/" + m + "-source-close-error", mode, "close:error=EIO", a, "CopyFile");
    // The target takes its name at its close, by the run's only rename.
    ExpectRunTimeError("io/" + m + "-target-close-error", mode, "rename:error=EIO:when=1", "", "CopyFile");
  }
}

TEST_F(InjectedCopyTest, EraseErrorOfAMove) {
  FaultCase fc("io/move-erase-error", 30);
  File("a.txt", Bytes(50000, 8));
  DiskImage before = ReadDisk(root);
  ProgramRun run = RunProcess(
      fc, HeadlessArgv("{Enter}o{Enter}md{Enter}", {"C=" + c, "D=" + d}, false,
                       {"-P", c + "/a.txt", "-e", "inject=unlink,unlinkat:error=EIO"}));
  EXPECT_EQ(run.ExitCode, 161) << run.Err;
  EXPECT_EQ(run.Err, "Runtime error 161 at CopyFile.\n");
  ExpectDisk(fc, root, before, DiskChanges().File("d/a.txt", Bytes(50000, 8)));
}

}  // namespace
