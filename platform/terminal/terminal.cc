#include "platform/terminal/terminal.h"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/terminal/key_decoder.h"

namespace {

constexpr int kEscDelayMs = 25;
constexpr std::chrono::microseconds kPollGap{1000};

// ---- Signals: handlers only set a flag and wake the key wait.

volatile sig_atomic_t pendingSignal = 0;  // SIGTERM, SIGHUP or SIGINT to end by
volatile sig_atomic_t suspendPending = 0;
volatile sig_atomic_t resizePending = 0;
int wakeRead = -1, wakeWrite = -1;  // the self-pipe

// What the handler of a second ending signal sends when the program has not
// reached the terminal since the first: leave the alternate screen at once.
struct termios foundModes;
char emergencyReset[256];
size_t emergencyResetLength = 0;
void (*emergencyEnd)() = nullptr;

void Wake() {
  int saved = errno;
  char byte = 0;
  [[maybe_unused]] ssize_t n = write(wakeWrite, &byte, 1);
  errno = saved;
}

void OnEndSignal(int signal) {
  if (pendingSignal != 0) {
    // Still busy since the first one: restore the terminal here and go.
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, emergencyReset, emergencyResetLength);
    tcsetattr(STDIN_FILENO, TCSANOW, &foundModes);
    if (emergencyEnd) emergencyEnd();
    std::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  pendingSignal = signal;
  Wake();
}

void OnSuspendSignal(int) {
  suspendPending = 1;
  Wake();
}

void OnResizeSignal(int) {
  resizePending = 1;
  Wake();
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

bool OpenWakePipe() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  wakeRead = fds[0];
  wakeWrite = fds[1];
  return true;
}

// Installed before newterm, so that curses installs none of its own.
void InstallSignalHandlers() {
  Handle(SIGTERM, OnEndSignal);
  Handle(SIGHUP, OnEndSignal);
  Handle(SIGINT, OnEndSignal);
  Handle(SIGTSTP, OnSuspendSignal);
  Handle(SIGWINCH, OnResizeSignal);
}

void DrainWakePipe() {
  char bytes[64];
  while (read(wakeRead, bytes, sizeof bytes) > 0) {
  }
}

// ---- Looks: how each attribute byte and each character is drawn.

struct Look {
  attr_t Attrs;
  short Pair;
  bool Hidden;  // black on black: drawn as a blank
};

struct Glyph {
  wchar_t Char;
  attr_t Attrs;  // A_ALTCHARSET for the terminal's own line characters
};

Look looks[256];
Glyph glyphs[256];

// DOS colour numbers 0-7 as curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Without colours, what each background becomes, so that every surface the
// screens put side by side stays apart: the panels' bodies and the title
// panel plain, the tree window, the file list's cursor bar, shadows, prompts
// and the progress line in reverse, the status bar (green) underlined, and
// the cursor bars of the trees and the error box (red) in reverse and
// underlined.
constexpr attr_t kMonoSurface[8] = {
    A_NORMAL,                 // black
    A_NORMAL,                 // blue
    A_UNDERLINE,              // green
    A_REVERSE,                // cyan
    A_REVERSE | A_UNDERLINE,  // red
    A_NORMAL,                 // magenta
    A_REVERSE,                // brown
    A_REVERSE,                // light grey
};

// Without colours: the background's surface; a red foreground (a marked
// file, a prompt) underlined, a bright one bold; a foreground in the colour
// of its background (text the screen hides) as a blank.
Look MonoLook(int attr) {
  int fg = attr & 15, bg = (attr >> 4) & 7;
  Look look{kMonoSurface[bg], 0, fg == bg};
  if (fg == 4) look.Attrs |= A_UNDERLINE;
  if (fg & 8) look.Attrs |= A_BOLD;
  if (attr & 128) look.Attrs |= A_BLINK;
  return look;
}

// Sixteen colours: every pair of foreground and background has its own pair.
// Eight: a bright foreground is its base colour in bold; black on black, whose
// pair would be the terminal's own default, is a blank in grey on black.
// None: MonoLook.
void MakeLooks() {
  bool colour = has_colors() && start_color() == OK;
  bool sixteen = colour && COLORS >= 16 && COLOR_PAIRS >= 129;
  bool eight = colour && !sixteen && COLORS >= 8 && COLOR_PAIRS >= 64;
  for (int attr = 0; attr < 256; ++attr) {
    int fg = attr & 15, bg = (attr >> 4) & 7;
    Look look{static_cast<attr_t>(attr & 128 ? A_BLINK : A_NORMAL), 0, false};
    if (sixteen) {
      look.Pair = static_cast<short>(1 + bg * 16 + fg);
      init_pair(look.Pair, static_cast<short>(kCursesColour[fg & 7] + (fg & 8)),
                kCursesColour[bg]);
    } else if (eight) {
      if (fg == 0 && bg == 0) {
        look.Hidden = true;
        fg = 7;
      }
      look.Pair = static_cast<short>(bg * 8 + (fg & 7));
      init_pair(look.Pair, kCursesColour[fg & 7], kCursesColour[bg]);
      if (fg & 8) look.Attrs |= A_BOLD;
    } else {
      look = MonoLook(attr);
    }
    looks[attr] = look;
  }
}

Glyph FromWacs(const cchar_t* wacs) {
  wchar_t chars[CCHARW_MAX + 1] = {};
  attr_t attrs = 0;
  short pair = 0;
  getcchar(wacs, chars, &attrs, &pair, nullptr);
  return Glyph{chars[0], attrs & A_ATTRIBUTES};
}

// Without a UTF-8 locale: ASCII as itself, lines, blocks and arrows by the
// terminal's own characters, anything else as "?".
void MakeFallbackGlyphs() {
  for (int code = 0; code < 256; ++code)
    glyphs[code] = Glyph{code >= 32 && code < 127 ? static_cast<wchar_t>(code) : L'?', 0};
  glyphs[0] = glyphs[255] = Glyph{L' ', 0};
  const struct {
    uint8_t Code;
    const cchar_t* Wacs;
  } kLineChars[] = {
      {179, WACS_VLINE},      {196, WACS_HLINE},      {218, WACS_ULCORNER},
      {191, WACS_URCORNER},   {192, WACS_LLCORNER},   {217, WACS_LRCORNER},
      {195, WACS_LTEE},       {180, WACS_RTEE},       {194, WACS_TTEE},
      {193, WACS_BTEE},       {197, WACS_PLUS},       {186, WACS_D_VLINE},
      {205, WACS_D_HLINE},    {201, WACS_D_ULCORNER}, {187, WACS_D_URCORNER},
      {200, WACS_D_LLCORNER}, {188, WACS_D_LRCORNER}, {204, WACS_D_LTEE},
      {185, WACS_D_RTEE},     {203, WACS_D_TTEE},     {202, WACS_D_BTEE},
      {206, WACS_D_PLUS},     {176, WACS_CKBOARD},    {177, WACS_CKBOARD},
      {178, WACS_BOARD},      {219, WACS_BLOCK},      {24, WACS_UARROW},
      {25, WACS_DARROW},      {26, WACS_RARROW},      {27, WACS_LARROW},
      {4, WACS_DIAMOND},      {7, WACS_BULLET},       {249, WACS_BULLET},
      {250, WACS_BULLET},     {248, WACS_DEGREE},     {241, WACS_PLMINUS},
      {242, WACS_GEQUAL},     {243, WACS_LEQUAL},     {227, WACS_PI},
      {156, WACS_STERLING},
  };
  for (const auto& line : kLineChars) glyphs[line.Code] = FromWacs(line.Wacs);
}

void MakeGlyphs(bool utf8) {
  if (!utf8) {
    MakeFallbackGlyphs();
    return;
  }
  for (int code = 0; code < 256; ++code)
    glyphs[code] = Glyph{static_cast<wchar_t>(kCp437ToUnicode[code]), 0};
}

// The terminal's own strings that undo what the program set, for the handler.
void MakeEmergencyReset() {
  emergencyResetLength = 0;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    const char* text = tigetstr(name);
    if (text == nullptr || text == reinterpret_cast<char*>(-1)) continue;
    size_t length = std::strlen(text);
    if (emergencyResetLength + length > sizeof emergencyReset) break;
    std::memcpy(emergencyReset + emergencyResetLength, text, length);
    emergencyResetLength += length;
  }
}

