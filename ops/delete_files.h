// Delete of the marked files of the open file list, after one confirmation.
#ifndef HALVEX_OPS_DELETE_FILES_H_
#define HALVEX_OPS_DELETE_FILES_H_

#include "tree/dir_tree.h"

/// list is the head of the file list; deleted entries leave it.
void DeleteMarkedFiles(DirEntry*& list);

#endif  // HALVEX_OPS_DELETE_FILES_H_
