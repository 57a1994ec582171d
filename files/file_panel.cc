/*
 * Defines the file panel's starting state; its three functions do nothing.
 */
#include "files/file_panel.h"

DirEntry* FileCursor = nullptr;
int FileRow = 2;
EntryMark FileTopEntry, FileBottomEntry;

void BrowseFiles(DirEntry*) {}
void DrawFileList(DirEntry*, int) {}
void ToggleAllMarks(DirEntry*) {}
