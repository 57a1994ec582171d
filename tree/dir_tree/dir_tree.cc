#include "tree/dir_tree/dir_tree.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/disk/disk.h"
#include "platform/runtime/run_time_error.h"
#include "tree/dir_tree/scan_progress.h"

DirEntry* TreeRoot = nullptr;

namespace {

// One directory being read: its own search and the entry it added last.
struct ScanLevel {
  DirEntry* Parent;
  PathString Path;
  SearchRecord Record;
  DirEntry* Last = nullptr;
};

// Opens the search of a level: "\*." below its path, for directories; below
// the root the first two results (dot and dot-dot) are dropped.
void StartLevel(std::vector<ScanLevel>& levels, std::string_view path, DirEntry* parent) {
  ScanLevel& level = levels.emplace_back();
  level.Parent = parent;
  level.Path = path;
  PathString pattern = level.Path;
  pattern.Append("\\*.");
  FindFirstDirectory(pattern, level.Record);
  if (!level.Path.Empty()) {
    FindNextEntry(level.Record);
    FindNextEntry(level.Record);
  }
}

// A plain directory (attribute exactly 16) whose path fits uncut: a longer
// path would be cut to the path of another directory.
bool IsScanned(const ScanLevel& level) {
  return level.Record.Attr == kAttrDirectory &&
         level.Path.View().size() + 1 + level.Record.Name.View().size() <= kPathLength;
}

// Advances until the record holds a directory to scan. False when the search
// has ended; a failed search ends it as well.
bool SkipToDirectory(ScanLevel& level) {
  while (SearchStatus == 0 && !IsScanned(level)) FindNextEntry(level.Record);
  return SearchStatus == 0;
}

// The path of the directory in the level's record.
PathString SubdirectoryPath(const ScanLevel& level) {
  PathString path = level.Path;
  path.Append("\\").Append(level.Record.Name);
  return path;
}

// Links e after the level's last entry, or as its parent's first child, and
// names it after the directory in the level's record.
void LinkSubdirectory(ScanLevel& level, DirEntry* e) {
  if (level.Last) {
    e->Prev = level.Last;
    level.Last->Next = e;
  } else {
    e->Prev = level.Parent;
    level.Parent->FirstChild = e;
  }
  e->Name = level.Record.Name;
  level.Last = e;
}

// Merges two lists chained by Next, each in order, the first's entries
// before the second's equal ones; returns the head and sets *tail.
DirEntry* Merge(DirEntry* a, DirEntry* b, DirEntry** tail) {
  DirEntry* head = nullptr;
  DirEntry* last = nullptr;
  auto append = [&](DirEntry* x) {
    if (last)
      last->Next = x;
    else
      head = x;
    last = x;
  };
  while (a && b) {
    DirEntry*& from = CompareBytes(b->Name, a->Name) < 0 ? b : a;
    DirEntry* x = from;
    from = from->Next;
    append(x);
  }
  for (DirEntry* x = a ? a : b; x; x = x->Next) append(x);
  *tail = last;
  return head;
}

// Cuts the first n entries off a list chained by Next; returns the rest.
DirEntry* CutAfter(DirEntry* list, size_t n) {
  for (size_t i = 1; list && i < n; ++i) list = list->Next;
  if (!list) return nullptr;
  DirEntry* rest = list->Next;
  list->Next = nullptr;
  return rest;
}

// Sorts one sibling list by name, stably, and relinks it below its parent:
// merges runs of 1, 2, 4, ... entries in place, so that sorting takes no
// memory (a read of a large tree has just given its own back).
void SortList(DirEntry* first) {
  DirEntry* parent = first->Prev;
  DirEntry* list = first;
  for (size_t run = 1;; run *= 2) {
    DirEntry* rest = list;
    DirEntry* sorted = nullptr;
    DirEntry* tail = nullptr;
    size_t merges = 0;
    while (rest) {
      DirEntry* a = rest;
      DirEntry* b = CutAfter(a, run);
      rest = CutAfter(b, run);
      DirEntry* end;
      DirEntry* merged = Merge(a, b, &end);
      if (tail)
        tail->Next = merged;
      else
        sorted = merged;
      tail = end;
      ++merges;
    }
    list = sorted;
    if (merges <= 1) break;
  }
  parent->FirstChild = list;
  DirEntry* prev = parent;
  for (DirEntry* x = list; x; x = x->Next) {
    x->Prev = prev;
    prev = x;
  }
}

}  // namespace

