// The drive table: which host directory each drive letter stands for, the
// current drive, and the current directory of each drive. Letters are fixed
// at start; each drive remembers the device it was on.
#ifndef HALVEX_PLATFORM_DISK_DRIVES_H_
#define HALVEX_PLATFORM_DISK_DRIVES_H_

#include <cstdint>
#include <string>
#include <vector>

struct DriveSpec {
  char Letter;          // 'A' to 'Z'
  std::string HostDir;  // as given
};

/// Maps exactly these drives (from --drive). False with a one-line message in
/// *error for a bad letter, a letter given twice, or a directory that is
/// missing or not a directory.
bool MapDrives(const std::vector<DriveSpec>& drives, std::string* error);

/// Maps the default table: C: is "/", D:, E:, ... the other block-device
/// filesystems of the mount table file, in order of their mount points.
bool MapDefaultDrives(const std::string& mountTable, std::string* error);

/// Chooses the current drive and its current directory from the process's
/// working directory; every other drive starts at its root.
void StartDrives();

/// The drive table as --drives prints it, a line a drive: letter, free bytes
/// ("not ready" when the drive does not answer), host directory.
std::string DriveTableText();

/// The host path of the current directory of the current drive.
std::string CurrentHostDir();

/// Keeps the host path of the current directory of the current drive as the
/// directory the user made current (the tree browser's C), for the shell
/// that started the program.
void KeepChosenDir();
/// What KeepChosenDir kept last; "" when it was never called. A signal
/// handler may read it while the program runs.
const char* ChosenHostDir();

#endif  // HALVEX_PLATFORM_DISK_DRIVES_H_
