/*
 * Runs DOS-style file operations against a scratch directory on the host and checks both the
 * numeric result codes and what is left on the host's disk. A test lays out host files, maps a
 * drive onto them, binds a FileVar to a DOS path and acts on it. The outcome of an operation is
 * not returned: it is fetched with TakeIoResult, which has to be called before the next operation
 * whose code matters. Several tests change state outside the FileVar, such as file flags, mounts,
 * resource limits or the umask, and must put it back before they end.
 */
#include "platform/disk/host_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <memory>

#include "tests/disk_fixture.h"

namespace {

// Opens with record size 1 and leaves the file open; f going out of scope closes it, so repeated
// calls do not pile up descriptors.
int OpenCode(const std::string& name) {
  FileVar f;
  BindFile(f, name);
  OpenFile(f, 1);
  return TakeIoResult();
}

int EraseCode(const std::string& name) {
  FileVar f;
  BindFile(f, name);
  EraseFile(f);
  return TakeIoResult();
}

// Writes content to a new or replaced file; the code of the first failure.
int WriteWhole(const std::string& name, const std::string& content) {
  // Record size 1 makes the count given to WriteBlock a count of bytes. A refused RewriteFile
  // returns early, so its code is not mixed up with that of a later write to a file that is not
  // open.
  FileVar f;
  BindFile(f, name);
  RewriteFile(f, 1);
  if (int code = TakeIoResult()) return code;
  int done;
  WriteBlock(f, content.data(), static_cast<int>(content.size()), done);
  CloseFile(f);
  return TakeIoResult();
}

// Sets or clears the host's immutable flag, which stops writing, renaming and removal even for
// root, where mode bits would not. False means chattr failed, for want of privilege or of support
// in the filesystem, and callers then skip the rest of their test.
bool Immutable(const std::string& host, bool on) {
  return system(("chattr " + std::string(on ? "+i " : "-i ") + host + " 2>/dev/null").c_str()) == 0;
}

}  // namespace

TEST_F(DiskTest, OpenFileRefusesWhatIsNoPlainWritableFile) {
  Dir("SUB");
  File("DATA.TXT", "data");
  ASSERT_EQ(mkfifo(Host("PIPE").c_str(), 0644), 0);  // opening must not wait for a writer
  std::filesystem::create_directory_symlink(Host("SUB"), Host("DIRLINK"));
  MapC();
  // Code 2 is for a missing last name and 3 for a way that cannot be walked, which includes a file
  // used as a directory and the empty last name after a trailing backslash. Something that exists
  // but is no regular file gives 5, and a letter with no drive gives 15.
  struct Case {
    const char* Name;
    int Code;
  } cases[] = {
      {"\\DATA.TXT", 0}, {"c:\\data.txt", 0}, {"\\SUB\\..\\DATA.TXT", 0},
      {"\\PIPE", 5},     {"\\SUB", 5},        {"\\DIRLINK", 5},
      {"\\NONE.TXT", 2}, {"\\NOPE\\DATA.TXT", 3}, {"\\DATA.TXT\\X", 3},
      {"\\SUB\\", 3},    {"Q:\\DATA.TXT", 15},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenCode(c.Name), c.Code) << c.Name;
  if (!Immutable(Host("DATA.TXT"), true)) GTEST_SKIP() << "chattr +i is not available";
  // The host lets an immutable file be opened for reading, so the 5 shows that OpenFile also
  // demands that the file be writable.
  EXPECT_EQ(OpenCode("\\DATA.TXT"), 5);  // attribute 1
  // The flag has to come off again, or the file could not be deleted when the scratch directory is
  // cleared.
  Immutable(Host("DATA.TXT"), false);
}

