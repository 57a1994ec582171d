#!/usr/bin/env bash
# The ways out that the signal and terminal tests leave: a run-time error,
# Ctrl-C typed in a line being edited and during a pause, a second signal
# while the program is busy; and busy screens (tree, file panel, prompt)
# repainted cell for cell after a too small terminal and after Ctrl-Z and fg.
source "$(dirname "$0")/lib.sh" "$1"

see() { e2e_wait_screen any 1 1 80 25 "$@"; }

C="$E2E_TMP/c"
mkdir -p "$C/docs" "$C/gone"
printf 'notes\n' >"$C/docs/notes.txt"
printf 'x\n' >"$C/readme.txt"

# Starts halvex on drive C and waits for the tree: the root on row 11.
start_tree() {
  e2e_start --drive "C=$C" --quiet --cwd-file "$E2E_TMP/cwd" "$@"
  e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
  e2e_keys Enter
  see text 10 11 14 4 '\' text 14 12 14 1 "DOCS" text 14 13 14 1 "GONE"
}

# The report on stderr, the exit code, the terminal as it was.
expect_end() {
  local rc=$1 report=$2
  e2e_wait_exit
  [ "$E2E_RC" = "$rc" ] || e2e_fail "exit code $E2E_RC, not $rc"
  [ "$(e2e_stderr)" = "$report" ] || e2e_fail "stderr '$(e2e_stderr)', not '$report'"
  e2e_expect_restored
}

# A directory removed behind the program's back, then C on it: the change of
# directory fails its automatic check; the report comes after the terminal
# is restored, and the exit code is the error's.
start_tree
rmdir "$C/gone"
e2e_keys Down Down c
expect_end 3 "Runtime error 003 at BrowseTree."
# C failed, so it chose nothing: the cwd file is empty.
[ -f "$E2E_TMP/cwd" ] && [ ! -s "$E2E_TMP/cwd" ] ||
  e2e_fail "run-time error: cwd file missing or holds '$(cat "$E2E_TMP/cwd")'"
mkdir "$C/gone"

# Ctrl-C while a new directory's name is typed: Ctrl-Break, nothing made.
start_tree
e2e_keys m
e2e_wait_text "Enter New Directory"
e2e_type half
see text 14 10 0 7 "half"
e2e_keys C-c
expect_end 255 "^C"
[ ! -e "$C/half" ] || e2e_fail "Ctrl-C in the prompt made the directory"

# Ctrl-C during the error box's buzz (sound off, the pause still lasts): it
# is acted on at the next read or write, after the pause.
start_tree
e2e_keys d
e2e_wait_text "Enter drive letter"
e2e_keys 5
see text 46 9 4 7 "5"
e2e_keys C-c
expect_end 255 "^C"

# A second SIGTERM while the first waits for a pause to end: the terminal is
# restored at once and the signal ends the process.
start_tree
e2e_keys d
e2e_wait_text "Enter drive letter"
e2e_keys 5
see text 46 9 4 7 "5"  # echoed: the 750 ms buzz comes next
sleep 0.2
pid=$(cat "$E2E_RUN/pid")
kill -TERM "$pid"
sleep 0.1  # apart, so that the second is not merged into the first, still pending
# On a loaded machine the buzz may be over before the second: the first alone
# must then have ended the program the same way.
kill -TERM "$pid" 2>/dev/null || true
e2e_wait_exit
[ "$E2E_RC" = 143 ] || e2e_fail "two SIGTERMs: exit status $E2E_RC"
e2e_expect_restored

# Reports that a terminal sends on its own, in the tree: focus out (ESC [ O,
# whose O would open the file panel), a cursor position report (ESC [ 5 ; 10
# R, whose R would ask to remove the directory), mouse reports in the X10 and
# SGR forms (M would make a directory), an OSC and a DCS string. Each is read
# to its end and dropped: the tree stays, and the next key acts as itself.
start_tree
hex() { printf '%s' "$1" | od -An -tx1 | tr -s ' \n' ' '; }
for report in $'\e[O' $'\e[I' $'\e[5;10R' $'\e[M !!' $'\e[<0;10;5M' $'\e]11;rgb:0000/0000/0000\e\\' \
  $'\eP1$r0m\e\\'; do
  # shellcheck disable=SC2046
  e2e_bytes $(hex "$report")
