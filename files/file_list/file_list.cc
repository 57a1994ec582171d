#include "files/file_list/file_list.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/disk/disk.h"
#include "shell/error_box/error_box.h"

DirEntry* FileList = nullptr;
uint64_t FileListChanges = 0;

namespace {

constexpr int kPathNotFound = 3;

DirEntry* NewFileEntry(std::string_view directory, const SearchRecord& record) {
  DirEntry* entry = NewDirEntry(PathBelow(directory, record.Name));
  entry->Name = record.Name;
  entry->Size = record.Size;
  entry->Attr = record.Attr;
  return entry;
}

bool NameBefore(const DirEntry* a, const DirEntry* b) {
  return CompareBytes(a->Name, b->Name) < 0;
}

}  // namespace

bool IsListedAttribute(uint8_t attr) {
  return attr != kAttrSystem && attr != kAttrVolume && attr != kAttrDirectory;
}

void LinkFoundEntries(DirEntry*& head, std::vector<DirEntry*> found) {
  // Among equal names the one found later is inserted before the earlier,
  // so a stable sort of the reversed order puts them as insertion would.
  ++FileListChanges;
  std::reverse(found.begin(), found.end());
  std::stable_sort(found.begin(), found.end(), NameBefore);

  // Merge with the list already there; a new name equal to an old one goes first.
  DirEntry* old = head;
  DirEntry* last = nullptr;
  head = nullptr;
  auto append = [&](DirEntry* e) {
    e->Prev = last;
    e->Next = nullptr;
    if (last)
      last->Next = e;
    else
      head = e;
    last = e;
  };
  size_t taken = 0;
  while (old || taken < found.size()) {
    if (taken < found.size() && (!old || !NameBefore(old, found[taken]))) {
      append(found[taken++]);
    } else {
      DirEntry* next = old->Next;
      append(old);
      old = next;
    }
  }
}

void BuildFileList(const DirEntry* directory) {
  // A path that fills its string may be another directory's path cut short.
  if (directory->Path.Full()) {
    ShowIoError(kPathNotFound);
    return;
  }
  std::vector<DirEntry*> found;
  SearchRecord record;
  FindFirstEntry(PathBelow(directory->Path, "*.*"), kAttrAll, record);
  while (SearchStatus == 0) {
    if (IsListedAttribute(record.Attr)) found.push_back(NewFileEntry(directory->Path, record));
    FindNextEntry(record);
  }
  int failure = SearchStatus == kSearchDone ? 0 : SearchStatus;
  LinkFoundEntries(FileList, std::move(found));
  // A directory that cannot be read to its end shows what was read, after one report.
  if (failure != 0) ShowIoError(failure);
}

DirEntry* UnlinkFileEntry(DirEntry*& head, DirEntry* entry) {
  ++FileListChanges;
  DirEntry* next = entry->Next;
  if (entry == head) {
    head = next;
    if (next) next->Prev = nullptr;
  } else {
    entry->Prev->Next = next;
    if (next) next->Prev = entry->Prev;
  }
  delete entry;
  return next;
}
