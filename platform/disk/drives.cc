#include "platform/disk/drives.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "platform/disk/disk.h"
#include "platform/disk/drive_seam.h"
#include "platform/disk/drive_table.h"
#include "platform/disk/host_paths.h"
#include "platform/disk/listing_memory.h"
#include "platform/runtime/terminal_quote.h"
#include "platform/short_names/short_names.h"

namespace {

std::array<std::unique_ptr<Drive>, 26> Drives;
char ActiveLetter = 0;
std::function<int64_t(char letter)> FreeSpaceSource;

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

void ForgetDrives() {
  for (auto& d : Drives) d.reset();
  ActiveLetter = 0;
}

// Maps one drive to a host directory that is known to exist.
void AddDrive(char letter, const std::string& hostDir, const struct stat& st) {
  auto drive = std::make_unique<Drive>();
  drive->Letter = letter;
  drive->HostDir = hostDir;
  drive->Device = st.st_dev;
  drive->Root = RootTable(hostDir);
  Drives[letter - 'A'] = std::move(drive);
}

// The canonical form of a directory for a drive, or false with the reason.
bool CanonicalDir(const std::string& dir, std::string* canonical, struct stat* st,
                  std::string* why) {
  char resolved[PATH_MAX];
  if (!realpath(dir.c_str(), resolved) || stat(resolved, st) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st->st_mode)) {
    *why = "not a directory";
    return false;
  }
  *canonical = resolved;
  return true;
}

// True when path lies in dir or is dir (both absolute and canonical).
bool PathHolds(const std::string& dir, const std::string& path) {
  if (dir == "/") return true;
  return path.compare(0, dir.size(), dir) == 0 &&
         (path.size() == dir.size() || path[dir.size()] == '/');
}

// One line of a mount table: device, mount point, type ("\040" and the like
// stand for blanks and other bytes).
struct MountLine {
  std::string Source, Point, Type;
};

std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      out += static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// A filesystem that can be a drive: backed by a block device, and not an image.
bool IsDiskFilesystem(const MountLine& m) {
  static const std::set<std::string> images = {"squashfs", "erofs", "cramfs", "romfs"};
  return m.Source.rfind("/dev/", 0) == 0 && !images.count(m.Type);
}

// The lines of a mount table, the last mount of each mount point only.
bool ReadMountTable(const std::string& file, std::vector<MountLine>* lines) {
  std::ifstream in(file);
  if (!in) return false;
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    MountLine m;
    if (!(fields >> m.Source >> m.Point >> m.Type)) continue;
    m.Source = Unescape(m.Source);
    m.Point = Unescape(m.Point);
    std::erase_if(*lines, [&](const MountLine& l) { return l.Point == m.Point; });
    lines->push_back(m);
  }
  return true;
}

// The chain of bindings of a host directory below a drive's directory; stops
// at the first level that cannot be read.
std::vector<uint32_t> ChainOf(Drive& drive, const std::string& hostPath) {
  Place place{&drive, {}};
  std::string_view rest =
      std::string_view(hostPath).substr(drive.HostDir == "/" ? 0 : drive.HostDir.size());
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the "/"
    size_t slash = rest.find('/');
    int code;
    uint32_t binding = LookUpHostName(place, rest.substr(0, slash), &code);
    if (binding == kNoBinding) break;
    place.Chain.push_back(binding);
    rest = slash == std::string_view::npos ? "" : rest.substr(slash);
  }
  return place.Chain;
}

// The drive that holds the working directory on its own filesystem, the
// deepest such; null when none does.
Drive* DriveHolding(const std::string& cwd) {
  struct stat st;
  if (stat(cwd.c_str(), &st) != 0) return nullptr;
  Drive* best = nullptr;
  for (auto& d : Drives)
    if (d && d->Device == st.st_dev && PathHolds(d->HostDir, cwd) &&
        (!best || d->HostDir.size() > best->HostDir.size()))
      best = d.get();
  return best;
}

}  // namespace

Drive* DriveOf(char letter) {
  letter = UpperLetter(letter);
  return IsLetter(letter) ? Drives[letter - 'A'].get() : nullptr;
}

Drive* ActiveDrive() { return ActiveLetter ? DriveOf(ActiveLetter) : nullptr; }

void MakeActive(Drive* drive) {
  ActiveLetter = drive->Letter;
  FollowCurrentDir();
}

void FollowCurrentDir() {
  if (Drive* d = ActiveDrive()) {
    // A directory that has gone leaves the process where it was.
    ChangeToPlace(Place{d, d->Current});
  }
}

int DriveReadyCode(const Drive& drive, struct stat* seen) {
  return HostDirReadyCode(drive.HostDir, drive.Device, seen);
}

int HostDirReadyCode(const std::string& hostDir, uint64_t device, struct stat* seen) {
  struct stat own;
  struct stat& st = seen ? *seen : own;
  if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != device ||
      !MayReadHostDir(hostDir))
    return 152;
  return 0;
}

bool ReadyLookLeavesOutPermissions() {
  // Root may read every directory: the look at the permissions is for others.
  static const bool privileged = geteuid() == 0;
  return privileged;
}

bool MayReadHostDir(const std::string& hostDir) {
  return ReadyLookLeavesOutPermissions() || access(hostDir.c_str(), R_OK | X_OK) == 0;
}

