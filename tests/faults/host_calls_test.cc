// What the host calls themselves must never do, whatever the filesystem or
// the machine does meanwhile: mount something by looking at it, or end the
// program because no thread can be had.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/faults/fault_suite.h"
#include "tests/faults/scenes.h"

namespace {

namespace fs = std::filesystem;

// The calls of a traced run that look at an entry of a directory (a name
// relative to a directory descriptor) without AT_NO_AUTOMOUNT: each of them
// would mount an automount point it looked at.
std::vector<std::string> LooksThatMayMount(const std::string& log) {
  std::vector<std::string> found;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::string rest = line.substr(line.find(' ') + 1);  // after the process number
    bool looks = rest.starts_with("statx(") || rest.starts_with("newfstatat(");
    size_t quote = rest.find(", \"");
    bool relative = quote != std::string::npos && rest[quote + 3] != '/' && rest[quote + 3] != '"';
    if (looks && relative && rest.find("AT_NO_AUTOMOUNT") == std::string::npos)
      found.push_back(rest);
  }
  return found;
}

using HostCallTest = FaultScene;

// The scan and the file list look at directories, links, mount points and
// files; not one look could mount an automount point.
TEST_F(HostCallTest, NoLookAtAnEntryMounts) {
  std::string why;
  if (!StraceWorks(&why)) GTEST_SKIP() << why;
  FaultCase fc("automount/scan-and-list-never-mount", 30);
  File("sub/deep/f.txt", "f");
  File("sub/g", "g");
  Dirs(".hidden");
  fs::create_symlink("sub", Host("tosub"));
  fs::create_symlink("sub/g", Host("tog"));
  fs::create_symlink("sub", Host("to.sub"));  // a dotted name: its kind decides its name
  DiskImage before = ReadDisk(c);
  std::string log = s.Root() / "statx.log";
  ProgramRun run = RunProcess(
      fc, HeadlessArgv("{Enter}o{Esc}{Down}o{Esc}{Esc}", {"C=" + c}, false,
                       {"-e", "trace=statx,newfstatat", "-o", log}));
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(LooksThatMayMount(log), std::vector<std::string>{});
  fs::remove(log);
  ExpectDisk(fc, c, before);
}

// The screens of a run without the free-space figure (row 10 from column
// 50), which other programs change meanwhile.
std::vector<std::vector<std::string>> WithoutFreeSpace(const ProgramRun& run) {
  std::vector<std::vector<std::string>> screens = run.Screens();
  for (std::vector<std::string>& rows : screens) rows.at(9) = ScreenText(rows, 1, 10, 49);
  return screens;
}

// A user of its own, so that no other process counts against its limit.
constexpr int kLoneUser = 64321;

// As a user that may run one process, and so start no thread: the tree read
// (which reads ahead on threads) and the list of a directory of 2,100 files
// (looked at on threads) show what they show with threads to be had.
TEST_F(HostCallTest, NoThreadToBeHad) {
  if (getuid() != 0) GTEST_SKIP() << "the limit needs root, to run as another user";
  FaultCase fc("threads/none-to-be-had", 60);
  for (int i = 0; i < 2100; ++i)
    File("many/f" + std::to_string(i) + ".txt", std::string(i % 7, 'x'));
  File("a/b/c/d.txt", "d");
  File("a/e/f.txt", "f");
  Dirs("g/h");
  OpenForAll(c);
  DiskImage before = ReadDisk(c);
  const std::string script =
      "{Enter}{screen}{Down}{Down}{Down}{Down}{Down}{Down}{Down}o{screen}{PgDn}{screen}{Esc}{Esc}";
  std::vector<std::string> lone{"setpriv", "--reuid=" + std::to_string(kLoneUser),
                                "--regid=" + std::to_string(kLoneUser), "--clear-groups", "--",
                                // The leak check at the end needs a thread of its own.
                                "env", "ASAN_OPTIONS=detect_leaks=0"};
  std::vector<std::string> headless = HeadlessArgv(script, {"C=" + c}, false);
  lone.insert(lone.end(), headless.begin(), headless.end());
  std::vector<std::string> limited{"prlimit", "--nproc=1:1"};
  limited.insert(limited.end(), lone.begin(), lone.end());
  ProgramRun free = RunProcess(fc, lone), bound = RunProcess(fc, limited);
  EXPECT_EQ(free.ExitCode, 0) << free.Err;
  EXPECT_EQ(bound.ExitCode, 0) << bound.Err;
  ASSERT_EQ(free.Screens().size(), 3u) << free.Out;
  EXPECT_EQ(TrimRight(ScreenText(free.Screens()[1], 50, 6, 13)), "F0.TXT");
  EXPECT_EQ(WithoutFreeSpace(bound), WithoutFreeSpace(free));
  ExpectDisk(fc, c, before);
}

// The program itself under the same limit, with its speaker: no thread for
// the sound either, and it runs silent instead of refusing to start.
TEST_F(HostCallTest, NoThreadForTheSpeaker) {
  if (getuid() != 0) GTEST_SKIP() << "the limit needs root, to run as another user";
  FaultCase fc("threads/none-for-the-speaker", 30);
  Dirs("a/b");
  OpenForAll(c);
  DiskImage before = ReadDisk(c);
  TerminalRun run(fc, {"prlimit", "--nproc=1:1", "setpriv", "--reuid=" + std::to_string(kLoneUser),
                       "--regid=" + std::to_string(kLoneUser), "--clear-groups", "--", "env",
                       "ASAN_OPTIONS=detect_leaks=0", HalvexBinary(), "--drive", "C=" + c});
  ASSERT_TRUE(run.WaitFor([&] {
    return run.Screen.find("Enter to continue") != std::string::npos;
  })) << run.Err;
  run.Type("\r");
  ASSERT_TRUE(run.WaitFor([&] { return run.Screen.find("emove") != std::string::npos; }))
      << run.Err;
  run.Type("\x1b");
  EXPECT_EQ(run.Wait(), 0) << run.Err;
  ExpectDisk(fc, c, before);
}

}  // namespace
