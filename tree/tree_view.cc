#include "tree/tree_view.h"

#include <vector>

#include "platform/console.h"
#include "shell/status_line.h"

DirEntry* TreeCursor = nullptr;
int TreeRow = 2;
EntryMark TreeTopEntry, TreeBottomEntry;
int TreeLastRow = 2;
bool TreeCursorOnTop = false;

namespace {

constexpr int kTopRow = 2;
constexpr int kBottomRow = 11;
constexpr int kWindowColour = 3;  // cyan, the tree window's own colour
constexpr int kTreeColour = 14;   // yellow text of a highlight pass
constexpr int kCursorColour = 4;  // red behind the cursor's name
constexpr int kNameColour = 1;    // blue behind every other name

// Code page 437: a corner (up and right) or a branch (vertical and right),
// each with three horizontals to meet the name, and a vertical line.
constexpr const char* kCorner = "\xC0\xC4\xC4\xC4";
constexpr const char* kBranch = "\xC3\xC4\xC4\xC4";
constexpr const char* kLine = "\xB3";

int NameColumn(int depth) { return depth * 4 + 1; }

// The connectors of an entry at depth d on row TreeRow, from its parent's
// column leftwards; ancestors[k] is its ancestor at depth k.
void DrawConnectors(const DirEntry* entry, int depth,
                    const std::vector<const DirEntry*>& ancestors) {
  for (int i = 1; i <= depth; ++i) {
    const DirEntry* a = ancestors[depth - i];
    const char* glyph = nullptr;
    if (i == 1 && !a->Next && entry->Prev == a) {
      glyph = kCorner;
    } else if (i == 1 && a->Next) {
      glyph = kBranch;
    } else if (i > 1 && a->Next) {
      glyph = kLine;
    }
    if (!glyph) continue;  // the cell keeps what it holds
    MoveCursor(NameColumn(depth - i), TreeRow);
    WriteText(glyph);
  }
}

// One entry on row TreeRow: status line, markers, and, when the row is
// visible, its connectors and its name.
void DrawEntry(const DirEntry* entry, int depth, int highlight,
               const std::vector<const DirEntry*>& ancestors) {
  DrawStatusLine();
  if (TreeRow == kTopRow) TreeTopEntry = MarkOf(entry);
  if (TreeRow == kBottomRow) TreeBottomEntry = MarkOf(entry);
  bool visible = TreeRow >= kTopRow && TreeRow <= kBottomRow;
  SetBackground(kWindowColour);
  SetForeground(highlight ? kTreeColour : kWindowColour);
  if (!visible) return;
  if (depth > 0) DrawConnectors(entry, depth, ancestors);
  if (!highlight) {
    SetBackground(kWindowColour);
    SetForeground(kWindowColour);
  } else if (entry == TreeCursor) {
    TreeCursorOnTop = TreeRow == kTopRow;
    SetBackground(kCursorColour);
  } else {
    SetBackground(kNameColour);
  }
  MoveCursor(NameColumn(depth), TreeRow);
  WriteText(entry->Name.View());
}

}  // namespace

// Pre-order, one row per entry: an entry, its subdirectories' subtrees, then
// its next sibling's subtree. Walked with a loop rather than by recursion, so
// that neither long sibling lists nor deep trees grow the stack.
void DrawTree(DirEntry* entry, int depth, int highlight) {
  // ancestors[k] is the current entry's ancestor at depth k.
  std::vector<const DirEntry*> ancestors(depth > 0 ? depth : 0);
  const DirEntry* up = entry;
  for (int k = depth - 1; k >= 0; --k) ancestors[k] = up = ParentOf(up);

  const DirEntry* e = entry;
  int d = depth;
  for (;;) {
    DrawEntry(e, d, highlight, ancestors);
    if (e->FirstChild) {
      ancestors.resize(d);
      ancestors.push_back(e);
      e = e->FirstChild;
      ++d;
    } else {
      // Back up to the nearest entry with a next sibling, but not above the
      // level the pass started on.
      while (!e->Next && d > depth) {
        e = ancestors[--d];
      }
      if (!e->Next) break;
      e = e->Next;
    }
    ++TreeRow;
  }
  TreeLastRow = TreeRow;
}
