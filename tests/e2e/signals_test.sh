#!/usr/bin/env bash
# Signals on a real terminal: SIGTERM, SIGHUP and SIGINT restore the
# terminal, write the cwd file (empty: C was not used), and end the run by
# the signal;
# Ctrl-Z suspends and the screen comes back whole.
source "$(dirname "$0")/lib.sh" "$1"

mkdir -p "$E2E_TMP/c"

for signal in TERM HUP INT; do
  rm -f "$E2E_TMP/cwd"
  e2e_start --drive "C=$E2E_TMP/c" --quiet --cwd-file "$E2E_TMP/cwd"
  e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
  kill -s "$signal" "$(cat "$E2E_RUN/pid")"
  e2e_wait_exit
  expected=$((128 + $(kill -l "$signal")))
  [ "$E2E_RC" = "$expected" ] || e2e_fail "SIG$signal: exit status $E2E_RC, not $expected"
  [ -z "$(e2e_stderr)" ] || e2e_fail "SIG$signal: stderr $(e2e_stderr)"
  e2e_expect_restored
  [ -f "$E2E_TMP/cwd" ] && [ ! -s "$E2E_TMP/cwd" ] ||
    e2e_fail "SIG$signal: cwd file missing or holds '$(cat "$E2E_TMP/cwd")'"
done

# Ctrl-Z stops halvex and gives the shell its screen; fg brings the title
# screen back exactly, still waiting for its key.
e2e_start_in_shell --drive "C=$E2E_TMP/c" --quiet
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
e2e_keys C-z
e2e_wait_text "Stopped"
[ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "Ctrl-Z: still on the alternate screen"
e2e_type fg
e2e_keys Enter
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
e2e_keys C-c
e2e_wait_exit
[ "$E2E_RC" = 255 ] || e2e_fail "Ctrl-C after Ctrl-Z: exit code $E2E_RC"
e2e_expect_restored
echo PASS
