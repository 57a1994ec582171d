#!/usr/bin/env bash
# The include check passes on the repository, and fails on a planted include
# of a part that the including part may not use, and on one of a test helper.
set -u
here=$(cd "$(dirname "$0")" && pwd)
check="$here/check_includes.py"
fail=0
python3 "$check" "$here/../.." || { echo "FAIL: the repository breaks its own layering"; fail=1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
plant() {  # plant FILE TEXT: a small tree of two parts, low and high
  rm -rf "$tmp/t"
  mkdir -p "$tmp/t/a/low" "$tmp/t/a/high"
  printf 'a/low\na/high  a/low\n' >"$tmp/t/parts.txt"
  echo '#include "a/low/low.h"' >"$tmp/t/a/high/high.cc"
  : >"$tmp/t/a/low/low.h"
  echo "$2" >"$tmp/t/$1"
}
expect() {  # expect RC WHAT
  python3 "$check" "$tmp/t" >"$tmp/out" 2>&1
  rc=$?
  if [ "$rc" -ne "$1" ]; then
    echo "FAIL: $2: exit $rc, wanted $1"; cat "$tmp/out"; fail=1
  fi
}
plant a/low/low.cc '#include "a/low/low.h"'
expect 0 "a part that includes itself and what it may use"
plant a/low/low.cc '#include "a/high/high.h"'
expect 1 "a lower part that includes a higher one"
plant a/high/more.cc '#include "tests/scenario.h"'
expect 1 "a program source that includes a test helper"
plant a/high/more_test.cc '#include "tests/scenario.h"'
expect 0 "a test that includes a test helper"
exit $fail
