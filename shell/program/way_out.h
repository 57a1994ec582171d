// Every way out of a run: the program's own end, an early end with its report
// (a run-time error, Ctrl-Break), a signal and an exception each give the
// terminal back first, and only then is anything said on stderr.
#ifndef HALVEX_SHELL_PROGRAM_WAY_OUT_H_
#define HALVEX_SHELL_PROGRAM_WAY_OUT_H_

#include <functional>

/// Runs run() and calls restore(early) once on the way out, before anything
/// is written on stderr; early is false only when run() returned. Returns the
/// exit code: 0, or 1 when restore returned false (it failed and said why),
/// the code of an early end (its report on stderr), 203 when the heap ran
/// out, or 1 after another exception ("halvex: " and its message). A signal
/// that ended the run is raised again after restore, so the exit status
/// tells it.
int RunToTheEnd(const std::function<void()>& run, const std::function<bool(bool early)>& restore);

#endif  // HALVEX_SHELL_PROGRAM_WAY_OUT_H_
