// The tree view: whole drawing passes over a tree in the tree window, one
// entry a row in pre-order, indented four columns a level and joined by
// line-drawing characters. Rows 2 to 11 are visible; the others are counted.
#ifndef HALVEX_TREE_TREE_VIEW_H_
#define HALVEX_TREE_TREE_VIEW_H_

#include "tree/dir_tree.h"

/// The entry a highlight pass marks; always a live entry of TreeRoot's tree.
extern DirEntry* TreeCursor;
/// Before a pass the root's row; during it the row drawn; after it the last row.
extern int TreeRow;
/// The entries drawn on rows 2 and 11 by the latest pass that reached them.
extern EntryMark TreeTopEntry, TreeBottomEntry;
/// The row of the tree's last entry, as the latest pass counted it.
extern int TreeLastRow;
/// Whether the latest highlight pass that drew the cursor drew it on row 2.
extern bool TreeCursorOnTop;

/// One pass over entry and all that follows it in pre-order; highlight 0
/// erases in the window's colour, 1 draws in the tree's colours.
void DrawTree(DirEntry* entry, int depth, int highlight);

#endif  // HALVEX_TREE_TREE_VIEW_H_