TEST_F(DiskTest, BlocksAreCountedInRecords) {
  File("TEN.BIN", "0123456789");
  MapC();
  FileVar f;
  BindFile(f, "\\TEN.BIN");
  // With records of 4 bytes the 10-byte file holds 10 / 4 = 2 whole records: the first read of two
  // takes 8 bytes, and the 2 bytes over never count as a record.
  OpenFile(f, 4);
  ASSERT_EQ(TakeIoResult(), 0);
  char buf[16] = {};
  int done = -1;
  ReadBlock(f, buf, 0, done);  // count 0 reads nothing
  EXPECT_EQ(done, 0);
  ReadBlock(f, buf, 2, done);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(std::string(buf, 8), "01234567");
  ReadBlock(f, buf, 2, done);  // two bytes are left: no whole record
  EXPECT_EQ(done, 0);
  ReadBlock(f, buf, 2, done);
  EXPECT_EQ(done, 0);
  // Using a file in the wrong direction gives 105 for a write and 104 for a read, but leaves it
  // open: the CloseFile that follows succeeds, and a second one gives 103 because nothing is open
  // any more.
  WriteBlock(f, buf, 1, done);  // opened for reading only
  EXPECT_EQ(TakeIoResult(), 105);
  CloseFile(f);
  EXPECT_EQ(TakeIoResult(), 0);
  CloseFile(f);
  EXPECT_EQ(TakeIoResult(), 103);
  ReadBlock(f, buf, 1, done);
  EXPECT_EQ(TakeIoResult(), 103);
  BindFile(f, "\\OUT.BIN");
  RewriteFile(f, 1);
  ASSERT_EQ(TakeIoResult(), 0);
  ReadBlock(f, buf, 1, done);  // opened for writing only
  EXPECT_EQ(TakeIoResult(), 104);
}

