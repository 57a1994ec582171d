// The drive table's seam: what a test or a headless run puts in place of the
// host's drives and free space. The program maps its drives once and never
// calls these.
#ifndef HALVEX_PLATFORM_DISK_DRIVE_SEAM_H_
#define HALVEX_PLATFORM_DISK_DRIVE_SEAM_H_

#include <cstdint>
#include <functional>

/// The free space of a drive comes from this source instead of the host
/// (given the letter); an empty function restores the host's figure.
void SetFreeSpaceSource(std::function<int64_t(char letter)> source);

/// Forgets every drive, current directory and 8.3 name, to map afresh.
void ResetDrives();

#endif  // HALVEX_PLATFORM_DISK_DRIVE_SEAM_H_
