#!/usr/bin/env bash
# Sets up, builds and starts halvex; arguments go to halvex (see halvex --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DHALVEX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target halvex -j"$(nproc)" >/dev/null
exec build/halvex "$@"
