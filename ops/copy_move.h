// Copy and move of the marked files of the open file list to a directory
// chosen on any drive.
#ifndef HALVEX_OPS_COPY_MOVE_H_
#define HALVEX_OPS_COPY_MOVE_H_

#include "tree/dir_tree.h"

/// The chooser's tree during one run of copy or move; none otherwise.
extern DirEntry* ChooserRoot;

/// mode 0 copies, 1 moves; list is the head of the file list.
void CopyMarkedFiles(DirEntry*& list, int mode);

#endif  // HALVEX_OPS_COPY_MOVE_H_