DirEntry* ParentOf(const DirEntry* e) {
  while (e->Prev->Next == e) e = e->Prev;
  return e->Prev;
}

namespace {

// Adds delta to the SubtreeSize of every ancestor of e.
void AddToAncestors(const DirEntry* e, int64_t delta) {
  for (DirEntry* a = e->Prev ? ParentOf(e) : nullptr; a; a = a->Prev ? ParentOf(a) : nullptr)
    a->SubtreeSize = static_cast<uint32_t>(a->SubtreeSize + delta);
}

}  // namespace

void CountSubtrees(DirEntry* e) {
  // Pre-order with a stack of the entries whose subtrees are still open: a
  // subtree's figure is complete when the walk leaves it, and then goes into
  // its parent's.
  std::vector<DirEntry*> open;
  DirEntry* x = e;
  for (;;) {
    x->SubtreeSize = 1;
    if (x->FirstChild) {
      open.push_back(x);
      x = x->FirstChild;
      continue;
    }
    for (;;) {
      if (x == e) return;
      DirEntry* parent = open.back();
      parent->SubtreeSize += x->SubtreeSize;
      if (x->Next) {
        x = x->Next;
        break;
      }
      open.pop_back();
      x = parent;
    }
  }
}

void CountLinkedEntry(DirEntry* e) {
  DirEntry* parent = ParentOf(e);
  if (parent->SubtreeSize == 0) return;  // a tree that keeps no figures
  e->SubtreeSize = 1;
  ++parent->SubtreeSize;
  AddToAncestors(parent, 1);
}

void UncountSubtree(DirEntry* e) {
  if (e->SubtreeSize != 0) AddToAncestors(e, -int64_t{e->SubtreeSize});
}

// Depth first with a stack of levels instead of recursion: a level's search
// waits, its record untouched, while the subtree of its last entry is read.
// A tree read from its root keeps the figures of its subtrees.
void ScanTree(std::string_view path, DirEntry* parent) {
  bool counted = !parent->Prev || parent->SubtreeSize != 0;
  StartScanProgress();
  ReadSubdirectoriesAhead(true);
  std::vector<ScanLevel> levels;
  StartLevel(levels, path, parent);
  while (!levels.empty()) {
    ScanLevel& level = levels.back();
    if (level.Last) FindNextEntry(level.Record);  // past the directory read last
    if (!SkipToDirectory(level)) {
      levels.pop_back();
      continue;
    }
    DirEntry* e = NewDirEntry(SubdirectoryPath(level));
    LinkSubdirectory(level, e);
    CountScannedDirectory(e->Path);
    StartLevel(levels, e->Path, e);
  }
  ReadSubdirectoriesAhead(false);
  if (counted) {
    uint32_t before = parent->SubtreeSize;
    CountSubtrees(parent);
    if (before != 0) AddToAncestors(parent, int64_t{parent->SubtreeSize} - before);
  }
  EndScanProgress();
}

// Every list of the tree is sorted on its own, so the order of the lists
// does not matter; a stack of list heads stands in for recursion.
void SortTree(DirEntry* first) {
  std::vector<DirEntry*> lists;
  if (first) lists.push_back(first);
  while (!lists.empty()) {
    DirEntry* head = lists.back();
    lists.pop_back();
    DirEntry* parent = head->Prev;
    SortList(head);
    for (DirEntry* x = parent->FirstChild; x; x = x->Next)
      if (x->FirstChild) lists.push_back(x->FirstChild);
  }
}
