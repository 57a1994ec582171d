// File operations of disk.h.
#include "platform/disk/host_files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>

#include "platform/disk/disk.h"
#include "platform/short_names/short_names.h"

namespace {

// The temporaries being written, as C strings that the handler of a signal
// may unlink: a slot is filled before it is marked taken. One file is written
// at a time; the few slots leave room for more.
struct TemporarySlot {
  char Path[PATH_MAX];
  volatile sig_atomic_t Taken;
};
TemporarySlot temporaries[16];

// The mode a new file gets from the permission bits asked for: less the umask.
mode_t LessUmask(mode_t bits) {
  mode_t mask = umask(0);
  umask(mask);
  return bits & ~mask;
}

// Reads or writes until count bytes are moved, the file ends, or the disk is
// full; *err is 0 then, or errno of a failure.
template <typename Move>
size_t MoveBytes(size_t count, int* err, Move move) {
  size_t total = 0;
  *err = 0;
  while (total < count) {
    ssize_t n = move(total, count - total);
    if (n > 0) {
      total += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      if (errno != ENOSPC && errno != EDQUOT && errno != EFBIG) *err = errno;
      break;
    }
  }
  return total;
}

// An existing entry: its directory, held open by HoldPlace (one file after
// another in the same directory reuses it), and its host name there.
struct HeldEntry {
  int Dir = -1;
  std::string Name;
};

// The existing file of a name; 0 or the code (2 when the name is unknown or
// has gone).
int ExistingFile(std::string_view name, HeldEntry* entry) {
  Place dir;
  uint32_t binding;
  std::string last;
  if (int code = ReachFile(name, dir, &entry->Dir, &binding, &last, true)) return code;
  if (binding == kNoBinding) return 2;
  entry->Name = BoundHost(binding);
  return 0;
}

// Why the file of a name in a directory may not be written: 5 for its own
// read-only attribute (permissions, immutable), 150 for a write-protected
// disk; 0 when it may be, or when nothing is there.
int WriteRefusal(int dirFd, const std::string& name) {
  if (faccessat(dirFd, name.c_str(), W_OK, 0) == 0 || errno == ENOENT) return 0;
  return errno == EROFS ? 150 : 5;
}

// A writable regular file, or its code: what may be replaced by a new file.
int WritableFileCode(const struct stat& st, int dirFd, const std::string& name) {
  return S_ISREG(st.st_mode) ? WriteRefusal(dirFd, name) : 5;
}

// A regular file without the read-only attribute, or 5: what may be opened
// as a source. A file of a write-protected disk may be read.
int SourceFileCode(const struct stat& st, const HeldEntry& e) {
  return S_ISREG(st.st_mode) && WriteRefusal(e.Dir, e.Name) != 5 ? 0 : 5;
}

void Drop(FileVar& f) { f.Host.reset(); }


// Puts the entries of a directory held open (a file just renamed) on the disk.
void SyncDirectory(int dirFd) {
  int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Whether an entry carries an inode flag (append-only, immutable); a link
// is not followed, and an entry whose flags cannot be read has none.
bool HasInodeFlags(int dirFd, const std::string& name, int flags) {
  int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  int got = 0;
  bool has = ioctl(fd, FS_IOC_GETFLAGS, &got) == 0 && (got & flags) != 0;
  close(fd);
  return has;
}

// 0 when the entry may be erased as a file, else its code. A directory
// never is; a link goes, not what it names (a read-only file behind it
// still refuses, as its attribute says).
int EraseRefusal(const HeldEntry& e, struct stat* st) {
  if (fstatat(e.Dir, e.Name.c_str(), st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
    return CodeOfErrno(errno);
  return S_ISDIR(st->st_mode) ? 5 : WriteRefusal(e.Dir, e.Name);
}

// EraseRefusal from the entry's write permission alone, for an erase that
// unlinks at once: the unlink itself refuses a directory (EISDIR, 5), so
// only a refusal on a write-protected disk looks whether it is one.
int UnlinkRefusal(const HeldEntry& e) {
  int code = WriteRefusal(e.Dir, e.Name);
  struct stat st;
  if (code == 150 &&
      fstatat(e.Dir, e.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0 &&
      S_ISDIR(st.st_mode))
    return 5;
  return code;
}

// 0 when unlink would remove the entry from its directory, else its code
// (5 for what the host would refuse).
int ErasableCode(const HeldEntry& e) {
  struct stat st, dir;
  if (int code = EraseRefusal(e, &st)) return code;
  if (fstat(e.Dir, &dir) != 0) return 5;
  if (faccessat(e.Dir, ".", W_OK | X_OK, 0) != 0) return errno == EROFS ? 150 : 5;
  constexpr int kFixed = FS_APPEND_FL | FS_IMMUTABLE_FL;
  if (HasInodeFlags(e.Dir, e.Name, kFixed) || HasInodeFlags(e.Dir, ".", kFixed)) return 5;
  // In a sticky directory only the owner of the file or of the directory.
  uid_t me = geteuid();
  if ((dir.st_mode & S_ISVTX) && me != 0 && me != st.st_uid && me != dir.st_uid) return 5;
  return 0;
}

// The mode, owner and times a finished file takes before its rename.
void GiveFacts(const HostFile& file, int fd) {
  struct stat st;
  if (file.KeepFacts) {
    // The owner first: a change of owner clears the set-id bits.
    [[maybe_unused]] int ignored = fchown(fd, file.Facts.st_uid, file.Facts.st_gid);
    fchmod(fd, file.Facts.st_mode & 07777);
    const struct timespec times[2] = {file.Facts.st_atim, file.Facts.st_mtim};
    futimens(fd, times);
  } else if (file.Replaces && fstatat(file.Dir, file.Target.c_str(), &st, AT_NO_AUTOMOUNT) == 0) {
    // A replaced file keeps its own mode and owner.
    fchmod(fd, st.st_mode & 07777);
    [[maybe_unused]] int ignored = fchown(fd, st.st_uid, st.st_gid);
  } else {
    fchmod(fd, file.NewMode);
  }
}

// Creates the temporary of a new or replacing file: the target is F's name,
// or for a copy of an open file that file's host name in the directory of
// F's name. Sets the pending code when it refuses.
void StartWriting(FileVar& f, int recordSize, const HostFile* copyOf, bool keep) {
  // Past a file-size limit a write is then short (EFBIG) instead of ending
  // the program with a partial temporary left behind.
  signal(SIGXFSZ, SIG_IGN);
  Drop(f);
  f.RecordSize = std::max(recordSize, 1);
  Place dir;
  uint32_t binding = kNoBinding;
  std::string last;
  auto file = std::make_unique<HostFile>();
  int code = ReachFile(f.Name, dir, &file->Dir, &binding, &last);
  if (code == 0 && !copyOf && binding == kNoBinding && !IsShortName(UpperCase(last))) code = 3;
  if (code == 0) {
    file->Target = copyOf                   ? copyOf->HostName
                   : binding == kNoBinding ? last
                                           : std::string(BoundHost(binding));
    struct stat st;
    if (fstatat(file->Dir, file->Target.c_str(), &st, AT_NO_AUTOMOUNT) == 0) {
      file->Replaces = true;
      code = WritableFileCode(st, file->Dir, file->Target);
      // Onto itself: the copy would empty its own source.
      if (copyOf && st.st_dev == copyOf->Facts.st_dev && st.st_ino == copyOf->Facts.st_ino)
        code = 5;
      // A link to a file is replaced as the link: the file it names, which
      // may lie anywhere, is never written through it.
    }
  }
  if (code == 0) {
    if (int err = MakeTemporary(file->Dir, dir, &file->Fd, &file->TemporaryName, &file->Temporary))
      code = DirCodeOfErrno(err);
  }
  if (code != 0) {
    PendingIoResult = code;
    return;
  }
  file->Writing = true;
  file->NewMode = LessUmask(copyOf ? copyOf->Facts.st_mode & 0777 : 0666);
  if (keep) {
    file->KeepFacts = true;
    file->Facts = copyOf->Facts;
  }
  f.Host = std::move(file);
}

}  // namespace

HostFile::~HostFile() {
  if (Fd >= 0) close(Fd);
  if (!Temporary.empty()) {
    unlinkat(Dir, TemporaryName.c_str(), 0);
    ForgetTemporary(Temporary);
  }
  if (Dir >= 0) close(Dir);
}

int ReachFile(std::string_view name, Place& dir, int* dirFd, uint32_t* binding,
              std::string* lastName, bool held) {
  *dirFd = -1;
  DosPath path;
  if (int code = ParseDosPath(name, path)) return code;
  if (path.Names.empty() || path.Names.back().empty()) return 3;
  *lastName = path.Names.back();
  int code = 0;
  int reused = -1;
  if (held && ReuseHeldPlace(path, path.Names.size() - 1, dir, &reused)) {
    *binding = LookUpName(dir, *lastName, &code);
    if (code == 0) *dirFd = reused;
    return code;
  }
  dir = Place{};
  if ((code = StartPlace(path, dir))) return code;
  if ((code = WalkNames(dir, path, path.Names.size() - 1))) return code;
  *binding = LookUpName(dir, *lastName, &code);
  if (code == 0) *dirFd = held ? HoldPlace(dir, &code) : OpenPlace(dir, false, &code);
  return code;
}

int MakeTemporary(int dirFd, const Place& dir, int* fd, std::string* name, std::string* path) {
  *path = HostPathOf(dir, ".halvex-XXXXXX");
  if (path->size() >= PATH_MAX) return ENAMETOOLONG;
  auto free = std::find_if(std::begin(temporaries), std::end(temporaries),
                           [](const TemporarySlot& slot) { return !slot.Taken; });
  if (free == std::end(temporaries)) return EMFILE;
  // A name no entry has, made exclusively, readable by the user alone.
  static std::minstd_rand pick(static_cast<unsigned>(getpid()) ^
                               static_cast<unsigned>(time(nullptr)));
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int tries = 0;; ++tries) {
    *name = ".halvex-";
    for (int i = 0; i < 6; ++i) *name += kLetters[pick() % (sizeof kLetters - 1)];
    *fd = openat(dirFd, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (*fd >= 0) break;
    if (errno != EEXIST || tries == 100) return errno;
  }
  *path = HostPathOf(dir, *name);
  path->copy(free->Path, path->size());
  free->Path[path->size()] = '\0';
  free->Taken = 1;
  return 0;
}

void ForgetTemporary(const std::string& path) {
  for (TemporarySlot& slot : temporaries)
    if (slot.Taken && path == slot.Path) slot.Taken = 0;
}

void RemoveTemporaries() {
  for (TemporarySlot& slot : temporaries)
    if (slot.Taken) {
      unlink(slot.Path);
      slot.Taken = 0;
    }
}

FileVar::FileVar() = default;
FileVar::~FileVar() = default;

void BindFile(FileVar& f, std::string_view name) {
  Drop(f);
  f.Name = std::string(name.substr(0, 79));
  f.OpenedDevice = f.OpenedInode = 0;
}

void OpenFile(FileVar& f, int recordSize) {
  Drop(f);
  f.RecordSize = std::max(recordSize, 1);
  HeldEntry e;
  int code = ExistingFile(f.Name, &e);
  // What is no regular file is refused unopened: opening a device may act
  // on it, and a socket cannot be opened at all.
  struct stat st;
  if (code == 0 && fstatat(e.Dir, e.Name.c_str(), &st, AT_NO_AUTOMOUNT) != 0)
    code = CodeOfErrno(errno);
  if (code == 0 && !S_ISREG(st.st_mode)) code = 5;
  // Read only and without waiting: a FIFO that takes the file's place
  // meanwhile never blocks the open, and the look after it refuses it.
  int fd = code ? -1 : openat(e.Dir, e.Name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (code == 0 && fd < 0) code = CodeOfErrno(errno);
  if (code == 0 && fstat(fd, &st) != 0) code = CodeOfErrno(errno);
  if (code == 0) code = SourceFileCode(st, e);
  if (code != 0) {
    if (fd >= 0) close(fd);
    PendingIoResult = code;
    return;
  }
  f.Host = std::make_unique<HostFile>();
  f.Host->Fd = fd;
  f.Host->Facts = st;
  f.OpenedDevice = st.st_dev;
  f.OpenedInode = st.st_ino;
  f.Host->HostName = e.Name;
}

void RewriteFile(FileVar& f, int recordSize) { StartWriting(f, recordSize, nullptr, false); }

void RewriteCopy(FileVar& f, const FileVar& source, bool keep, int recordSize) {
  if (!source.Host || source.Host->Writing) {
    PendingIoResult = !source.Host ? 103 : 104;
    return;
  }
  StartWriting(f, recordSize, source.Host.get(), keep);
}

void ReadBlock(FileVar& f, void* buffer, int count, int& done) {
  done = 0;
  int code = !f.Host ? 103 : f.Host->Writing ? 104 : 0;
  if (code == 0 && count > 0) {
    size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(f.RecordSize);
    int fd = f.Host->Fd, err;
    char* at = static_cast<char*>(buffer);
    size_t moved =
        MoveBytes(bytes, &err, [&](size_t off, size_t n) { return read(fd, at + off, n); });
    if (err) code = CodeOfErrno(err);
    else done = static_cast<int>(moved / static_cast<size_t>(f.RecordSize));
  }
  if (code != 0) PendingIoResult = code;
}

void WriteBlock(FileVar& f, const void* buffer, int count, int& done) {
  done = 0;
  int code = !f.Host ? 103 : !f.Host->Writing ? 105 : 0;
  if (code == 0 && count > 0) {
    size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(f.RecordSize);
    int fd = f.Host->Fd, err;
    const char* at = static_cast<const char*>(buffer);
    size_t moved =
        MoveBytes(bytes, &err, [&](size_t off, size_t n) { return write(fd, at + off, n); });
    if (err) code = CodeOfErrno(err);
    else done = static_cast<int>(moved / static_cast<size_t>(f.RecordSize));
  }
  if (code != 0) PendingIoResult = code;
}

void CloseFile(FileVar& f) {
  if (!f.Host) {
    PendingIoResult = 103;
    return;
  }
  std::unique_ptr<HostFile> file = std::move(f.Host);
  int fd = file->Fd;
  file->Fd = -1;
  int code = 0;
  if (file->Writing) GiveFacts(*file, fd);
  // A moved file is on the disk before it takes its name: its source is
  // erased next, and a crash then must not lose both.
  if (file->KeepFacts && fdatasync(fd) != 0) code = CodeOfErrno(errno);
  if (close(fd) != 0 && code == 0) code = CodeOfErrno(errno);
  if (code == 0 && file->Writing) {
    if (renameat(file->Dir, file->TemporaryName.c_str(), file->Dir, file->Target.c_str()) != 0) {
      code = CodeOfErrno(errno);
    } else {
      ForgetTemporary(file->Temporary);
      file->Temporary.clear();
      if (file->KeepFacts) SyncDirectory(file->Dir);
    }
  }
  if (code != 0) PendingIoResult = code;
}

void EraseFile(FileVar& f) {
  HeldEntry e;
  int code = f.Host ? 5 : ExistingFile(f.Name, &e);
  struct stat st;
  if (code == 0) code = f.OpenedInode != 0 ? EraseRefusal(e, &st) : UnlinkRefusal(e);
  // A file that took the name of the one opened (a move's source replaced
  // during its copy) is another file: it stays. What the name is was just
  // seen, unless it is a link, which was opened as the file it names.
  if (code == 0 && f.OpenedInode != 0 &&
      ((S_ISLNK(st.st_mode) && fstatat(e.Dir, e.Name.c_str(), &st, AT_NO_AUTOMOUNT) != 0) ||
       st.st_dev != f.OpenedDevice || st.st_ino != f.OpenedInode))
    code = 2;
  if (code == 0 && unlinkat(e.Dir, e.Name.c_str(), 0) != 0) code = CodeOfErrno(errno);
  if (code != 0) PendingIoResult = code;
}

void TestErase(FileVar& f) {
  HeldEntry e;
  int code = ExistingFile(f.Name, &e);
  if (code == 0) code = ErasableCode(e);
  if (code != 0) PendingIoResult = code;
}

void AbandonFile(FileVar& f) {
  if (!f.Host) {
    PendingIoResult = 103;
    return;
  }
  Drop(f);
}
