#!/usr/bin/env bash
# The terminal end on a real terminal: a terminal too small for the screen,
# a larger one, Ctrl-C at the title screen, eight colours, no UTF-8.
source "$(dirname "$0")/lib.sh" "$1"

mkdir -p "$E2E_TMP/c"
e2e_start --drive "C=$E2E_TMP/c" --quiet --cwd-file "$E2E_TMP/cwd"
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"

# Too small: a notice instead of the screen, and keys typed meanwhile are not
# acted on, so the title screen still waits once the terminal is large again.
e2e_resize 70 20
e2e_wait_text "Halvex needs 80 x 25; this terminal is 70 x 20."
e2e_keys Enter x
sleep 0.2
e2e_resize 80 25
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"

# Larger: the screen at the top left, the rest blank light grey on black.
e2e_resize 100 30
e2e_wait_screen fill 1 1 100 30 7 0 "${E2E_TITLE_SCREEN[@]}"
e2e_resize 80 25
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"

# Ctrl-C is Ctrl-Break: "^C" on stderr once the terminal is restored, 255.
e2e_keys C-c
e2e_wait_exit
[ "$E2E_RC" = 255 ] || e2e_fail "Ctrl-C: exit code $E2E_RC"
[ "$(e2e_stderr)" = "^C" ] || e2e_fail "Ctrl-C: stderr $(e2e_stderr)"
e2e_expect_restored
[ -f "$E2E_TMP/cwd" ] && [ ! -s "$E2E_TMP/cwd" ] ||
  e2e_fail "Ctrl-C: cwd file missing or holds '$(cat "$E2E_TMP/cwd")'"

# Eight colours (TERM=screen): bright foregrounds are the base colour in bold.
# Without a UTF-8 locale: the terminal's own line characters and arrows.
for setting in TERM=screen LC_ALL=C; do
  E2E_ENV=("$setting")
  e2e_start --drive "C=$E2E_TMP/c" --quiet
  e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
  e2e_keys C-c
  e2e_wait_exit
  [ "$E2E_RC" = 255 ] || e2e_fail "$setting: exit code $E2E_RC"
  e2e_expect_restored
done
echo PASS
