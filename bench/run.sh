#!/usr/bin/env bash
# Builds halvex_bench (Release) and runs it: it makes its material in a scratch
# directory on the first run (about 100,000 directories with 400,000 files, a
# copy of /usr, directories of 100,000 and 1,000,000 files and of 100,000
# subdirectories, and a file of 1 GiB; a few minutes, about 10 GiB of disk)
# and keeps it for later runs. As root it also installs fd-find and measures
# the scan with the page cache dropped.
#
#   bench/run.sh [halvex_bench options]     scratch: $HALVEX_BENCH_DIR or /var/tmp/halvex-bench
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=${HALVEX_BENCH_DIR:-/var/tmp/halvex-bench}

scripts/setup.sh
extra=()
if [ "$(id -u)" -eq 0 ]; then
  if ! command -v fdfind >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends fd-find >/dev/null 2>&1
  fi
  if [ -w /proc/sys/vm/drop_caches ] && command -v fdfind >/dev/null; then extra+=(--cold); fi
fi

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target halvex_bench >build-bench/build.log 2>&1 ||
  { cat build-bench/build.log; exit 1; }
build-bench/halvex_bench "${extra[@]}" "$@" "$scratch"