int64_t FreeSpaceOf(const Drive& drive) {
  if (DriveReadyCode(drive) != 0) return -1;
  if (FreeSpaceSource) return FreeSpaceSource(drive.Letter);
  struct statvfs vfs;
  if (statvfs(drive.HostDir.c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

bool IsRootOrCurrentDir(const std::string& hostPath) {
  for (auto& d : Drives)
    if (d && (d->HostDir == hostPath || HostPathOf(*d, d->Current) == hostPath)) return true;
  return false;
}

std::string HostPathOf(const Drive& drive, const std::vector<uint32_t>& chain) {
  // Made in a string whose room stays from one path to the next, then copied
  // at its size: each name is looked up once.
  thread_local std::string path;
  path = drive.HostDir;
  for (uint32_t binding : chain) {
    if (path.back() != '/') path += '/';
    path += BoundHost(binding);
  }
  return path;
}

std::string DosPathOf(const std::vector<uint32_t>& chain) {
  if (chain.empty()) return "\\";
  std::string path;
  for (uint32_t binding : chain) {
    path += '\\';
    path += BoundShort(binding).View();
  }
  return path;
}

bool MapDrives(const std::vector<DriveSpec>& drives, std::string* error) {
  ForgetDrives();
  for (const DriveSpec& option : drives) {
    std::string given = QuoteForTerminal(std::string(1, option.Letter) + "=" + option.HostDir);
    char letter = UpperLetter(option.Letter);
    std::string dir, why;
    struct stat st;
    if (!IsLetter(letter)) {
      *error = "--drive " + given + ": the drive letter must be A to Z";
    } else if (Drives[letter - 'A']) {
      *error = "--drive " + given + ": drive " + letter + ": is given twice";
    } else if (!CanonicalDir(option.HostDir, &dir, &st, &why)) {
      *error = "--drive " + given + ": " + why;
    } else {
      AddDrive(letter, dir, st);
      continue;
    }
    ForgetDrives();
    return false;
  }
  return true;
}

bool MapDefaultDrives(const std::string& mountTable, std::string* error) {
  ForgetDrives();
  std::vector<MountLine> mounts;
  if (!ReadMountTable(mountTable, &mounts)) {
    *error =
        "cannot read the mount table " + QuoteForTerminal(mountTable) + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (stat("/", &st) != 0) {
    *error = std::string("cannot read /: ") + std::strerror(errno);
    return false;
  }
  AddDrive('C', "/", st);
  std::set<std::string> lettered;  // filesystems (by device) that have a letter
  for (const MountLine& m : mounts)
    if (m.Point == "/") lettered.insert(m.Source);
  std::sort(mounts.begin(), mounts.end(),
            [](const MountLine& a, const MountLine& b) { return a.Point < b.Point; });
  char next = 'D';
  for (const MountLine& m : mounts) {
    if (next > 'Z') break;
    if (m.Point == "/" || !IsDiskFilesystem(m) || lettered.count(m.Source)) continue;
    // A mount of a single file is no drive.
    if (stat(m.Point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    lettered.insert(m.Source);
    AddDrive(next++, m.Point, st);
  }
  return true;
}

void StartDrives() {
  for (auto& d : Drives)
    if (d) d->Current.clear();
  char cwd[PATH_MAX];
  Drive* home = getcwd(cwd, sizeof cwd) ? DriveHolding(cwd) : nullptr;
  if (home) {
    home->Current = ChainOf(*home, cwd);
    while (DosPathOf(home->Current).size() > kMaxCurrentDir) home->Current.pop_back();
    MakeActive(home);
    return;
  }
  for (auto& d : Drives)
    if (d) {
      MakeActive(d.get());
      return;
    }
}

std::string DriveTableText() {
  std::string text;
  for (auto& d : Drives) {
    if (!d) continue;
    int64_t free = FreeSpaceOf(*d);
    char line[64];
    std::snprintf(line, sizeof line, "%c:  %20s  ", d->Letter,
                  free < 0 ? "not ready" : std::to_string(free).c_str());
    text += line + QuoteForTerminal(d->HostDir) + "\n";
  }
  return text;
}

std::string CurrentHostDir() {
  Drive* d = ActiveDrive();
  return d ? HostPathOf(*d, d->Current) : "";
}

namespace {

// The chosen directory twice: the new path is written into the copy not in
// use, and only then does the index turn to it, so that a signal handler
// always reads a whole path.
std::unique_ptr<char[]> chosenDirs[2];
volatile sig_atomic_t chosenIndex = -1;

}  // namespace

void KeepChosenDir() {
  int next = chosenIndex == 0 ? 1 : 0;
  std::string path = CurrentHostDir();
  chosenDirs[next] = std::make_unique<char[]>(path.size() + 1);
  path.copy(chosenDirs[next].get(), path.size());
  chosenDirs[next][path.size()] = '\0';
  chosenIndex = next;
}

const char* ChosenHostDir() { return chosenIndex < 0 ? "" : chosenDirs[chosenIndex].get(); }

void SetFreeSpaceSource(std::function<int64_t(char letter)> source) {
  FreeSpaceSource = std::move(source);
}

void ResetDrives() {
  ReadSubdirectoriesAhead(false);
  chosenIndex = -1;
  ForgetDrives();
  FreeSpaceSource = nullptr;
  ForgetShortNames();
  ForgetListings();
  PendingIoResult = 0;
  SearchStatus = 0;
}