TEST_F(DiskTest, ATargetTakesItsNameOnlyWhenClosed) {
  File("OLD.TXT", "old content");
  ASSERT_EQ(chmod(Host("OLD.TXT").c_str(), 0640), 0);
  MapC();
  FileVar f;
  // The name is given in lower case on purpose: it must find OLD.TXT, and the replacement must
  // keep the spelling the host already has.
  BindFile(f, "\\old.txt");
  RewriteFile(f, 1);
  ASSERT_EQ(TakeIoResult(), 0);
  Strings during = HostNames();
  ASSERT_EQ(during.size(), 2u);
  // This counts on the names being in byte order, where '.' (46) comes before 'O' (79), so the
  // temporary is first.
  std::string temporary = during[0];
  EXPECT_EQ(temporary[0], '.');
  struct stat st;
  ASSERT_EQ(stat(Host(temporary).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Content("OLD.TXT"), "old content");  // untouched meanwhile
  int done;
  WriteBlock(f, "new", 3, done);
  EXPECT_EQ(done, 3);
  CloseFile(f);
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_EQ(HostNames(), (Strings{"OLD.TXT"}));
  EXPECT_EQ(Content("OLD.TXT"), "new");
  ASSERT_EQ(stat(Host("OLD.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // a replaced file keeps its mode
  // A new file is created under the name as given, with the usual mode.
  EXPECT_EQ(WriteWhole("\\new.txt", "fresh"), 0);
  EXPECT_EQ(Content("new.txt"), "fresh");
  ASSERT_EQ(stat(Host("new.txt").c_str(), &st), 0);
  // The umask can be read only by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the expected mode is 0666 & ~022 = 0644.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(DiskTest, RewriteRefusesBeforeWritingAnything) {
  Dir("SUB");
  ASSERT_EQ(mkfifo(Host("PIPE").c_str(), 0644), 0);
  File("KEEP.TXT", "keep");
  MapC();
  struct Case {
    const char* Name;
    int Code;
  } cases[] = {
      {"\\SUB", 5},     {"\\PIPE", 5},  {"\\NOPE\\X.TXT", 3},
      {"\\A B.TXT", 3}, {"\\SUB\\", 3}, {"Q:\\X", 15},
  };
  for (const Case& c : cases) EXPECT_EQ(WriteWhole(c.Name, "x"), c.Code) << c.Name;
  // The codes alone would not show a temporary made before the refusal and left behind; the
  // unchanged list of names does.
  EXPECT_EQ(HostNames(), (Strings{"KEEP.TXT", "PIPE", "SUB"}));
  EXPECT_TRUE(std::filesystem::is_empty(Host("SUB")));
  if (!Immutable(Host("KEEP.TXT"), true)) GTEST_SKIP() << "chattr +i is not available";
  EXPECT_EQ(WriteWhole("\\KEEP.TXT", "x"), 5);
  Immutable(Host("KEEP.TXT"), false);
  EXPECT_EQ(Content("KEEP.TXT"), "keep");
  EXPECT_EQ(HostNames(), (Strings{"KEEP.TXT", "PIPE", "SUB"}));
}

TEST_F(DiskTest, NoTemporaryIsLeftOnAnyWayOut) {
  File("KEEP.TXT", "keep");
  MapC();
  {
    FileVar f;  // dropped while written, as when the program ends early
    BindFile(f, "\\KEEP.TXT");
    RewriteFile(f, 1);
    int done;
    WriteBlock(f, "partial", 7, done);
  }
  // The end of the scope destroyed f without a CloseFile, so its temporary is gone and KEEP.TXT
  // was never replaced.
  EXPECT_EQ(HostNames(), (Strings{"KEEP.TXT"}));
  FileVar g;
  BindFile(g, "\\NEW.TXT");
  RewriteFile(g, 1);
  ASSERT_EQ(HostNames().size(), 2u);
  RemoveTemporaries();  // the program's exit paths
  EXPECT_EQ(HostNames(), (Strings{"KEEP.TXT"}));
  // The temporary of g was already removed while g was still open, so closing g here must cope
  // with a file that no longer has a name. It must not bring NEW.TXT into being either.
  BindFile(g, "\\KEEP.TXT");  // binding a name closes the file
  CloseFile(g);
  EXPECT_EQ(TakeIoResult(), 103);
  EXPECT_EQ(Content("KEEP.TXT"), "keep");
}

TEST_F(DiskTest, AWriteTheDiskCannotTakeIsAShortCount) {
  TmpfsMount small(Host("SMALL"), "size=64k");
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::string error;
  ASSERT_TRUE(MapDrives({{'S', Host("SMALL")}}, &error));
  StartDrives();
  FileVar f;
  BindFile(f, "S:\\BIG.BIN");
  RewriteFile(f, 1);
  ASSERT_EQ(TakeIoResult(), 0);
  // 256 KiB is four times what the disk holds, so the write has to stop part way. A full disk is
  // reported through done with code 0, and the next write, with no room at all, gives a count of
  // 0.
  std::string block(256 * 1024, 'x');
  int done;
  WriteBlock(f, block.data(), static_cast<int>(block.size()), done);
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_GT(done, 0);
  EXPECT_LT(done, static_cast<int>(block.size()));
  WriteBlock(f, block.data(), 10, done);
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_EQ(done, 0);
  BindFile(f, "");  // abandons the partial file
  // A working directory inside the mount would keep it busy and make a plain unmount fail.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_TRUE(std::filesystem::is_empty(Host("SMALL")));
}

TEST_F(DiskTest, AWritePastTheFileSizeLimitIsAShortCount) {
  MapC();
  FileVar f;
  BindFile(f, "\\LIMITED.BIN");
  RewriteFile(f, 1);
  ASSERT_EQ(TakeIoResult(), 0);
  struct rlimit saved, low;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  low = saved;
  // The host cuts a write that starts below the limit, so 1000 of the 5000 bytes go in. A write
  // starting at the limit raises SIGXFSZ, whose default action ends the process.
  low.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  std::string block(5000, 'x');
  int done;
  WriteBlock(f, block.data(), static_cast<int>(block.size()), done);
  int code = TakeIoResult();
  // The limit holds for the whole process, including a test log written to a file, so it is
  // restored before the results are checked.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(done, 1000);
}

TEST_F(DiskTest, EraseFileRules) {
  Dir("SUB");
  File("GONE.TXT");
  File("Long File Name.txt");
  std::filesystem::create_directory_symlink(Host("SUB"), Host("DIRLINK"));
  MapC();
  ASSERT_EQ(Names("\\*.*"), (Strings{"DIRLINK", "GONE.TXT", "LONG_F~1.TXT", "SUB"}) ) << "names";
  // The cases run in order and share one directory: the second GONE.TXT gives 2 because the first
  // erased it. Erasing DIRLINK removes the link itself, while the directory it points to stays, as
  // the list of names afterwards shows.
  struct Case {
    const char* Name;
    int Code;
  } cases[] = {
      {"\\GONE.TXT", 0}, {"\\GONE.TXT", 2}, {"\\long_f~1.txt", 0}, {"\\SUB", 5},
      {"\\DIRLINK", 0},  {"\\NOPE\\X", 3},  {"Q:\\X", 15},
  };
  for (const Case& c : cases) {
    FileVar f;
    BindFile(f, c.Name);
    EraseFile(f);
    EXPECT_EQ(TakeIoResult(), c.Code) << c.Name;
  }
  EXPECT_EQ(HostNames(), (Strings{"SUB"}));
  File("LOCKED.TXT");
  if (!Immutable(Host("LOCKED.TXT"), true)) GTEST_SKIP() << "chattr +i is not available";
  FileVar f;
  BindFile(f, "\\LOCKED.TXT");
  EraseFile(f);
  EXPECT_EQ(TakeIoResult(), 5);
  Immutable(Host("LOCKED.TXT"), false);
}

// On a write-protected disk a file is refused as on that disk (150), and a
// directory in its place as a directory anywhere (5).
TEST_F(DiskTest, EraseOnAWriteProtectedDisk) {
  TmpfsMount ro(Host("RO"), "size=64k");
  if (!ro.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  File("RO/A.TXT");
  Dir("RO/SUB");
  // The disk is protected only after its contents are made, since nothing could be created on it
  // later.
  ASSERT_TRUE(ro.MakeReadOnly());
  std::string error;
  ASSERT_TRUE(MapDrives({{'R', Host("RO")}}, &error)) << error;
  StartDrives();
  for (auto [name, code] : {std::pair{"R:\\A.TXT", 150}, {"R:\\SUB", 5}}) {
    FileVar f;
    BindFile(f, name);
    EraseFile(f);
    EXPECT_EQ(TakeIoResult(), code) << name;
  }
  EXPECT_TRUE(Exists("RO/A.TXT"));
  ASSERT_EQ(chdir("/"), 0);
}

// An erase in the directory of the erase before reuses the directory held
// for it only while each name on the way still leads there: a directory
// swapped meanwhile is never acted in.
TEST_F(DiskTest, AnEraseAfterAnotherSeesItsDirectorySwappedBetweenThem) {
  // In LAST and WAY a link stands where a directory was, and the walk refuses to follow it. In NEW
  // a real directory stands there, but its inode is not the one noted for the name; the renamed
  // directory still exists, so its inode number cannot have been reused.
  struct Case {
    std::string Sub;
    std::string Moved;  // renamed to Moved.OLD after the first erase
    bool Link;          // its name then a link to it, else a new directory
    int Code;
  } cases[] = {
      {"KEEP", "", false, 0},
      {"LAST", "LAST/INNER", true, 3},
      {"NEW", "NEW/INNER", false, 3},
      {"WAY", "WAY", true, 3},
  };
  for (const Case& c : cases) {
    Dir(c.Sub + "/INNER");
    File(c.Sub + "/INNER/A.TXT");
    File(c.Sub + "/INNER/B.TXT");
  }
  MapC();
  for (const Case& c : cases) {
    std::string dir = "\\" + c.Sub + "\\INNER\\";
    ASSERT_EQ(Names(dir + "*.*"), (Strings{".", "..", "A.TXT", "B.TXT"})) << c.Sub;
    // The first erase is what leaves the directory held; the change must come after it for the
    // second erase to meet a stale one.
    ASSERT_EQ(EraseCode(dir + "A.TXT"), 0) << c.Sub;
    std::string kept = c.Sub + "/INNER/B.TXT";
    if (!c.Moved.empty()) {
      std::filesystem::rename(Host(c.Moved), Host(c.Moved + ".OLD"));
      if (c.Link)
        std::filesystem::create_directory_symlink(Host(c.Moved + ".OLD"), Host(c.Moved));
      else
        Dir(c.Moved);
      // Follows B.TXT to where the rename took it: LAST/INNER/B.TXT becomes LAST/INNER.OLD/B.TXT,
      // and WAY/INNER/B.TXT becomes WAY.OLD/INNER/B.TXT.
      kept.replace(0, c.Moved.size(), c.Moved + ".OLD");
    }
    EXPECT_EQ(EraseCode(dir + "B.TXT"), c.Code) << c.Sub;
    EXPECT_EQ(Exists(kept), c.Code != 0) << c.Sub;
  }
}

// The same for the drive's own directory, changed between two erases in a
// directory just below it: renamed to OLD, with a link to it, a new
// directory, the held directory moved into a new one, or nothing in its
// place; or another disk mounted in its place, with a directory of the
// held one's name, or with the held one bound there.
TEST_F(DiskTest, AnEraseAfterAnotherSeesTheDrivesDirectoryChangedBetweenThem) {
  enum Change { kLink, kNewDir, kMovedIntoNew, kGone, kMountedOver, kBoundOver };
  // The drive's own directory may be reached through a link and may be a different directory, as
  // long as SUB below it is the one known; hence 0 for kLink and kMovedIntoNew. An empty new
  // directory has no SUB, so the walk gives 3. With the directory missing or on another device the
  // drive is not ready, which gives 152 before any walk.
  struct Case {
    Change What;
    int Code;
  } cases[] = {{kLink, 0},        {kNewDir, 3},       {kMovedIntoNew, 0},
               {kGone, 152},      {kMountedOver, 152}, {kBoundOver, 152}};
  for (const Case& c : cases) {
    std::string drive = "DRV" + std::to_string(c.What), old = drive + ".OLD";
    SCOPED_TRACE(drive);
    Dir(drive + "/SUB");
    File(drive + "/SUB/A.TXT");
    File(drive + "/SUB/B.TXT");
    MapC({{'D', Host(drive)}});
    ASSERT_EQ(Names("D:\\SUB\\*.*"), (Strings{".", "..", "A.TXT", "B.TXT"}));
    ASSERT_EQ(EraseCode("D:\\SUB\\A.TXT"), 0);
    std::filesystem::rename(Host(drive), Host(old));
    // Declared outside the branch so that the mount lasts until the end of this pass, past the
    // erase and the checks.
    std::unique_ptr<TmpfsMount> over;
    if (c.What == kLink) std::filesystem::create_directory_symlink(Host(old), Host(drive));
    if (c.What == kNewDir || c.What == kMovedIntoNew) Dir(drive);
    if (c.What == kMovedIntoNew) std::filesystem::rename(Host(old + "/SUB"), Host(drive + "/SUB"));
    if (c.What == kMountedOver || c.What == kBoundOver) {
      over = std::make_unique<TmpfsMount>(Host(drive), "size=64k");
      if (!over->Mounted()) continue;  // cannot mount a tmpfs here
      Dir(drive + "/SUB");
      File(drive + "/SUB/B.TXT", "another disk's");
    }
    // The bind gives the new SUB the same device and inode as the held one, so those two cannot
    // tell them apart; the mount it lies on can.
    bool bound = c.What == kBoundOver &&
                 mount(Host(old + "/SUB").c_str(), Host(drive + "/SUB").c_str(), nullptr, MS_BIND,
                       nullptr) == 0;
    EXPECT_EQ(EraseCode("D:\\SUB\\B.TXT"), c.Code);
    // While the bind is on, this path shows the held directory's files. It must come off before
    // the other disk's own B.TXT can be read below, and before that disk is unmounted.
    if (bound) umount2(Host(drive + "/SUB").c_str(), MNT_DETACH);
    // SUB went along with the renamed drive directory, except in kMovedIntoNew, where it was moved
    // back under the drive's name.
    std::string held = (c.What == kMovedIntoNew ? drive : old) + "/SUB/B.TXT";
    EXPECT_EQ(Exists(held), c.Code != 0);
    if (over) {
      EXPECT_EQ(Content(drive + "/SUB/B.TXT"), "another disk's");
    }
  }
}

TEST_F(DiskTest, TooManyOpenFiles) {
  File("DATA.TXT");
  MapC();
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  std::vector<int> held;
  struct rlimit low = saved;
  // Only the soft limit is lowered, so the process may raise it again without privilege.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  // Duplicates standard input until the host refuses, leaving no descriptor free for OpenFile; the
  // resulting EMFILE becomes code 4.
  for (int fd; (fd = dup(0)) >= 0;) held.push_back(fd);
  int code = OpenCode("\\DATA.TXT");
  // The descriptors are given back before the check, so that reporting a failure is not itself
  // short of them.
  for (int fd : held) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(code, 4);
}

namespace {

// Copies the file named src to the file named dst through RewriteCopy; the
// code of the first failure.
int CopyWhole(const std::string& src, const std::string& dst, bool keep) {
  // The source must be open before RewriteCopy, which takes its host name and facts from it. The
  // copy gets its name only when out is closed, so the code returned at the end covers that step.
  FileVar in, out;
  BindFile(in, src);
  OpenFile(in, 1);
  if (int code = TakeIoResult()) return code;
  BindFile(out, dst);
  RewriteCopy(out, in, keep, 1);
  if (int code = TakeIoResult()) return code;
  char buf[64];
  int done, written;
  // The loop ends after a pass that reads nothing, so the last WriteBlock has a count of 0; an
  // empty source thus still yields an empty copy.
  do {
    ReadBlock(in, buf, sizeof buf, done);
    WriteBlock(out, buf, done, written);
  } while (done > 0);
  CloseFile(in);
  CloseFile(out);
  return TakeIoResult();
}

mode_t ModeOf(const std::string& host) {
  struct stat st;
  EXPECT_EQ(stat(host.c_str(), &st), 0) << host;
  // The mask 07777 keeps the set-user, set-group and sticky bits as well as the permissions, so an
  // unexpected one fails the comparison.
  return st.st_mode & 07777;
}

bool Chattr(const std::string& flags, const std::string& host) {
  return system(("chattr " + flags + " '" + host + "' 2>/dev/null").c_str()) == 0;
}

// The process's umask, for one test.
struct Umask {
  mode_t saved;
  // One call both sets the new mask and returns the old one. The mask belongs to the process, so
  // the destructor restores it even when an assertion leaves the test early.
  explicit Umask(mode_t mask) : saved(umask(mask)) {}
  ~Umask() { umask(saved); }
};

}  // namespace

TEST_F(DiskTest, ACopyKeepsTheHostNameOfItsSource) {
  Dir("SRC");
  Dir("DST");
  File("SRC/Long Name.txt", "source");
  // Another host file that takes the same short name in the target.
  File("DST/Long Name Too.txt", "other");
  MapC();
  ASSERT_EQ(Names("\\SRC\\*.*"), (Strings{".", "..", "LONG_N~1.TXT"}));
  ASSERT_EQ(Names("\\DST\\*.*"), (Strings{".", "..", "LONG_N~1.TXT"}));
  // In DST the short name given belongs to "Long Name Too.txt", so going by it would overwrite the
  // wrong file. The copy takes the host name of its source instead and lands beside that file.
  EXPECT_EQ(CopyWhole("\\SRC\\LONG_N~1.TXT", "\\DST\\LONG_N~1.TXT", false), 0);
  EXPECT_EQ(HostNames("DST"), (Strings{"Long Name Too.txt", "Long Name.txt"}));
  EXPECT_EQ(Content("DST/Long Name.txt"), "source");
  EXPECT_EQ(Content("DST/Long Name Too.txt"), "other");
  // A second copy replaces the copy, still by its host name.
  File("SRC/Long Name.txt", "again");
  EXPECT_EQ(CopyWhole("\\SRC\\LONG_N~1.TXT", "\\DST\\LONG_N~1.TXT", false), 0);
  EXPECT_EQ(Content("DST/Long Name.txt"), "again");
  EXPECT_EQ(Content("DST/Long Name Too.txt"), "other");
}

TEST_F(DiskTest, ACopyOntoItselfIsRefusedBeforeAnythingIsWritten) {
  Dir("SUB");
  Dir("OTHER");
  File("SUB/DATA.TXT", "data");
  std::filesystem::create_symlink(Host("SUB/DATA.TXT"), Host("OTHER/DATA.TXT"));
  std::filesystem::create_directory_symlink(Host("SUB"), Host("ALIAS"));
  MapC({{'D', Host("SUB")}});
  // The same file by its own path, through a second drive letter and through a symbolic link.
  // Comparing the DOS paths would catch just the first, so the refusal has to rest on the identity
  // of the file.
  const char* targets[] = {"\\SUB\\DATA.TXT", "D:\\DATA.TXT", "\\OTHER\\DATA.TXT"};
  for (bool keep : {false, true})
    for (const char* target : targets) {
      EXPECT_EQ(CopyWhole("\\SUB\\DATA.TXT", target, keep), 5) << target;
      EXPECT_EQ(Content("SUB/DATA.TXT"), "data");
      EXPECT_EQ(HostNames("SUB"), (Strings{"DATA.TXT"}));  // no temporary
      EXPECT_EQ(HostNames("OTHER"), (Strings{"DATA.TXT"}));
    }
  // A hard link is the same file too.
  Dir("HARD");
  // No link is there to follow in this case: the two names are equals and share one device and
  // inode.
  ASSERT_EQ(link(Host("SUB/DATA.TXT").c_str(), Host("HARD/DATA.TXT").c_str()), 0);
  EXPECT_EQ(CopyWhole("\\SUB\\DATA.TXT", "\\HARD\\DATA.TXT", true), 5);
  EXPECT_EQ(Content("SUB/DATA.TXT"), "data");
}

TEST_F(DiskTest, PermissionBitsAndTimesOfACopy) {
  Umask mask(022);
  Dir("DST");
  File("NEW.TXT", "n");
  File("OLD.TXT", "o");
  File("DST/OLD.TXT", "replaced");
  File("MOVED.TXT", "m");
  File("DST/MOVED.TXT", "replaced");
  ASSERT_EQ(chmod(Host("NEW.TXT").c_str(), 0777), 0);
  ASSERT_EQ(chmod(Host("OLD.TXT").c_str(), 0755), 0);
  ASSERT_EQ(chmod(Host("DST/OLD.TXT").c_str(), 0640), 0);
  ASSERT_EQ(chmod(Host("MOVED.TXT").c_str(), 0741), 0);
  // The first entry is the access time and the second the modification time. The second has
  // nanoseconds, so a copy that kept whole seconds only would be found out.
  const struct timespec old[2] = {{1000000000, 0}, {1234567890, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("MOVED.TXT").c_str(), old, 0), 0);
  MapC();
  EXPECT_EQ(CopyWhole("\\NEW.TXT", "\\DST\\NEW.TXT", false), 0);
  // 0777 less the umask 022 is 0755. A file made by RewriteFile would start from 0666 and never be
  // executable.
  EXPECT_EQ(ModeOf(Host("DST/NEW.TXT")), 0755u);  // the source's bits less the umask
  EXPECT_EQ(CopyWhole("\\OLD.TXT", "\\DST\\OLD.TXT", false), 0);
  EXPECT_EQ(ModeOf(Host("DST/OLD.TXT")), 0640u);  // a replaced file keeps its own
  EXPECT_EQ(Content("DST/OLD.TXT"), "o");
  EXPECT_EQ(CopyWhole("\\MOVED.TXT", "\\DST\\MOVED.TXT", true), 0);
  EXPECT_EQ(ModeOf(Host("DST/MOVED.TXT")), 0741u);  // a move keeps its bits and times
  struct stat st;
  ASSERT_EQ(stat(Host("DST/MOVED.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(Content("DST/MOVED.TXT"), "m");
}

TEST_F(DiskTest, RewriteCopyNeedsAnOpenSource) {
  File("DATA.TXT", "data");
  MapC();
  FileVar closed, out;
  BindFile(closed, "\\DATA.TXT");
  BindFile(out, "\\COPY.TXT");
  // A source that was bound but never opened gives 103, and one open for writing gives 104. Either
  // way out is refused before a temporary is made for it.
  RewriteCopy(out, closed, false, 1);
  EXPECT_EQ(TakeIoResult(), 103);
  FileVar writing;
  BindFile(writing, "\\NEW.TXT");
  RewriteFile(writing, 1);
  RewriteCopy(out, writing, false, 1);
  EXPECT_EQ(TakeIoResult(), 104);
  EXPECT_EQ(HostNames().size(), 2u);  // DATA.TXT and the temporary of NEW.TXT only
}

TEST_F(DiskTest, TestEraseTellsWhatEraseFileWouldRefuse) {
  Dir("FREE");
  Dir("LOCKED");
  File("FREE/PLAIN.TXT", "p");
  File("FREE/APPEND.TXT", "a");
  File("LOCKED/INSIDE.TXT", "i");
  MapC();
  auto code = [](const std::string& name) {
    FileVar f;
    BindFile(f, name);
    OpenFile(f, 1);  // open or closed alike
    // Discards the code of the open, which fails for a missing name or a directory, so that the
    // code returned is that of TestErase alone.
    TakeIoResult();
    TestErase(f);
    return TakeIoResult();
  };
  EXPECT_EQ(code("\\FREE\\PLAIN.TXT"), 0);
  EXPECT_EQ(code("\\FREE\\NONE.TXT"), 2);
  EXPECT_EQ(code("\\FREE"), 5);
  // Removal is governed by more than write permission: an append-only file may not be unlinked,
  // and an immutable directory does not let its entries go.
  bool flags = Chattr("+a", Host("FREE/APPEND.TXT")) && Chattr("+i", Host("LOCKED"));
  if (flags) {
    EXPECT_EQ(code("\\FREE\\APPEND.TXT"), 5);  // readable and writable, but not removable
    EXPECT_EQ(code("\\LOCKED\\INSIDE.TXT"), 5);
  }
  // Cleared whether or not setting them worked, since the first may have been set when the second
  // failed.
  Chattr("-a", Host("FREE/APPEND.TXT"));
  Chattr("-i", Host("LOCKED"));
  EXPECT_EQ(HostNames("FREE"), (Strings{"APPEND.TXT", "PLAIN.TXT"}));  // nothing erased
  EXPECT_EQ(HostNames("LOCKED"), (Strings{"INSIDE.TXT"}));
  // The skip comes last so that the checks needing no flags have already run.
  if (!flags) GTEST_SKIP() << "chattr is not available";
}

TEST_F(DiskTest, AnAbandonedFileLeavesWhatItWasToReplace) {
  File("KEEP.TXT", "keep");
  MapC();
  FileVar f;
  BindFile(f, "\\KEEP.TXT");
  RewriteFile(f, 1);
  int done;
  WriteBlock(f, "partial", 7, done);
  ASSERT_EQ(HostNames().size(), 2u);
  // Ends the writing without giving the file its name, which is a success and not an error. It
  // also closes f, so a second call finds nothing open and gives 103.
  AbandonFile(f);
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_EQ(HostNames(), (Strings{"KEEP.TXT"}));
  EXPECT_EQ(Content("KEEP.TXT"), "keep");
  AbandonFile(f);
  EXPECT_EQ(TakeIoResult(), 103);
}
