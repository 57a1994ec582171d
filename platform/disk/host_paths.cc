#include "platform/disk/host_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/disk/disk.h"
#include "platform/disk/listing_memory.h"
#include "platform/short_names/short_names.h"

// A value of exactly 67 characters may have been cut. A search pattern that
// ends in "\*." or "\*.*" cannot be: it is the full pattern of a 64- or
// 63-character directory (no name holds a "*").
static bool MayBeCut(std::string_view path) {
  return path.size() == kPathLength && !path.ends_with("\\*.") &&
         !path.ends_with("\\*.*");
}

int ParseDosPath(std::string_view path, DosPath& parsed) {
  parsed = DosPath{};
  if (MayBeCut(path)) return 3;
  if (path.size() >= 2 && path[1] == ':') {
    parsed.Letter = path[0];
    path.remove_prefix(2);
    if (MayBeCut(path)) return 3;
  }
  if (!path.empty() && path[0] == '\\') {
    parsed.FromRoot = true;
    path.remove_prefix(1);
  }
  if (path.empty()) return 0;
  parsed.Names.reserve(std::count(path.begin(), path.end(), '\\') + 1);
  for (;;) {
    size_t sep = path.find('\\');
    parsed.Names.emplace_back(path.substr(0, sep));
    if (sep == std::string_view::npos) return 0;
    path.remove_prefix(sep + 1);
  }
}

uint32_t TableOf(const Place& place) {
  return place.Chain.empty() ? place.On->Root : place.Chain.back();
}

std::string HostPathOf(const Place& place, std::string_view hostName) {
  std::string path = HostPathOf(place);
  if (path.back() != '/') path += '/';
  return path += hostName;
}

std::string HostPathBelow(std::string_view dir, std::string_view hostName) {
  std::string path;
  path.reserve(dir.size() + 1 + hostName.size());
  return path.append(dir).append(1, '/').append(hostName);
}

bool FindPlace(const DosPath& path, Place& place) {
  Drive* drive = path.Letter ? DriveOf(path.Letter) : ActiveDrive();
  if (!drive) return false;
  place.On = drive;
  place.Chain = path.FromRoot ? std::vector<uint32_t>{} : drive->Current;
  return true;
}

