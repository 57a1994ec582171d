// Copy and move when things go wrong: full and write-protected disks, I/O
// errors on demand, access denied, files changed behind the program's back,
// special files and names, and copies onto themselves. After every case the
// source, every file that was there before and the target directory are
// checked byte for byte: a failed copy leaves no partial file and no
// temporary, a failed move keeps its source.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/file_list/file_list.h"
#include "files/file_panel/file_panel.h"
#include "ops/copy_move/copy_move.h"
#include "platform/disk/drive_seam.h"
#include "platform/disk/drives.h"
#include "platform/short_names/short_names.h"
#include "tests/faults/fault_suite.h"
#include "tests/faults/scenes.h"
#include "tree/dir_tree/dir_tree.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;


const char* ModeName(CopyMode mode) { return mode == kCopy ? "copy" : "move"; }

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

  void OnD(const std::string& rel, const std::string& bytes) {
    s.Root().WriteFile("d/" + rel, bytes);
  }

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
  Names CopyMarked(const std::string& path, const std::set<std::string>& marked, CopyMode mode,
                   const std::function<void()>& meanwhile = {}) {
    Names left;
    WithList(path, [&] {
      for (DirEntry* e = FileList; e; e = e->Next) e->Marked = marked.count(e->Name.Str());
      if (meanwhile) meanwhile();
      CopyMarkedFiles(FileList, mode);
      for (DirEntry* e = FileList; e; e = e->Next)
        left.push_back(e->Name.Str() + (e->Marked ? "*" : ""));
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
  for (CopyMode mode : {kCopy, kMove}) {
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
  for (CopyMode mode : {kCopy, kMove}) {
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
  for (CopyMode mode : {kCopy, kMove}) {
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
  std::vector<std::string> Argv(CopyMode mode, const std::vector<std::string>& strace) {
    std::string script = std::string("{Enter}o{Enter}") + (mode == kCopy ? "c" : "m") + "d{Enter}";
    return HeadlessArgv(script, {"C=" + c, "D=" + d}, false, strace);
  }

  // The number of the run's first write to a temporary among all its writes
  // (the sanitizers write too), from a run traced with decoded descriptors.
  std::string FirstWriteOfTheCopy(FaultCase& fc, CopyMode mode) {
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
  void ExpectRunTimeError(const std::string& name, CopyMode mode, std::string inject,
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
  for (CopyMode mode : {kCopy, kMove}) {
    std::string m = ModeName(mode);
    ExpectRunTimeError("io/" + m + "-read-error", mode, "read:error=EIO", a, "CopyBlocks");
    ExpectRunTimeError("io/" + m + "-write-error", mode, "write:error=EIO:when=COPY", "",
                       "CopyBlocks");
    ExpectRunTimeError("io/" + m + "-source-close-error", mode, "close:error=EIO", a, "CopyFile");
    // The target takes its name at its close, by the run's only rename.
    ExpectRunTimeError("io/" + m + "-target-close-error", mode,
                       "renameat,renameat2:error=EIO:when=1", "", "CopyFile");
  }
}

TEST_F(InjectedCopyTest, EraseErrorOfAMove) {
  FaultCase fc("io/move-erase-error", 30);
  File("a.txt", Bytes(50000, 8));
  DiskImage before = ReadDisk(root);
  ProgramRun run = RunProcess(
      fc, HeadlessArgv("{Enter}o{Enter}md{Enter}", {"C=" + c, "D=" + d}, false,
                       // The erase is the only unlink in C's directory, held open.
                       {"-P", c, "-e", "inject=unlinkat:error=EIO"}));
  EXPECT_EQ(run.ExitCode, 161) << run.Err;
  EXPECT_EQ(run.Err, "Runtime error 161 at CopyFile.\n");
  ExpectDisk(fc, root, before, DiskChanges().File("d/a.txt", Bytes(50000, 8)));
}

// A move is flushed to the disk before its source is erased: a failed
// flush keeps the source and leaves no target.
TEST_F(InjectedCopyTest, FlushErrorOfAMove) {
  ExpectRunTimeError("io/move-flush-error", kMove, "fdatasync:error=EIO", "", "CopyFile");
}

// The source is replaced while it is copied (each of its reads slowed): the
// copy has the bytes that were read, and the file that took the source's
// name is not erased; the failed erase is reported as such.
TEST_F(InjectedCopyTest, AMoveKeepsASourceReplacedDuringTheCopy) {
  FaultCase fc("stale/move-source-replaced-during-the-copy", 30);
  Prepare();
  File("new.txt", "the newcomer");
  DiskImage before = ReadDisk(root);
  std::atomic<bool> ended = false;
  std::thread swap([&] {
    // The temporary is made before the first read of the source.
    auto copying = [&] {
      for (const auto& e : fs::directory_iterator(d))
        if (e.path().filename().string().starts_with(".halvex-")) return true;
      return false;
    };
    while (!ended && !copying()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ended) fs::rename(Host("new.txt"), Host("a.txt"));
  });
  ProgramRun run =
      RunProcess(fc, Argv(kMove, {"-P", Host("a.txt"), "-e", "inject=read:delay_enter=100000"}));
  ended = true;
  swap.join();
  EXPECT_EQ(run.ExitCode, 2) << run.Err;
  EXPECT_EQ(run.Err, "Runtime error 002 at CopyFile.\n");
  ExpectDisk(fc, root, before,
             DiskChanges()
                 .File("d/a.txt", Bytes(50000, 7))
                 .File("c/a.txt", "the newcomer")
                 .Remove("c/new.txt"));
}

void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// ---- Access denied ----

// Cases run as the unprivileged user: the first file of C's root marked and
// copied or moved to D's root. Prepare puts the files in place, as root.
struct DeniedCopy {
  const char* Case;
  int Mode;
  std::function<void(const std::string& c, const std::string& d)> Prepare;
};

void Own(const std::string& path, mode_t mode) {
  GiveToNobody(path);
  chmod(path.c_str(), mode);
}

const std::vector<DeniedCopy> kDeniedCopies = {
    {"access/copy-read-only-source", kCopy,
     [](const std::string& c, const std::string& d) {
       Write(c + "/a.txt", "read only");
       Own(c + "/a.txt", 0444);
       GiveToNobody(d);
     }},
    {"access/copy-unreadable-source", kCopy,
     [](const std::string& c, const std::string& d) {
       Write(c + "/a.txt", "write only");
       Own(c + "/a.txt", 0200);
       GiveToNobody(d);
     }},
    {"access/copy-into-unwritable-directory", kCopy,
     [](const std::string& c, const std::string&) { Write(c + "/a.txt", "readable"); }},
    {"access/copy-onto-read-only-target", kCopy,
     [](const std::string& c, const std::string& d) {
       Write(c + "/a.txt", "new");
       Write(d + "/a.txt", "old, read only");
       GiveToNobody(d);
       chmod((d + "/a.txt").c_str(), 0444);
     }},
    {"access/move-from-unwritable-directory", kMove,
     [](const std::string& c, const std::string& d) {
       Write(c + "/a.txt", "cannot leave");
       chmod((c + "/a.txt").c_str(), 0666);
       GiveToNobody(d);
     }},
    {"access/move-onto-read-only-target", kMove,
     [](const std::string& c, const std::string& d) {
       Write(c + "/a.txt", "new");
       GiveToNobody(c);
       Write(d + "/a.txt", "old, read only");
       GiveToNobody(d);
       chmod((d + "/a.txt").c_str(), 0444);
     }},
};

TEST_F(CopyFaultTest, AccessDeniedAsAnotherUser) {
  if (getuid() != 0) GTEST_SKIP() << "the access cases need root, to run as another user";
  for (const DeniedCopy& denied : kDeniedCopies) {
    SCOPED_TRACE(denied.Case);
    FaultCase fc(denied.Case, 30);
    for (const std::string& dir : {c, d}) {
      fs::remove_all(dir);
      fs::create_directories(dir);
      OpenForAll(dir);
    }
    denied.Prepare(c, d);
    DiskImage before = ReadDisk(root);
    std::string script = std::string("{Enter}o{Enter}") + (denied.Mode == kCopy ? "c" : "m") +
                         "d{Enter}{screen} {Esc}{Esc}";
    ProgramRun run = RunProcess(fc, HeadlessArgv(script, {"C=" + c, "D=" + d}, true));
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    std::vector<std::vector<std::string>> screens = run.Screens();
    ASSERT_EQ(screens.size(), 1u) << run.Out;
    EXPECT_EQ(ErrorText(screens[0]), "File Access Denied");
    ExpectDisk(fc, root, before);
  }
}

// Immutable files and directories stop root as well.
TEST_F(CopyFaultTest, ImmutableSourcesTargetsAndDirectories) {
  struct Frozen {
    const char* Case;
    CopyMode Mode;
    const char* Locked;  // below the scenario's root
  } cases[] = {
      {"access/copy-onto-immutable-target", kCopy, "d/a.txt"},
      {"access/move-immutable-source", kMove, "c/a.txt"},
      {"access/copy-into-immutable-directory", kCopy, "d"},
      {"access/move-from-immutable-directory", kMove, "c"},
  };
  File("a.txt", "source");
  OnD("a.txt", "old target");
  for (const Frozen& frozen : cases) {
    SCOPED_TRACE(frozen.Case);
    FaultCase fc(frozen.Case, 20);
    Immutable lock;
    std::string why;
    if (!lock.Add(s.Root() / frozen.Locked, &why)) GTEST_SKIP() << why;
    DiskImage before = ReadDisk(root);
    std::string error;
    Choose('d');
    TakeError(&error);
    EXPECT_EQ(CopyMarked("\\", {"A.TXT"}, frozen.Mode), (Names{"A.TXT*"}));
    EXPECT_EQ(error, "File Access Denied");
    ExpectDisk(fc, root, before);
  }
}

// ---- Changed behind the program's back ----

// A source changed between the listing and the copy: refused, and the file
// that took its place or its short name is neither copied nor moved.
TEST_F(CopyFaultTest, StaleSources) {
  struct Stale {
    const char* Case;
    CopyMode Mode;
    const char* Marked;
    std::function<void(const std::string& dir)> Change;
    const char* Error;
  } cases[] = {
      {"stale/copy-source-removed", kCopy, "A.TXT",
       [](const std::string& dir) { fs::remove(dir + "/a.txt"); }, "File Not Found"},
      {"stale/move-source-replaced-by-directory", kMove, "A.TXT",
       [](const std::string& dir) {
         fs::remove(dir + "/a.txt");
         Write(dir + "/a.txt/inside.txt", "inside");
       },
       "File Access Denied"},
      {"stale/copy-source-renamed", kCopy, "A.TXT",
       [](const std::string& dir) { fs::rename(dir + "/a.txt", dir + "/z.txt"); },
       "File Not Found"},
      {"stale/copy-source-replaced-by-fifo", kCopy, "A.TXT",
       [](const std::string& dir) {
         fs::remove(dir + "/a.txt");
         mkfifo((dir + "/a.txt").c_str(), 0644);
       },
       "File Access Denied"},
      {"stale/move-source-replaced-by-device", kMove, "A.TXT",
       [](const std::string& dir) {
         fs::remove(dir + "/a.txt");
         mknod((dir + "/a.txt").c_str(), S_IFCHR | 0666, makedev(1, 5));
       },
       "File Access Denied"},
      {"stale/copy-source-replaced-by-socket", kCopy, "A.TXT",
       [](const std::string& dir) {
         fs::remove(dir + "/a.txt");
         static std::unique_ptr<BoundSocket> sock;
         sock = std::make_unique<BoundSocket>(dir + "/a.txt");
       },
       "File Access Denied"},
      {"stale/move-new-file-takes-short-name", kMove, "LONGNA~1.TXT",
       [](const std::string& dir) {
         fs::remove(dir + "/longname1.txt");
         Write(dir + "/longname2.txt", "the newcomer");
       },
       "File Not Found"},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Stale& stale = cases[k];
    SCOPED_TRACE(stale.Case);
    FaultCase fc(stale.Case, 20);
    std::string dir = "case" + std::to_string(k + 1);
    File(dir + "/a.txt", "a");
    File(dir + "/longname1.txt", "long 1");
    DiskImage before;
    std::string error;
    Choose('d');
    TakeError(&error);
    Names left = CopyMarked(std::string("\\") + UpperCase(dir), {stale.Marked}, stale.Mode, [&] {
      stale.Change(Host(dir));
      before = ReadDisk(root);
    });
    EXPECT_EQ(error, stale.Error);
    EXPECT_NE(std::find(left.begin(), left.end(), std::string(stale.Marked) + "*"), left.end());
    ExpectDisk(fc, root, before);
  }
}

// The target directory changed after the chooser read its tree: the copy is
// refused, and a directory that took its short name gets nothing.
TEST_F(CopyFaultTest, StaleTargetDirectories) {
  struct Stale {
    const char* Case;
    std::function<void(const std::string& d)> Change;
  } cases[] = {
      {"stale/copy-target-directory-removed",
       [](const std::string& d) { fs::remove_all(d + "/dst"); }},
      {"stale/copy-target-directory-renamed-new-takes-short-name",
       [](const std::string& d) {
         fs::rename(d + "/dst", d + "/old");
         fs::create_directory(d + "/DST");
       }},
      {"stale/copy-target-directory-swapped-for-directory",
       [](const std::string& d) {
         fs::rename(d + "/dst", d + "/dst.old");
         Write(d + "/dst/a.txt", "the newcomer's own");
       }},
      {"stale/copy-target-directory-swapped-for-link",
       [](const std::string& d) {
         fs::rename(d + "/dst", d + "/dst.old");
         Write(d + "/other/a.txt", "the other directory's own");
         fs::create_directory_symlink("other", d + "/dst");
       }},
  };
  File("a.txt", "a");
  for (const Stale& stale : cases) {
    SCOPED_TRACE(stale.Case);
    FaultCase fc(stale.Case, 20);
    fs::remove_all(d);
    fs::create_directories(d + "/dst");
    DiskImage before;
    std::string error;
    s.Key('d');
    s.Then([&] {  // the chooser's tree has been read
      stale.Change(d);
      before = ReadDisk(root);
    });
    s.Ext(scan::Down);
    s.Key(kEnter);
    TakeError(&error);
    EXPECT_EQ(CopyMarked("\\", {"A.TXT"}, kCopy), (Names{"A.TXT*"}));
    EXPECT_EQ(error, "Path Not Found");
    ExpectDisk(fc, root, before);
  }
}

// ---- Special files and names ----


// Hidden entries that are no regular file (a hidden entry is listed), with
// the size 0 they are listed with: the walk passes over them (a copy clears
// their marks, a move takes them out of the list) and never opens them.
TEST_F(CopyFaultTest, SpecialFilesAreNeverOpened) {
  ASSERT_EQ(mkfifo(Host(".pipe").c_str(), 0644), 0);
  BoundSocket sock(Host(".sock"));
  ASSERT_EQ(mknod(Host(".zero").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
  fs::create_directory(Host("sub"));
  fs::create_symlink("sub", Host("todir"));
  fs::create_symlink("nowhere", Host(".dangling"));
  File("a.txt", "a file");
  const std::set<std::string> special = {"PIPE~1", "SOCK~1", "ZERO~1", "TODIR", "DANGLI~1"};
  for (CopyMode mode : {kCopy, kMove}) {
    FaultCase fc(std::string("special/") + ModeName(mode) + "-fifo-socket-device-links", 20);
    DiskImage before = ReadDisk(root);
    Choose('d');
    Names left = CopyMarked("\\", special, mode);
    EXPECT_EQ(left, mode == kCopy
                        ? (Names{"A.TXT", "DANGLI~1", "PIPE~1", "SOCK~1", "TODIR", "ZERO~1"})
                        : (Names{"A.TXT"}));
    EXPECT_EQ(s.KeysLeft(), 0u);
    ExpectDisk(fc, root, before);
  }
}

// A link to a file is copied as the file it names; a moved link goes, and
// the file it named stays.
TEST_F(CopyFaultTest, LinksToFilesAreCopiedAsTheirFiles) {
  File("a.txt", "named by the link");
  fs::create_symlink("a.txt", Host("tofile"));
  for (CopyMode mode : {kCopy, kMove}) {
    FaultCase fc(std::string("special/") + ModeName(mode) + "-link-to-file", 20);
    fs::remove(d + "/tofile");
    DiskImage before = ReadDisk(root);
    Choose('d');
    CopyMarked("\\", {"TOFILE"}, mode);
    DiskChanges changes;
    changes.File("d/tofile", "named by the link");
    if (mode == kMove) changes.Remove("c/tofile");
    ExpectDisk(fc, root, before, changes);
  }
}

// A target name that is a link to a file, on the drive or off it: the copy
// replaces the link itself, and the file it named is never written.
TEST_F(CopyFaultTest, ATargetLinkIsReplacedNotWrittenThrough) {
  struct Linked {
    const char* Case;
    const char* To;  // the link's target, from D's root
  } cases[] = {
      {"special/copy-onto-link-off-the-drive", "../outside/victim.txt"},
      {"special/copy-onto-link-on-the-drive", "b.txt"},
  };
  File("a.txt", "the copied bytes");
  s.Root().WriteFile("outside/victim.txt", "off the drive");
  OnD("b.txt", "on the drive");
  for (const Linked& linked : cases)
    for (CopyMode mode : {kCopy, kMove}) {
      std::string name = std::string(linked.Case) + "-" + ModeName(mode);
      SCOPED_TRACE(name);
      FaultCase fc(name, 20);
      File("a.txt", "the copied bytes");
      fs::remove(d + "/a.txt");
      fs::create_symlink(linked.To, d + "/a.txt");
      DiskImage before = ReadDisk(root);
      Choose('d');
      EXPECT_EQ(CopyMarked("\\", {"A.TXT"}, mode), mode == kCopy ? Names{"A.TXT"} : Names{});
      DiskChanges changes;
      changes.File("d/a.txt", "the copied bytes");
      if (mode == kMove) changes.Remove("c/a.txt");
      ExpectDisk(fc, root, before, changes);
    }
}

// Names no 8.3 name can hold keep their host names on the target; a target
// file that only shares the short name is another file and stays.
TEST_F(CopyFaultTest, OddNamesArriveUnderTheirOwnNames) {
  const std::vector<std::string> names = {"new\nline.txt", "caf\xc3\xa9 au lait.txt",
                                          "\xff\xfe.bin", std::string(251, 'n') + ".txt",
                                          "longname1.txt"};
  for (const std::string& name : names) File("odd/" + name, "bytes of " + name);
  OnD("longname_other.txt", "another file, the same short name");
  for (CopyMode mode : {kCopy, kMove}) {
    FaultCase fc(std::string("names/") + ModeName(mode) + "-odd-names", 20);
    for (const std::string& name : names) fs::remove(d + "/" + name);
    for (const std::string& name : names) File("odd/" + name, "bytes of " + name);
    DiskImage before = ReadDisk(root);
    std::set<std::string> all;
    Choose('d');
    WithList("\\ODD", [&] {
      for (DirEntry* e = FileList; e; e = e->Next) e->Marked = 1;
      CopyMarkedFiles(FileList, mode);
    });
    DiskChanges changes;
    for (const std::string& name : names) {
      changes.File("d/" + name, "bytes of " + name);
      if (mode == kMove) changes.Remove("c/odd/" + name);
    }
    ExpectDisk(fc, root, before, changes);
  }
}

// A copy onto the file itself, however the target is reached: refused
// before the target is created, the file intact.
TEST_F(CopyFaultTest, CopiesOntoThemselves) {
  std::string e = s.MapDrive('E', "c");  // another letter for C's directory
  File("a.txt", Bytes(30000, 9));
  ASSERT_EQ(link(Host("a.txt").c_str(), (d + "/a.txt").c_str()), 0);  // D holds a hard link
  BindMount bound(c, s.Root() / "f", false);
  if (!bound.Mounted()) GTEST_SKIP() << bound.Why();
  std::string f = s.MapDrive('F', "f");  // and F a bind mount of C
  for (CopyMode mode : {kCopy, kMove})
    for (char drive : {'c', 'e', 'd', 'f'}) {
      std::string name = std::string("same/") + ModeName(mode) + "-onto-itself-" + drive;
      SCOPED_TRACE(name);
      FaultCase fc(name, 20);
      DiskImage before = ReadDisk(root);
      std::string error;
      Choose(drive);
      TakeError(&error);
      EXPECT_EQ(CopyMarked("\\", {"A.TXT"}, mode), (Names{"A.TXT*"}));
      EXPECT_EQ(error, "File Access Denied");
      ExpectDisk(fc, root, before);
    }
}

// A source whose path was cut to 67 characters names another file: it is
// refused, and that other file is not copied.
TEST_F(CopyFaultTest, ACutSourcePathIsRefused) {
  const std::string sixty = "dirname1/dirname2/dirname3/dirname4/dirname5/dirname6/dirna";
  File(sixty + "/abcdefgh.txt", "long");
  File(sixty + "/abcdef", "other");
  for (CopyMode mode : {kCopy, kMove}) {
    FaultCase fc(std::string("limit/") + ModeName(mode) + "-cut-source-path", 20);
    DiskImage before = ReadDisk(root);
    std::string error;
    Choose('d');
    TakeError(&error);
    CopyMarked("\\DIRNAME1\\DIRNAME2\\DIRNAME3\\DIRNAME4\\DIRNAME5\\DIRNAME6\\DIRNA",
               {"ABCDEFGH.TXT"}, mode);
    EXPECT_EQ(error, "Path Not Found");
    ExpectDisk(fc, root, before);
  }
}

}  // namespace
