/*
 * Each open copies the whole screen and the current console window into a heap block, and each
 * close copies the top block back, so windows come off in reverse order. The cursor and the
 * colours are not saved. InitWindows frees nothing, so blocks still held must go through
 * ReleaseWindows first.
 */
#include "screen/window_stack/window_stack.h"

#include <cstring>
#include <new>

#include "platform/runtime/run_time_error.h"

// Entry 0 stands for the live screen, ScreenBuffer itself: it is the source of
// every save and the target of every restore, so it holds no block.
SavedScreen* SavedScreens[kMaxWindows + 1];
uint8_t WindowDepth = 0;

void InitWindows() {
  SavedScreens[0] = nullptr;
  WindowDepth = 0;
}

void OpenWindow(int x1, int y1, int x2, int y2) {
  SavedScreen* block = WindowDepth < kMaxWindows ? new (std::nothrow) SavedScreen : nullptr;
  // The block is null at depth 10 as well as on a failed allocation; both raise the same error.
  if (!block) RunTimeError(kHeapOverflow, "OpenWindow");
  SavedScreens[++WindowDepth] = block;
  std::memcpy(block->Cells, ScreenBuffer, sizeof ScreenBuffer);
  // Stored from 0: an X1 of 10 becomes 9, and CloseWindow adds the 1 back.
  block->TopLeft[0] = static_cast<uint8_t>(CurrentWindow.X1 - 1);
  block->TopLeft[1] = static_cast<uint8_t>(CurrentWindow.Y1 - 1);
  block->BottomRight[0] = static_cast<uint8_t>(CurrentWindow.X2 - 1);
  block->BottomRight[1] = static_cast<uint8_t>(CurrentWindow.Y2 - 1);
  SetWindow(x1, y1, x2, y2);
}

void CloseWindow() {
  if (WindowDepth == 0) return;
  SavedScreen* block = SavedScreens[WindowDepth];
  std::memcpy(ScreenBuffer, block->Cells, sizeof ScreenBuffer);
  SetWindow(block->TopLeft[0] + 1, block->TopLeft[1] + 1, block->BottomRight[0] + 1,
            block->BottomRight[1] + 1);
  delete block;
  --WindowDepth;
}

void FillWindow(int colour) {
  ClearWindow();
  if (colour & 1) {
    SetBackground(colour);
    SetForeground(0);
  }
  // ClearWindow blanked in the old colours; these blanks repaint in the new ones. A window of 61 x
  // 11 takes 671.
  int cells = (CurrentWindow.X2 - CurrentWindow.X1 + 1) * (CurrentWindow.Y2 - CurrentWindow.Y1 + 1);
  for (int i = 0; i < cells; ++i) WriteText(' ');
}

void ReleaseWindows() {
  for (; WindowDepth > 0; --WindowDepth) delete SavedScreens[WindowDepth];
}
