#!/usr/bin/env bash
# The benchmark runs every measurement on tiny material and prints its report.
set -euo pipefail
bench=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out=$("$bench" --tiny "$scratch")
echo "$out"
for what in "scan, warm, bench tree" "scan, warm, real tree" "  CPU seconds" \
            "scan, warm, files 500" \
            "second scan, bench tree" "memory per entry, siblings" "  peak of it" \
            "PgDn near the end of 500 files" "Down key" "PgDn key" "terminal bytes" \
            "open a 300-file directory" "delete 200 marked files" "delete 500 marked files" \
            "copy 1 MiB"; do
  grep -q "^$what" <<<"$out" || { echo "missing from the report: $what"; exit 1; }
done
if grep -q failed <<<"$out"; then echo "a measurement failed"; exit 1; fi
