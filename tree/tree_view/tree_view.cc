#include "tree/tree_view/tree_view.h"

#include <algorithm>
#include <vector>

#include "platform/console/console.h"
#include "shell/status_line/status_line.h"

DirEntry* TreeCursor = nullptr;
int TreeRow = 2;
EntryMark TreeTopEntry, TreeBottomEntry;
int TreeLastRow = 2;
bool TreeCursorOnTop = false;

const TreeViewGroup TreeGroup{
    .Cursor = TreeCursor,
    .Row = TreeRow,
    .TopEntry = TreeTopEntry,
    .BottomEntry = TreeBottomEntry,
    .LastRow = TreeLastRow,
    .CursorOnTop = &TreeCursorOnTop,
    .DrawHeader = DrawStatusLine,
    .TextColour = 14,   // yellow
    .CursorColour = 4,  // red
    .NameColour = 1,    // blue
};

namespace {

constexpr int kTopRow = 2;
constexpr int kBottomRow = 11;
constexpr int kPageRows = 9;
constexpr int kWindowColour = 3;  // cyan, the window's own colour

// Code page 437: a corner (up and right) or a branch (vertical and right),
// each with three horizontals to meet the name, and a vertical line.
constexpr const char* kCorner = "\xC0\xC4\xC4\xC4";
constexpr const char* kBranch = "\xC3\xC4\xC4\xC4";
constexpr const char* kLine = "\xB3";

int NameColumn(int depth) { return depth * 4 + 1; }

// The connectors of an entry at depth d on the view's row, from its parent's
// column leftwards; ancestors[k] is its ancestor at depth k.
void DrawConnectors(const TreeViewGroup& view, const DirEntry* entry, int depth,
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
    MoveCursor(NameColumn(depth - i), view.Row);
    WriteText(glyph);
  }
}

// One entry on the view's row: header, markers, and, when the row is
// visible, its connectors and its name.
void DrawEntry(const TreeViewGroup& view, const DirEntry* entry, int depth, PassKind highlight,
               const std::vector<const DirEntry*>& ancestors) {
  view.DrawHeader();
  if (view.Row == kTopRow) view.TopEntry = MarkOf(entry);
  if (view.Row == kBottomRow) view.BottomEntry = MarkOf(entry);
  bool visible = view.Row >= kTopRow && view.Row <= kBottomRow;
  SetBackground(kWindowColour);
  SetForeground(highlight ? view.TextColour : kWindowColour);
  if (!visible) return;
  if (depth > 0) DrawConnectors(view, entry, depth, ancestors);
  if (!highlight) {
    SetBackground(kWindowColour);
    SetForeground(kWindowColour);
  } else if (entry == view.Cursor) {
    if (view.CursorOnTop) *view.CursorOnTop = view.Row == kTopRow;
    SetBackground(view.CursorColour);
  } else {
    SetBackground(view.NameColour);
  }
  MoveCursor(NameColumn(depth), view.Row);
  WriteText(entry->Name.View());
}

// The entry after e's subtree in a pass that started at depth `top`: e's
// next sibling, or the next sibling of its nearest ancestor that has one, not
// above the level the pass started on; none at the end of the pass. *d
// becomes that entry's depth.
const DirEntry* NextAfterSubtree(const DirEntry* e, int* d, int top,
                                 const std::vector<const DirEntry*>& ancestors) {
  int k = *d;
  while (!e->Next && k > top) e = ancestors[--k];
  if (!e->Next) return nullptr;
  *d = k;
  return e->Next;
}

// The entries of the pass after e's own row: the rest of e's subtree, then
// every later sibling's subtree at e's level and at each level up to `top`.
int64_t EntriesAfter(const DirEntry* e, int d, int top,
                     const std::vector<const DirEntry*>& ancestors) {
  int64_t n = e->SubtreeSize - 1;
  for (int k = d;; e = ancestors[--k]) {
    for (const DirEntry* s = e->Next; s; s = s->Next) n += s->SubtreeSize;
    if (k == top) return n;
  }
}

}  // namespace

