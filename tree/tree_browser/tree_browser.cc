#include "tree/tree_browser/tree_browser.h"

#include <cstdint>
#include <source_location>

#include "files/file_panel/file_panel.h"
#include "ops/drive_select/drive_select.h"
#include "ops/make_remove_dir/make_remove_dir.h"
#include "platform/console/console.h"
#include "platform/disk/disk.h"
#include "platform/disk/drives.h"
#include "screen/window_stack/window_stack.h"
#include "tree/dir_tree/dir_tree.h"
#include "tree/tree_view/tree_view.h"

namespace {

constexpr int kTopRow = 2;
constexpr int kBottomRow = 11;
constexpr int kWindowColour = 3;

// Key values; a plain character and an extended code of the same value act alike.
constexpr uint8_t kKeyUp = 72;    // Up arrow, also H
constexpr uint8_t kKeyDown = 80;  // Down arrow, also P
constexpr uint8_t kKeyPgUp = 73;  // also I
constexpr uint8_t kKeyPgDn = 81;  // also Q
constexpr uint8_t kKeyEsc = 27;

// The commands after which the whole window is cleared before the redraw.
bool ClearsWindow(uint8_t key) {
  switch (key) {
    case 'D': case 'd': case 'M': case 'm': case 'O': case 'o': case 'R': case 'r':
      return true;
    default:
      return false;
  }
}

// The cursor's directory becomes the current directory of the current drive,
// and the one the shell is left in; a failure ends the program with the
// report naming `where`.
void ChangeToCursorDir(std::source_location where) {
  SoundTone(1000, 100);
  ChangeDir(TreeCursor->Path.View());
  CheckIo(where);
  KeepChosenDir();
}

// Acts on one key by its value. The default argument names the browser in a
// failed check's report.
void ActOnKey(uint8_t key, bool& leave,
              std::source_location where = std::source_location::current()) {
  // The commands get the path by value: removing the cursor frees its entry.
  PathString path = TreeCursor->Path.View();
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
  DrawTree(TreeRoot, 0, kHighlightPass);
  TreeRow = kTopRow;
  for (;;) {
    int startRow = TreeRow;
    MoveCursor(1, kBottomRow);
    uint8_t key = ReadTreeKey();
    SoundTone(2000, 2);
    bool leave = false;
    ActOnKey(key, leave);
    if (leave) return;
    if (TreeRow != savedRow) {
      // Erase the tree at its old place before drawing it at the new one.
      savedRow = TreeRow;
      TreeRow = startRow;
      DrawTree(TreeRoot, 0, kErasePass);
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
    DrawTree(TreeRoot, 0, kHighlightPass);
    TreeRow = savedRow;
  }
}
