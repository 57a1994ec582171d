// The pending I/O result code and the automatic check that ends the program.
#include "platform/disk/disk.h"
#include "platform/runtime/run_time_error.h"

int PendingIoResult = 0;

int TakeIoResult() {
  int code = PendingIoResult;
  PendingIoResult = 0;
  return code;
}

void CheckIo(std::source_location where) {
  if (PendingIoResult == 0) return;
  int code = TakeIoResult();
  RunTimeError(code, RoutineName(where));
}
