// Delete of the marked files of the open file list, after one confirmation.
#ifndef HALVEX_OPS_DELETE_FILES_DELETE_FILES_H_
#define HALVEX_OPS_DELETE_FILES_DELETE_FILES_H_

#include "tree/dir_entry/dir_entry.h"

/// list is the head of the file list; deleted entries leave it.
void DeleteMarkedFiles(DirEntry*& list);

#endif  // HALVEX_OPS_DELETE_FILES_DELETE_FILES_H_
