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
#include <memory>
#include <thread>
#include <utility>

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

// What a proof keeps of a directory's times: the later of the two. Each
// change of a directory's entries (or of its times) sets its change time to
// the present on the filesystems that keep one, and its modification time on
// those that keep none on disk (FAT's is the creation time): either way the
// later time moves past the look, which was later than both.
int64_t StampOf(int64_t modified, int64_t changed) { return std::max(modified, changed); }

// One directory remembered: its proof, and its entries. A directory whose
// entries are plain directories bound one after the other (most are) keeps
// only the first binding and the count; the others keep their entries at
// First in the entry arrays (those its search gave, then the links that did
// not match). The proof's inode is the one its binding holds (BoundInode),
// which a walk into the directory must find too: kept once.
struct Remembered {
  uint32_t First;  // kForgotten once forgotten
  uint32_t Count;  // with kBindingRange for bindings First, First + 1, ...
  int64_t Stamp;
};
constexpr uint32_t kForgotten = UINT32_MAX;
constexpr uint32_t kBindingRange = 0x80000000;

// What the tree read under way found of a remembered directory, looked at
// ahead of its search; kProving while a thread looks.
enum : uint8_t { kUnproven, kUnchanged, kChanged, kProving };

// A remembered directory to prove, with what its proof needs, taken from the
// memory when the proving begins: the threads that prove it read nothing
// the searches change meanwhile.
struct ToProve {
  uint32_t At;      // in Dirs
  uint32_t Parent;  // its parent's place in the batch; the first has none
  uint32_t NameAt;  // in the batch's Names: its host name (the first's: its host path)
  uint32_t NameLength;
  uint32_t LinksEnd;  // its links in the batch's Links end here, the one before's begin
  uint64_t Inode;
  int64_t Stamp;
};

// A link of a directory to prove, and the kind it led to.
struct LinkToProve {
  uint32_t NameAt;  // in the batch's Names
  uint32_t NameLength;
  uint8_t Attr;
};

// A remembered directory and those remembered below it, proven on threads
// while the searches go on: depth first, each directory's in the order of
// its entries, which is the order the tree's searches want them in.
struct ProofBatch {
  uint32_t First = 0;  // the place of its first proof among the tree read's
  std::string Names;   // each ending in a zero
  std::vector<ToProve> Dirs;
  std::vector<LinkToProve> Links;
  std::unique_ptr<std::atomic<uint8_t>[]> Found;  // by Dirs
  // The mount table as each thread that proves watches it (the searches'
  // own first), opened before the look at it that allowed the proving.
  std::vector<int> Watches;
  std::atomic<size_t> Next{0};  // the first proof no thread has taken up
  std::atomic<bool> Stop{false};
  std::vector<std::thread> Threads;
  ~ProofBatch() {
    Stop = true;
    for (std::thread& t : Threads) t.join();
    for (int fd : Watches)
      if (fd >= 0) close(fd);
  }
};

// A value of Proofs from this one on is the place of a proof in the batches
// after it.
constexpr uint32_t kInBatch = kProving;

// An entry's Binding is, for a link whose name did not match, the place of
// its name in LinkNames (it has no binding).
constexpr uint8_t kOtherLinkFlag = 0x40;  // beside the attribute bits, with kLinkFlag

// The directories are found by their binding numbers: the records of
// kGroup bindings lie together, one group for the bindings of each kGroup
// among which a directory is remembered, rather than an index by binding or
// a hash table's slots and a key in each record (in a tree nearly every
// binding is a remembered directory; the bindings of a file list's files
// take no group).
constexpr uint32_t kGroup = 64;
struct Memory {
  std::vector<uint32_t> GroupOf;  // by binding / kGroup: its group's number in Dirs + 1, 0 none
  std::vector<Remembered> Dirs;   // by group, kGroup records each (kForgotten where none)
  std::vector<uint32_t> Bindings;
  std::vector<uint8_t> Attrs;  // with kLinkFlag for a link
  std::string LinkNames;       // each ending in a zero
  size_t Unused = 0;  // entries no directory holds any more
  // The mount table, watched from the first tree read on; Generation counts
  // its changes seen, and is what a proof saw while watched (0 unwatched).
  int MountTable = -1;
  uint32_t Generation = 0;
  std::atomic<uint32_t> Watched{0};
  // The tree read's proofs ahead, by Dirs (kUnproven past the end), and the
  // batches proven on threads, in the order of their places.
  std::vector<uint32_t> Proofs;
  std::vector<std::unique_ptr<ProofBatch>> Batches;
};
Memory memory;

