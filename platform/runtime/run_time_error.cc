/*
 * Builds the report of an early end and throws it as a ProgramEnd, so that destructors run on the
 * way to the catcher.
 */
#include "platform/runtime/run_time_error.h"

#include <cstdio>

std::string RoutineName(const std::source_location& where) {
  // function_name() is a full signature such as "void ScanTree(std::string_view, DirEntry*)".
  std::string_view sig = where.function_name();
  size_t paren = sig.find('(');
  std::string_view head = sig.substr(0, paren);
  // Drops the return type and any qualifiers: "int* ns::Run(int)" gives "Run".
  size_t space = head.find_last_of(" :*&");
  return std::string(space == std::string_view::npos ? head : head.substr(space + 1));
}

void RunTimeError(int code, std::string_view place) {
  char report[64];
  // The precision is needed because a string_view may lack a closing null; snprintf cuts the
  // report at 63 characters.
  std::snprintf(report, sizeof report, "Runtime error %03d at %.*s.", code,
                static_cast<int>(place.size()), place.data());
  throw ProgramEnd{code, report};
}

void BreakProgram() { throw ProgramEnd{kBreakExitCode, "^C"}; }
