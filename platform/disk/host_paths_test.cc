#include "platform/disk/host_paths.h"

#include <cerrno>

#include "tests/disk_fixture.h"

TEST(HostCodes, EveryHostFailureHasItsCode) {
  struct Case {
    int Errno;
    int Code;
  } cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},   {EMFILE, 4},    {ENFILE, 4},
      {EACCES, 5},  {EPERM, 5},   {EEXIST, 5},       {ENOTEMPTY, 5}, {EISDIR, 5},  {ETXTBSY, 5},
      {ENOSPC, 5},  {EDQUOT, 5},  {EROFS, 150},      {EIO, 161},   {EBUSY, 162},   {EXDEV, 162},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeOfErrno(c.Errno), c.Code) << c.Errno;
  EXPECT_EQ(DirCodeOfErrno(ENOENT), 3);
  EXPECT_EQ(DirCodeOfErrno(EACCES), 5);
}

TEST_F(DiskTest, AMissingFileIs2AndAMissingDirectoryOnTheWayIs3) {
  Dir("SUB");
  EXPECT_EQ(FileCodeOfErrno(ENOENT, Host("SUB")), 2);
  EXPECT_EQ(FileCodeOfErrno(ENOENT, Host("GONE")), 3);
  EXPECT_EQ(FileCodeOfErrno(EIO, Host("SUB")), 161);
}

TEST(DosPaths, TakenApart) {
  struct Case {
    std::string Path;
    int Code;
    char Letter;
    bool FromRoot;
    Strings Names;
  } cases[] = {
      {"", 0, 0, false, {}},
      {"C:", 0, 'C', false, {}},
      {"d:\\", 0, 'd', true, {}},
      {"\\DOS\\WORK", 0, 0, true, {"DOS", "WORK"}},
      {"C:DOS\\", 0, 'C', false, {"DOS", ""}},
      {"..\\.\\X", 0, 0, false, {"..", ".", "X"}},
      {std::string(67, 'A'), 3, 0, false, {}},
      {"C:" + std::string(67, 'A'), 3, 'C', false, {}},
      {"C:" + std::string(65, 'A'), 3, 0, false, {}},  // 67 with its drive
      {"C:\\" + std::string(64, 'A'), 3, 0, false, {}},
      {"C:\\" + std::string(63, 'A'), 0, 'C', true, {std::string(63, 'A')}},
      {"\\" + std::string(63, 'A') + "\\*.", 0, 0, true, {std::string(63, 'A'), "*."}},
      {"\\" + std::string(64, 'A') + "\\*", 3, 0, false, {}},  // a pattern that was cut
      {"\\" + std::string(62, 'A') + "\\*.*", 0, 0, true, {std::string(62, 'A'), "*.*"}},
  };
  for (const Case& c : cases) {
    DosPath p;
    EXPECT_EQ(ParseDosPath(c.Path, p), c.Code) << c.Path;
    if (c.Code != 0) continue;
    EXPECT_EQ(p.Letter, c.Letter) << c.Path;
    EXPECT_EQ(p.FromRoot, c.FromRoot) << c.Path;
    EXPECT_EQ(p.Names, c.Names) << c.Path;
  }
}
