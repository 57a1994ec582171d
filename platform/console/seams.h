// The seams of the platform layer: the keyboard, terminal, speaker and clock
// ends, the only places where the console meets the host. The real program
// installs the terminal's; tests install scripted and recording ones.
#ifndef HALVEX_PLATFORM_CONSOLE_SEAMS_H_
#define HALVEX_PLATFORM_CONSOLE_SEAMS_H_

#include <cstdint>
#include <deque>

struct Cell;

/// Where key codes come from, already in the PC's codes: an ordinary key is
/// its character code, an extended key 0 followed by its scan code.
struct KeyboardEnd {
  virtual ~KeyboardEnd() = default;
  /// Blocks until at least one key is there and appends its codes. Sets
  /// *breakKey instead when the key was Ctrl-Break.
  virtual void WaitKey(std::deque<uint8_t>& codes, bool* breakKey) = 0;
  /// Appends the codes of keys already typed, without waiting.
  virtual void PollKeys(std::deque<uint8_t>& codes, bool* breakKey) = 0;
};

/// Where the screen model is shown.
struct TerminalEnd {
  virtual ~TerminalEnd() = default;
  /// Shows the 25 x 80 cells and the cursor (1-based screen position).
  virtual void Present(const Cell (&screen)[25][80], int cursorX, int cursorY) = 0;
};

/// The speaker: a continuous square wave until stopped.
struct SpeakerEnd {
  virtual ~SpeakerEnd() = default;
  virtual void Start(int hz) = 0;
  virtual void Stop() = 0;
};

/// The clock that Pause waits on.
struct ClockEnd {
  virtual ~ClockEnd() = default;
  virtual int64_t NowMs() = 0;
  virtual void SleepMs(int ms) = 0;
};

/// Installs the ends the console uses; a null pointer keeps the silent or
/// idle default (no keys: WaitKey ends the program as Ctrl-Break would).
void InstallEnds(KeyboardEnd* keyboard, TerminalEnd* terminal, SpeakerEnd* speaker,
                 ClockEnd* clock);

#endif  // HALVEX_PLATFORM_CONSOLE_SEAMS_H_
