#include "platform/console/console.h"

#include <deque>

#include "platform/disk/disk.h"
#include "platform/console/seams.h"
#include "platform/runtime/run_time_error.h"

Cell ScreenBuffer[kScreenRows][kScreenColumns];
uint8_t TextAttribute = 7;
ConsoleWindow CurrentWindow = {1, 1, kScreenColumns, kScreenRows};
int CursorX = 1, CursorY = 1;

namespace {

// The ends in use; without a keyboard, waiting for a key ends the program.
KeyboardEnd* keyboardEnd = nullptr;
TerminalEnd* terminalEnd = nullptr;
SpeakerEnd* speakerEnd = nullptr;
ClockEnd* clockEnd = nullptr;

std::deque<uint8_t> waitingCodes;
bool breakPending = false;
// Break checking: often enough that Ctrl-C or a signal ends a copy within a
// fraction of a second, seldom enough to cost a copy nothing.
constexpr int64_t kBreakCheckMs = 50;
int64_t lastBreakCheckMs = 0;
// A key poll during work brings the terminal up to date at most once a frame:
// a delete names thousands of small files a second, and sending each name
// would cost more than its erase, while no one reads a name shown for less
// than a frame. 16 ms is a frame of a 60 Hz display; work that takes a frame
// or more a file still shows each file's line before the file is touched.
constexpr int64_t kFrameMs = 16;
int64_t lastPollPresentMs = 0;
std::string previousLine;  // what ReadLine recalls with Ctrl-D and Ctrl-F

constexpr size_t kMaxLineLength = 126;

int WindowWidth() { return CurrentWindow.X2 - CurrentWindow.X1 + 1; }
int WindowHeight() { return CurrentWindow.Y2 - CurrentWindow.Y1 + 1; }

void BlankRow(int y) {
  for (int x = CurrentWindow.X1; x <= CurrentWindow.X2; ++x)
    ScreenBuffer[y - 1][x - 1] = Cell{' ', TextAttribute};
}

void ScrollWindowUp() {
  for (int y = CurrentWindow.Y1; y < CurrentWindow.Y2; ++y)
    for (int x = CurrentWindow.X1; x <= CurrentWindow.X2; ++x)
      ScreenBuffer[y - 1][x - 1] = ScreenBuffer[y][x - 1];
  BlankRow(CurrentWindow.Y2);
}

// One row down from column 1, scrolling when the cursor leaves the bottom.
void LineFeed() {
  CursorX = CurrentWindow.X1;
  if (CursorY < CurrentWindow.Y2) {
    ++CursorY;
  } else {
    ScrollWindowUp();
  }
}

void PutChar(uint8_t c) {
  ScreenBuffer[CursorY - 1][CursorX - 1] = Cell{c, TextAttribute};
  if (CursorX < CurrentWindow.X2) {
    ++CursorX;
  } else {
    LineFeed();
  }
}

// Ctrl-Break is acted on at the next key read or console write: "^C", a line
// break, and the end of the program with the windows left on the screen.
void ActOnBreak() {
  if (!breakPending) return;
  breakPending = false;
  PutChar('^');
  PutChar('C');
  LineFeed();
  PresentScreen();
  BreakProgram();
}

// Takes in the keys typed so far, without waiting; Ctrl-Break is noted.
void PollKeyboard() {
  if (!keyboardEnd) return;
  bool breakKey = false;
  keyboardEnd->PollKeys(waitingCodes, &breakKey);
  if (breakKey) breakPending = true;
}

// Console text is skipped while a disk code is pending; the check after it
// then ends the program.
bool TextBlocked(const std::source_location& where) {
  ActOnBreak();
  if (PendingIoResult == 0) return false;
  CheckIo(where);
  return true;
}

void WaitForKey() {
  PresentScreen();
  if (!keyboardEnd) BreakProgram();
  bool breakKey = false;
  while (waitingCodes.empty() && !breakKey) keyboardEnd->WaitKey(waitingCodes, &breakKey);
  if (breakKey) breakPending = true;
}

// Backs the cursor over one echoed character and blanks it.
void EraseEchoed() {
  if (CursorX > CurrentWindow.X1) {
    --CursorX;
  } else if (CursorY > CurrentWindow.Y1) {
    --CursorY;
    CursorX = CurrentWindow.X2;
  } else {
    return;
  }
  ScreenBuffer[CursorY - 1][CursorX - 1] = Cell{' ', TextAttribute};
}

}  // namespace

void InstallEnds(KeyboardEnd* k, TerminalEnd* t, SpeakerEnd* s, ClockEnd* c) {
  keyboardEnd = k;
  terminalEnd = t;
  speakerEnd = s;
  clockEnd = c;
}

