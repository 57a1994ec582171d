// How the program ends early: the run-time error report of a failed automatic
// I/O check or a full heap, and Ctrl-Break. Ending unwinds to the program
// entry as a ProgramEnd, which restores the terminal and prints the report.
#ifndef HALVEX_PLATFORM_RUNTIME_RUN_TIME_ERROR_H_
#define HALVEX_PLATFORM_RUNTIME_RUN_TIME_ERROR_H_

#include <new>
#include <source_location>
#include <string>
#include <string_view>

constexpr int kHeapOverflow = 203;
constexpr int kBreakExitCode = 255;

struct ProgramEnd {
  int ExitCode;
  std::string Report;  // printed on stderr once the terminal is restored
};

/// The bare routine name of a source location ("ScanTree").
std::string RoutineName(const std::source_location& where);

/// Ends the program with "Runtime error NNN at Place." and exit code `code`.
[[noreturn]] void RunTimeError(int code, std::string_view place);

/// Ends the program for Ctrl-Break with exit code 255 ("^C" was shown).
[[noreturn]] void BreakProgram();

/// One heap record, or run-time error 203 at the calling routine.
template <typename T>
T* HeapNew(std::source_location where = std::source_location::current()) {
  T* p = new (std::nothrow) T();
  if (!p) RunTimeError(kHeapOverflow, RoutineName(where));
  return p;
}

#endif  // HALVEX_PLATFORM_RUNTIME_RUN_TIME_ERROR_H_
