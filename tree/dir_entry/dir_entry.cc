#include "tree/dir_entry/dir_entry.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstdint>
#include <vector>

#include "platform/runtime/run_time_error.h"

int64_t LiveDirEntries = 0;

namespace {

EntryMark* firstMark = nullptr;  // the list of every mark in existence

// Entries live in slabs mapped from the host, many records to a slab: an
// entry takes its 120 bytes and no heap header, and no entry stays among the
// short-lived blocks of a tree's read to keep their memory from going back.
// A slab is aligned to its size, so that an entry finds its slab; one whose
// last entry is freed is unmapped, unless it is the only one with room.
constexpr size_t kSlabBytes = 64 * 1024;

struct Slab {
  Slab* Prev;  // among the slabs with room
  Slab* Next;
  void* Free;      // a freed record, which holds the next one
  uint32_t Live;   // records in use
  uint32_t Fresh;  // records never used begin here
};
constexpr size_t kFirstRecord =
    (sizeof(Slab) + alignof(DirEntry) - 1) / alignof(DirEntry) * alignof(DirEntry);
constexpr uint32_t kRecords = (kSlabBytes - kFirstRecord) / sizeof(DirEntry);

Slab* withRoom = nullptr;  // the slabs with a free or fresh record
size_t slabs = 0;

char* RecordOf(Slab* s, uint32_t i) {
  return reinterpret_cast<char*>(s) + kFirstRecord + size_t{i} * sizeof(DirEntry);
}
Slab* SlabOf(void* record) {
  return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(record) & ~(kSlabBytes - 1));
}

void Link(Slab* s) {
  s->Prev = nullptr;
  s->Next = withRoom;
  if (withRoom) withRoom->Prev = s;
  withRoom = s;
}
void Unlink(Slab* s) {
  (s->Prev ? s->Prev->Next : withRoom) = s->Next;
  if (s->Next) s->Next->Prev = s->Prev;
}

// A slab cut from a mapping of twice its size at its aligned place; null
// when the host has no memory.
Slab* MapSlab() {
  void* mapped =
      mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  uintptr_t aligned = (start + kSlabBytes - 1) & ~(kSlabBytes - 1);
  if (aligned != start) munmap(mapped, aligned - start);
  munmap(reinterpret_cast<void*>(aligned + kSlabBytes), start + kSlabBytes - aligned);
  Slab* s = reinterpret_cast<Slab*>(aligned);
  ASAN_POISON_MEMORY_REGION(RecordOf(s, 0), kRecords * sizeof(DirEntry));
  ++slabs;
  Link(s);
  return s;
}

}  // namespace

void* DirEntry::operator new(size_t, const std::nothrow_t&) noexcept {
  Slab* s = withRoom ? withRoom : MapSlab();
  if (!s) return nullptr;
  char* record;
  if (s->Free) {
    record = static_cast<char*>(s->Free);
    ASAN_UNPOISON_MEMORY_REGION(record, sizeof(DirEntry));
    s->Free = *reinterpret_cast<void**>(record);
  } else {
    record = RecordOf(s, s->Fresh++);
    ASAN_UNPOISON_MEMORY_REGION(record, sizeof(DirEntry));
  }
  if (++s->Live == kRecords) Unlink(s);
  return record;
}

size_t DirEntryBytes() { return slabs * kSlabBytes; }

DirEntry* NewDirEntry(std::source_location where) {
  DirEntry* e = HeapNew<DirEntry>(where);
  ++LiveDirEntries;
  return e;
}

void DirEntry::operator delete(void* p) {
  if (!p) return;
  --LiveDirEntries;
  EntryMark::Forget(p);
  Slab* s = SlabOf(p);
  *static_cast<void**>(p) = s->Free;
  s->Free = p;
  ASAN_POISON_MEMORY_REGION(p, sizeof(DirEntry));
  if (s->Live-- == kRecords) Link(s);
  if (s->Live == 0 && (s->Prev || s->Next)) {
    Unlink(s);
    munmap(s, kSlabBytes);
    --slabs;
  }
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
