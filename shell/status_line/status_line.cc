#include "shell/status_line/status_line.h"

#include <cstdint>

#include "platform/console/console.h"

int64_t DiskFreeBytes = -1;
BoundedString<1> CurrentDrive;

namespace {

constexpr int kKeyColour = 15;   // white key letters
constexpr int kMenuColour = 1;   // blue menu text
constexpr int kBarColour = 2;    // green bar

// A menu item: its key letter in white, the rest of its word in blue.
void WriteMenuItem(char key, const char* rest) {
  SetForeground(kKeyColour);
  WriteText(key);
  SetForeground(kMenuColour);
  WriteText(rest);
}

}  // namespace

void DrawStatusLine() {
  SetBackground(kBarColour);
  MoveCursor(1, 1);
  WriteMenuItem('O', "pen   ");
  WriteMenuItem('C', "hange   ");
  WriteMenuItem('R', "emove   ");
  WriteMenuItem('M', "ake   ");
  WriteMenuItem('D', "rive");
  // Columns 38 to 61: the bar reaches the panel's right edge, and the cursor
  // wraps to row 2 without scrolling.
  WriteText("                        ");
  MoveCursor(45, 1);
  WriteText(CurrentDrive.View());
  WriteText(": ");
  // Thousands of bytes, truncated toward zero, so -1 (no drive) shows 0. The
  // field takes as many columns as the number needs beyond six.
  WriteNumber(DiskFreeBytes / 1000, 6);
  WriteText("K");
}
