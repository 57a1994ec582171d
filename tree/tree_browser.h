// The tree browser, the program's main loop: walks and scrolls the tree of
// TreeRoot and hands the command keys to their routines. Its key reading and
// cursor movement serve every view of a tree.
#ifndef HALVEX_TREE_TREE_BROWSER_H_
#define HALVEX_TREE_TREE_BROWSER_H_

#include <cstdint>

#include "tree/tree_view.h"

/// Runs until Esc; the tree window must be the current window.
void BrowseTree();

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

#endif  // HALVEX_TREE_TREE_BROWSER_H_
