#include "tree/dir_entry/dir_entry.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/runtime/run_time_error.h"
#include "platform/runtime/slab_range.h"

int64_t LiveDirEntries = 0;
uintptr_t EntryRangeStart = 0;

namespace {

EntryMark* firstMark = nullptr;  // the list of every mark in existence

// Entries live in slabs mapped from the host, many records to a slab: an
// entry takes the bytes of its fields and of its own path and no heap header,
// and no entry stays among the short-lived blocks of a tree's read to keep
// their memory from going back. The records of a slab are of one size (one
// size for each length of path, rounded to the record's alignment). A slab is
// aligned to its size, so that an entry finds its slab; one whose last entry
// is freed is unmapped, unless it is the only one of its size with room.
constexpr size_t kSlabBytes = 64 * 1024;

struct Slab {
  Slab* Prev;  // among the slabs of its size with room
  Slab* Next;
  void* Free;        // a freed record, which holds the next one
  uint32_t Live;     // records in use
  uint32_t Fresh;    // records never used begin here
  uint32_t Bytes;    // of each record
  uint32_t Records;  // that the slab holds
};
constexpr size_t kAlign = alignof(DirEntry);
constexpr size_t kFirstRecord = (sizeof(Slab) + kAlign - 1) / kAlign * kAlign;
constexpr size_t kPathStart = offsetof(DirEntry, Path) + 1;  // after its length

constexpr size_t PathBytes(std::string_view path) {
  return std::min<size_t>(path.size(), kPathLength);
}
constexpr uint32_t RecordBytes(size_t pathBytes) {
  return static_cast<uint32_t>((kPathStart + pathBytes + kAlign - 1) / kAlign * kAlign);
}
static_assert(RecordBytes(kPathLength) == sizeof(DirEntry), "the longest path fills a DirEntry");
constexpr size_t kSizes = (RecordBytes(kPathLength) - RecordBytes(0)) / kAlign + 1;

Slab* withRoom[kSizes];  // for each size, the slabs with a free or fresh record
size_t slabs = 0;

Slab*& WithRoom(uint32_t bytes) { return withRoom[(bytes - RecordBytes(0)) / kAlign]; }

char* RecordOf(Slab* s, uint32_t i) {
  return reinterpret_cast<char*>(s) + kFirstRecord + size_t{i} * s->Bytes;
}
Slab* SlabOf(void* record) {
  return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(record) & ~(kSlabBytes - 1));
}

void Link(Slab* s) {
  Slab*& first = WithRoom(s->Bytes);
  s->Prev = nullptr;
  s->Next = first;
  if (first) first->Prev = s;
  first = s;
}
void Unlink(Slab* s) {
  (s->Prev ? s->Prev->Next : WithRoom(s->Bytes)) = s->Next;
  if (s->Next) s->Next->Prev = s->Prev;
}

// Every slab is carved from one range of addresses (SlabRange), so that a
// link to an entry is its distance from the range's start in 8-byte units:
// 32 GiB in 4 bytes.
SlabRange<size_t{32} << 30, kSlabBytes> entryRange;

// A new slab of records of the given size; null when there is no room.
Slab* MapSlab(uint32_t bytes) {
  Slab* s = reinterpret_cast<Slab*>(CarveSlab(entryRange));
  if (!s) return nullptr;
  EntryRangeStart = entryRange.Start;
  s->Bytes = bytes;
  s->Records = static_cast<uint32_t>((kSlabBytes - kFirstRecord) / bytes);
  ASAN_POISON_MEMORY_REGION(RecordOf(s, 0), size_t{s->Records} * bytes);
  ++slabs;
  Link(s);
  return s;
}

}  // namespace

EntryPath::EntryPath(std::string_view path) noexcept
    : Length(static_cast<uint8_t>(PathBytes(path))) {
  std::memcpy(Chars, path.data(), Length);
}

DirEntry::DirEntry(std::string_view path) noexcept
    : Prev(), Next(), FirstChild(), SubtreeSize(), Size(), Name(), Marked(), Attr(), Path(path) {}

// Only the fields and the path's own characters are made addressable: a read
// past the path is caught.
void* DirEntry::operator new(size_t, std::string_view path, const std::nothrow_t&) noexcept {
  uint32_t bytes = RecordBytes(PathBytes(path));
  Slab* s = WithRoom(bytes) ? WithRoom(bytes) : MapSlab(bytes);
  if (!s) return nullptr;
  char* record = s->Free ? static_cast<char*>(s->Free) : RecordOf(s, s->Fresh++);
  ASAN_UNPOISON_MEMORY_REGION(record, kPathStart + PathBytes(path));
  if (record == s->Free) s->Free = *reinterpret_cast<void**>(record);
  if (++s->Live == s->Records) Unlink(s);
  return record;
}

size_t DirEntryBytes() { return slabs * kSlabBytes; }

DirEntry* NewDirEntry(std::string_view path, std::source_location where) {
  DirEntry* e = new (path, std::nothrow) DirEntry(path);
  if (!e) RunTimeError(kHeapOverflow, RoutineName(where));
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
  ASAN_POISON_MEMORY_REGION(p, s->Bytes);
  if (s->Live-- == s->Records) Link(s);
  if (s->Live == 0 && (s->Prev || s->Next)) {
    Unlink(s);
    GiveBackSlab(entryRange, reinterpret_cast<char*>(s));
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

std::string PathBelow(std::string_view directory, std::string_view name) {
  std::string path(directory == "\\" ? "" : directory);
  path += '\\';
  path += name;
  return path;
}

DirEntry* NewRootEntry(std::source_location where) {
  DirEntry* root = NewDirEntry("\\", where);
  root->Name = "\\";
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