void InitConsole() {
  for (auto& row : ScreenBuffer)
    for (auto& cell : row) cell = Cell{' ', 7};
  TextAttribute = 7;
  CurrentWindow = {1, 1, kScreenColumns, kScreenRows};
  CursorX = CursorY = 1;
  waitingCodes.clear();
  breakPending = false;
  lastBreakCheckMs = ConsoleNowMs();
  lastPollPresentMs = lastBreakCheckMs - kFrameMs;  // the first poll presents
  previousLine.clear();
}

void SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || x1 > x2 || x2 > kScreenColumns || y1 < 1 || y1 > y2 || y2 > kScreenRows)
    return;
  CurrentWindow = {x1, y1, x2, y2};
  CursorX = x1;
  CursorY = y1;
}

void ClearWindow() {
  for (int y = CurrentWindow.Y1; y <= CurrentWindow.Y2; ++y) BlankRow(y);
  CursorX = CurrentWindow.X1;
  CursorY = CurrentWindow.Y1;
}

void MoveCursor(int x, int y) {
  if (x < 1 || x > WindowWidth() || y < 1 || y > WindowHeight()) return;
  CursorX = CurrentWindow.X1 + x - 1;
  CursorY = CurrentWindow.Y1 + y - 1;
}

void SetForeground(int colour) {
  TextAttribute = (TextAttribute & 0x70) | (colour & 0x0F) | (colour > 15 ? 0x80 : 0);
}

void SetBackground(int colour) {
  TextAttribute = (TextAttribute & 0x8F) | ((colour & 7) << 4);
}

void WriteText(std::string_view text, std::source_location where) {
  if (TextBlocked(where)) return;
  for (char c : text) PutChar(static_cast<uint8_t>(c));
}

void WriteText(char c, std::source_location where) {
  WriteText(std::string_view(&c, 1), where);
}

void WriteNumber(int64_t n, int width, std::source_location where) {
  std::string digits = std::to_string(n);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
  WriteText(digits, where);
}

void NewLine(std::source_location where) {
  if (TextBlocked(where)) return;
  LineFeed();
}

std::string ReadLine(int max, std::source_location where) {
  if (TextBlocked(where)) return std::string();
  std::string line;
  auto echo = [&](char c) {
    if (line.size() >= kMaxLineLength) return;
    line.push_back(c);
    PutChar(static_cast<uint8_t>(c));
  };
  for (;;) {
    uint8_t key = GetWholeKey();  // an extended key is ignored
    if (key == 13) {
      break;
    } else if (key == 8 || key == 19) {
      if (!line.empty()) {
        line.pop_back();
        EraseEchoed();
      }
    } else if (key == 27 || key == 1) {
      for (; !line.empty(); line.pop_back()) EraseEchoed();
    } else if (key == 4) {
      if (line.size() < previousLine.size()) echo(previousLine[line.size()]);
    } else if (key == 6) {
      while (line.size() < previousLine.size() && line.size() < kMaxLineLength)
        echo(previousLine[line.size()]);
    } else if (key >= 32) {
      echo(static_cast<char>(key));
    }
  }
  LineFeed();
  previousLine = line;
  if (static_cast<int>(line.size()) > max) line.resize(max < 0 ? 0 : max);
  CheckIo(where);
  return line;
}

uint8_t GetKey() {
  ActOnBreak();
  if (waitingCodes.empty()) WaitForKey();
  ActOnBreak();
  uint8_t code = waitingCodes.front();
  waitingCodes.pop_front();
  return code;
}

uint8_t GetWholeKey() {
  uint8_t code = GetKey();
  if (code == 0) GetKey();
  return code;
}

bool KeyWaiting() {
  if (!waitingCodes.empty()) return true;
  int64_t now = ConsoleNowMs();
  if (!clockEnd || now - lastPollPresentMs >= kFrameMs) {
    lastPollPresentMs = now;
    PresentScreen();
  }
  PollKeyboard();
  return !waitingCodes.empty();
}

void CheckBreak(int64_t nowMs) {
  if (nowMs - lastBreakCheckMs < kBreakCheckMs) return;
  lastBreakCheckMs = nowMs;
  PollKeyboard();
  ActOnBreak();
}

void StartTone(int hz) {
  if (hz <= 18) return;
  if (speakerEnd) speakerEnd->Start(hz);
}

void StopTone() {
  if (speakerEnd) speakerEnd->Stop();
}

void Pause(int ms) {
  PresentScreen();
  if (clockEnd && ms > 0) clockEnd->SleepMs(ms);
}

void SoundTone(int hz, int ms) {
  StartTone(hz);
  Pause(ms);
  StopTone();
}

int64_t ConsoleNowMs() { return clockEnd ? clockEnd->NowMs() : 0; }

void PresentScreen() {
  if (terminalEnd) terminalEnd->Present(ScreenBuffer, CursorX, CursorY);
}
