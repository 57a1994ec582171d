// Placeholder until the drive table lands: no drives.
#include "platform/drives.h"
bool MapDrives(const std::vector<DriveSpec>&, std::string*) { return true; }
bool MapDefaultDrives(const std::string&, std::string*) { return true; }
void StartDrives() {}
std::string DriveTableText() { return ""; }
std::string CurrentHostDir() { return ""; }
void SetFreeSpaceSource(std::function<int64_t(char)>) {}
void ResetDrives() {}
