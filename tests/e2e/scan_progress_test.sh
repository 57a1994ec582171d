#!/usr/bin/env bash
# A long scan on a real terminal shows the count of directories read and the
# path being read in the empty tree panel before the tree is drawn; then the
# panel holds the tree alone. The scan is made long by the test, not by the
# machine: halvex runs under strace, which holds every read of a directory
# listing 20 ms, so that the thousand directories of the drive take seconds
# to read however fast the machine and its disk are.
source "$(dirname "$0")/lib.sh" "$1"

# LeakSanitizer cannot run under a tracer: leaks are looked for in the other tests.
slow_reads=(-f -qq -o /dev/null -E ASAN_OPTIONS=detect_leaks=0
            -e trace=getdents64 -e inject=getdents64:delay_exit=20000)
if ! strace "${slow_reads[@]}" ls / >/dev/null 2>&1; then
  echo "SKIP: strace cannot hold the reads of a program here"
  exit 77
fi

c="$E2E_TMP/c"
mkdir -p "$c"/D{00..19}/D{00..49}  # 1,020 directories

# The panel's middle row, where the progress shows, as text.
middle_row() { python3 "$E2E_HERE/screen.py" show "$1" | sed -n 15p | cut -c 10-70; }

# The tree is drawn once the browser's menu bar (green) is on the panel.
tree_drawn() { python3 "$E2E_HERE/screen.py" check "$1" any 1 1 80 25 bg 10 10 10 10 2 >/dev/null; }

halvex=$E2E_HALVEX
E2E_HALVEX=strace  # the pane runs strace, which runs halvex
e2e_start "${slow_reads[@]}" "$halvex" --drive "C=$c" --quiet
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
e2e_keys Enter

# Until the tree is drawn: every progress seen stands alone in the empty
# panel, in its colours, and names a directory of the drive; the count
# never goes back.
seen=0
last=0
deadline=$((SECONDS + 100))
until e2e_capture "$E2E_TMP/scan" && tree_drawn "$E2E_TMP/scan"; do
  row=$(middle_row "$E2E_TMP/scan")
  if [[ "$row" =~ ^([0-9]+)\ directories\ \ (\\[^ ]+)\ *$ ]]; then
    count=${BASH_REMATCH[1]} path=${BASH_REMATCH[2]}
    python3 "$E2E_HERE/screen.py" check "$E2E_TMP/scan" "${E2E_TITLE_SCREEN[@]}" \
      fill 11 11 71 21 0 1 fill 10 10 70 20 0 3 text 10 15 0 3 "$row" >"$E2E_TMP/diff" ||
      { cat "$E2E_TMP/diff" >&2; e2e_fail "the progress is not alone in the empty panel"; }
    [ -d "$c${path//\\//}" ] || e2e_fail "the progress names no directory of the drive: $row"
    [ "$count" -ge "$last" ] || e2e_fail "the count went back from $last to $count"
    seen=$((seen + 1)) last=$count
  fi
  [ "$SECONDS" -lt "$deadline" ] || e2e_fail "the tree was not drawn"
done
[ "$seen" -gt 0 ] || e2e_fail "no progress was seen before the tree was drawn"

# The tree: the menu bar, the root as the cursor, the first entries, and
# nothing left of the progress on the middle row.
expect=("${E2E_TITLE_SCREEN[@]}" fill 11 11 71 21 0 1 fill 10 10 70 20 0 3
  text 10 10 15 2 O text 11 10 1 2 "pen   " text 17 10 15 2 C text 18 10 1 2 "hange   "
  text 26 10 15 2 R text 27 10 1 2 "emove   " text 35 10 15 2 M text 36 10 1 2 "ake   "
  text 42 10 15 2 D text 43 10 1 2 "rive       C: " any 57 10 70 10
  text 10 11 14 4 '\' text 10 12 14 3 "└───" text 14 12 14 1 D00)
for i in 0 1 2 3 4 5 6 7; do
  expect+=(text 14 $((13 + i)) 14 3 "├───" text 18 $((13 + i)) 14 1 "D0$i")
done
e2e_wait_screen "${expect[@]}"

e2e_keys Escape
e2e_wait_exit
[ "$E2E_RC" = 0 ] || e2e_fail "exit code $E2E_RC"
[ -z "$(e2e_stderr)" ] || e2e_fail "stderr: $(e2e_stderr)"
echo "PASS: the progress was seen $seen times, up to $last directories"
