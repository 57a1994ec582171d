#include "tree/tree_view.h"

DirEntry* TreeCursor = nullptr;
int TreeRow = 2;
EntryMark TreeTopEntry, TreeBottomEntry;
int TreeLastRow = 2;
bool TreeCursorOnTop = false;

void DrawTree(DirEntry*, int, int) {}
