#include "tree/dir_entry/dir_entry.h"

#include <vector>

#include "platform/runtime/run_time_error.h"

int64_t LiveDirEntries = 0;

namespace {

EntryMark* firstMark = nullptr;  // the list of every mark in existence

}  // namespace

DirEntry* NewDirEntry(std::source_location where) {
  DirEntry* e = HeapNew<DirEntry>(where);
  ++LiveDirEntries;
  return e;
}

void DirEntry::operator delete(void* p) {
  if (!p) return;
  --LiveDirEntries;
  EntryMark::Forget(p);
  ::operator delete(p);
}

void EntryMark::Join() {
  After = firstMark;
  if (After) After->Before = this;
  firstMark = this;
}

EntryMark::~EntryMark() {
  (Before ? Before->After : firstMark) = After;
  if (After) After->Before = Before;
}

void EntryMark::Forget(const void* e) {
  for (EntryMark* m = firstMark; m; m = m->After)
    if (m->Entry == e) m->Entry = nullptr;
}

DirEntry* NewRootEntry(std::source_location where) {
  DirEntry* root = NewDirEntry(where);
  root->Name = "\\";
  root->Path = "\\";
  return root;
}

// Frees first children, then later siblings, then the entry itself: the
// reverse of a walk that takes an entry, then its later siblings, then its
// children.
void DisposeTree(DirEntry* entry) {
  std::vector<DirEntry*> walk, pending{entry};
  while (!pending.empty()) {
    DirEntry* x = pending.back();
    pending.pop_back();
    if (!x) continue;
    walk.push_back(x);
    pending.push_back(x->FirstChild);
    pending.push_back(x->Next);
  }
  for (auto x = walk.rbegin(); x != walk.rend(); ++x) delete *x;
}
