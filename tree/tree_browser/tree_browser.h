// The tree browser, the program's main loop: walks and scrolls the tree of
// TreeRoot and hands the command keys to their routines.
#ifndef HALVEX_TREE_TREE_BROWSER_TREE_BROWSER_H_
#define HALVEX_TREE_TREE_BROWSER_TREE_BROWSER_H_

/// Runs until Esc; the tree window must be the current window.
void BrowseTree();

#endif  // HALVEX_TREE_TREE_BROWSER_TREE_BROWSER_H_