// The index in Dirs of a directory remembered now, or -1.
int64_t IndexOf(uint32_t dir) {
  uint32_t group = dir / kGroup;
  if (group >= memory.GroupOf.size() || memory.GroupOf[group] == 0) return -1;
  int64_t at = int64_t{memory.GroupOf[group] - 1} * kGroup + dir % kGroup;
  return memory.Dirs[at].First == kForgotten ? -1 : at;
}

Remembered* Find(uint32_t dir) {
  int64_t at = IndexOf(dir);
  return at < 0 ? nullptr : &memory.Dirs[at];
}

// The record of a directory, with its group made when it has none.
Remembered& Record(uint32_t dir) {
  uint32_t group = dir / kGroup;
  if (group >= memory.GroupOf.size()) memory.GroupOf.resize(group + 1, 0);
  if (memory.GroupOf[group] == 0) {
    memory.Dirs.resize(memory.Dirs.size() + kGroup, Remembered{kForgotten, 0, 0});
    memory.GroupOf[group] = static_cast<uint32_t>(memory.Dirs.size() / kGroup);
  }
  return memory.Dirs[size_t{memory.GroupOf[group] - 1} * kGroup + dir % kGroup];
}

bool IsRange(const Remembered& r) { return r.Count & kBindingRange; }
uint32_t CountOf(const Remembered& r) { return r.Count & ~kBindingRange; }

// The binding and the attribute (with the link flags) of entry i.
uint32_t BindingAt(const Remembered& r, uint32_t i) {
  return IsRange(r) ? r.First + i : memory.Bindings[r.First + i];
}
uint8_t AttrAt(const Remembered& r, uint32_t i) {
  return IsRange(r) ? kAttrDirectory : memory.Attrs[r.First + i];
}

void Forget(Remembered& r) {
  if (!IsRange(r)) memory.Unused += r.Count;
  r.Count = 0;
  r.First = kForgotten;
}

bool IsOtherLink(const Remembered& r, uint32_t i) { return AttrAt(r, i) & kOtherLinkFlag; }
const char* OtherLinkName(const Remembered& r, uint32_t i) {
  return memory.LinkNames.c_str() + BindingAt(r, i);
}

// Entries that are plain directories with the bindings First, First + 1, ...
bool IsBindingRange(const std::vector<RememberedEntry>& entries) {
  if (entries.size() >= kBindingRange) return false;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Link || entries[i].Attr != kAttrDirectory || entries[i].Binding == kNoBinding ||
        entries[i].Binding - entries[0].Binding != i)
      return false;
  return true;
}

// Moves the entries still held to the front once most are not.
void DropUnused() {
  if (memory.Unused < 4096 || memory.Unused * 2 < memory.Bindings.size()) return;
  std::vector<uint32_t> bindings;
  std::vector<uint8_t> attrs;
  std::string names;
  for (Remembered& r : memory.Dirs) {
    if (r.First == kForgotten || IsRange(r)) continue;
    uint32_t first = static_cast<uint32_t>(bindings.size());
    for (uint32_t i = 0; i < r.Count; ++i) {
      bindings.push_back(BindingAt(r, i));
      attrs.push_back(AttrAt(r, i));
      if (!IsOtherLink(r, i)) continue;
      bindings.back() = static_cast<uint32_t>(names.size());
      names.append(OtherLinkName(r, i)) += '\0';
    }
    r.First = first;
  }
  memory.Bindings = std::move(bindings);
  memory.Attrs = std::move(attrs);
  memory.LinkNames = std::move(names);
  memory.Unused = 0;
}

