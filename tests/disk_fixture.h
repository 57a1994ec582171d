// Test helpers for the disk layer: a temporary directory that tests fill
// with host entries and map as drives.
#ifndef HALVEX_TESTS_DISK_FIXTURE_H_
#define HALVEX_TESTS_DISK_FIXTURE_H_

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/disk/disk.h"
#include "platform/disk/drive_seam.h"
#include "platform/disk/drives.h"

class DiskTest : public ::testing::Test {
 protected:
  std::string Root;

  void SetUp() override {
    ResetDrives();
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    savedCwd_ = cwd;
    char tmpl[] = "/tmp/halvex-disk-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Root = tmpl;
  }
  void TearDown() override {
    RemoveTemporaries();
    ResetDrives();
    EXPECT_EQ(chdir(savedCwd_.c_str()), 0);
    std::filesystem::remove_all(Root);
  }

  std::string Host(const std::string& rel) const { return rel.empty() ? Root : Root + "/" + rel; }
  void Dir(const std::string& rel) const { std::filesystem::create_directories(Host(rel)); }
  void File(const std::string& rel, const std::string& content = "") const {
    std::ofstream(Host(rel), std::ios::binary) << content;
  }
  std::string Content(const std::string& rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& rel) const {
    return std::filesystem::exists(std::filesystem::symlink_status(Host(rel)));
  }
  /// Host names in a directory (sorted), to check that nothing else appeared.
  std::vector<std::string> HostNames(const std::string& rel = "") const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(Host(rel)))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  /// Maps C: to Root (and more drives when given) and starts outside them.
  void MapC(std::vector<DriveSpec> more = {}) {
    more.insert(more.begin(), DriveSpec{'C', Root});
    std::string error;
    ASSERT_TRUE(MapDrives(more, &error)) << error;
    ASSERT_EQ(chdir("/"), 0);
    StartDrives();
  }

  /// "NAME attr size" of every entry a search gives, in order.
  static std::vector<std::string> Search(const std::string& pattern, uint8_t mask) {
    std::vector<std::string> found;
    SearchRecord r;
    for (FindFirstEntry(pattern, mask, r); SearchStatus == 0; FindNextEntry(r))
      found.push_back(r.Name.Str() + " " + std::to_string(r.Attr) + " " + std::to_string(r.Size));
    return found;
  }
  /// The names only.
  static std::vector<std::string> Names(const std::string& pattern, uint8_t mask = kAttrAll) {
    std::vector<std::string> found;
    SearchRecord r;
    for (FindFirstEntry(pattern, mask, r); SearchStatus == 0; FindNextEntry(r))
      found.push_back(r.Name.Str());
    return found;
  }
  /// The first bytes of the file a DOS name leads to, read through the disk
  /// layer ("" with the code left pending when it cannot be opened).
  static std::string ReadThrough(const std::string& dosName) {
    FileVar f;
    BindFile(f, dosName);
    OpenFile(f, 1);
    if (PendingIoResult != 0) return "";
    char buf[64];
    int done = 0;
    ReadBlock(f, buf, sizeof buf, done);
    CloseFile(f);
    return std::string(buf, done);
  }
  /// The first status a search gives.
  static int FirstStatus(const std::string& pattern, uint8_t mask = kAttrAll) {
    SearchRecord r;
    FindFirstEntry(pattern, mask, r);
    return SearchStatus;
  }

 private:
  std::string savedCwd_;
};

using Strings = std::vector<std::string>;

/// A tmpfs mounted for one test (root only); Mounted() is false when the
/// machine does not allow it, and the test then skips.
class TmpfsMount {
 public:
  TmpfsMount(const std::string& dir, const std::string& options) : dir_(dir) {
    std::filesystem::create_directories(dir);
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~TmpfsMount() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  /// Makes the mount read-only (a bind mount of itself remounted).
  bool MakeReadOnly() {
    return mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// Pins the process to the first processor it may run on, for its lifetime.
class PinnedToOneProcessor {
 public:
  PinnedToOneProcessor() {
    EXPECT_EQ(sched_getaffinity(0, sizeof saved_, &saved_), 0);
    int first = 0;
    while (!CPU_ISSET(first, &saved_)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  }
  ~PinnedToOneProcessor() { EXPECT_EQ(sched_setaffinity(0, sizeof saved_, &saved_), 0); }
  const cpu_set_t& Saved() const { return saved_; }

 private:
  cpu_set_t saved_;
};

#endif  // HALVEX_TESTS_DISK_FIXTURE_H_
