// The stack of pop-up windows. Opening saves the whole screen and the console
// window that was current; closing puts both back. Nothing under a pop-up is
// ever redrawn: it reappears when the pop-up closes.
#ifndef HALVEX_SCREEN_WINDOW_STACK_WINDOW_STACK_H_
#define HALVEX_SCREEN_WINDOW_STACK_WINDOW_STACK_H_

#include <cstdint>

#include "platform/console/console.h"

struct SavedScreen {
  uint8_t TopLeft[2];      // column, row of the previous window, from 0
  uint8_t BottomRight[2];  // column, row of the previous window, from 0
  Cell Cells[kScreenRows][kScreenColumns];
};

constexpr int kMaxWindows = 10;

/// SavedScreens[0] is the live screen; 1 to WindowDepth the open windows.
extern SavedScreen* SavedScreens[kMaxWindows + 1];
extern uint8_t WindowDepth;

void InitWindows();
void OpenWindow(int x1, int y1, int x2, int y2);
void CloseWindow();
/// Paints the current window blank: an odd colour becomes the background with
/// black text; an even one keeps the colours current.
void FillWindow(int colour);

/// Returns the blocks of windows still open (an early end of the program).
void ReleaseWindows();

#endif  // HALVEX_SCREEN_WINDOW_STACK_WINDOW_STACK_H_
