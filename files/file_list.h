// The file list: the entries of one directory in ascending order of name, a
// doubly linked list of DirEntry records.
#ifndef HALVEX_FILES_FILE_LIST_H_
#define HALVEX_FILES_FILE_LIST_H_

#include "tree/dir_tree.h"

/// The first entry of the list; none when it is empty.
extern DirEntry* FileList;

/// Adds the files of the directory (only its Path is read) to FileList.
void BuildFileList(const DirEntry* directory);

#endif  // HALVEX_FILES_FILE_LIST_H_
