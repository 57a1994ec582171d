// The tree view: whole drawing passes over a tree in the tree window, one
// entry a row in pre-order, indented four columns a level and joined by
// line-drawing characters. Rows 2 to 11 are visible; the others are counted.
// Its key reading and cursor movement serve every view of a tree.
#ifndef HALVEX_TREE_TREE_VIEW_TREE_VIEW_H_
#define HALVEX_TREE_TREE_VIEW_TREE_VIEW_H_

#include <cstdint>

#include "platform/console/console.h"
#include "tree/dir_tree/dir_tree.h"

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

/// One view of a tree: the variables that a drawing pass and the cursor
/// movement work on, the header of row 1 drawn before each entry, and the
/// colours of a highlight pass. The tree view and the chooser have one each.
struct TreeViewGroup {
  DirEntry*& Cursor;
  int& Row;
  EntryMark& TopEntry;
  EntryMark& BottomEntry;
  int& LastRow;
  bool* CursorOnTop;     // none when the view keeps no such flag
  void (*DrawHeader)();  // row 1 of the window
  int TextColour;        // connectors and names of a highlight pass
  int CursorColour;      // behind the cursor's name
  int NameColour;        // behind every other name
};

/// The tree view's group: TreeCursor, TreeRow and the others, the status line.
extern const TreeViewGroup TreeGroup;

/// One pass of a view over entry and all that follows it in pre-order;
/// highlight 0 erases in the window's colour, 1 draws in the view's colours.
void DrawTreePass(const TreeViewGroup& view, DirEntry* entry, int depth, PassKind highlight);
/// The tree view's pass.
void DrawTree(DirEntry* entry, int depth, PassKind highlight);

/// One key: a character code, or an extended key's scan code; the extended
/// codes that carry a command letter's value (F9, F10, Right, End, Ins and
/// others) come back as a blank.
uint8_t ReadTreeKey();

// Cursor movement of a view, on its variables as its latest pass left them.
/// To the entry drawn directly above; off row 2 the view moves down a row.
void MoveUpInTree(const TreeViewGroup& view);
/// To the entry drawn directly below; off row 11 the view moves up a row.
void MoveDownInTree(const TreeViewGroup& view);
/// With entries below the window, the entry on row 11 becomes the cursor and
/// the view moves up 9 rows, or less to bring the last entry onto row 11.
void PageDownInTree(const TreeViewGroup& view);
/// The root on row 2, with the cursor on it.
void PageUpInTree(const TreeViewGroup& view, DirEntry* root);

#endif  // HALVEX_TREE_TREE_VIEW_TREE_VIEW_H_
