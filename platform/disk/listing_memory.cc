#include "platform/disk/listing_memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "platform/disk/disk.h"
#include "platform/disk/host_paths.h"
#include "platform/disk/read_ahead.h"
#include "platform/short_names/short_names.h"

// FAT keeps modification times to 2 s, the coarsest clock of the local
// filesystems below; the others take their times from the kernel's coarse
// clock (a few milliseconds a tick), which the look at a directory reads too.
// A directory changed less than this before it was read may change again
// with its times as they were.
int64_t RacyListingMargin = 2'000'000'000;

namespace {

constexpr uint8_t kLinkFlag = 0x80;  // beside the attribute bits

std::atomic<uint64_t> listingsRead{0};

// Local filesystems that give a directory new times whenever its entries or
// its permissions change. Pseudo filesystems (/proc) do not, and a network
// filesystem answers from a cache of its own.
bool IsKeepingTimes(const struct statfs& fs) {
  switch (static_cast<uint32_t>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case ISOFS_SUPER_MAGIC:
    case SQUASHFS_MAGIC:
    case EROFS_SUPER_MAGIC_V1:
      return true;
    default:
      return false;
  }
}

// What this thread last learnt of a device's filesystem, under the mount
// table's generation then. A device keeps its filesystem while it is
// mounted, and a mount or unmount gives a new generation before anything
// read under the old one is recalled.
struct KnownFilesystem {
  uint32_t Mounts = 0;
  dev_t Device = 0;
  bool KeepsTimes = false;
};
thread_local KnownFilesystem known;

bool KeepsDirectoryTimes(int dirFd, dev_t device, uint32_t mounts) {
  if (known.Mounts == mounts && known.Device == device) return known.KeepsTimes;
  struct statfs fs;
  if (fstatfs(dirFd, &fs) != 0) return false;
  known = KnownFilesystem{mounts, device, IsKeepingTimes(fs)};
  return known.KeepsTimes;
}

int64_t Nanoseconds(const statx_timestamp& t) { return t.tv_sec * 1'000'000'000 + t.tv_nsec; }

// One directory remembered: its proof, and its entries at First in the
// entry arrays (those its search gave, then the links that did not match).
// The proof's inode is the one its binding holds (BoundInode), which a walk
// into the directory must find too: kept once.
struct Remembered {
  uint32_t First;  // kForgotten once forgotten
  uint32_t Count;
  int64_t Modified;
  int64_t Changed;
};
constexpr uint32_t kForgotten = UINT32_MAX;

// What the tree read under way found of a remembered directory, looked at
// ahead of its search.
enum : uint8_t { kUnproven, kUnchanged, kChanged };

// An entry's Binding is, for a link whose name did not match, the place of
// its name in LinkNames (it has no binding).
constexpr uint8_t kOtherLinkFlag = 0x40;  // beside the attribute bits, with kLinkFlag

// The directories are found by their binding numbers: one number for each
// binding up to the latest remembered directory's, rather than a hash
// table's two to four slots and a key in each record (in a tree nearly
// every binding is a remembered directory).
struct Memory {
  std::vector<uint32_t> DirOf;  // by binding: index in Dirs + 1, 0 none
  std::vector<Remembered> Dirs;
  std::vector<uint8_t> Proven;  // by Dirs
  std::vector<uint32_t> Bindings;
  std::vector<uint8_t> Attrs;  // with kLinkFlag for a link
  std::string LinkNames;       // each ending in a zero
  size_t Unused = 0;  // entries no directory holds any more
  // The mount table, watched from the first tree read on; Generation counts
  // its changes seen, and is what a proof saw while watched (0 unwatched).
  int MountTable = -1;
  uint32_t Generation = 0;
  std::atomic<uint32_t> Watched{0};
};
Memory memory;

// The index in Dirs of a directory remembered now, or -1.
int64_t IndexOf(uint32_t dir) {
  if (dir >= memory.DirOf.size() || memory.DirOf[dir] == 0) return -1;
  int64_t at = memory.DirOf[dir] - 1;
  return memory.Dirs[at].First == kForgotten ? -1 : at;
}

Remembered* Find(uint32_t dir) {
  int64_t at = IndexOf(dir);
  return at < 0 ? nullptr : &memory.Dirs[at];
}

// The record of a directory, made when it has none.
Remembered& Record(uint32_t dir) {
  if (dir >= memory.DirOf.size()) memory.DirOf.resize(dir + 1, 0);
  uint32_t& at = memory.DirOf[dir];
  if (at == 0) {
    memory.Dirs.push_back(Remembered{kForgotten, 0, 0, 0});
    memory.Proven.push_back(kUnproven);
    at = static_cast<uint32_t>(memory.Dirs.size());
  }
  return memory.Dirs[at - 1];
}

void Forget(Remembered& r) {
  memory.Unused += r.Count;
  r.Count = 0;
  r.First = kForgotten;
}

bool IsOtherLink(uint32_t entry) { return memory.Attrs[entry] & kOtherLinkFlag; }
const char* OtherLinkName(uint32_t entry) {
  return memory.LinkNames.c_str() + memory.Bindings[entry];
}

// Moves the entries still held to the front once most are not.
void DropUnused() {
  if (memory.Unused < 4096 || memory.Unused * 2 < memory.Bindings.size()) return;
  std::vector<uint32_t> bindings;
  std::vector<uint8_t> attrs;
  std::string names;
  for (Remembered& r : memory.Dirs) {
    if (r.First == kForgotten) continue;
    uint32_t first = static_cast<uint32_t>(bindings.size());
    for (uint32_t i = r.First; i < r.First + r.Count; ++i) {
      bindings.push_back(memory.Bindings[i]);
      attrs.push_back(memory.Attrs[i]);
      if (!IsOtherLink(i)) continue;
      bindings.back() = static_cast<uint32_t>(names.size());
      names.append(OtherLinkName(i)) += '\0';
    }
    r.First = first;
  }
  memory.Bindings = std::move(bindings);
  memory.Attrs = std::move(attrs);
  memory.LinkNames = std::move(names);
  memory.Unused = 0;
}

void ForgetAll() {
  memory.DirOf.clear();
  memory.Dirs.clear();
  memory.Proven.clear();
  memory.Bindings.clear();
  memory.Attrs.clear();
  memory.LinkNames.clear();
  memory.Unused = 0;
}

// A change of the mount table (a poll reports each once) forgets everything:
// a mount on a subdirectory changes its kind, not its parent's times.
bool MountsUnchanged() {
  if (memory.MountTable < 0) return false;
  pollfd watch{memory.MountTable, POLLPRI, 0};
  int ready = poll(&watch, 1, 0);
  if (ready == 0) return true;
  if (ready > 0) {
    ForgetAll();
    if (++memory.Generation == 0) ++memory.Generation;
    memory.Watched = memory.Generation;
  }
  return false;
}

// A listing whose directory had not changed for a while when it was read.
bool Trusted(const ListingProof& proof) {
  return proof.Seen && std::max(proof.Modified, proof.Changed) < proof.ReadAt - RacyListingMargin;
}

// Whether each link of the remembered directory still leads to what it led
// to: a retargeted link changes no directory's times.
// Only reads what it remembers, on any thread.
bool LinksLeadAsBefore(const Remembered& r, const std::string& hostPath) {
  for (uint32_t i = r.First; i < r.First + r.Count; ++i) {
    if (!(memory.Attrs[i] & kLinkFlag)) continue;
    std::string_view name = IsOtherLink(i) ? OtherLinkName(i) : BoundHost(memory.Bindings[i]);
    std::string path = HostPathBelow(hostPath, name);
    uint8_t attr = 0;
    uint64_t inode = 0;
    // Looked at by its whole path, which has no leading dot: the hidden bit
    // comes from the name, which has not changed.
    if (!KindOf(AT_FDCWD, path, DT_LNK, &attr, &inode) ||
        attr != (memory.Attrs[i] & ~(kLinkFlag | kOtherLinkFlag | kAttrHidden)))
      return false;
  }
  return true;
}

// Whether the directory at hostPath is, on the device, the one remembered
// with the same times (any thread).
bool IsUnchanged(const std::string& hostPath, uint64_t device, uint64_t inode,
                 const Remembered& r) {
  struct statx sx;
  return statx(AT_FDCWD, hostPath.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kProofFields,
               &sx) == 0 &&
         (sx.stx_mask & kProofFields) == kProofFields &&
         makedev(sx.stx_dev_major, sx.stx_dev_minor) == device && sx.stx_ino == inode &&
         Nanoseconds(sx.stx_mtime) == r.Modified && Nanoseconds(sx.stx_ctime) == r.Changed;
}

// A remembered directory to prove, at its host path.
struct ToProve {
  uint32_t Dir;
  uint32_t At;  // in Dirs
  std::string HostPath;
};

// The remembered directory and those remembered below it that the tree's
// searches will want: plain directories (a tree enters no other).
std::vector<ToProve> SubtreeOf(uint32_t dir, uint32_t at, const std::string& hostPath) {
  std::vector<ToProve> dirs{{dir, at, hostPath}};
  for (size_t k = 0; k < dirs.size(); ++k) {
    const Remembered& r = memory.Dirs[dirs[k].At];
    for (uint32_t i = r.First; i < r.First + r.Count; ++i) {
      if (memory.Attrs[i] != kAttrDirectory) continue;
      uint32_t binding = memory.Bindings[i];
      int64_t below = IndexOf(binding);
      if (below < 0) continue;
      std::string path = HostPathBelow(dirs[k].HostPath, BoundHost(binding));
      dirs.push_back({binding, static_cast<uint32_t>(below), std::move(path)});
    }
  }
  return dirs;
}

// A subtree of this many directories is proven on several threads.
constexpr size_t kManyToProve = 256;

// Proves a remembered directory and the subtree remembered below it, each
// as its search would look at it: the drive ready (looked at once for all
// of them, which are looked at in the same moment), the directory
// unchanged, its links leading to what they led to.
void ProveAhead(const Drive& drive, uint32_t dir, uint32_t at, const std::string& hostPath) {
  std::vector<ToProve> dirs = SubtreeOf(dir, at, hostPath);
  std::vector<uint8_t> found(dirs.size(), kChanged);
  unsigned n = dirs.size() < kManyToProve ? 1 : std::clamp(UsableProcessors(), 1u, 8u);
  if (HostDirReadyCode(drive.HostDir, drive.Device) == 0)
    ShareOut(n, [&](unsigned t) {
      for (size_t i = t; i < dirs.size(); i += n) {
        const Remembered& r = memory.Dirs[dirs[i].At];
        if (IsUnchanged(dirs[i].HostPath, drive.Device, BoundInode(dirs[i].Dir), r) &&
            LinksLeadAsBefore(r, dirs[i].HostPath))
          found[i] = kUnchanged;
      }
    });
  for (size_t i = 0; i < dirs.size(); ++i) memory.Proven[dirs[i].At] = found[i];
}

}  // namespace

ListingProof ProofBeforeReading(int dirFd, const struct statx* look) {
  listingsRead.fetch_add(1, std::memory_order_relaxed);
  ListingProof proof;
  proof.Mounts = memory.Watched.load();
  if (proof.Mounts == 0) return proof;  // a listing read unwatched is never remembered
  timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  proof.ReadAt = now.tv_sec * 1'000'000'000 + now.tv_nsec;
  struct statx own;
  if (!look && statx(dirFd, "", AT_EMPTY_PATH, kProofFields, &own) != 0) return proof;
  const struct statx& sx = look ? *look : own;
  if ((sx.stx_mask & kProofFields) != kProofFields ||
      !KeepsDirectoryTimes(dirFd, makedev(sx.stx_dev_major, sx.stx_dev_minor), proof.Mounts))
    return proof;
  proof.Seen = true;
  proof.Inode = sx.stx_ino;
  proof.Modified = Nanoseconds(sx.stx_mtime);
  proof.Changed = Nanoseconds(sx.stx_ctime);
  return proof;
}

void WatchMounts() {
  if (memory.MountTable >= 0) return;
  memory.MountTable = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (memory.MountTable < 0) return;
  if (++memory.Generation == 0) ++memory.Generation;
  memory.Watched = memory.Generation;
}

void RememberListing(uint32_t dir, const ListingProof& proof,
                     const std::vector<RememberedEntry>& entries, std::string_view otherLinks) {
  if (Remembered* old = Find(dir)) Forget(*old);
  // A mount since the listing was read that no poll has reported yet makes
  // the next poll, before any recall, forget everything.
  if (proof.Mounts != memory.Watched || !Trusted(proof)) return;
  // A directory other than the one its parent's listing saw is not
  // remembered: a walk into it would not take it for that one. A drive's own
  // directory has no parent listing: the proof's inode is noted.
  uint64_t seen = BoundInode(dir);
  if (seen != 0 && seen != proof.Inode) return;
  if (seen == 0) NoteInode(dir, proof.Inode);
  DropUnused();
  Remembered& r = Record(dir);
  memory.Proven[&r - memory.Dirs.data()] = kUnproven;
  r = Remembered{static_cast<uint32_t>(memory.Bindings.size()),
                 static_cast<uint32_t>(entries.size()), proof.Modified, proof.Changed};
  size_t nameAt = 0;  // in otherLinks
  for (const RememberedEntry& e : entries) {
    uint8_t attr = e.Link ? e.Attr | kLinkFlag : e.Attr;
    if (e.Binding != kNoBinding) {
      memory.Bindings.push_back(e.Binding);
      memory.Attrs.push_back(attr);
      continue;
    }
    std::string_view name = otherLinks.substr(nameAt, otherLinks.find('\0', nameAt) - nameAt);
    nameAt += name.size() + 1;
    memory.Bindings.push_back(static_cast<uint32_t>(memory.LinkNames.size()));
    memory.Attrs.push_back(attr | kOtherLinkFlag);
    memory.LinkNames.append(name) += '\0';
  }
}

bool IsRemembered(uint32_t dir) { return Find(dir) != nullptr; }

void NoteDirectoryInode(uint32_t binding, uint64_t inode) {
  if (inode == BoundInode(binding)) return;
  if (Remembered* r = Find(binding)) Forget(*r);
  NoteInode(binding, inode);
}

bool RecallListing(const Drive& drive, uint32_t dir, const std::string& hostPath,
                   std::vector<RememberedEntry>* entries) {
  Remembered* r = Find(dir);
  if (!r) return false;
  uint32_t at = static_cast<uint32_t>(r - memory.Dirs.data());
  // The mounts are looked at with the proofs: the searches of the subtree
  // use what was proven then.
  if (memory.Proven[at] == kUnproven) {
    if (!MountsUnchanged()) return false;
    ProveAhead(drive, dir, at, hostPath);
  }
  bool same = memory.Proven[at] == kUnchanged;
  memory.Proven[at] = kUnproven;  // once for each tree read
  if (!same) {
    Forget(*r);
    return false;
  }
  entries->clear();
  entries->reserve(r->Count);
  for (uint32_t i = r->First; i < r->First + r->Count; ++i)
    if (!IsOtherLink(i))
      entries->push_back({memory.Bindings[i], static_cast<uint8_t>(memory.Attrs[i] & ~kLinkFlag),
                          (memory.Attrs[i] & kLinkFlag) != 0});
  return true;
}

void ForgetProofsAhead() { std::fill(memory.Proven.begin(), memory.Proven.end(), kUnproven); }

void ForgetListings() {
  ForgetAll();
  if (memory.MountTable >= 0) close(memory.MountTable);
  memory.MountTable = -1;
  memory.Watched = 0;
}

uint64_t ListingsRead() { return listingsRead.load(); }
