#!/usr/bin/env bash
# Terminals without colours or without cursor addressing. On TERM=vt100 the
# DOS colours become the attributes it has, and the file list keeps the
# cursor bar, a marked file and a marked file under the cursor apart. A
# terminal that cannot place the cursor (TERM=dumb) is refused like an
# unknown one.
source "$(dirname "$0")/lib.sh" "$1"

c="$E2E_TMP/c"
mkdir -p "$c/WORK"
head -c 10 /dev/zero >"$c/A.TXT"
head -c 200 /dev/zero >"$c/B.TXT"
head -c 3000 /dev/zero >"$c/C.TXT"

# Waits until the cells X1 to X2 of row Y show these runs of one look
# (screen.py runs: "LOOK:TEXT" lines, LOOK the letters b bold, r reverse,
# u underline, - none).
expect_runs() {
  local y=$1 x1=$2 x2=$3 want=$4 deadline=$((SECONDS + E2E_TIMEOUT)) got
  while :; do
    e2e_capture "$E2E_TMP/screen"
    got=$(python3 "$E2E_HERE/screen.py" runs "$E2E_TMP/screen" "$y" "$x1" "$x2")
    [ "$got" = "$want" ] && return 0
    [ "$SECONDS" -lt "$deadline" ] ||
      e2e_fail "row $y, columns $x1-$x2:"$'\n'"want:"$'\n'"$want"$'\n'"got:"$'\n'"$got"
    sleep 0.05
  done
}

# The file panel's entry rows 6 to 8 (columns 50 to 79), for A, B and C in
# the looks $1 to $3; the last column is the panel's blank.
expect_files() {
  local y=6 entry
  for entry in "A.TXT 10" "B.TXT 200" "C.TXT 3000"; do
    expect_runs "$y" 50 79 "$1:$(printf '%-14s%8d: Bytes' $entry)"$'\n'"-: "
    y=$((y + 1))
    shift
  done
}

E2E_ENV=(TERM=vt100 LANG=C.UTF-8)
e2e_start --drive "C=$c" --quiet
e2e_wait_text "Enter to continue"
e2e_keys Enter
# The tree: the status bar underlined (its key letters bold), the window in
# reverse with its lines bold, names bold, the cursor in reverse, underlined.
expect_runs 10 10 30 $'bu:O\nu:pen   \nbu:C\nu:hange   \nbu:R\nu:emov'
expect_runs 11 10 20 $'bru:\\\nr:          '
expect_runs 12 10 20 $'br:└───\nb:WORK\nr:   '
e2e_keys o
# Plain files bold, the cursor bar in reverse.
expect_files r b b
# A marked, the cursor on B: a marked file is underlined.
e2e_keys Enter
expect_files u r b
# B marked too, the cursor back on it: reverse and underlined.
e2e_keys Enter Up
expect_files u ru b
e2e_capture "$E2E_TMP/raw"
! grep -qE $'\e\\[[0-9;]*(3[0-7]|4[0-7]|9[0-7]|10[0-7]|38;|48;)' "$E2E_TMP/raw" ||
  e2e_fail "TERM=vt100: colours on the screen"
e2e_keys Escape Escape
e2e_wait_exit
[ "$E2E_RC" = 0 ] || e2e_fail "TERM=vt100: exit code $E2E_RC"
# A vt100 has no alternate screen: the last screen stays, the modes are back.
cmp -s "$E2E_RUN/stty.before" "$E2E_RUN/stty.after" || e2e_fail "TERM=vt100: terminal modes differ"

# TERM=dumb: one line on stderr, exit code 2, nothing drawn.
E2E_ENV=(TERM=dumb)
e2e_start --drive "C=$c" --quiet
e2e_wait_exit
[ "$E2E_RC" = 2 ] || e2e_fail "TERM=dumb: exit code $E2E_RC"
[ "$(e2e_stderr)" = "halvex: terminal type 'dumb' cannot place the cursor" ] ||
  e2e_fail "TERM=dumb: stderr '$(e2e_stderr)'"
e2e_wait_screen fill 1 1 80 25 d d text 1 1 d d "halvex e2e: before"
echo PASS
