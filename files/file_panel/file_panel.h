// The file list panel: one directory's files as a scrolling list of names and
// sizes, marked with Enter and K and handed to copy, move and delete.
#ifndef HALVEX_FILES_FILE_PANEL_FILE_PANEL_H_
#define HALVEX_FILES_FILE_PANEL_FILE_PANEL_H_

#include "platform/console/console.h"
#include "tree/dir_entry/dir_entry.h"

extern DirEntry* FileCursor;
/// The panel row of the list's first entry; 2 until the list scrolls up.
extern int FileRow;
/// The entries the latest highlight pass drew on rows 2 and 19.
extern EntryMark FileTopEntry, FileBottomEntry;

/// Runs the panel for the directory until Esc; the list is freed on return.
void BrowseFiles(DirEntry* directory);
/// One drawing pass from First on row FileRow; highlight 0 erases.
void DrawFileList(DirEntry* first, PassKind highlight);
/// Inverts the mark of every entry from First on.
void ToggleAllMarks(DirEntry* first);

#endif  // HALVEX_FILES_FILE_PANEL_FILE_PANEL_H_
