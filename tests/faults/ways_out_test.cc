// Ways out in the middle of disk work, and what the run leaves for the shell:
// Ctrl-C, Ctrl-Break and the ending signals between the blocks of a copy and
// during a scan, a second signal inside a block, the cwd file (relative,
// empty when C was not used, unwritable), and host names with control bytes
// printed outside the screen. The copy cases run halvex on a terminal of its
// own under strace, every read of the source slowed, and check the disk:
// no temporary, no partial target, a move keeps its source.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ops/copy_move/copy_move.h"
#include "shell/program/program.h"
#include "tests/faults/fault_suite.h"
#include "tests/faults/scenes.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDown = "\x1bOB";  // the Down key of xterm in keypad mode

// Bytes that change from block to block, so that a copy out of order shows.
std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 7808) & 0xff);
  return bytes;
}

bool HasTemporary(const std::string& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(".halvex-")) return true;
  return false;
}

// Drives C and D below the scenario's root, read before and checked after.
class WaysOutTest : public FaultScene {
 protected:
  std::string d = s.MapDrive('D', "d");
  std::string root = s.Root().Path;
  // What strace traced, outside the disk that is checked.
  std::string log =
      (fs::temp_directory_path() / ("halvex-ways-out-" + std::to_string(getpid()) + ".log"))
          .string();
  void TearDown() override { fs::remove(log); }

  // halvex on a terminal with C and D, under strace with these arguments
  // when they are not empty.
  std::vector<std::string> Argv(const std::vector<std::string>& strace,
                                const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv;
    if (!strace.empty()) {
      argv = {"strace", "-f", "-qq", "-o", log, "-E", "ASAN_OPTIONS=detect_leaks=0"};
      argv.insert(argv.end(), strace.begin(), strace.end());
      argv.push_back("--");
    }
    argv.insert(argv.end(), {HalvexBinary(), "--drive", "C=" + c, "--drive", "D=" + d, "--quiet"});
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
  }
  // The run started, once the title screen waits for its key: the terminal is
  // in raw mode only from then on.
  void WaitForTitle(TerminalRun& run) {
    ASSERT_TRUE(
        run.WaitFor([&] { return run.Screen.find("Enter to continue") != std::string::npos; }));
  }
  // Every read of the source file takes `us` microseconds longer.
  std::vector<std::string> SlowSource(int us) {
    return {"-P", c + "/big.bin", "-e", "inject=read:delay_enter=" + std::to_string(us)};
  }
};

// The keys that mark the root's only file and copy (c) or move (m) it to D's root.
std::string CopyKeys(CopyMode mode) {
  return std::string("o\r") + (mode == kCopy ? "c" : "m") + "d\r";
}

// Ctrl-Break typed while a file is copied is seen between two of its blocks:
// "^C" and 255, the file abandoned.
TEST_F(WaysOutTest, CtrlBreakBetweenBlocksAbandonsTheFile) {
  File("big.bin", Pattern(200000));
  for (CopyMode mode : {kCopy, kMove}) {
    FaultCase fc(
        std::string("break/ctrl-break-between-blocks-of-a-") + (mode == kCopy ? "copy" : "move"),
        30);
    DiskImage before = ReadDisk(root);
    s.StartIn('C');  // a break in a copy leaves the target drive current
    s.AdvanceClockOnRead(30);  // each block takes a while
    s.Keys("d");
    s.Key(kEnter);
    s.Later(3);  // the walk's look for a key, then two blocks
    s.Break();
    EXPECT_EQ(s.Run([&] {
      DirEntry* dir = NewDirEntry("\\");
      FileList = nullptr;
      BuildFileList(dir);
      delete dir;
      FileList->Marked = 1;
      CopyMarkedFiles(FileList, mode);
    }), 255);
    FreeProgramState();
    EXPECT_EQ(s.Report(), "^C");
    ExpectDisk(fc, root, before);
  }
}

