// Copy and move of the marked files of the open file list to a directory
// chosen on any drive.
#ifndef HALVEX_OPS_COPY_MOVE_COPY_MOVE_H_
#define HALVEX_OPS_COPY_MOVE_COPY_MOVE_H_

#include "tree/dir_entry/dir_entry.h"

enum CopyMode { kCopy = 0, kMove = 1 };

/// Copies or moves the marked files; list is the head of the file list.
void CopyMarkedFiles(DirEntry*& list, CopyMode mode);

#endif  // HALVEX_OPS_COPY_MOVE_COPY_MOVE_H_