// ---- The screen: the last model given, and what the terminal shows.

SCREEN* terminalScreen = nullptr;
Cell model[kScreenRows][kScreenColumns];
int modelCursorX = 1, modelCursorY = 1;
Cell shown[kScreenRows][kScreenColumns];
bool shownValid = false;   // false: every cell is sent at the next draw
bool noticeShown = false;  // the terminal shows the "too small" notice

bool TooSmall() { return LINES < kScreenRows || COLS < kScreenColumns; }

void ShowNotice() {
  if (noticeShown) return;
  erase();
  char text[80];
  std::snprintf(text, sizeof text, "Halvex needs 80 x 25; this terminal is %d x %d.", COLS,
                LINES);
  mvaddnstr(0, 0, text, COLS);
  noticeShown = true;
  shownValid = false;
}

void PutCell(int y, int x, Cell cell) {
  const Look& look = looks[cell.Attr];
  Glyph glyph = look.Hidden ? Glyph{L' ', 0} : glyphs[cell.Char];
  wchar_t chars[2] = {glyph.Char, L'\0'};
  cchar_t drawn;
  setcchar(&drawn, chars, look.Attrs | glyph.Attrs, look.Pair, nullptr);
  mvadd_wch(y, x, &drawn);  // the bottom-right cell answers ERR but is drawn
}