// Ctrl-C and the ending signals during a slow copy or move: acted on between
// two blocks, long before the file could be whole; the disk as it was.
TEST_F(WaysOutTest, CtrlCAndSignalsBetweenBlocks) {
  std::string why;
  if (!StraceWorks(&why)) GTEST_SKIP() << why;
  File("big.bin", Pattern(400000));  // 52 blocks of a tenth of a second
  const struct {
    const char* Case;
    CopyMode Mode;
    int Signal;  // 0: Ctrl-C typed
    int ExitCode;
    const char* Err;
  } kCases[] = {
      {"break/ctrl-c-in-a-copy", kCopy, 0, 255, "^C\n"},
      {"break/ctrl-c-in-a-move", kMove, 0, 255, "^C\n"},
      {"break/sigterm-in-a-copy", kCopy, SIGTERM, 128 + SIGTERM, ""},
      {"break/sighup-in-a-move", kMove, SIGHUP, 128 + SIGHUP, ""},
  };
  for (const auto& k : kCases) {
    FaultCase fc(k.Case, 40);
    DiskImage before = ReadDisk(root);
    TerminalRun run(fc, Argv(SlowSource(100000)));
    WaitForTitle(run);
    run.Type("\r" + CopyKeys(k.Mode));
    ASSERT_TRUE(run.WaitFor([&] { return HasTemporary(d); })) << k.Case;
    if (k.Signal) run.Signal(k.Signal);
    else run.Type("\x03");
    EXPECT_EQ(run.Wait(), k.ExitCode) << k.Case;
    EXPECT_EQ(run.Err, k.Err) << k.Case;
    ExpectDisk(fc, root, before);
  }
}

// Ctrl-C during a slow scan ends it there, with "^C" and 255.
TEST_F(WaysOutTest, CtrlCDuringAScan) {
  std::string why;
  if (!StraceWorks(&why)) GTEST_SKIP() << why;
  std::string chain = "c";
  for (int i = 0; i < 30; ++i) s.Root().MakeDirs(chain += "/" + std::string(1, 'a' + i % 26));
  FaultCase fc("break/ctrl-c-in-a-scan", 40);
  DiskImage before = ReadDisk(root);
  // Each directory read takes two seconds: the scan would last a minute.
  TerminalRun run(fc,
                  Argv({"-e", "trace=getdents64", "-e", "inject=getdents64:delay_enter=1000000"}));
  WaitForTitle(run);
  run.Type("\r");
  ASSERT_TRUE(run.WaitFor([&] {
    std::ifstream traced(log);
    return std::string(std::istreambuf_iterator<char>(traced), {}).find("getdents64") !=
           std::string::npos;
  }));
  run.Type("\x03");
  EXPECT_EQ(run.Wait(), 255);
  EXPECT_EQ(run.Err, "^C\n");
  ExpectDisk(fc, root, before);
}

// Two signals inside one long block of a copy: the second ends the run in
// its handler, which still removes the temporary and writes the cwd file.
TEST_F(WaysOutTest, SecondSignalInsideABlock) {
  std::string why;
  if (!StraceWorks(&why)) GTEST_SKIP() << why;
  File("big.bin", Pattern(30000));
  FaultCase fc("break/second-signal-in-a-block", 40);
  std::string cwdFile = s.Root().Path + "/cwd";
  DiskImage before = ReadDisk(root);
  TerminalRun run(fc, Argv(SlowSource(3000000), {"--cwd-file", cwdFile}));
  WaitForTitle(run);
  run.Type("\rc" + CopyKeys(kMove));  // C on the root first: the cwd file names it
  ASSERT_TRUE(run.WaitFor([&] { return HasTemporary(d); }));
  run.Signal(SIGHUP);
  run.Signal(SIGTERM);
  int code = run.Wait();
  EXPECT_TRUE(code == 128 + SIGHUP || code == 128 + SIGTERM) << code;
  ExpectDisk(fc, root, before, DiskChanges().File("cwd", fs::canonical(c).string() + "\n"));
}

// ---- The cwd file ----

