#include "tree/chooser/chooser.h"

#include <cstdint>

#include "platform/console/console.h"
#include "screen/window_stack/window_stack.h"
#include "tree/tree_view/tree_view.h"

DirEntry* ChooserRoot = nullptr;
DirEntry* ChooserCursor = nullptr;
int ChooserRow = 2;
EntryMark ChooserTopEntry, ChooserBottomEntry;
int ChooserLastRow = 2;

namespace {

constexpr int kTopRow = 2;
constexpr int kBottomRow = 11;
constexpr int kWindowColour = 3;  // cyan
constexpr int kShadowColour = 7;  // light grey

// Key values; a plain character and an extended code of the same value act alike.
constexpr uint8_t kKeyUp = 72;    // Up arrow, also H
constexpr uint8_t kKeyDown = 80;  // Down arrow, also P
constexpr uint8_t kKeyPgUp = 73;  // also I
constexpr uint8_t kKeyPgDn = 81;  // also Q
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEsc = 27;

// Row 1 in blue on cyan; written before every entry of a pass.
void DrawChooserHeader() {
  SetBackground(kWindowColour);
  SetForeground(1);
  MoveCursor(1, 1);
  WriteText("Choose Directory, Press Enter to Continue.");
}

// Blue text; the cursor's name on red, every other name on green.
const TreeViewGroup ChooserGroup{
    .Cursor = ChooserCursor,
    .Row = ChooserRow,
    .TopEntry = ChooserTopEntry,
    .BottomEntry = ChooserBottomEntry,
    .LastRow = ChooserLastRow,
    .CursorOnTop = nullptr,
    .DrawHeader = DrawChooserHeader,
    .TextColour = 1,
    .CursorColour = 4,
    .NameColour = 2,
};

// Acts on one key by its value; true when the chooser closes.
bool ActOnKey(DirEntry* root, uint8_t key, bool& confirmed) {
  switch (key) {
    case kKeyUp: MoveUpInTree(ChooserGroup); break;
    case kKeyDown: MoveDownInTree(ChooserGroup); break;
    case kKeyPgUp: PageUpInTree(ChooserGroup, root); break;
    case kKeyPgDn: PageDownInTree(ChooserGroup); break;
    case kKeyEnter: confirmed = true; return true;
    case kKeyEsc: confirmed = false; return true;
    default: break;
  }
  return false;
}

}  // namespace

void DrawChooser(DirEntry* entry, int depth, PassKind highlight) {
  DrawTreePass(ChooserGroup, entry, depth, highlight);
}

void ChooseDirectory(DirEntry* root, bool& confirmed) {
  OpenWindow(6, 6, 66, 16);
  FillWindow(kShadowColour);
  OpenWindow(5, 5, 65, 15);
  FillWindow(kWindowColour);
  int savedRow = kTopRow;  // the root's row for the next pass
  ChooserRow = kTopRow;
  ChooserCursor = root;
  // The tree these named at an earlier opening has been freed since.
  ChooserTopEntry = ChooserBottomEntry = EntryMark{};
  DrawChooser(root, 0, kHighlightPass);
  ChooserRow = kTopRow;
  for (;;) {
    int startRow = ChooserRow;
    MoveCursor(1, kBottomRow);
    uint8_t key = ReadTreeKey();
    SoundTone(1000, 2);
    if (ActOnKey(root, key, confirmed)) {
      CloseWindow();
      CloseWindow();
      return;
    }
    if (ChooserRow != savedRow) {
      // Erase the tree at its old place; the window is never cleared.
      savedRow = ChooserRow;
      ChooserRow = startRow;
      DrawChooser(root, 0, kErasePass);
      ChooserRow = savedRow;
    }
    DrawChooser(root, 0, kHighlightPass);
    ChooserRow = savedRow;
  }
}
