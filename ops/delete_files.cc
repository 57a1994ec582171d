/*
 * Resets the panel cursor to the list's head.
 */
#include "ops/delete_files.h"

#include "files/file_panel.h"

void DeleteMarkedFiles(DirEntry*& list) {
  FileRow = 2;
  // Null when the list is empty.
  FileCursor = list;
}
