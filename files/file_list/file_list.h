// The file list: the entries of one directory in ascending order of name, a
// doubly linked list of DirEntry records.
#ifndef HALVEX_FILES_FILE_LIST_FILE_LIST_H_
#define HALVEX_FILES_FILE_LIST_FILE_LIST_H_

#include <cstdint>
#include <vector>

#include "tree/dir_entry/dir_entry.h"

/// The first entry of the list; none when it is empty.
extern DirEntry* FileList;
/// Counts the changes of a list's links (LinkFoundEntries, UnlinkFileEntry):
/// a place found in a list before holds while the count stays.
extern uint64_t FileListChanges;

/// Adds the files of the directory (only its Path is read) to FileList. A
/// search that fails ends the listing and is reported with the error box; a
/// Path that fills its 67 characters, which may be another one cut, is
/// reported as not found and not searched.
void BuildFileList(const DirEntry* directory);

/// Whether a search result with this attribute byte is listed: all but a
/// plain system file (4), a volume label (8) and a plain directory (16).
bool IsListedAttribute(uint8_t attr);

/// Links new entries, given in the order the search found them, into the
/// name-ordered list at head, exactly where inserting each in turn from the
/// head would put it: before the first entry whose name is not less.
void LinkFoundEntries(DirEntry*& head, std::vector<DirEntry*> found);

/// Takes entry out of the list at head and frees it (a moved or deleted
/// file); returns the entry after it, where a walk goes on.
DirEntry* UnlinkFileEntry(DirEntry*& head, DirEntry* entry);

#endif  // HALVEX_FILES_FILE_LIST_FILE_LIST_H_
