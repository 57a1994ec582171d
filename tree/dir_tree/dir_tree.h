// The directory tree of one drive: a DirEntry per directory, linked as first
// children and sibling lists with back links. A first entry's Prev is its
// parent; a later sibling's Prev is the sibling before it.
#ifndef HALVEX_TREE_DIR_TREE_DIR_TREE_H_
#define HALVEX_TREE_DIR_TREE_DIR_TREE_H_

#include <cstdint>
#include <string_view>

#include "tree/dir_entry/dir_entry.h"

/// The root of the current drive's tree.
extern DirEntry* TreeRoot;

/// Reads the subdirectories below Parent (whose path is Path, "" for the
/// root), depth first, in the order of the directory search.
void ScanTree(std::string_view path, DirEntry* parent);
/// Puts the list starting at First, and every list below it, in name order.
void SortTree(DirEntry* first);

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

#endif  // HALVEX_TREE_DIR_TREE_DIR_TREE_H_
