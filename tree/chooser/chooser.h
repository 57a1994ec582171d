// The destination chooser: a second tree window in which copy and move let
// the user pick the target directory.
#ifndef HALVEX_TREE_CHOOSER_CHOOSER_H_
#define HALVEX_TREE_CHOOSER_CHOOSER_H_

#include "platform/console/console.h"
#include "tree/dir_tree/dir_tree.h"

/// The chooser's tree during one run of copy or move; none otherwise.
extern DirEntry* ChooserRoot;
extern DirEntry* ChooserCursor;
extern int ChooserRow;
extern EntryMark ChooserTopEntry, ChooserBottomEntry;
extern int ChooserLastRow;

/// Lets the user choose a directory of the tree at Root: Enter sets confirmed
/// and leaves ChooserCursor on the choice, Esc clears confirmed.
void ChooseDirectory(DirEntry* root, bool& confirmed);
/// One drawing pass of the chooser, as the tree view's pass.
void DrawChooser(DirEntry* entry, int depth, PassKind highlight);

#endif  // HALVEX_TREE_CHOOSER_CHOOSER_H_
