#include "shell/program/way_out.h"

#include <cstdio>
#include <exception>
#include <new>

#include "platform/runtime/run_time_error.h"
#include "platform/terminal/terminal.h"

int RunToTheEnd(const std::function<void()>& run, const std::function<bool(bool early)>& restore) {
  try {
    run();
  } catch (const ProgramEnd& end) {
    restore(true);
    std::fprintf(stderr, "%s\n", end.Report.c_str());
    return end.ExitCode;
  } catch (const SignalEnd& end) {
    restore(true);
    RaiseSignal(end.Signal);
  } catch (const std::bad_alloc&) {
    // The heap ran out in a helper list rather than a record of the program:
    // the same end as a full heap anywhere, named by the run it ended.
    restore(true);
    std::fprintf(stderr, "Runtime error %03d at RunProgram.\n", kHeapOverflow);
    return kHeapOverflow;
  } catch (const std::exception& e) {
    restore(true);
    std::fprintf(stderr, "halvex: %s\n", e.what());
    return 1;
  } catch (...) {
    // Not one of ours nor the library's; the terminal still goes back first.
    restore(true);
    std::fprintf(stderr, "halvex: unexpected exception\n");
    return 1;
  }
  return restore(false) ? 0 : 1;
}
