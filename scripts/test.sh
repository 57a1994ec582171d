#!/usr/bin/env bash
# Sets up, builds under AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test:
# the parallel suite, then the sound tests alone. The sound tests run even when the suite
# failed; the exit code is non-zero if either failed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
cmake -S . -B build-test -DHALVEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-test -j"$(nproc)"
cd build-test
suite=passed sound=passed
ctest --output-on-failure -j"$(nproc)" -E '^e2e[.]sound_' "$@" || suite=FAILED
# The fault suite's tally, which ctest keeps to itself when the suite passes.
grep -h '^faults: ' Testing/Temporary/LastTest.log || true
# The sound tests record real time on a sound server, run alone so that no
# other test starves it; a recording that misses a tone fails, never retried.
ctest --output-on-failure -R '^e2e[.]sound_' "$@" || sound=FAILED
echo "parallel suite: $suite; sound tests: $sound"
[ "$suite" = passed ] && [ "$sound" = passed ]
