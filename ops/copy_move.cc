/*
 * Puts the panel back at the list's head on row 2.
 */
#include "ops/copy_move.h"

#include "files/file_panel.h"

DirEntry* ChooserRoot = nullptr;

void CopyMarkedFiles(DirEntry*& list, int) {
  FileRow = 2;
  FileCursor = list;
}
