// File operations of disk.h.
#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/disk.h"
#include "platform/short_names.h"

namespace {

std::vector<std::string> Temporaries;

// The file mode a new file gets: read and write for all, less the umask.
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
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

// The host path of an existing file of a name; 0 or the code (2 when the
// name is unknown or has gone).
int ExistingFile(std::string_view name, std::string* host, std::string* dirHost) {
  Place dir;
  uint32_t binding;
  std::string last;
  if (int code = ReachFile(name, dir, &binding, &last)) return code;
  if (binding == kNoBinding) return 2;
  *dirHost = HostPathOf(dir);
  *host = HostPathOf(dir, BoundHost(binding));
  return 0;
}

// A writable regular file, or 5: what may be opened as a source, replaced
// by a new file, or erased.
int WritableFileCode(const struct stat& st, const std::string& host) {
  return S_ISREG(st.st_mode) && access(host.c_str(), W_OK) == 0 ? 0 : 5;
}

void Drop(FileVar& f) { f.Host.reset(); }

}  // namespace

HostFile::~HostFile() {
  if (Fd >= 0) close(Fd);
  if (!Temporary.empty()) {
    unlink(Temporary.c_str());
    ForgetTemporary(Temporary);
  }
}

int ReachFile(std::string_view name, Place& dir, uint32_t* binding, std::string* lastName) {
  DosPath path;
  if (int code = ParseDosPath(name, path)) return code;
  if (path.Names.empty() || path.Names.back().empty()) return 3;
  if (int code = StartPlace(path, dir)) return code;
  if (int code = WalkNames(dir, path, path.Names.size() - 1)) return code;
  *lastName = path.Names.back();
  int code = 0;
  *binding = LookUpName(dir, *lastName, &code);
  return code;
}

int MakeTemporary(const std::string& dirHost, int* fd, std::string* path) {
  std::string name = dirHost + (dirHost.back() == '/' ? "" : "/") + ".halvex-XXXXXX";
  *fd = mkostemp(name.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (*fd < 0) return errno;
  Temporaries.push_back(name);
  *path = name;
  return 0;
}

void ForgetTemporary(const std::string& path) { std::erase(Temporaries, path); }

void RemoveTemporaries() {
  for (const std::string& path : Temporaries) unlink(path.c_str());
  Temporaries.clear();
}

FileVar::FileVar() = default;
FileVar::~FileVar() = default;

void BindFile(FileVar& f, std::string_view name) {
  Drop(f);
  f.Name = std::string(name.substr(0, 79));
}

void OpenFile(FileVar& f, int recordSize) {
  Drop(f);
  f.RecordSize = std::max(recordSize, 1);
  std::string host, dirHost;
  int code = ExistingFile(f.Name, &host, &dirHost);
  // Read only and without waiting: a FIFO or device never blocks the open.
  int fd = code ? -1 : open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (code == 0 && fd < 0) code = FileCodeOfErrno(errno, dirHost);
  struct stat st;
  if (code == 0 && fstat(fd, &st) != 0) code = CodeOfErrno(errno);
  if (code == 0) code = WritableFileCode(st, host);
  if (code != 0) {
    if (fd >= 0) close(fd);
    PendingIoResult = code;
    return;
  }
  f.Host = std::make_unique<HostFile>();
  f.Host->Fd = fd;
}

void RewriteFile(FileVar& f, int recordSize) {
  // Past a file-size limit a write is then short (EFBIG) instead of ending
  // the program with a partial temporary left behind.
  signal(SIGXFSZ, SIG_IGN);
  Drop(f);
  f.RecordSize = std::max(recordSize, 1);
  Place dir;
  uint32_t binding = kNoBinding;
  std::string last;
  int code = ReachFile(f.Name, dir, &binding, &last);
  auto file = std::make_unique<HostFile>();
  if (code == 0 && binding == kNoBinding && !IsShortName(UpperCase(last))) code = 3;
  if (code == 0) {
    file->Target = HostPathOf(dir, binding == kNoBinding ? std::string_view(last) : BoundHost(binding));
    struct stat st;
    if (stat(file->Target.c_str(), &st) == 0) {
      file->Replaces = true;
      code = WritableFileCode(st, file->Target);
      // A link to a file: the file it names is the one replaced.
      char real[PATH_MAX];
      if (code == 0 && realpath(file->Target.c_str(), real)) file->Target = real;
    }
  }
  if (code == 0) {
    std::string targetDir = file->Target.substr(0, file->Target.rfind('/') + 1);
    if (int err = MakeTemporary(targetDir, &file->Fd, &file->Temporary))
      code = DirCodeOfErrno(err);
  }
  if (code != 0) {
    PendingIoResult = code;
    return;
  }
  file->Writing = true;
  f.Host = std::move(file);
}

void ReadBlock(FileVar& f, void* buffer, int count, int& done) {
  done = 0;
  int code = !f.Host ? 103 : f.Host->Writing ? 104 : 0;
  if (code == 0 && count > 0) {
    size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(f.RecordSize);
    int fd = f.Host->Fd, err;
    char* at = static_cast<char*>(buffer);
    size_t moved = MoveBytes(bytes, &err, [&](size_t off, size_t n) { return read(fd, at + off, n); });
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
    size_t moved = MoveBytes(bytes, &err, [&](size_t off, size_t n) { return write(fd, at + off, n); });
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
  if (file->Writing) {
    // A replaced file keeps its own mode and owner; a new one gets the usual mode.
    struct stat st;
    if (file->Replaces && stat(file->Target.c_str(), &st) == 0) {
      fchmod(fd, st.st_mode & 07777);
      [[maybe_unused]] int ignored = fchown(fd, st.st_uid, st.st_gid);
    } else {
      fchmod(fd, NewFileMode());
    }
  }
  if (close(fd) != 0) code = CodeOfErrno(errno);
  if (code == 0 && file->Writing) {
    if (rename(file->Temporary.c_str(), file->Target.c_str()) != 0) {
      code = CodeOfErrno(errno);
    } else {
      ForgetTemporary(file->Temporary);
      file->Temporary.clear();
    }
  }
  if (code != 0) PendingIoResult = code;
}

void EraseFile(FileVar& f) {
  std::string host, dirHost;
  int code = f.Host ? 5 : ExistingFile(f.Name, &host, &dirHost);
  struct stat st;
  if (code == 0 && lstat(host.c_str(), &st) != 0) code = FileCodeOfErrno(errno, dirHost);
  // A directory is never erased as a file; a link goes, not what it names
  // (a read-only file behind it still refuses, as its attribute says).
  if (code == 0 && (S_ISDIR(st.st_mode) || (access(host.c_str(), W_OK) != 0 && errno != ENOENT)))
    code = 5;
  if (code == 0 && unlink(host.c_str()) != 0) code = FileCodeOfErrno(errno, dirHost);
  if (code != 0) PendingIoResult = code;
}
