/*
 * Defines an empty FileList and a BuildFileList that adds nothing.
 */
#include "files/file_list.h"

DirEntry* FileList = nullptr;

void BuildFileList(const DirEntry*) {}