namespace {

// Keeps *fd, just opened (or -1 with errno), only when it is the directory
// of the binding as seen before: 0, or the code of a directory that is
// missing, no directory, or another one. The look at it is left in *look,
// with what a listing's proof wants of it.
int KeepSeen(int* fd, uint32_t binding, const Drive& drive, struct statx* look) {
  if (*fd < 0) return DirCodeOfErrno(errno);
  uint64_t seen = BoundInode(binding);
  if (statx(*fd, "", AT_EMPTY_PATH, kProofFields, look) != 0 ||
      makedev(look->stx_dev_major, look->stx_dev_minor) != drive.Device ||
      (seen != 0 && look->stx_ino != seen)) {
    close(*fd);
    *fd = -1;
    return 3;
  }
  if (seen == 0) NoteInode(binding, look->stx_ino);
  return 0;
}

// Opens one directory below dirFd, never through a link; 0 or the code.
int OpenBelow(int dirFd, uint32_t binding, const Drive& drive, int flags, int* fd) {
  *fd = openat(dirFd, std::string(BoundHost(binding)).c_str(),
               flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct statx look;
  return KeepSeen(fd, binding, drive, &look);
}

}  // namespace

namespace {

// Opens the drive's own directory and each directory of the place's chain
// below it in turn, the last with flags last, into way; 0 or the code, with
// nothing left open on failure.
int OpenWay(const Place& place, int last, std::vector<int>& way) {
  const Drive& drive = *place.On;
  int fd =
      open(drive.HostDir.c_str(), (place.Chain.empty() ? last : O_PATH) | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DirCodeOfErrno(errno);
  way.push_back(fd);
  for (size_t i = 0; i < place.Chain.size(); ++i) {
    int code = OpenBelow(way.back(), place.Chain[i], drive,
                         i + 1 == place.Chain.size() ? last : O_PATH, &fd);
    if (code != 0) {
      for (int open : way) close(open);
      way.clear();
      return code;
    }
    way.push_back(fd);
  }
  return 0;
}

// The directory the latest act on a file was done in, held open with every
// directory on its way (the drive's own first), and what the walk to it saw:
// the drive's directory, and the inode of each directory of the chain.
struct HeldWay {
  const Drive* On = nullptr;
  std::vector<uint32_t> Chain;
  std::vector<int> Way;
  dev_t RootDevice = 0;
  ino_t RootInode = 0;
  std::vector<uint64_t> Inodes;
  // The host path of the first directory of the chain, when that directory
  // was held on the mount of the drive's own (FirstMount): then one look at
  // it tells about the drive and the first name together. Empty otherwise.
  std::string FirstPath;
  uint64_t FirstMount = 0;
};
HeldWay Held;

void LetGoOfHeldWay() {
  for (int fd : Held.Way) close(fd);
  Held = HeldWay{};
}

// Whether the drive is ready and its directory is the one held.
bool RootStillHeld(const Drive& drive) {
  struct stat st;
  return DriveReadyCode(drive, &st) == 0 && st.st_dev == Held.RootDevice &&
         st.st_ino == Held.RootInode;
}

// Whether the chain's first directory is still the one held and the drive
// ready, in one look at that directory's path instead of one at the drive's
// directory and one at the name in it: the name no link, the inode the one
// the drive's tables know, on the mount it was held on. There it is no
// mount's root (the drive's directory held it on that mount), so the path
// reaches it from its parent on that mount: the drive's path leads to a
// directory on the drive's device that holds it by its name, as a walk
// afresh would find it.
bool FirstStillHeld(const Drive& drive) {
  struct statx look;
  return statx(AT_FDCWD, Held.FirstPath.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
               STATX_INO | STATX_MNT_ID, &look) == 0 &&
         (look.stx_mask & STATX_MNT_ID) && look.stx_mnt_id == Held.FirstMount &&
         makedev(look.stx_dev_major, look.stx_dev_minor) == drive.Device &&
         look.stx_ino == Held.Inodes[0] && BoundInode(Held.Chain[0]) == Held.Inodes[0] &&
         MayReadHostDir(drive.HostDir);
}

// Keeps the path of the held chain's first directory when it lies on the
// mount of the drive's own directory (root, the look at that).
void NoteFirstMount(const struct statx& root) {
  if (Held.Chain.empty() || !(root.stx_mask & STATX_MNT_ID)) return;
  struct statx first;
  std::string path = HostPathOf(*Held.On, {Held.Chain[0]});
  if (path.size() < PATH_MAX &&
      statx(Held.Way[1], "", AT_EMPTY_PATH, STATX_MNT_ID, &first) == 0 &&
      (first.stx_mask & STATX_MNT_ID) && first.stx_mnt_id == root.stx_mnt_id) {
    Held.FirstPath = std::move(path);
    Held.FirstMount = first.stx_mnt_id;
  }
}

// Whether the held directory is still the place's: the drive is ready, and
// each name on the way from the drive's directory is, without following a
// link, still the directory held, with the inode the drive's tables know
// (the drive's directory the one held, for its root).
bool StillHeld(const Place& place) {
  const Drive& drive = *place.On;
  if (Held.On != place.On || Held.Chain != place.Chain) return false;
  if (!(Held.FirstPath.empty() ? RootStillHeld(drive) : FirstStillHeld(drive))) return false;
  struct stat st;
  for (size_t i = Held.FirstPath.empty() ? 0 : 1; i < place.Chain.size(); ++i) {
    uint32_t binding = place.Chain[i];
    if (fstatat(Held.Way[i], std::string(BoundHost(binding)).c_str(), &st,
                AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0 ||
        st.st_dev != drive.Device || st.st_ino != Held.Inodes[i] ||
        BoundInode(binding) != Held.Inodes[i])
      return false;
  }
  return true;
}

}  // namespace

int OpenPlace(const Place& place, bool entries, int* code) {
  std::vector<int> way;
  *code = OpenWay(place, entries ? O_RDONLY : O_PATH, way);
  if (*code != 0) return -1;
  for (size_t i = 0; i + 1 < way.size(); ++i) close(way[i]);
  return way.back();
}

int HoldPlace(const Place& place, int* code) {
  LetGoOfHeldWay();
  std::vector<int> way;
  *code = OpenWay(place, O_PATH, way);
  if (*code != 0) return -1;
  struct statx root;
  if (statx(way[0], "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &root) != 0) {
    for (int fd : way) close(fd);
    *code = DirCodeOfErrno(errno);
    return -1;
  }
  Held = HeldWay{place.On, place.Chain, std::move(way),
                 makedev(root.stx_dev_major, root.stx_dev_minor), root.stx_ino, {}, {}, 0};
  for (uint32_t binding : place.Chain) Held.Inodes.push_back(BoundInode(binding));
  NoteFirstMount(root);
  return Held.Way.back();
}

int OpenListedPlace(const Place& place, const std::string& hostPath, int* code,
                    struct statx* look) {
  look->stx_mask = 0;
  if (place.Chain.empty()) return OpenPlace(place, true, code);
  int fd = OpenHostDirectory(hostPath);
  *code = KeepSeen(&fd, place.Chain.back(), *place.On, look);
  return fd;
}

int ChangeToPlace(const Place& place) {
  int code = 0;
  int fd = OpenPlace(place, false, &code);
  if (fd < 0) return code;
  if (fchdir(fd) != 0) code = DirCodeOfErrno(errno);
  close(fd);
  return code;
}

int StartPlace(const DosPath& path, Place& place) {
  if (!FindPlace(path, place)) return 15;
  return DriveReadyCode(*place.On);
}

namespace {

// Walks the names with lookUp(place, name, &code), which gives kNoBinding
// and a code (0: nothing has that name) when it finds none.
template <typename LookUp>
int WalkWith(Place& place, const DosPath& path, size_t count, LookUp lookUp) {
  place.Chain.reserve(place.Chain.size() + count);
  for (size_t i = 0; i < count; ++i) {
    const std::string& name = path.Names[i];
    if (name == ".") continue;
    if (name == "..") {
      if (!place.Chain.empty()) place.Chain.pop_back();
      continue;
    }
    int code = 0;
    uint32_t binding = lookUp(place, name, &code);
    if (binding == kNoBinding) return code ? code : 3;
    place.Chain.push_back(binding);
  }
  return 0;
}

// The binding of a name that the place's table holds already.
uint32_t FindBoundName(const Place& place, std::string_view name) {
  std::string wanted = UpperCase(name);
  return IsShortName(wanted) ? FindShortName(TableOf(place), wanted) : kNoBinding;
}

// FindBoundName as a walk looks names up: no host call, so no code.
uint32_t FindBoundOnly(const Place& place, std::string_view name, int*) {
  return FindBoundName(place, name);
}

}  // namespace

namespace {

// The names of the path the drive's latest walk from the root shares with
// this one, taken from that walk; false for a path with "." or "..".
bool ReuseWalk(Place& place, const DosPath& path, size_t count, size_t* shared) {
  const Drive& d = *place.On;
  *shared = 0;
  if (!path.FromRoot) return false;
  for (size_t i = 0; i < count; ++i)
    if (path.Names[i] == "." || path.Names[i] == "..") return false;
  place.Chain.reserve(count);
  for (; *shared < count && *shared < d.WalkedNames.size(); ++*shared) {
    if (d.WalkedNames[*shared] != path.Names[*shared]) break;
    place.Chain.push_back(d.WalkedChain[*shared]);
  }
  return true;
}

// WalkWith, taking the names shared with the drive's latest walk from that
// walk (a bound name stays bound to the same binding) and keeping this walk
// as the latest when it reaches its end.
template <typename LookUp>
int WalkFromLatest(Place& place, const DosPath& path, size_t count, LookUp lookUp) {
  size_t shared = 0;
  if (!ReuseWalk(place, path, count, &shared)) return WalkWith(place, path, count, lookUp);
  for (size_t i = shared; i < count; ++i) {
    int code = 0;
    uint32_t binding = lookUp(place, path.Names[i], &code);
    if (binding == kNoBinding) return code ? code : 3;
    place.Chain.push_back(binding);
  }
  Drive& d = *place.On;
  d.WalkedNames.resize(shared);
  d.WalkedNames.insert(d.WalkedNames.end(), path.Names.begin() + shared,
                       path.Names.begin() + count);
  d.WalkedChain = place.Chain;
  return 0;
}

}  // namespace

int WalkNames(Place& place, const DosPath& path, size_t count) {
  return WalkFromLatest(place, path, count, LookUpName);
}

bool WalkBoundNames(Place& place, const DosPath& path, size_t count) {
  return WalkFromLatest(place, path, count, FindBoundOnly) == 0;
}

bool ReuseHeldPlace(const DosPath& path, size_t count, Place& place, int* fd) {
  if (!FindPlace(path, place) || WalkWith(place, path, count, FindBoundOnly) != 0 ||
      !StillHeld(place))
    return false;
  *fd = Held.Way.back();
  return true;
}

namespace {

// Names the entries of the place's directory as a search would, and binds
// the one for which matches(host, short) holds; kNoBinding when none does.
template <typename Matches>
uint32_t BindListedName(const Place& place, int* code, Matches matches) {
  int fd = OpenPlace(place, true, code);
  if (fd < 0) return kNoBinding;
  HostListing listing;
  int err = ReadHostDirectory(fd, listing);
  std::vector<bool> directories = err ? std::vector<bool>{} : DirectoryEntries(fd, listing);
  close(fd);
  if (err) {
    *code = DirCodeOfErrno(err);
    return kNoBinding;
  }
  uint32_t table = TableOf(place);
  std::vector<std::string_view> hosts = listing.Names();
  std::vector<NameString> shorts = AssignShortNames(table, hosts, directories);
  for (size_t i = 0; i < hosts.size(); ++i)
    if (matches(hosts[i], shorts[i].View())) return BindName(table, hosts[i], shorts[i].View());
  return kNoBinding;
}

}  // namespace

uint32_t LookUpName(const Place& place, std::string_view name, int* code) {
  *code = 0;
  uint32_t bound = FindBoundName(place, name);
  if (bound != kNoBinding) return bound;
  std::string wanted = UpperCase(name);
  if (!IsShortName(wanted)) return kNoBinding;
  return BindListedName(place, code, [&](std::string_view, std::string_view shortName) {
    return shortName == wanted;
  });
}

uint32_t LookUpHostName(const Place& place, std::string_view host, int* code) {
  *code = 0;
  uint32_t bound = FindHostName(TableOf(place), host);
  if (bound != kNoBinding) return bound;
  return BindListedName(place, code, [&](std::string_view hostName, std::string_view) {
    return hostName == host;
  });
}

std::vector<std::string_view> HostListing::Names() const {
  std::vector<std::string_view> names;
  names.reserve(Items.size());
  for (const Item& item : Items) names.push_back(NameOf(item));
  return names;
}

int OpenHostDirectory(const std::string& hostPath) {
  return open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

namespace {

// The first 8 bytes of a name as a number that orders as the bytes do (a
// shorter name padded with zeros, which no name holds).
uint64_t LeadingBytes(std::string_view name) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i)
    key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0);
  return key;
}

// Sorts a listing in byte order of its names: by their leading bytes held
// beside each item, and by the names only where those are the same, so that
// the sort of a large directory seldom reads the names scattered in the pool.
// The pool is then laid out in the same order, for the passes over the names
// that follow.
void SortByName(HostListing& listing) {
  struct Keyed {
    uint64_t Key;
    HostListing::Item Item;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(listing.Items.size());
  for (const HostListing::Item& item : listing.Items)
    keyed.push_back({LeadingBytes(listing.NameOf(item)), item});
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    return a.Key != b.Key ? a.Key < b.Key : listing.NameOf(a.Item) < listing.NameOf(b.Item);
  });
  std::string pool;
  pool.reserve(listing.Pool.size());
  for (size_t i = 0; i < keyed.size(); ++i) {
    HostListing::Item& item = listing.Items[i];
    item = keyed[i].Item;
    std::string_view name = listing.NameOf(item);
    item.At = static_cast<uint32_t>(pool.size());
    pool.append(name.data(), name.size() + 1);
  }
  listing.Pool = std::move(pool);
}

}  // namespace

namespace {

// An entry that a search of names without extension passes by unseen.
bool LeftOutWithoutExtension(uint8_t type, std::string_view name) {
  return type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN && AlwaysHasExtension(name);
}

}  // namespace

int ReadHostDirectory(int dirFd, HostListing& listing, ListingFor use) {
  bool withoutExtension = use == ListingFor::kNamesWithoutExtension;
  // getdents64 straight into a buffer: no stream over a second descriptor.
  // One buffer a thread: directories are read ahead on several at once.
  alignas(dirent64) thread_local char buffer[16 * 1024];
  for (;;) {
    ssize_t got = getdents64(dirFd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    // Room for the names of a directory read at once (most are): the
    // entries' bytes hold more than their names.
    if (listing.Items.empty()) listing.Pool.reserve(static_cast<size_t>(got));
    for (ssize_t at = 0; at < got;) {
      const dirent64* e = reinterpret_cast<const dirent64*>(buffer + at);
      at += e->d_reclen;
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      if (withoutExtension && LeftOutWithoutExtension(e->d_type, name)) continue;
      // Each name is kept with its terminating zero, for the host calls on it.
      listing.Items.push_back({static_cast<uint32_t>(listing.Pool.size()),
                               static_cast<uint16_t>(name.size()), e->d_type});
      listing.Pool.append(name.data(), name.size() + 1);
    }
  }
  SortByName(listing);
  return 0;
}

namespace {

// A directory, or a link to one, as the entry's short name counts it.
bool IsDirectoryEntry(int dirFd, const char* name, uint8_t type) {
  if (type == DT_DIR) return true;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  struct stat st;
  return fstatat(dirFd, name, &st, AT_NO_AUTOMOUNT) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<bool> DirectoryEntries(int dirFd, const HostListing& listing) {
  std::vector<bool> directories(listing.Items.size(), false);
  for (size_t i = 0; i < listing.Items.size(); ++i) {
    std::string_view name = listing.NameOf(listing.Items[i]);
    if (KindDecidesName(name))
      directories[i] = IsDirectoryEntry(dirFd, name.data(), listing.Items[i].Type);
  }
  return directories;
}

namespace {

// A directory entry that is the root of another mount (including a bind
// mount of the same filesystem), and its inode. *gone when the entry has
// disappeared. An automount point is looked at as it stands: a look never
// mounts anything.
bool IsMountPoint(int dirFd, const char* name, bool* gone, uint64_t* inode) {
  struct statx sx;
  *gone = false;
  if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &sx) != 0) {
    *gone = errno == ENOENT;
    return false;
  }
  *inode = sx.stx_ino;
  if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
    return sx.stx_attributes & STATX_ATTR_MOUNT_ROOT;
  // A kernel that cannot tell: another device is another mount.
  struct stat dir;
  return fstat(dirFd, &dir) == 0 && makedev(sx.stx_dev_major, sx.stx_dev_minor) != dir.st_dev;
}

// The kind bits of what a symbolic link points to: a directory is 16 + 4
// (never entered), a regular file counts as the file, anything else
// (including a dangling link) is a system entry.
uint8_t LinkKind(int dirFd, const char* name) {
  struct stat st;
  if (fstatat(dirFd, name, &st, AT_NO_AUTOMOUNT) != 0) return kAttrSystem;
  if (S_ISDIR(st.st_mode)) return kAttrDirectory | kAttrSystem;
  return S_ISREG(st.st_mode) ? kAttrArchive : kAttrSystem;
}

}  // namespace

bool KindOf(int dirFd, std::string_view name, uint8_t type, uint8_t* attr, uint64_t* inode) {
  const char* cname = name.data();  // listing names end with a zero
  *inode = 0;
  if (type == DT_UNKNOWN) {
    struct stat st;
    if (fstatat(dirFd, cname, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) return false;
    type = IFTODT(st.st_mode);
  }
  uint8_t kind;
  switch (type) {
    case DT_REG:
      kind = kAttrArchive;
      break;
    case DT_DIR: {
      bool gone;
      kind =
          IsMountPoint(dirFd, cname, &gone, inode) ? kAttrDirectory | kAttrSystem : kAttrDirectory;
      if (gone) return false;
      break;
    }
    case DT_LNK:
      kind = LinkKind(dirFd, cname);
      break;
    default:  // FIFOs, sockets, devices
      kind = kAttrSystem;
  }
  *attr = name[0] == '.' ? kind | kAttrHidden : kind;
  return true;
}

bool AddFileFacts(int dirFd, std::string_view name, uint8_t* attr, int64_t* size) {
  struct stat st;
  if (fstatat(dirFd, name.data(), &st, AT_NO_AUTOMOUNT) != 0) return false;
  *size = st.st_size;
  // The file's own protection; a write-protected disk is no attribute.
  if (faccessat(dirFd, name.data(), W_OK, 0) != 0 && errno != EROFS) *attr |= kAttrReadOnly;
  return true;
}

int CodeOfErrno(int err) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
    case ETXTBSY:
    case ENOSPC:  // reached only when creating: a short write is no failure
    case EDQUOT:
      return 5;
    case EROFS:
      return 150;
    case EIO:
      return 161;
    default:
      return 162;
  }
}

int DirCodeOfErrno(int err) { return err == ENOENT ? 3 : CodeOfErrno(err); }
