// The terminal end on ncursesw: the screen model drawn on the terminal (code
// page 437 as Unicode, DOS colours as terminal colours, only changed cells
// sent), and keys read in raw mode and turned into the PC's codes.
//
// The 80 x 25 screen sits at the top left of a larger terminal; a smaller one
// shows a short notice until it is large enough, and keys typed meanwhile are
// dropped. The alternate screen is used, so at the end the terminal shows what
// it showed before. Ctrl-C is Ctrl-Break, Ctrl-Z suspends, Ctrl-\ is ignored,
// Ctrl-S and Ctrl-Q are ordinary keys.
#ifndef HALVEX_PLATFORM_TERMINAL_TERMINAL_H_
#define HALVEX_PLATFORM_TERMINAL_TERMINAL_H_

#include <string>

#include "platform/console/seams.h"

/// How the run ends when SIGTERM, SIGHUP or SIGINT arrives, or the terminal
/// hangs up: thrown from the terminal end at its next use. The program entry
/// then cleans up and ends by the signal (RaiseSignal).
struct SignalEnd {
  int Signal;
};

/// Takes over the terminal on standard input and output. False with a
/// one-line message when they are no terminal or TERM names none known.
/// Installs the handlers of SIGTERM, SIGHUP, SIGINT, SIGTSTP and SIGWINCH.
bool OpenTerminal(std::string* error);

/// The two ends of the open terminal.
KeyboardEnd* TerminalKeyboard();
TerminalEnd* TerminalScreen();

/// What a second ending signal does, in its handler, before the process
/// ends by it, when the program has not come to the terminal since the first:
/// only async-signal-safe calls (remove the temporaries, write the cwd file).
void SetEmergencyEnd(void (*end)());

/// Gives the terminal back as it was found: normal screen, its own modes.
/// Does nothing when the terminal is not open.
void CloseTerminal();

/// Ends the process by the signal's default action, so that the exit status
/// tells the signal.
[[noreturn]] void RaiseSignal(int signal);

#endif  // HALVEX_PLATFORM_TERMINAL_TERMINAL_H_
