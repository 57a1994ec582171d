/*
 * Checks the routine name taken from a source location, the ProgramEnd thrown for an error and the
 * zeroed record of HeapNew.
 */
#include "platform/runtime/run_time_error.h"

#include <gtest/gtest.h>

namespace {

// The default argument is evaluated at the call, so it names the caller, not WhereAmI.
std::string WhereAmI(std::source_location where = std::source_location::current()) {
  return RoutineName(where);
}

void ScanTree() { EXPECT_EQ(WhereAmI(), "ScanTree"); }

}  // namespace

TEST(RunTimeError, ReportNamesTheRoutineAndCode) {
  ScanTree();
  try {
    RunTimeError(3, "BrowseTree");
    FAIL() << "RunTimeError returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.ExitCode, 3);
    EXPECT_EQ(end.Report, "Runtime error 003 at BrowseTree.");
  }
}

TEST(RunTimeError, HeapNewGivesClearedRecord) {
  struct R { int A; char B[4]; };
  R* r = HeapNew<R>();
  // R has no constructor, so the T() in HeapNew zeroes it; new T without parentheses would not.
  EXPECT_EQ(r->A, 0);
  delete r;
}
