// The host side of FileVar. A file opened for reading is a plain read-only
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
  // A file being written.
  std::string Target;     // the host path the file takes at its close
  std::string Temporary;  // the host path written meanwhile
  bool Replaces = false;  // Target existed when the file was created
  mode_t NewMode = 0;     // the mode it takes when it replaces nothing
  bool KeepFacts = false;  // a moved file: it takes the Facts of its source and
                           // is flushed to the disk before it takes its name
  ~HostFile();            // an open file is closed; a temporary is removed
};

/// Where a file name leads: its directory and the binding of its last name
/// (kNoBinding when nothing there has that name). Returns 0 or the code.
int ReachFile(std::string_view name, Place& dir, uint32_t* binding, std::string* lastName);

/// Makes a temporary in a host directory: *fd open for writing, *path its
/// name, listed for RemoveTemporaries. Returns 0 or errno.
int MakeTemporary(const std::string& dirHost, int* fd, std::string* path);
/// Takes a temporary off the list (it was renamed or removed).
void ForgetTemporary(const std::string& path);

#endif  // HALVEX_PLATFORM_DISK_HOST_FILES_H_
