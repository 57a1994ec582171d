// The record of one directory of a tree or one file of a file list, each its
// own heap record (kept in slabs of records of one size: no header on each),
// and the marks that views keep of entries.
#ifndef HALVEX_TREE_DIR_ENTRY_DIR_ENTRY_H_
#define HALVEX_TREE_DIR_ENTRY_DIR_ENTRY_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/runtime/bounded_string.h"

// A record's path, kept at the record's end in only the bytes it needs: it is
// given when the record is made and cannot be changed afterwards.
struct EntryPath {
  EntryPath(const EntryPath&) = delete;
  EntryPath& operator=(const EntryPath&) = delete;

  std::string_view View() const { return std::string_view(Chars, Length); }
  std::string Str() const { return std::string(View()); }
  operator std::string_view() const { return View(); }  // NOLINT
  bool Empty() const { return Length == 0; }
  /// True when the path fills the string: it may have been cut.
  bool Full() const { return Length == kPathLength; }

 private:
  friend struct DirEntry;
  /// Stores path cut to its first kPathLength characters.
  explicit EntryPath(std::string_view path) noexcept;
  uint8_t Length;
  char Chars[kPathLength];  // only the first Length are the record's
};
inline bool operator==(const EntryPath& a, std::string_view b) { return a.View() == b; }
template <unsigned Max>
bool operator==(const EntryPath& a, const BoundedString<Max>& b) {
  return a.View() == b.View();
}

struct DirEntry;

/// Where the range of addresses begins from which every slab of entries is
/// carved; 0 until the first entry is made.
extern uintptr_t EntryRangeStart;

// A link to an entry in 4 bytes, followed and set like a pointer: the entry's
// distance from the start of the entries' range in units of 8 bytes, 0 for
// none (the range begins with a slab's own header, never with an entry).
struct EntryLink {
  EntryLink() = default;
  EntryLink(DirEntry* e) : Unit(UnitOf(e)) {}  // NOLINT: set like a pointer
  EntryLink& operator=(DirEntry* e) {
    Unit = UnitOf(e);
    return *this;
  }
  operator DirEntry*() const { return Unit ? Entry() : nullptr; }  // NOLINT
  DirEntry* operator->() const { return Entry(); }
  explicit operator bool() const { return Unit != 0; }

 private:
  DirEntry* Entry() const {
    return reinterpret_cast<DirEntry*>(EntryRangeStart + (uintptr_t{Unit} << 3));
  }
  static uint32_t UnitOf(const DirEntry* e) {
    return e ? static_cast<uint32_t>((reinterpret_cast<uintptr_t>(e) - EntryRangeStart) >> 3) : 0;
  }
  uint32_t Unit;
};

// Fields ordered so that none pads another, the path last: a record ends with
// its path.
struct DirEntry {
  EntryLink Prev;
  EntryLink Next;
  EntryLink FirstChild;
  // Entries in this entry's subtree, itself included, in a tree whose
  // builders keep the figure (ScanTree, make and remove directory, or
  // CountSubtrees); 0 throughout a tree linked by other means. Drawing passes
  // use it to step over subtrees that lie outside the window.
  uint32_t SubtreeSize;
  int64_t Size;
  NameString Name;
  uint8_t Marked;
  // A file list entry's attribute as its search gave it; 0 in a tree.
  uint8_t Attr;
  EntryPath Path;

  DirEntry(const DirEntry&) = delete;
  DirEntry& operator=(const DirEntry&) = delete;

  /// A record from the slabs of records with room for path; null when the
  /// host has no memory to give.
  static void* operator new(size_t size, std::string_view path, const std::nothrow_t&) noexcept;
  /// Frees the record, counts it off LiveDirEntries and clears every
  /// EntryMark that names it.
  static void operator delete(void* p);

 private:
  friend DirEntry* NewDirEntry(std::string_view path, std::source_location where);
  /// Every field clear but the path.
  explicit DirEntry(std::string_view path) noexcept;
};
// A record with the longest path; a million of them take 112 MB, and each
// byte more would take another megabyte.
static_assert(sizeof(DirEntry) <= 112, "a DirEntry takes at most 112 bytes");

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

/// A new heap entry with path (cut to kPathLength characters), every other
/// field clear; run-time error 203 at the calling routine when the heap is
/// full.
DirEntry* NewDirEntry(std::string_view path,
                      std::source_location where = std::source_location::current());
/// The path of name below a directory's path: "\NAME" below the root's
/// "\", "\DIR\NAME" elsewhere.
std::string PathBelow(std::string_view directory, std::string_view name);
/// A new root: Name and Path "\", no links.
DirEntry* NewRootEntry(std::source_location where = std::source_location::current());
/// Frees Entry, everything below it and every later sibling with its subtree
/// (a whole tree, or a file list from its head).
void DisposeTree(DirEntry* entry);

#endif  // HALVEX_TREE_DIR_ENTRY_DIR_ENTRY_H_
