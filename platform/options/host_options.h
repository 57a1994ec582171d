// The command line of the host layer: which directories are drives, where to
// leave the current directory at the end, and sound. The program proper takes
// nothing from its command line.
#ifndef HALVEX_PLATFORM_OPTIONS_HOST_OPTIONS_H_
#define HALVEX_PLATFORM_OPTIONS_HOST_OPTIONS_H_

#include <string>
#include <vector>

#include "platform/disk/drives.h"

struct HostOptions {
  std::vector<DriveSpec> Drives;  // --drive X=DIR, in the order given
  std::string CwdFile;            // --cwd-file FILE made absolute; empty when not given
  bool Quiet = false;             // --quiet
  bool ListDrives = false;        // --drives
  bool Help = false;              // --help
  bool Version = false;           // --version
};

/// Reads the arguments after the program name. False with a one-line message
/// in *error for an unknown argument, a missing value or a malformed --drive.
/// A relative --cwd-file is taken from the working directory now.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions* options,
                      std::string* error);

/// The usage text of --help.
std::string HostUsage();

/// Maps the drives of --drive, or the default table without it.
bool MapHostDrives(const HostOptions& options, std::string* error);

/// Writes dir and a newline to file, or empties it when dir is empty; 0 or
/// errno. Safe in a signal handler.
int WriteCwdFile(const char* file, const char* dir);
/// The message when file cannot be written.
std::string CwdFileError(const std::string& file, int err);

#endif  // HALVEX_PLATFORM_OPTIONS_HOST_OPTIONS_H_
