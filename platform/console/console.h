// The text console: 80 x 25 cells of a code page 437 character and an
// attribute (bits 0-3 foreground, 4-6 background, 7 blink), a current window
// that output and cursor positions refer to, keys with extended codes, and
// the speaker. Coordinates count from 1: x column, y row.
#ifndef HALVEX_PLATFORM_CONSOLE_CONSOLE_H_
#define HALVEX_PLATFORM_CONSOLE_CONSOLE_H_

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct Cell {
  uint8_t Char;
  uint8_t Attr;
  bool operator==(const Cell&) const = default;
};

/// The live screen, row by row: ScreenBuffer[y - 1][x - 1].
extern Cell ScreenBuffer[kScreenRows][kScreenColumns];
/// The attribute given to each character written.
extern uint8_t TextAttribute;

/// The current window, absolute screen corners, both included.
struct ConsoleWindow {
  int X1, Y1, X2, Y2;
};
extern ConsoleWindow CurrentWindow;
/// The cursor, absolute screen position.
extern int CursorX, CursorY;

/// A drawing pass of a view: an erase pass in the window's colour, or a
/// highlight pass in the view's colours.
enum PassKind { kErasePass = 0, kHighlightPass = 1 };

/// Resets the console to the screen as found at start: blanks in light grey
/// on black, the whole screen as window, the cursor at (1, 1), attribute 7,
/// no keys waiting and no Ctrl-Break pending.
void InitConsole();

void SetWindow(int x1, int y1, int x2, int y2);
void ClearWindow();
void MoveCursor(int x, int y);
void SetForeground(int colour);
void SetBackground(int colour);

// Text output and line input do nothing while an I/O code is pending, and are
// followed by the automatic I/O check, which reports the calling routine.
void WriteText(std::string_view text,
               std::source_location where = std::source_location::current());
void WriteText(char c, std::source_location where = std::source_location::current());
void WriteNumber(int64_t n, int width,
                 std::source_location where = std::source_location::current());
void NewLine(std::source_location where = std::source_location::current());
std::string ReadLine(int max, std::source_location where = std::source_location::current());

/// Waits for a key: a character code, or 0 and at the next call the scan code.
uint8_t GetKey();
/// Waits for a key and takes all of it: an extended key's scan code goes with
/// its 0, so that it never reaches a later read as a key of its own. Returns
/// the first code (0 for an extended key).
uint8_t GetWholeKey();
/// True while a code waits, also an extended key's second code; takes nothing.
/// Polls the keyboard, showing the screen first when a poll last showed it a
/// frame or more ago on the clock (always without a clock), so that busy work
/// is not slowed by drawing; every wait for a key shows it at once.
bool KeyWaiting();

void StartTone(int hz);
void StopTone();
/// Waits ms milliseconds on the clock; the screen is shown first.
void Pause(int ms);
/// A tone of hz for ms milliseconds: StartTone, Pause, StopTone.
void SoundTone(int hz, int ms);
/// The clock that Pause waits on, in milliseconds; always 0 without a clock.
int64_t ConsoleNowMs();

/// Break checking during long disk work (a scan, a copy between blocks), now
/// being the clock as just read: at most every few hundredths of a second,
/// keys already typed are taken in (they wait for the next key read), Ctrl-Z
/// suspends, and Ctrl-Break or an ending signal is acted on as at a key read.
void CheckBreak(int64_t nowMs);

/// Shows the screen model on the terminal end now.
void PresentScreen();

#endif  // HALVEX_PLATFORM_CONSOLE_CONSOLE_H_
