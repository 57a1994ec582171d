#!/usr/bin/env bash
# Terminals other than an 80 x 25 one with 256 colours in a UTF-8 locale: a
# larger terminal, terminals with eight colours (TERM=screen, TERM=xterm) and
# a locale without UTF-8 show the same screens, cell for cell, as the
# screenshot tool draws them; without UTF-8 the lines are the terminal's own
# line characters.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/fixture.sh"

fixture_mount
declare -A screens
for name in tree files; do
  screens[$name]=$(fixture_screen "$name")
done

# Runs halvex with these environment settings (env's arguments) over the
# fixture and types the keys of the screen.
show() {
  local name=$1 keys
  shift
  E2E_ENV=("$@")
  e2e_start --drive "C=$FIXTURE" --quiet
  e2e_wait_text "Enter to continue"
  mapfile -t keys < <(fixture_keys "$name")
  e2e_keys "${keys[@]}"
}

expect_screen() {
  local screen
  mapfile -t screen <<<"${screens[$1]}"
  shift
  e2e_wait_screen "$@" "${screen[@]}"
}

# The text of the screen, row by row, as the tool draws it (trailing blanks
# aside: tmux keeps none in cells it erased).
expect_text() {
  local deadline=$((SECONDS + E2E_TIMEOUT)) want
  want=$(awk 'NR % 6 == 3 { y = $0 } NR % 6 == 0 { row[y] = row[y] $0 }
              END { for (y = 1; y <= 25; y++) print row[y] }' <<<"${screens[$1]}" | sed 's/ *$//')
  until [ "$(e2e_tmux capture-pane -p -t e2e | sed 's/ *$//')" = "$want" ]; do
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "the text of '$1' did not appear:"$'\n'"$want"
    sleep 0.05
  done
}

expect_eight_colours() {
  e2e_capture "$E2E_TMP/raw"
  ! grep -qE $'\e\\[(9[0-7]|10[0-7]|38;5;)' "$E2E_TMP/raw" ||
    e2e_fail "TERM=$1: colours beyond eight on the screen"
  grep -qF $'\e[1m\e[33m' "$E2E_TMP/raw" || e2e_fail "TERM=$1: no yellow as bold brown"
}

for name in tree files; do
  # Larger: the screen at the top left, the rest blank in grey on black.
  show "$name" LANG=C.UTF-8
  e2e_resize 132 43
  expect_screen "$name" fill 1 1 132 43 7 0

  # Eight colours: bright foregrounds in bold, no bright colour codes. xterm
  # erases in the current background, which tmux does not do, so there only
  # the text is compared.
  show "$name" LANG=C.UTF-8 TERM=screen
  expect_screen "$name"
  expect_eight_colours screen
  show "$name" LANG=C.UTF-8 TERM=xterm
  expect_text "$name"
  expect_eight_colours xterm

  # No UTF-8: the same glyphs, the lines drawn by the terminal's line characters.
  show "$name" -u LC_ALL -u LC_CTYPE LANG=C
  expect_screen "$name"
  e2e_capture "$E2E_TMP/raw"
  grep -q $'\x0e' "$E2E_TMP/raw" || e2e_fail "LANG=C: no line characters of the terminal"
  ! grep -qF -e ─ -e │ -e └ -e ├ -e ┘ "$E2E_TMP/raw" || e2e_fail "LANG=C: Unicode line characters sent"
done
echo PASS