done
e2e_keys Down
see text 10 11 14 1 '\' text 14 12 14 4 "DOCS" text 14 13 14 1 "GONE"
e2e_keys Escape
e2e_wait_exit
[ "$E2E_RC" = 0 ] || e2e_fail "after the reports: exit code $E2E_RC"
[ ! -e "$C/M" ] && [ -d "$C/docs" ] || e2e_fail "a report acted as keys: $(ls "$C")"

# Busy screens: the file panel over the tree, and a prompt over the tree.
# Each comes back exactly, colours included, after the terminal was too
# small, and after Ctrl-Z and fg.
expect_same_screen() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until e2e_capture "$E2E_TMP/after" && cmp -s "$1" "$E2E_TMP/after"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      diff <(python3 "$E2E_HERE/screen.py" show "$1") \
        <(python3 "$E2E_HERE/screen.py" show "$E2E_TMP/after") >&2 || true
      e2e_fail "$2: the screen did not come back as it was"
    fi
    sleep 0.05
  done
}

start_tree
e2e_keys Down o
see text 50 6 0 3 "NOTES.TXT"
e2e_keys Enter
see text 50 6 4 3 "NOTES.TXT"  # marked, in red
e2e_capture "$E2E_TMP/panel"
e2e_resize 70 20
e2e_wait_text "Halvex needs 80 x 25; this terminal is 70 x 20."
e2e_resize 80 25
expect_same_screen "$E2E_TMP/panel" "resize"
e2e_keys Escape m
e2e_wait_text "Enter New Directory"
e2e_type ab
see text 14 10 0 7 "ab"
e2e_capture "$E2E_TMP/prompt"
e2e_resize 60 30
e2e_wait_text "Halvex needs 80 x 25; this terminal is 60 x 30."
e2e_resize 80 25
expect_same_screen "$E2E_TMP/prompt" "resize in a prompt"
e2e_keys C-c
expect_end 255 "^C"

e2e_start_in_shell --drive "C=$C" --quiet
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
e2e_keys Enter
see text 10 11 14 4 '\'
e2e_keys Down o
see text 50 6 0 3 "NOTES.TXT"
e2e_capture "$E2E_TMP/panel"
e2e_keys C-z
e2e_wait_text "Stopped"
e2e_type fg
e2e_keys Enter
expect_same_screen "$E2E_TMP/panel" "Ctrl-Z and fg"
e2e_keys Escape Escape
e2e_wait_exit
[ "$E2E_RC" = 0 ] || e2e_fail "after Ctrl-Z: exit code $E2E_RC"
e2e_expect_restored
# Ctrl-Z while a file is copied (every read of it slowed under strace): the
# program stops between two blocks, the file still unfinished; after fg the
# screen comes back with the progress line, and Ctrl-C then abandons the
# file: no temporary, no target.
if strace -qq -o /dev/null true 2>/dev/null; then
  mkdir -p "$E2E_TMP/c2" "$E2E_TMP/d2"
  head -c 400000 /dev/zero >"$E2E_TMP/c2/big.bin"
  halvex=$E2E_HALVEX
  E2E_HALVEX=strace
  e2e_start_in_shell -f -qq -o /dev/null -E ASAN_OPTIONS=detect_leaks=0 -P "$E2E_TMP/c2/big.bin" \
    -e inject=read:delay_enter=100000 -- "$halvex" --drive "C=$E2E_TMP/c2" --drive "D=$E2E_TMP/d2" --quiet
  E2E_HALVEX=$halvex
  e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
  e2e_keys Enter
  see text 10 11 14 4 '\'
  e2e_keys o
  see text 50 6 0 3 "BIG.BIN"
  e2e_keys Enter c d Enter
  deadline=$((SECONDS + E2E_TIMEOUT))
  until compgen -G "$E2E_TMP/d2/.halvex-*" >/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "the copy did not start"
    sleep 0.05
  done
  e2e_keys C-z
  e2e_wait_text "Stopped"
  [ ! -e "$E2E_TMP/d2/big.bin" ] || e2e_fail "Ctrl-Z: acted on only after the file was copied"
  e2e_type fg
  e2e_keys Enter
  e2e_wait_text 'Copying BIG.BIN to D:\'
  e2e_keys C-c
  expect_end 255 "^C"
  [ -z "$(ls -A "$E2E_TMP/d2")" ] || e2e_fail "Ctrl-C after Ctrl-Z in a copy left $(ls -A "$E2E_TMP/d2")"
fi
echo PASS