// Drops the tree read's proofs ahead, stopping the threads that prove them.
void DropProofs() {
  memory.Batches.clear();
  memory.Proofs = {};
}

void ForgetAll() {
  DropProofs();
  memory.GroupOf.clear();
  memory.Dirs.clear();
  memory.Bindings.clear();
  memory.Attrs.clear();
  memory.LinkNames.clear();
  memory.Unused = 0;
}

// A change of the mount table (a poll reports each once) forgets everything.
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
  return proof.Seen && StampOf(proof.Modified, proof.Changed) < proof.ReadAt - RacyListingMargin;
}

// The host path of a directory to prove, made in path.
void PathOf(const ProofBatch& b, uint32_t i, std::string& path) {
  size_t length = b.Dirs[0].NameLength;
  for (uint32_t k = i; k != 0; k = b.Dirs[k].Parent) length += 1 + b.Dirs[k].NameLength;
  path.resize(length);
  for (uint32_t k = i;; k = b.Dirs[k].Parent) {
    const ToProve& d = b.Dirs[k];
    length -= d.NameLength;
    b.Names.copy(path.data() + length, d.NameLength, d.NameAt);
    if (k == 0) return;
    path[--length] = '/';
  }
}

// Whether each link of a directory to prove, at hostPath, still leads to
// what it led to: a retargeted link changes no directory's times.
bool LinksLeadAsBefore(const ProofBatch& b, uint32_t i, std::string& hostPath) {
  size_t dirLength = hostPath.size();
  for (uint32_t k = i == 0 ? 0 : b.Dirs[i - 1].LinksEnd; k < b.Dirs[i].LinksEnd; ++k) {
    const LinkToProve& link = b.Links[k];
    hostPath.resize(dirLength);
    hostPath.append(1, '/').append(b.Names, link.NameAt, link.NameLength);
    uint8_t attr = 0;
    uint64_t inode = 0;
    // Looked at by its whole path, which has no leading dot: the hidden bit
    // comes from the name, which has not changed.
    if (!KindOf(AT_FDCWD, hostPath, DT_LNK, &attr, &inode) || attr != link.Attr) return false;
  }
  return true;
}

// Whether a directory to prove is, on the device, the one remembered with
// the same times, its links leading to the same kinds (any thread).
bool IsUnchanged(const ProofBatch& b, uint32_t i, uint64_t device) {
  thread_local std::string path;
  PathOf(b, i, path);
  const ToProve& d = b.Dirs[i];
  struct statx sx;
  return statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kProofFields, &sx) ==
             0 &&
         (sx.stx_mask & kProofFields) == kProofFields &&
         makedev(sx.stx_dev_major, sx.stx_dev_minor) == device && sx.stx_ino == d.Inode &&
         StampOf(Nanoseconds(sx.stx_mtime), Nanoseconds(sx.stx_ctime)) == d.Stamp &&
         LinksLeadAsBefore(b, i, path);
}

// Adds a remembered directory to a batch, with its links; its place.
uint32_t AddToProve(ProofBatch& b, uint32_t dir, uint32_t at, uint32_t parent,
                    std::string_view name) {
  const Remembered& r = memory.Dirs[at];
  b.Dirs.push_back({at, parent, static_cast<uint32_t>(b.Names.size()),
                    static_cast<uint32_t>(name.size()), 0, BoundInode(dir), r.Stamp});
  b.Names.append(name) += '\0';
  for (uint32_t i = 0; !IsRange(r) && i < r.Count; ++i) {
    if (!(AttrAt(r, i) & kLinkFlag)) continue;
    std::string_view link = IsOtherLink(r, i) ? OtherLinkName(r, i) : BoundHost(BindingAt(r, i));
    b.Links.push_back(
        {static_cast<uint32_t>(b.Names.size()), static_cast<uint32_t>(link.size()),
         static_cast<uint8_t>(AttrAt(r, i) & ~(kLinkFlag | kOtherLinkFlag | kAttrHidden))});
    b.Names.append(link) += '\0';
  }
  b.Dirs.back().LinksEnd = static_cast<uint32_t>(b.Links.size());
  return static_cast<uint32_t>(b.Dirs.size() - 1);
}

