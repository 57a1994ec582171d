#!/usr/bin/env bash
# Regenerates the screenshots of the README (doc/*.svg) from the current
# program: builds it and the screenshot tool, and draws each screen.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DHALVEX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target screenshot >/dev/null
for screen in tree files; do
  build/screenshot svg "$screen" "doc/$screen.svg"
  echo "doc/$screen.svg"
done