// Sends the cells that differ from what the terminal shows, then the cursor.
void Draw() {
  if (TooSmall()) {
    ShowNotice();
  } else {
    if (!shownValid) erase();  // also what lies beyond the 80 x 25 cells
    for (int y = 0; y < kScreenRows; ++y)
      for (int x = 0; x < kScreenColumns; ++x)
        if (!shownValid || !(shown[y][x] == model[y][x])) {
          PutCell(y, x, model[y][x]);
          shown[y][x] = model[y][x];
        }
    shownValid = true;
    noticeShown = false;
    move(std::clamp(modelCursorY, 1, kScreenRows) - 1,
         std::clamp(modelCursorX, 1, kScreenColumns) - 1);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

// Clears the terminal and draws everything again.
void Repaint() {
  shownValid = false;
  noticeShown = false;
  clearok(curscr, TRUE);
  Draw();
}

// Takes the terminal's new size, then repaints. (curses then also queues a
// KEY_RESIZE, which only repaints.)
void ActOnResize() {
  resizePending = 0;
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && is_term_resized(size.ws_row, size.ws_col))
    resizeterm(size.ws_row, size.ws_col);
  Repaint();
}

// Ctrl-Z: hands the terminal back, stops the process group (as the terminal
// itself would, so a shell or script that started halvex stops too), and on
// return takes the terminal again.
void Suspend() {
  suspendPending = 0;
  endwin();
  std::signal(SIGTSTP, SIG_DFL);
  kill(0, SIGTSTP);
  Handle(SIGTSTP, OnSuspendSignal);
  ActOnResize();
}

void ActOnSignals() {
  if (pendingSignal != 0) throw SignalEnd{pendingSignal};
  if (suspendPending) Suspend();
  if (resizePending) ActOnResize();
}

// ---- Keys.

bool ReadInput(TermInput* in, bool* resize) {
  wint_t ch = 0;
  int got = get_wch(&ch);
  if (got == ERR) return false;
  *resize = got == KEY_CODE_YES && ch == KEY_RESIZE;
  in->Function = got == KEY_CODE_YES;
  in->Char = in->Function ? 0 : static_cast<char32_t>(ch);
  const char* name = in->Function ? keyname(static_cast<int>(ch)) : nullptr;
  in->Name = name ? name : "";
  return true;
}

// The next input, waiting at most ms milliseconds for it.
bool ReadInputWithin(int ms, TermInput* in) {
  timeout(ms);
  bool resize = false;
  bool got = ReadInput(in, &resize);
  nodelay(stdscr, TRUE);
  return got;
}

// Reads a control string the terminal sent to its end (its bytes come
// together; a pause ends it too). No key: it is dropped. Alt with the
// introducer typed alone ("Esc [" with nothing at once behind) is that key.
DecodedKey SkipControlString(ControlString& string, const TermInput& introducer) {
  TermInput in;
  if (!ReadInputWithin(kEscDelayMs, &in)) return DecodeAltKey(introducer);
  while (ContinueControlString(string, in) && ReadInputWithin(kEscDelayMs, &in)) {
  }
  return DecodedKey{};
}

// Esc and a key within the escape delay: curses has already waited for it.
DecodedKey AfterEsc() {
  TermInput next;
  bool resize = false;
  if (!ReadInput(&next, &resize)) return DecodedKey{KeyKind::Codes, {27}};
  if (resize) {
    Repaint();
    return DecodedKey{KeyKind::Codes, {27}};
  }
  ControlString string;
  if (StartControlString(string, next)) return SkipControlString(string, next);
  return DecodeAltKey(next);
}

// Appends the codes of every key already typed; stops at Ctrl-Break.
void ReadKeys(std::deque<uint8_t>& codes, bool* breakKey) {
  TermInput in;
  bool resize = false;
  while (ReadInput(&in, &resize)) {
    if (resize) {
      Repaint();
      continue;
    }
    DecodedKey key = !in.Function && in.Char == kEscChar ? AfterEsc() : DecodeKey(in);
    switch (key.Kind) {
      case KeyKind::Break:
        *breakKey = true;
        return;
      case KeyKind::Suspend:
        Suspend();
        break;
      case KeyKind::Codes:
        // Keys typed while the screen cannot be seen are not acted on.
        if (!TooSmall()) codes.insert(codes.end(), key.Codes.begin(), key.Codes.end());
        break;
      case KeyKind::None:
        break;
    }
  }
}

// Whether a look for keys typed reads the terminal: once in kPollGap at most.
// A loop that asks after every small step (a delete of thousands of files a
// second) would make a host call of each question; a key is taken in that
// much later at most.
bool ReadDue() {
  static std::chrono::steady_clock::time_point last;
  auto now = std::chrono::steady_clock::now();
  if (now - last < kPollGap) return false;
  last = now;
  return true;
}

// Sleeps until input or a signal arrives. A hung-up terminal ends the run.
void WaitForInput() {
  struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeRead, POLLIN, 0}};
  if (poll(fds, 2, -1) < 0) return;  // a signal: its flag is looked at next
  if (fds[1].revents) DrainWakePipe();
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && pendingSignal == 0)
    pendingSignal = SIGHUP;
}

