/*
 * Runs the path layer against real directories and compares results with tables of expected codes,
 * names and orders. The walking tests follow the order the calls need: a path is split, StartPlace
 * finds its drive and first directory, WalkNames extends that place name by name, and the place is
 * then opened or turned into a host path. Splitting and errno mapping need no disk and are tested
 * as plain tables. Descriptors that a test opens are closed by the test itself.
 */
#include "platform/disk/host_paths.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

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

// A place walked into once is opened again only while each directory on the
// way is the one it was: gone, a link in its place or another directory of
// its name gives 3.
TEST_F(DiskTest, APlaceOpensOnlyThroughTheDirectoriesWalkedBefore) {
  struct Case {
    const char* Change;
    std::function<void(const std::string& root)> Make;
    int Code;
  } cases[] = {
      {"unchanged", [](const std::string&) {}, 0},
      {"removed", [](const std::string& r) { std::filesystem::remove_all(r + "/A"); }, 3},
      {"a link to another directory",
       [](const std::string& r) {
         // The old tree is renamed, not deleted, so its inode stays in use and a new A cannot be
         // given the same number.
         std::filesystem::rename(r + "/A", r + "/OLD");
         // The target is relative to the link's own directory, and OTHER holds a B too, so an open
         // that followed the link would succeed instead of giving 3.
         std::filesystem::create_directory_symlink("OTHER", r + "/A");
       },
       3},
      {"another directory of its name",
       [](const std::string& r) {
         std::filesystem::rename(r + "/A", r + "/OLD");
         std::filesystem::create_directories(r + "/A/B");
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Change);
    ResetDrives();
    std::filesystem::remove_all(Host("A"));
    // An earlier case may leave its first tree here; a non-empty OLD would make the next rename
    // throw.
    std::filesystem::remove_all(Host("OLD"));
    Dir("A/B");
    Dir("OTHER/B");
    MapC();
    DosPath path;
    ASSERT_EQ(ParseDosPath("\\A\\B", path), 0);
    Place place;
    ASSERT_EQ(StartPlace(path, place), 0);
    ASSERT_EQ(WalkNames(place, path, path.Names.size()), 0);
    int code = -1;
    // This open must succeed before the change: it lets the walk note inodes that no listing has
    // noted, which the second open compares.
    int fd = OpenPlace(place, true, &code);
    ASSERT_GE(fd, 0) << code;
    close(fd);
    c.Make(Root);
    fd = OpenPlace(place, true, &code);
    EXPECT_EQ(fd < 0 ? code : 0, c.Code);
    if (fd >= 0) close(fd);
  }
}

// Walks that follow one another down, up and across the tree each reach the
// directory their names name, as a walk of their own would.
TEST_F(DiskTest, EachWalkReachesItsDirectoryWhateverWalkCameBefore) {
  struct Case {
    const char* Path;
    const char* Host;  // "" for a walk that fails with 3
  } cases[] = {
      {"\\A\\B\\C", "A/B/C"}, {"\\A\\B", "A/B"},      {"\\A\\BB", "A/BB"},
      {"\\a\\b\\c", "A/B/C"}, {"\\A\\X\\C", ""},     {"\\A\\B\\..\\BB", "A/BB"},
      {"\\D", "D"},           {"\\A\\BB\\E", "A/BB/E"}, {"\\A\\B\\C", "A/B/C"},
  };
  Dir("A/B/C");
  Dir("A/BB/E");
  Dir("D");
  MapC();
  // Place is new in each round while the drive stays mapped, so one walk can affect the next only
  // through state kept outside Place. The order matters: B is followed by BB, which begins with
  // the same letter, and a walk that stops at X by one that goes up through "..".
  for (const Case& c : cases) {
    DosPath path;
    ASSERT_EQ(ParseDosPath(c.Path, path), 0);
    Place place;
    ASSERT_EQ(StartPlace(path, place), 0);
    int code = WalkNames(place, path, path.Names.size());
    if (*c.Host == '\0') {
      EXPECT_EQ(code, 3) << c.Path;
      continue;
    }
    ASSERT_EQ(code, 0) << c.Path;
    EXPECT_EQ(HostPathOf(place), Host(c.Host)) << c.Path;
  }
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
    // A failed parse is checked for its code alone, so the letter and names in those rows are not
    // compared.
    if (c.Code != 0) continue;
    EXPECT_EQ(p.Letter, c.Letter) << c.Path;
    EXPECT_EQ(p.FromRoot, c.FromRoot) << c.Path;
    EXPECT_EQ(p.Names, c.Names) << c.Path;
  }
}

// Byte order, unsigned, a name before the longer names it begins: names that
// share their first eight bytes or differ only after them among the rest.
TEST_F(DiskTest, AListingIsInByteOrderOfItsNames) {
  // This list is both the files made and the order expected. Compared as signed bytes, "\xc3"
  // would sort before "A"; ABCDEFGHZ precedes ABCDEFGZ because H is below Z at the eighth byte.
  const Strings names{"A",
                      "AB",
                      "ABCDEFGH",
                      "ABCDEFGH.1",
                      "ABCDEFGH.10",
                      "ABCDEFGHI",
                      "ABCDEFGHZ",
                      "ABCDEFGZ",
                      "B",
                      "a",
                      "abcdefgh",
                      "abcdefgh~",
                      "\x7f",
                      "\xc3\xa9t\xc3\xa9",
                      "\xc3\xa9t\xc3\xa9s",
                      "\xff"};
  for (const std::string& name : names) File(name);
  int fd = OpenHostDirectory(Root);
  ASSERT_GE(fd, 0);
  HostListing listing;
  ASSERT_EQ(ReadHostDirectory(fd, listing), 0);
  close(fd);
  Strings listed;
  for (const HostListing::Item& item : listing.Items) {
    listed.push_back(std::string(listing.NameOf(item)));
    // Each name in the pool is followed by a zero byte, which Len does not count.
    EXPECT_EQ(listing.Pool[item.At + item.Len], '\0');
  }
  EXPECT_EQ(listed, names);
}
