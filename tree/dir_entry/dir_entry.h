// The record of one directory of a tree or one file of a file list, each its
// own heap record (kept in slabs of records: no header on each), and the
// marks that views keep of entries.
#ifndef HALVEX_TREE_DIR_ENTRY_DIR_ENTRY_H_
#define HALVEX_TREE_DIR_ENTRY_DIR_ENTRY_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <source_location>

#include "platform/runtime/bounded_string.h"

struct DirEntry {
  PathString Path;
  NameString Name;
  uint8_t Marked;
  // A file list entry's attribute as its search gave it; 0 in a tree.
  uint8_t Attr;
  // Entries in this entry's subtree, itself included, in a tree whose
  // builders keep the figure (ScanTree, make and remove directory, or
  // CountSubtrees); 0 throughout a tree linked by other means. Drawing passes
  // use it to step over subtrees that lie outside the window.
  uint32_t SubtreeSize;
  int64_t Size;
  DirEntry* Prev;
  DirEntry* Next;
  DirEntry* FirstChild;

  /// A record from the slabs; null when the host has no memory to give.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  /// Frees the record, counts it off LiveDirEntries and clears every
  /// EntryMark that names it.
  static void operator delete(void* p);
};
// A million entries take 120 MB; each byte more would take another megabyte.
static_assert(sizeof(DirEntry) <= 120, "a DirEntry takes at most 120 bytes");

/// Bytes of the slabs that hold the entries (most of them untouched until
/// used).
size_t DirEntryBytes();

/// Entries made by NewDirEntry and not freed yet (tests check that every
/// entry is freed once).
extern int64_t LiveDirEntries;

/// A remembered entry (a view's top or bottom marker). It is only compared
/// with live entries, never followed. Every mark in existence is on one list,
/// and freeing an entry clears the marks that name it: a mark of a freed
/// entry equals no live entry, even one that took the freed memory.
struct EntryMark {
  const DirEntry* Entry = nullptr;

  EntryMark() { Join(); }
  explicit EntryMark(const DirEntry* e) : Entry(e) { Join(); }
  EntryMark(const EntryMark& other) : Entry(other.Entry) { Join(); }
  EntryMark& operator=(const EntryMark& other) {
    Entry = other.Entry;
    return *this;
  }
  ~EntryMark();

 private:
  friend struct DirEntry;
  /// Clears every mark that names e.
  static void Forget(const void* e);
  void Join();
  EntryMark* Before = nullptr;
  EntryMark* After = nullptr;
};
inline EntryMark MarkOf(const DirEntry* e) { return EntryMark(e); }
inline bool IsMarked(const EntryMark& mark, const DirEntry* e) { return e && mark.Entry == e; }

/// A new heap entry, all fields clear; run-time error
/// 203 at the calling routine when the heap is full.
DirEntry* NewDirEntry(std::source_location where = std::source_location::current());
/// A new root: Name and Path "\", no links.
DirEntry* NewRootEntry(std::source_location where = std::source_location::current());
/// Frees Entry, everything below it and every later sibling with its subtree
/// (a whole tree, or a file list from its head).
void DisposeTree(DirEntry* entry);

#endif  // HALVEX_TREE_DIR_ENTRY_DIR_ENTRY_H_
