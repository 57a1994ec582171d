// A libFuzzer target for long key fuzzing runs outside the test command
// (scripts/fuzz.sh): every input is read as a key script, loosely, and run
// over the fixture with the checks of the test run. A run with a fault
// prints it with the keys and aborts, so the input is kept as a crash.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tests/key_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyScript keys = ReadKeysLoosely(std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzOutcome outcome = RunKeyScript(keys);
  if (outcome.Faults.empty()) return 0;
  for (const std::string& f : outcome.Faults) std::fprintf(stderr, "fault: %s\n", f.c_str());
  std::fprintf(stderr, "the keys (for tests/fuzz/corpus):\n%s", FormatKeyScript(keys).c_str());
  std::abort();
}
