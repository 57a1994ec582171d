// Drive selection: asks for a drive letter, makes that drive current and
// builds its tree afresh. Serves the tree browser and copy and move.
#ifndef HALVEX_OPS_DRIVE_SELECT_DRIVE_SELECT_H_
#define HALVEX_OPS_DRIVE_SELECT_DRIVE_SELECT_H_

#include "tree/dir_entry/dir_entry.h"

/// On success the old tree at root (which may be none) is freed, root holds
/// the new drive's tree, cursor its root and row 2; on failure nothing changes.
void SelectDrive(DirEntry*& root, DirEntry*& cursor, int& row);

#endif  // HALVEX_OPS_DRIVE_SELECT_DRIVE_SELECT_H_
