// The drive records behind drives.h, for the rest of the disk layer.
#ifndef HALVEX_PLATFORM_DISK_DRIVE_TABLE_H_
#define HALVEX_PLATFORM_DISK_DRIVE_TABLE_H_

#include <cstdint>
#include <string>
#include <vector>

struct Drive {
  char Letter = 0;
  std::string HostDir;            // absolute, without symbolic links
  uint64_t Device = 0;            // st_dev of HostDir when it was mapped
  uint32_t Root = 0;              // name table of HostDir
  std::vector<uint32_t> Current;  // current directory: name bindings from the root down
  // The latest walk of names from the root, for the walks that follow it
  // down the same path (bindings last the whole run).
  std::vector<std::string> WalkedNames;
  std::vector<uint32_t> WalkedChain;
};

/// The drive of a letter (either case), or null when it is not mapped.
Drive* DriveOf(char letter);
/// The current drive, or null when no drive is mapped.
Drive* ActiveDrive();
/// Makes the drive current and moves the process's working directory there.
void MakeActive(Drive* drive);
/// Moves the process's working directory to the current drive's current directory.
void FollowCurrentDir();

struct stat;

/// 0 when the drive's directory is there, readable, and on its own device;
/// else 152.
int DriveReadyCode(const Drive& drive, struct stat* seen = nullptr);
/// The same for a drive's host directory and the device it was mapped on;
/// *seen, when asked for, is what the look at the directory saw.
int HostDirReadyCode(const std::string& hostDir, uint64_t device, struct stat* seen = nullptr);
/// Whether those looks leave out the user's permissions on the directory
/// (for root, who may read every directory).
bool ReadyLookLeavesOutPermissions();
/// Whether the user may read and search the host directory.
bool MayReadHostDir(const std::string& hostDir);

/// Free bytes of a drive (f_bavail x f_frsize, or the test source); -1 when
/// the drive is not ready.
int64_t FreeSpaceOf(const Drive& drive);
/// True when the host path is the root or the current directory of a drive.
bool IsRootOrCurrentDir(const std::string& hostPath);

/// The host path of a directory chain of a drive.
std::string HostPathOf(const Drive& drive, const std::vector<uint32_t>& chain);
/// The DOS form of a chain: "\" for the root, "\NAME\NAME" below it.
std::string DosPathOf(const std::vector<uint32_t>& chain);

#endif  // HALVEX_PLATFORM_DISK_DRIVE_TABLE_H_