// Pre-order, one row per entry: an entry, its subdirectories' subtrees, then
// its next sibling's subtree. Walked with a loop rather than by recursion, so
// that neither long sibling lists nor deep trees grow the stack.
//
// In a tree that keeps subtree sizes the pass steps over what lies outside
// the window and still leaves the same screen, markers and rows: an entry
// off the window only draws the header (the same each time) and sets the
// colours, so of a run of such entries only the last one's drawing shows,
// and it is the same as any other's. So whole subtrees above the window are
// counted without a visit when an entry follows them, and of the entries
// below the window the first is drawn and the others are counted.
void DrawTreePass(const TreeViewGroup& view, DirEntry* entry, int depth, PassKind highlight) {
  // ancestors[k] is the current entry's ancestor at depth k.
  std::vector<const DirEntry*> ancestors(depth > 0 ? depth : 0);
  const DirEntry* up = entry;
  for (int k = depth - 1; k >= 0; --k) ancestors[k] = up = ParentOf(up);

  const bool sized = entry->SubtreeSize != 0;
  const DirEntry* e = entry;
  int d = depth;
  for (;;) {
    if (sized && view.Row > kBottomRow) {
      DrawEntry(view, e, d, highlight, ancestors);
      view.Row += static_cast<int>(EntriesAfter(e, d, depth, ancestors));
      break;
    }
    if (sized && view.Row + static_cast<int64_t>(e->SubtreeSize) - 1 < kTopRow) {
      int nextDepth = d;
      if (const DirEntry* next = NextAfterSubtree(e, &nextDepth, depth, ancestors)) {
        view.Row += static_cast<int>(e->SubtreeSize);
        e = next;
        d = nextDepth;
        continue;
      }
      // The pass ends inside this subtree: its last entry is drawn as this one.
      DrawEntry(view, e, d, highlight, ancestors);
      view.Row += static_cast<int>(e->SubtreeSize) - 1;
      break;
    }
    DrawEntry(view, e, d, highlight, ancestors);
    if (e->FirstChild) {
      ancestors.resize(d);
      ancestors.push_back(e);
      e = e->FirstChild;
      ++d;
    } else {
      e = NextAfterSubtree(e, &d, depth, ancestors);
      if (!e) break;
    }
    ++view.Row;
  }
  view.LastRow = view.Row;
}

void DrawTree(DirEntry* entry, int depth, PassKind highlight) {
  DrawTreePass(TreeGroup, entry, depth, highlight);
}

namespace {

// Extended codes that carry the value of a command letter (C D M O R c d m o
// r): F9, F10, Right, End, Ins and others must not act as those commands.
bool IsNeutralised(uint8_t code) {
  switch (code) {
    case 67: case 68: case 77: case 79: case 82:
    case 99: case 100: case 109: case 111: case 114:
      return true;
    default:
      return false;
  }
}

// A marker that the latest pass set names a live entry: the tree has not
// changed since.
DirEntry* LatestMarked(const EntryMark& mark) { return const_cast<DirEntry*>(mark.Entry); }

// Moves the cursor to next, scrolling one row when it leaves row 11.
void StepDownTo(const TreeViewGroup& view, DirEntry* next) {
  if (IsMarked(view.BottomEntry, view.Cursor)) --view.Row;
  view.Cursor = next;
}

// The next sibling of the nearest ancestor that has one; none when x ends
// the whole tree.
DirEntry* NextAfterSubtree(const DirEntry* x) {
  while (x->Prev) {
    if (x->Prev->Next == x) {
      x = x->Prev;  // a later sibling: back along the list
    } else if (x->Prev->Next) {
      return x->Prev->Next;
    } else {
      x = x->Prev;  // a parent without a next sibling: climb on
    }
  }
  return nullptr;
}

}  // namespace

uint8_t ReadTreeKey() {
  uint8_t key = GetKey();
  if (key != 0) return key;
  key = GetKey();
  return IsNeutralised(key) ? ' ' : key;
}

void MoveUpInTree(const TreeViewGroup& view) {
  DirEntry* old = view.Cursor;
  if (!old->Prev) return;
  view.Cursor = old->Prev;
  if (view.Cursor->FirstChild && view.Cursor->FirstChild != old) {
    // A previous sibling with subdirectories: the last entry of its subtree.
    view.Cursor = view.Cursor->FirstChild;
    for (;;) {
      if (view.Cursor->Next) {
        view.Cursor = view.Cursor->Next;
      } else if (view.Cursor->FirstChild) {
        view.Cursor = view.Cursor->FirstChild;
      } else {
        break;
      }
    }
  }
  if (IsMarked(view.TopEntry, old)) ++view.Row;
}

void MoveDownInTree(const TreeViewGroup& view) {
  if (view.Cursor->FirstChild) {
    StepDownTo(view, view.Cursor->FirstChild);
  } else if (view.Cursor->Next) {
    StepDownTo(view, view.Cursor->Next);
  } else if (DirEntry* next = NextAfterSubtree(view.Cursor)) {
    StepDownTo(view, next);
  }
}

void PageDownInTree(const TreeViewGroup& view) {
  if (view.LastRow <= kBottomRow) return;
  view.Row -= std::min(view.LastRow - kBottomRow, kPageRows);
  view.Cursor = LatestMarked(view.BottomEntry);
}

void PageUpInTree(const TreeViewGroup& view, DirEntry* root) {
  view.Row = kTopRow;
  view.Cursor = root;
}
