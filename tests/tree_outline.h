// Trees and tree-window pictures for tests. A tree is written as an outline:
// one directory a line in display order, indented two blanks a level below
// the root, which is implied.
#ifndef HALVEX_TESTS_TREE_OUTLINE_H_
#define HALVEX_TESTS_TREE_OUTLINE_H_

#include <string>
#include <vector>

#include "tree/dir_tree/dir_tree.h"

/// A tree with Name, Path and links set as a scan would set them.
DirEntry* BuildTree(const std::vector<std::string>& outline);
/// A root with `children` subdirectories D01, D02, ... and nothing deeper.
DirEntry* FlatTree(int children);
/// The entry named `name` (the first in display order), or none.
DirEntry* EntryNamed(DirEntry* root, std::string_view name);

/// Makes the tree panel (10,10)-(70,20) the current window, filled with 3.
void UseTreeWindow();
/// Rows 2 to 11 of the tree window as the user sees them: cells whose
/// foreground is their background show as blanks, runs on red (the cursor)
/// stand in brackets, trailing blanks are dropped.
std::vector<std::string> ViewRows();

#endif  // HALVEX_TESTS_TREE_OUTLINE_H_
