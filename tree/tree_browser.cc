#include "tree/tree_browser.h"

#include <algorithm>
#include <cstdint>
#include <source_location>

#include "files/file_panel.h"
#include "ops/drive_select.h"
#include "ops/make_remove_dir.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "screen/window_stack.h"
#include "tree/dir_tree.h"
#include "tree/tree_view.h"

namespace {

constexpr int kTopRow = 2;
constexpr int kBottomRow = 11;
constexpr int kPageRows = 9;
constexpr int kWindowColour = 3;

// Key values; a plain character and an extended code of the same value act alike.
constexpr uint8_t kKeyUp = 72;    // Up arrow, also H
constexpr uint8_t kKeyDown = 80;  // Down arrow, also P
constexpr uint8_t kKeyPgUp = 73;  // also I
constexpr uint8_t kKeyPgDn = 81;  // also Q
constexpr uint8_t kKeyEsc = 27;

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

namespace {

void Beep(int hz, int ms) {
  StartTone(hz);
  Pause(ms);
  StopTone();
}

// The commands after which the whole window is cleared before the redraw.
bool ClearsWindow(uint8_t key) {
  switch (key) {
    case 'D': case 'd': case 'M': case 'm': case 'O': case 'o': case 'R': case 'r':
      return true;
    default:
      return false;
  }
}

// The cursor's directory becomes the current directory of the current drive;
// a failure ends the program with the report naming `where`.
void ChangeToCursorDir(std::source_location where) {
  Beep(1000, 100);
  ChangeDir(TreeCursor->Path.View());
  CheckIo(where);
}

// Acts on one key by its value. The default argument names the browser in a
// failed check's report.
void ActOnKey(uint8_t key, bool& leave,
              std::source_location where = std::source_location::current()) {
  // The commands get the path by value: removing the cursor frees its entry.
  PathString path = TreeCursor->Path;
  switch (key) {
    case 'C': case 'c': ChangeToCursorDir(where); break;
    case 'M': case 'm': MakeDirectory(path.View()); break;
    case 'R': case 'r': RemoveDirectory(path.View()); break;
    case 'D': case 'd': SelectDrive(TreeRoot, TreeCursor, TreeRow); break;
    case 'O': case 'o': BrowseFiles(TreeCursor); break;
    case kKeyUp: MoveUpInTree(TreeGroup); break;
    case kKeyDown: MoveDownInTree(TreeGroup); break;
    case kKeyPgUp: PageUpInTree(TreeGroup, TreeRoot); break;
    case kKeyPgDn: PageDownInTree(TreeGroup); break;
    case kKeyEsc: leave = true; break;
    default: break;
  }
}

}  // namespace

void BrowseTree() {
  int savedRow = kTopRow;  // the root's row for the next pass
  TreeRow = kTopRow;
  TreeCursor = TreeRoot;
  DrawTree(TreeRoot, 0, 1);
  TreeRow = kTopRow;
  for (;;) {
    int startRow = TreeRow;
    MoveCursor(1, kBottomRow);
    uint8_t key = ReadTreeKey();
    Beep(2000, 2);
    bool leave = false;
    ActOnKey(key, leave);
    if (leave) return;
    if (TreeRow != savedRow) {
      // Erase the tree at its old place before drawing it at the new one.
      savedRow = TreeRow;
      TreeRow = startRow;
      DrawTree(TreeRoot, 0, 0);
      TreeRow = savedRow;
    }
    if (ClearsWindow(key)) {
      // A removed entry on row 2 leaves its Prev, above the window, as the
      // cursor: one row lower brings the entry above it into view.
      if ((key == 'R' || key == 'r') && TreeCursorOnTop) {
        ++TreeRow;
        ++savedRow;
      }
      FillWindow(kWindowColour);
    }
    DrawTree(TreeRoot, 0, 1);
    TreeRow = savedRow;
  }
}
