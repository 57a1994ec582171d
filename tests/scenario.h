// Headless screen scenarios: the whole program, or one routine, driven in
// process over temporary directories mapped as drives, with scripted keys in
// and the screen model, tones and pauses out.
#ifndef HALVEX_TESTS_SCENARIO_H_
#define HALVEX_TESTS_SCENARIO_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

// PC scan codes of extended keys.
namespace scan {
constexpr uint8_t Up = 72, Down = 80, Left = 75, Right = 77, PgUp = 73, PgDn = 81,
                  Home = 71, End = 79, Ins = 82, Del = 83, F1 = 59, F9 = 67, F10 = 68;
}
constexpr uint8_t kEnter = 13, kEsc = 27;

/// A temporary directory, removed with everything in it at the end.
struct TempDir {
  std::string Path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  /// Creates directories (with parents) below Path; rel uses "/".
  void MakeDirs(std::string_view rel) const;
  void WriteFile(std::string_view rel, std::string_view content) const;
  std::string ReadFile(std::string_view rel) const;
  bool Exists(std::string_view rel) const;
  std::string operator/(std::string_view rel) const;
};

/// A tone as the recording speaker heard it, times on the scenario clock.
struct ToneHeard {
  int Hz;
  int64_t StartMs;
  int64_t DurationMs;
};

/// One scenario. The constructor resets the console, the window stack and the
/// drive table and installs a scripted keyboard, a recording speaker, a
/// virtual clock (Pause advances it at once) and no terminal (see OnPresent);
/// the destructor frees what the program left (an early end) and resets
/// everything again.
class Scenario {
 public:
  Scenario();
  ~Scenario();

  /// Maps drive letter to the directory dir (created if missing) of this
  /// scenario's temporary root; returns its host path. Call before Start.
  std::string MapDrive(char letter, std::string_view dir = "");
  /// The scenario's temporary root (drives live below it).
  const TempDir& Root() const { return root_; }
  /// Fixes the drive table and makes `letter`'s host directory (or the
  /// subdirectory rel of it) the working directory the program starts in.
  void StartIn(char letter, std::string_view rel = "");

  // The key script, read in order by GetKey and KeyWaiting.
  void Keys(std::string_view chars);      // one key per character
  void Key(uint8_t code);                 // one ordinary key by code
  void Ext(uint8_t scanCode);             // an extended key: 0, then its scan code
  void Break();                           // Ctrl-Break
  /// Runs check when the program next waits for a key after the keys so far.
  void Then(std::function<void()> check);
  /// Keys after this point stay hidden from KeyWaiting for `polls` more calls
  /// of it (they are typed "during" the work); GetKey takes them at once.
  void Later(int polls);
  /// Runs check every time the program waits for a key (GetKey with no code
  /// waiting), before the key is given; KeyWaiting does not run it.
  void EveryKeyRead(std::function<void()> check);

  /// From now on every reading of the clock (ConsoleNowMs) first moves it on
  /// by ms, as if the work between two readings took that long: slow work
  /// without waiting. Pause is unchanged; 0, the default, ends it.
  void AdvanceClockOnRead(int ms);
  /// Runs watch at every PresentScreen, as a terminal that shows the screen
  /// model then (it reads ScreenBuffer and the console variables).
  void OnPresent(std::function<void()> watch);

  /// Runs the whole program (title, scan, browser, shutdown). Returns its exit
  /// code: 0 on Esc, the run-time error code, 255 on Ctrl-Break, or -1 when the
  /// program waited for a key after the script had run out (it is then left
  /// as it stood: screen, windows and variables can be inspected).
  int RunProgram();
  /// Runs one routine with the same ends; same results as RunProgram.
  int Run(const std::function<void()>& routine);
  /// The report of the last early end ("Runtime error 003 at BrowseTree.").
  const std::string& Report() const { return report_; }

  /// Screen text of row y (1-25), 80 characters, as UTF-8 (CP437 glyphs).
  static std::string Row(int y);
  /// len characters from (x, y), as UTF-8.
  static std::string Text(int x, int y, int len);
  static uint8_t Attr(int x, int y);
  static uint8_t Char(int x, int y);
  /// foreground/background of a cell (background without the blink bit).
  static int Fg(int x, int y) { return Attr(x, y) & 15; }
  static int Bg(int x, int y) { return (Attr(x, y) >> 4) & 7; }
  /// The whole screen: 25 text rows, then 25 rows of attributes in hex.
  static std::string Dump();

  /// Tones heard so far, and the clock's current time.
  const std::vector<ToneHeard>& Tones();
  /// True while a tone sounds (started and not stopped yet).
  bool ToneSounding() const;
  int64_t NowMs() const;
  /// The Pause calls so far, in ms.
  const std::vector<int>& Pauses() const;
  /// Keys left unread in the script.
  size_t KeysLeft() const;

 private:
  TempDir root_;
  std::string report_;
  struct Ends;
  Ends* ends_;
};

/// "(x,y) want char/attr got char/attr" and a newline, for a failure that
/// shows where two screens differ.
std::string CellDifference(int x, int y, const Cell& want, const Cell& got);

/// UTF-8 text of CP437 bytes, and back (for building expected rows).
std::string Cp437ToUtf8(std::string_view bytes);
std::string Utf8ToCp437(std::string_view text);

#endif  // HALVEX_TESTS_SCENARIO_H_
