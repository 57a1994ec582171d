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
    if (looks && relative && rest.find("AT_NO_AUTOMOUNT") == std::string::npos) found.push_back(rest);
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

}  // namespace