// A relative cwd file is the one of the start, though C changed directory;
// the file is empty when C was not used, also after a copy made the source
// drive's root current.
TEST_F(WaysOutTest, CwdFileIsTheStartsAndNamesWhatCChose) {
  Dirs("sub1");
  File("big.bin", "to copy");
  const struct {
    const char* Case;
    std::string Keys;
    std::string Holds;
    bool Copies;
  } kCases[] = {
      {"cwd-file/relative", std::string("\r") + kDown + "c\x1b",
       fs::canonical(c).string() + "/sub1\n", false},
      {"cwd-file/c-not-used", "\r\x1b", "", false},
      {"cwd-file/c-not-used-after-a-copy", "\r" + CopyKeys(kCopy), "", true},
  };
  for (const auto& k : kCases) {
    FaultCase fc(k.Case, 30);
    fs::remove(d + "/big.bin");
    DiskImage before = ReadDisk(root);
    TerminalRun run(fc, Argv({}, {"--cwd-file", "rel.txt"}), c);
    WaitForTitle(run);
    run.Type(k.Keys);
    if (k.Copies) {
      // Keys typed during the copy would end its walk: Esc Esc once it is
      // done, apart, so that they are not one Alt-Esc.
      EXPECT_TRUE(run.WaitFor([&] { return fs::exists(d + "/big.bin"); }));
      run.Type("\x1b");
      usleep(100000);
      run.Type("\x1b");
    }
    EXPECT_EQ(run.Wait(), 0) << k.Case;
    EXPECT_EQ(run.Err, "") << k.Case;
    DiskChanges changes;
    changes.File("c/rel.txt", k.Holds);
    if (k.Copies) changes.File("d/big.bin", "to copy");
    ExpectDisk(fc, root, before, changes);
    fs::remove(c + "/rel.txt");
  }
}

// A cwd file that cannot be written is reported, and the run ends with 1.
TEST_F(WaysOutTest, UnwritableCwdFileIsAnError) {
  const struct {
    const char* Case;
    std::string File;
    const char* Err;
  } kCases[] = {
      {"cwd-file/disk-full", "/dev/full",
       "halvex: cannot write the cwd file /dev/full: No space left on device\n"},
      {"cwd-file/a-directory", root, "Is a directory\n"},
  };
  for (const auto& k : kCases) {
    FaultCase fc(k.Case, 30);
    DiskImage before = ReadDisk(root);
    TerminalRun run(fc, Argv({}, {"--cwd-file", k.File}));
    WaitForTitle(run);
    run.Type("\rc\x1b");
    EXPECT_EQ(run.Wait(), 1) << k.Case;
    EXPECT_TRUE(run.Err.ends_with(k.Err)) << run.Err;
    ExpectDisk(fc, root, before);
  }
}

// ---- Names printed outside the screen ----

// A directory whose name holds control bytes (an OSC that retitles the
// terminal, a clear screen): the drive table and the message about a missing
// directory quote it as ls does, and no control byte but the line end is printed.
TEST_F(WaysOutTest, NamesWithControlBytesArePrintedQuoted) {
  FaultCase fc("names/control-bytes-printed-outside-the-screen", 30);
  std::string name = "t\x1b]0;owned\x07\x1b[2J";
  Dirs(name);
  std::string quotedTail = "t'$'\\033'']0;owned'$'\\a\\033''[2J'";
  DiskImage before = ReadDisk(root);
  ProgramRun table = RunProcess(fc, {HalvexBinary(), "--drive", "E=" + Host(name), "--drives"});
  ProgramRun missing = RunProcess(fc, {HalvexBinary(), "--drive", "E=" + Host(name) + "/gone"});
  EXPECT_EQ(table.ExitCode, 0);
  EXPECT_TRUE(table.Out.ends_with("  '" + fs::canonical(c).string() + "/" + quotedTail + "\n"))
      << table.Out;
  EXPECT_EQ(missing.ExitCode, 2);
  EXPECT_NE(missing.Err.find("'E=" + Host("") + "t'$'\\033'"), std::string::npos) << missing.Err;
  for (const std::string& printed : {table.Out, missing.Err})
    for (char ch : printed)
      EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << printed;
  ExpectDisk(fc, root, before);
}

}  // namespace
