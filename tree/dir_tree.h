// The directory tree of one drive: a DirEntry per directory, linked as first
// children and sibling lists with back links. A first entry's Prev is its
// parent; a later sibling's Prev is the sibling before it. The same record is
// the entry of a file list.
#ifndef HALVEX_TREE_DIR_TREE_H_
#define HALVEX_TREE_DIR_TREE_H_

#include <cstdint>
#include <source_location>
#include <string_view>

#include "platform/bounded_string.h"

struct DirEntry {
  PathString Path;
  NameString Name;
  uint8_t Marked;
  // Entries in this entry's subtree, itself included, in a tree whose
  // builders keep the figure (ScanTree, make and remove directory, or
  // CountSubtrees); 0 throughout a tree linked by other means. Drawing passes
  // use it to step over subtrees that lie outside the window.
  uint32_t SubtreeSize;
  int64_t Size;
  DirEntry* Prev;
  DirEntry* Next;
  DirEntry* FirstChild;

  /// Frees the record, counts it off LiveDirEntries and clears every
  /// EntryMark that names it.
  static void operator delete(void* p);
};
// With the heap's 8-byte header a record of 120 bytes takes a block of 128;
// one byte more would take a block of 144, 16 MB more on a million entries.
static_assert(sizeof(DirEntry) <= 120, "a DirEntry fits a 128-byte heap block");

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

/// The root of the current drive's tree.
extern DirEntry* TreeRoot;

/// A new heap entry, all fields clear; run-time error
/// 203 at the calling routine when the heap is full.
DirEntry* NewDirEntry(std::source_location where = std::source_location::current());
/// A new root: Name and Path "\", no links.
DirEntry* NewRootEntry(std::source_location where = std::source_location::current());

/// Reads the subdirectories below Parent (whose path is Path, "" for the
/// root), depth first, in the order of the directory search.
void ScanTree(std::string_view path, DirEntry* parent);
/// Puts the list starting at First, and every list below it, in name order.
void SortTree(DirEntry* first);
/// Frees Entry, everything below it and every later sibling with its subtree.
void DisposeTree(DirEntry* entry);

/// Sets the SubtreeSize of e and of every entry below it (not of e's later
/// siblings) by counting; e's tree keeps the figures from then on.
void CountSubtrees(DirEntry* e);
/// After e was linked into a tree as a new entry without children: counts it
/// in its own and its ancestors' SubtreeSize, if the tree keeps them.
void CountLinkedEntry(DirEntry* e);
/// Before e and its subtree are unlinked: takes them out of its ancestors'
/// SubtreeSize, if the tree keeps them.
void UncountSubtree(DirEntry* e);

/// The parent of a non-root entry (walks back over earlier siblings).
DirEntry* ParentOf(const DirEntry* e);
/// True when e is the first entry of its sibling list (its Prev is its parent).
inline bool IsFirstChild(const DirEntry* e) { return e->Prev && e->Prev->Next != e; }

#endif  // HALVEX_TREE_DIR_TREE_H_
