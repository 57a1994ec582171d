// Whole-program key fuzzing: the program run headless over a small fixture of
// two drives, driven by a key script, with the window stack, the trees and
// the file list checked every time the program waits for a key, and every
// directory entry counted back at the end.
//
// A key script in text form (the corpus in tests/fuzz/corpus) is a list of
// tokens separated by white space; "#" starts a comment to the end of the line:
//   a printable character     that key (O, r, y, 7, \, *, ...)
//   "text"                    each character of the text, one key each
//   Enter Esc Backspace Tab Space
//   ^A ... ^Z                 the control keys 1 to 26
//   Up Down Left Right PgUp PgDn Home End Ins Del F1 ... F12
//   Ext:NN  Key:NN            any extended key by scan code, any key by code
//   Break                     Ctrl-Break
//   KEY*N                     the key N times (Down*12)
//   Vanish  Swap              no key: before the next key is read, the file
//                             or directory under the cursor is removed from
//                             the disk, or replaced by a directory or file of
//                             the same name, behind the program's back
//   Ahead                     the next key is typed ahead: KeyWaiting sees
//                             it at once (others wait until the program
//                             reads, as a user types while it is idle)
#ifndef HALVEX_TESTS_KEY_FUZZ_H_
#define HALVEX_TESTS_KEY_FUZZ_H_

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

/// A change made to the disk behind the program's back.
enum class DiskChange : uint8_t { None, Vanish, Swap };

/// One key: its codes (an extended key is 0 and its scan code), Ctrl-Break,
/// or a change of the disk (no key).
struct FuzzKey {
  std::vector<uint8_t> Codes;
  bool Break = false;
  bool Ahead = false;  // typed ahead: visible to KeyWaiting before it is read
  DiskChange Change = DiskChange::None;
  bool operator==(const FuzzKey&) const = default;
  bool IsKey() const { return !Break && Change == DiskChange::None; }
};
using KeyScript = std::vector<FuzzKey>;

/// The script of a text; throws std::invalid_argument on a token it does not know.
KeyScript ParseKeyScript(std::string_view text);
/// Any text as keys: tokens that ParseKeyScript knows as those keys, any
/// other token as its characters, one key each (for inputs of a fuzzer).
KeyScript ReadKeysLoosely(std::string_view text);
/// The text of a script, in tokens that ParseKeyScript reads back.
std::string FormatKeyScript(const KeyScript& keys);

/// count keys drawn from the keys that mean something somewhere in the
/// program (command letters, answers, drive letters, editing keys, extended
/// keys) and now and then any code at all.
KeyScript RandomKeys(std::mt19937_64& rng, size_t count);
/// A variation of a script: keys inserted, dropped, replaced, or a run repeated.
KeyScript MutateKeys(const KeyScript& seed, std::mt19937_64& rng);

struct FuzzOutcome {
  int ExitCode = 0;                 // of the run, as Scenario::RunProgram gives it
  std::vector<std::string> Faults;  // what broke, first fault first
  std::map<std::string, int> Reads;  // key reads by the screen that read
  std::vector<std::string> Trace;     // each read: the key and the screen that read it
};

/// Runs the program over a fresh fixture with the keys, then the way out
/// (Enter and Esc until the program has ended), checking at every key read:
/// the current window and the window depth are those of a screen that reads
/// keys (never deeper than 7), the key loop that sounds its tone after a read
/// is the screen that read, no tone is left sounding, the tree of TreeRoot,
/// the chooser's tree and the file list keep their links and order, and the
/// cursors are entries of them. At the end: the screen is as before the start,
/// no window is open, and every entry made has been freed once.
FuzzOutcome RunKeyScript(const KeyScript& keys);

#endif  // HALVEX_TESTS_KEY_FUZZ_H_
