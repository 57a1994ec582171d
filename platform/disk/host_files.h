// The host side of FileVar. Every file is reached through its directory held
// open (reached one name at a time, never through a link, see OpenPlace) and
// acted on by its name there. A file opened for reading is a plain read-only
// descriptor. A file being written goes to a temporary beside its place
// (created exclusively, readable by the user only) and takes its name only
// when it is closed, so an interrupted write never leaves a partial file nor
// loses the file it replaces. Every temporary is listed until it is renamed
// or removed, so that any way out of the program can remove it.
#ifndef HALVEX_PLATFORM_DISK_HOST_FILES_H_
#define HALVEX_PLATFORM_DISK_HOST_FILES_H_

#include <sys/stat.h>

#include <string>

#include "platform/disk/host_paths.h"

struct HostFile {
  int Fd = -1;
  bool Writing = false;
  // A file being read: what it is (identity, mode, owner, times) and its
  // name in its directory, for a copy of it.
  struct stat Facts = {};
  std::string HostName;
  // A file being written, in the directory Dir holds.
  int Dir = -1;
  std::string Target;         // the name the file takes at its close
  std::string TemporaryName;  // the name written meanwhile
  std::string Temporary;      // its host path, listed for RemoveTemporaries
  bool Replaces = false;  // Target existed when the file was created
  mode_t NewMode = 0;     // the mode it takes when it replaces nothing
  bool KeepFacts = false;  // a moved file: it takes the Facts of its source and
                           // is flushed to the disk before it takes its name
  ~HostFile();            // an open file is closed; a temporary is removed
};

/// Where a file name leads: its directory, held open in *dirFd (-1 on
/// failure), and the binding of its last name (kNoBinding when nothing there
/// has that name). Returns 0 or the code. With held, *dirFd is the
/// directory HoldPlace holds (the caller does not close it), reused when it
/// is still the one the name leads to.
int ReachFile(std::string_view name, Place& dir, int* dirFd, uint32_t* binding,
              std::string* lastName, bool held = false);

/// Makes a temporary in the directory of the place, held open in dirFd: *fd
/// open for writing, *name its name there and *path its host path, listed
/// for RemoveTemporaries. Returns 0 or errno.
int MakeTemporary(int dirFd, const Place& dir, int* fd, std::string* name, std::string* path);
/// Takes a temporary off the list (it was renamed or removed).
void ForgetTemporary(const std::string& path);

#endif  // HALVEX_PLATFORM_DISK_HOST_FILES_H_