struct CursesTerminal final : KeyboardEnd, TerminalEnd {
  void WaitKey(std::deque<uint8_t>& codes, bool* breakKey) override {
    for (;;) {
      ActOnSignals();
      size_t before = codes.size();
      ReadKeys(codes, breakKey);
      if (*breakKey || codes.size() > before) return;
      WaitForInput();
    }
  }

  void PollKeys(std::deque<uint8_t>& codes, bool* breakKey) override {
    ActOnSignals();
    if (ReadDue()) ReadKeys(codes, breakKey);
  }

  void Present(const Cell (&screen)[25][80], int cursorX, int cursorY) override {
    ActOnSignals();
    std::memcpy(model, screen, sizeof model);
    modelCursorX = cursorX;
    modelCursorY = cursorY;
    Draw();
  }
};

CursesTerminal theTerminal;

// Asked before newterm, which keeps memory of a terminal it cannot start.
// *placesCursor: whether it can move the cursor to a cell (dumb terminals
// cannot, and would show the screen as one stream of text).
bool KnownTerminal(bool* placesCursor) {
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) return false;
  const char* cup = tigetstr("cup");
  *placesCursor = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return true;
}

bool UsesUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

void SetModes() {
  raw();  // no flow control, no signal keys
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // A mouse report is read as the control string it is, never half as a key.
  keyok(KEY_MOUSE, FALSE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  // An update is never cut short to look for keys: the screen model is
  // given whole and keys are read only between updates, so curses's poll of
  // the keyboard during each update would be one system call more for nothing.
  typeahead(-1);
  curs_set(1);
}

}  // namespace

bool OpenTerminal(std::string* error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "halvex: standard input and output must be a terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    *error = "halvex: TERM is not set";
    return false;
  }
  bool placesCursor = false;
  if (!KnownTerminal(&placesCursor)) {
    *error = std::string("halvex: unknown terminal type '") + term + "'";
    return false;
  }
  if (!placesCursor) {
    *error = std::string("halvex: terminal type '") + term + "' cannot place the cursor";
    return false;
  }
  if (!OpenWakePipe()) {
    *error = std::string("halvex: cannot open a pipe: ") + std::strerror(errno);
    return false;
  }
  tcgetattr(STDIN_FILENO, &foundModes);
  InstallSignalHandlers();
  std::setlocale(LC_CTYPE, "");
  terminalScreen = newterm(nullptr, stdout, stdin);
  if (terminalScreen == nullptr) {
    *error = "halvex: cannot start the terminal";
    return false;
  }
  SetModes();
  MakeLooks();
  MakeGlyphs(UsesUtf8());
  MakeEmergencyReset();
  for (auto& row : model)
    for (Cell& cell : row) cell = Cell{' ', 7};
  // Until the screen has once been left and taken again, curses takes the
  // program for one that only moves the cursor and sends its output after
  // every move: each update would be several writes. Leaving at once and
  // taking the screen with the first draw makes each update one write.
  endwin();
  Repaint();
  return true;
}

void SetEmergencyEnd(void (*end)()) { emergencyEnd = end; }

KeyboardEnd* TerminalKeyboard() { return &theTerminal; }
TerminalEnd* TerminalScreen() { return &theTerminal; }

void CloseTerminal() {
  if (terminalScreen == nullptr) return;
  endwin();
  delscreen(terminalScreen);
  terminalScreen = nullptr;
  std::fflush(stdout);
}

void RaiseSignal(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  std::_Exit(128 + signal);  // a signal whose default is to go on
}
