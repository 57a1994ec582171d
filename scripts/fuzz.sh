#!/usr/bin/env bash
# Long key fuzzing with libFuzzer, outside the test command: builds the fuzz
# target with clang under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs it from the seed corpus for the given number of seconds (default 600).
# New inputs go to build-fuzz/corpus; a failing one to build-fuzz/crash-*,
# in the key script form of tests/fuzz/corpus, where it is kept once fixed.
#   scripts/fuzz.sh [SECONDS] [LIBFUZZER OPTIONS...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
scripts/setup.sh
scripts/setup.sh fuzz
# clang 16: the first with the std::source_location of libstdc++ 12.
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-16 -DHALVEX_FUZZER=ON -DHALVEX_SANITIZE=ON -DHALVEX_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_keys
mkdir -p build-fuzz/corpus
exec build-fuzz/fuzz_keys -dict=tests/fuzz/keys.dict -max_total_time="$seconds" \
  -artifact_prefix=build-fuzz/ -max_len=2048 "$@" build-fuzz/corpus tests/fuzz/corpus