// The remembered directory at hostPath and those remembered below it that
// the tree's searches will want (plain directories: a tree enters no
// other), in the order they will want them.
std::unique_ptr<ProofBatch> SubtreeOf(uint32_t dir, uint32_t at, const std::string& hostPath) {
  auto b = std::make_unique<ProofBatch>();
  AddToProve(*b, dir, at, 0, hostPath);
  // The directories whose entries are being gone through, and the next entry of each.
  std::vector<std::pair<uint32_t, uint32_t>> open{{0, 0}};
  while (!open.empty()) {
    auto [place, i] = open.back();
    const Remembered& r = memory.Dirs[b->Dirs[place].At];
    if (i == CountOf(r)) {
      open.pop_back();
      continue;
    }
    open.back().second = i + 1;
    if (AttrAt(r, i) != kAttrDirectory) continue;
    uint32_t binding = BindingAt(r, i);
    int64_t below = IndexOf(binding);
    if (below < 0) continue;
    uint32_t added =
        AddToProve(*b, binding, static_cast<uint32_t>(below), place, BoundHost(binding));
    open.push_back({added, 0});
  }
  return b;
}

// Whether the mount table changed since a watch of it was opened, as a poll
// of the watch (each its own) reports: a mount on a subdirectory changes its
// kind, not its parent's times.
bool MountsMoved(int watch) {
  pollfd look{watch, POLLPRI, 0};
  return watch < 0 || poll(&look, 1, 0) != 0;
}

// A batch's directories are taken up this many at a time.
constexpr size_t kFew = 64;

// Proves the directories of a batch from first to end that no one else has
// taken up, on the thread that watches the mount table at watch: the
// proofs count only when the mount table is seen unchanged after them.
void ProveFree(ProofBatch& b, size_t first, size_t end, int watch, uint64_t device) {
  uint8_t found[kFew];
  bool taken = false;
  for (size_t i = first; i < end; ++i) {
    uint8_t unproven = kUnproven;
    found[i - first] = !b.Found[i].compare_exchange_strong(unproven, kProving) ? kUnproven
                       : IsUnchanged(b, static_cast<uint32_t>(i), device)      ? kUnchanged
                                                                               : kChanged;
    taken |= found[i - first] != kUnproven;
  }
  if (!taken) return;
  bool moved = MountsMoved(watch);
  for (size_t i = first; i < end; ++i) {
    if (found[i - first] == kUnproven) continue;
    b.Found[i] = moved ? uint8_t{kChanged} : found[i - first];
    b.Found[i].notify_all();
  }
}

// What a batch's thread does: takes up the next few proofs, over and over,
// so that the threads keep just ahead of the searches.
void ProveOnThread(ProofBatch* b, int watch, uint64_t device) {
  for (size_t first; !b->Stop && (first = b->Next.fetch_add(kFew)) < b->Dirs.size();)
    ProveFree(*b, first, std::min(first + kFew, b->Dirs.size()), watch, device);
}

// A subtree of this many directories is proven on several threads.
constexpr size_t kManyToProve = 256;

