#include "tree/dir_tree/scan_progress.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/console/console.h"

namespace {

constexpr int64_t kShowAfterMs = 333;
constexpr int64_t kRefreshMs = 250;
// After a refresh, at least this many times as long as it took passes before
// the next one, so that a slow terminal never holds up the scan for long.
constexpr int64_t kScanShareOfRefresh = 10;

// One scan: what it has counted, where it shows, and the row it covers.
struct ScanProgress {
  int64_t Count;
  int64_t NextMs;  // the clock time of the next refresh, the first one included
  ConsoleWindow Window;
  uint8_t Attr;
  int Row;  // screen row of the display
  bool Shown;
  Cell Saved[kScreenColumns];  // the row as it was, from the window's first column
};

ScanProgress progress;

Cell* DisplayRow() { return &ScreenBuffer[progress.Row - 1][progress.Window.X1 - 1]; }
int WindowWidth() { return progress.Window.X2 - progress.Window.X1 + 1; }

// Writes the count and the path over the window's row, blanks behind them so
// that nothing of the row shows through, and shows the screen with the
// cursor behind the text.
void DrawProgress(std::string_view path) {
  int width = WindowWidth();
  if (!progress.Shown) {
    std::copy(DisplayRow(), DisplayRow() + width, progress.Saved);
    progress.Shown = true;
  }
  std::string text = std::to_string(progress.Count) + " directories  " + std::string(path);
  int end = std::min(static_cast<int>(text.size()), width);
  text.resize(width, ' ');
  for (int i = 0; i < width; ++i)
    DisplayRow()[i] = Cell{static_cast<uint8_t>(text[i]), progress.Attr};

  int x = CursorX, y = CursorY;
  CursorX = std::min(progress.Window.X1 + end, progress.Window.X2);
  CursorY = progress.Row;
  PresentScreen();
  CursorX = x;
  CursorY = y;
}

}  // namespace

void StartScanProgress() {
  progress.Count = 0;
  progress.NextMs = ConsoleNowMs() + kShowAfterMs;
  progress.Window = CurrentWindow;
  progress.Attr = TextAttribute;
  progress.Row = CurrentWindow.Y1 + (CurrentWindow.Y2 - CurrentWindow.Y1) / 2;
  progress.Shown = false;
}

void CountScannedDirectory(std::string_view path) {
  ++progress.Count;
  int64_t now = ConsoleNowMs();
  CheckBreak(now);
  if (now < progress.NextMs) return;
  DrawProgress(path);
  int64_t took = ConsoleNowMs() - now;
  progress.NextMs = now + took + std::max(kRefreshMs, kScanShareOfRefresh * took);
}

void EndScanProgress() {
  if (!progress.Shown) return;
  std::copy(progress.Saved, progress.Saved + WindowWidth(), DisplayRow());
  progress.Shown = false;
  PresentScreen();
}
