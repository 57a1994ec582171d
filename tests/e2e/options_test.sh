#!/usr/bin/env bash
# The command line: help, version, and one line on stderr with exit code 2 for
# anything else, before the terminal is touched.
source "$(dirname "$0")/lib.sh" "$1"

# Runs halvex without a terminal; its status, stdout and stderr go to files.
run() {
  set +e
  "$E2E_HALVEX" "$@" >"$E2E_TMP/out" 2>"$E2E_TMP/err" </dev/null
  E2E_RC=$?
  set -e
}

expect_refused() {
  run "$@"
  [ "$E2E_RC" = 2 ] || e2e_fail "halvex $*: exit code $E2E_RC, not 2"
  [ "$(wc -l <"$E2E_TMP/err")" = 1 ] || e2e_fail "halvex $*: stderr is not one line: $(cat "$E2E_TMP/err")"
  grep -q '^halvex: ' "$E2E_TMP/err" || e2e_fail "halvex $*: $(cat "$E2E_TMP/err")"
  [ ! -s "$E2E_TMP/out" ] || e2e_fail "halvex $*: wrote on stdout: $(cat "$E2E_TMP/out")"
}

run --version
[ "$E2E_RC" = 0 ] || e2e_fail "--version: exit code $E2E_RC"
[ "$(cat "$E2E_TMP/out")" = "halvex 1.0" ] || e2e_fail "--version printed $(cat "$E2E_TMP/out")"

run --help
[ "$E2E_RC" = 0 ] || e2e_fail "--help: exit code $E2E_RC"
for option in "--drive X=DIR" "--cwd-file FILE" --quiet --drives --version; do
  grep -qF -- "$option" "$E2E_TMP/out" || e2e_fail "--help does not name $option"
done
[ ! -s "$E2E_TMP/err" ] || e2e_fail "--help wrote on stderr"
cp "$E2E_TMP/out" "$E2E_TMP/help"
for pair in "-h --help" "-V --version"; do
  read -r short long <<<"$pair"
  run "$short"
  [ "$E2E_RC" = 0 ] && [ ! -s "$E2E_TMP/err" ] || e2e_fail "$short: exit code $E2E_RC"
  mv "$E2E_TMP/out" "$E2E_TMP/short"
  run "$long"
  cmp -s "$E2E_TMP/short" "$E2E_TMP/out" || e2e_fail "$short does not print what $long prints"
done

# The manual page names exactly the options of --help, and says what --help
# says of each (one line a paragraph, blanks squeezed).
repo=$(cd "$E2E_HERE/../.." && pwd)
MANPAGER=cat MANWIDTH=1000 man -l "$repo/doc/halvex.1" >"$E2E_TMP/man" 2>"$E2E_TMP/man.err" ||
  e2e_fail "man -l doc/halvex.1: $(cat "$E2E_TMP/man.err")"
sed -n '/^OPTIONS/,/^[A-Z]/p' "$E2E_TMP/man" | e2e_option_names '       ' >"$E2E_TMP/man.options"
e2e_option_names '  ' <"$E2E_TMP/help" >"$E2E_TMP/help.options"
[ -s "$E2E_TMP/help.options" ] || e2e_fail "no options found in --help: $(cat "$E2E_TMP/help")"
diff "$E2E_TMP/help.options" "$E2E_TMP/man.options" >"$E2E_TMP/options.diff" ||
  e2e_fail "options only in --help (<) or only in the manual (>): $(cat "$E2E_TMP/options.diff")"
tr -s ' ' <"$E2E_TMP/man" >"$E2E_TMP/man.flat"
awk '
  /^  -/ { if (summary) print summary; sub(/^  (-[A-Za-z], )?--[a-z-]+( [A-Z=]+)? +/, ""); summary = $0; next }
  /^      / && summary { sub(/^ +/, ""); summary = summary " " $0; next }
  END { if (summary) print summary }' "$E2E_TMP/help" >"$E2E_TMP/help.summaries"
while IFS= read -r summary; do
  grep -qiF -- "$summary" "$E2E_TMP/man.flat" ||
    e2e_fail "the manual does not say what --help says: '$summary'"
done <"$E2E_TMP/help.summaries"

# --help ends with the keys, which the README's quick start gives in the
# same words.
sed -n '/^Keys: /,$p' "$E2E_TMP/help" >"$E2E_TMP/help.keys"
[ "$(wc -l <"$E2E_TMP/help.keys")" -ge 3 ] && tail -1 "$E2E_TMP/help.keys" | grep -q 'halvex(1)' ||
  e2e_fail "--help does not end with the keys and halvex(1): $(cat "$E2E_TMP/help")"
sed -n '/^## Quick start/,/^## /p' "$repo/README.md" >"$E2E_TMP/quick_start"
while IFS= read -r line; do
  grep -qF -- "$line" "$E2E_TMP/quick_start" ||
    e2e_fail "the README's quick start does not say '$line'"
done < <(head -n -1 "$E2E_TMP/help.keys")

mkdir -p "$E2E_TMP/c"
expect_refused --frobnicate
expect_refused --drive
expect_refused --drive "1=$E2E_TMP/c"
expect_refused --drive "$E2E_TMP/c"
expect_refused --cwd-file
expect_refused --quiet extra
expect_refused --drive "C=$E2E_TMP/missing"
touch "$E2E_TMP/file"
expect_refused --drive "C=$E2E_TMP/file"
expect_refused --drive "C=$E2E_TMP/c" --drive "c=$E2E_TMP/c"
expect_refused --drives --drive "C=$E2E_TMP/missing"

# --drives: one line a drive, with its letter and its directory.
mkdir -p "$E2E_TMP/d"
run --drive "d=$E2E_TMP/d" --drive "C=$E2E_TMP/c" --drives
[ "$E2E_RC" = 0 ] || e2e_fail "--drives: exit code $E2E_RC"
[ "$(wc -l <"$E2E_TMP/out")" = 2 ] || e2e_fail "--drives printed: $(cat "$E2E_TMP/out")"
grep -q "^C: .*$E2E_TMP/c\$" "$E2E_TMP/out" || e2e_fail "--drives printed: $(cat "$E2E_TMP/out")"
grep -q "^D: .*$E2E_TMP/d\$" "$E2E_TMP/out" || e2e_fail "--drives printed: $(cat "$E2E_TMP/out")"
run --drives
[ "$E2E_RC" = 0 ] || e2e_fail "--drives without --drive: exit code $E2E_RC"
grep -q '^C: .* /$' "$E2E_TMP/out" || e2e_fail "--drives without --drive: $(cat "$E2E_TMP/out")"

# No terminal at all: refused before anything is drawn.
run --drive "C=$E2E_TMP/c" --quiet
[ "$E2E_RC" = 2 ] || e2e_fail "without a terminal: exit code $E2E_RC"
[ ! -s "$E2E_TMP/out" ] || e2e_fail "without a terminal: wrote on stdout"

# An unknown terminal type.
set +e
TERM=no-such-terminal script -qec "$(printf '%q ' "$E2E_HALVEX" --drive "C=$E2E_TMP/c" --quiet)" \
  /dev/null >"$E2E_TMP/out" 2>&1
E2E_RC=$?
set -e
[ "$E2E_RC" = 2 ] || e2e_fail "unknown TERM: exit code $E2E_RC"
grep -q "halvex: unknown terminal type 'no-such-terminal'" "$E2E_TMP/out" ||
  e2e_fail "unknown TERM: $(cat "$E2E_TMP/out")"
echo PASS