// Proves a remembered directory and the subtree remembered below it, each
// as its search would look at it: the drive ready (looked at once for all
// of them), the directory unchanged, its links leading to what they led
// to, and the mount table unchanged since the last read (false, and all
// forgotten, when it has changed). A large subtree is proven on threads
// while the searches go on, which take each proof when they come to it.
bool ProveAhead(const Drive& drive, uint32_t dir, uint32_t at, const std::string& hostPath) {
  std::unique_ptr<ProofBatch> b = SubtreeOf(dir, at, hostPath);
  size_t n = b->Dirs.size();
  bool ready = HostDirReadyCode(drive.HostDir, drive.Device) == 0;
  unsigned threads = !ready || n < kManyToProve ? 0 : std::clamp(UsableProcessors(), 1u, 8u) - 1;
  for (unsigned t = 0; t <= threads; ++t)
    b->Watches.push_back(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
  if (!MountsUnchanged()) return false;
  b->Found = std::make_unique<std::atomic<uint8_t>[]>(n);
  if (!ready)
    for (size_t i = 0; i < n; ++i) b->Found[i] = kChanged;
  if (memory.Proofs.size() < memory.Dirs.size()) memory.Proofs.resize(memory.Dirs.size());
  if (threads == 0) {
    for (size_t first = 0; first < n; first += kFew)
      ProveFree(*b, first, std::min(first + kFew, n), b->Watches[0], drive.Device);
    for (size_t i = 0; i < n; ++i) memory.Proofs[b->Dirs[i].At] = b->Found[i];
    return true;
  }
  b->First = memory.Batches.empty()
                 ? 0
                 : memory.Batches.back()->First + memory.Batches.back()->Dirs.size();
  for (uint32_t i = 0; i < n; ++i) memory.Proofs[b->Dirs[i].At] = kInBatch + b->First + i;
  // A thread the host does not give leaves its proofs to the others, and to
  // the searches.
  for (unsigned t = 1; t <= threads; ++t)
    StartThread(b->Threads, [p = b.get(), watch = b->Watches[t], device = drive.Device] {
      ProveOnThread(p, watch, device);
    });
  memory.Batches.push_back(std::move(b));
  return true;
}

// The proof of a remembered directory, once for each tree read: waits for
// the thread that proves it, or proves it here if none has begun.
uint8_t TakeProof(const Drive& drive, uint32_t at) {
  uint32_t proof = memory.Proofs[at];
  memory.Proofs[at] = kUnproven;
  if (proof < kInBatch) return static_cast<uint8_t>(proof);
  uint32_t place = proof - kInBatch;
  auto batch = std::upper_bound(
      memory.Batches.begin(), memory.Batches.end(), place,
      [](uint32_t p, const std::unique_ptr<ProofBatch>& b) { return p < b->First; });
  ProofBatch& b = **--batch;
  uint32_t i = place - b.First;
  ProveFree(b, i, i + 1, b.Watches[0], drive.Device);
  b.Found[i].wait(kProving);
  return b.Found[i];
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
  if (size_t at = &r - memory.Dirs.data(); at < memory.Proofs.size()) memory.Proofs[at] = kUnproven;
  int64_t stamp = StampOf(proof.Modified, proof.Changed);
  if (IsBindingRange(entries)) {
    r = Remembered{entries.empty() ? 0 : entries[0].Binding,
                   static_cast<uint32_t>(entries.size()) | kBindingRange, stamp};
    return;
  }
  r = Remembered{static_cast<uint32_t>(memory.Bindings.size()),
                 static_cast<uint32_t>(entries.size()), stamp};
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

bool RecallListing(const Drive& drive, uint32_t dir,
                   const std::function<const std::string&()>& hostPath,
                   std::vector<RememberedEntry>* entries) {
  Remembered* r = Find(dir);
  if (!r) return false;
  uint32_t at = static_cast<uint32_t>(r - memory.Dirs.data());
  if ((at >= memory.Proofs.size() || memory.Proofs[at] == kUnproven) &&
      !ProveAhead(drive, dir, at, hostPath()))
    return false;
  if (TakeProof(drive, at) != kUnchanged) {
    Forget(*r);
    return false;
  }
  entries->clear();
  entries->reserve(CountOf(*r));
  for (uint32_t i = 0; i < CountOf(*r); ++i)
    if (!IsOtherLink(*r, i))
      entries->push_back({BindingAt(*r, i), static_cast<uint8_t>(AttrAt(*r, i) & ~kLinkFlag),
                          (AttrAt(*r, i) & kLinkFlag) != 0});
  return true;
}

void ForgetProofsAhead() { DropProofs(); }

void ForgetListings() {
  ForgetAll();
  if (memory.MountTable >= 0) close(memory.MountTable);
  memory.MountTable = -1;
  memory.Watched = 0;
}

uint64_t ListingsRead() { return listingsRead.load(); }
