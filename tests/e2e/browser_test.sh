#!/usr/bin/env bash
# The tree browser on a real terminal: walk the tree of a drive, make a
# subdirectory current with C, leave with Esc; the current directory outlasts
# the program through --cwd-file, and through the shipped shell functions.
source "$(dirname "$0")/lib.sh" "$1"

repo=$(cd "$E2E_HERE/../.." && pwd)
c="$E2E_TMP/c"
mkdir -p "$c/alpha/one" "$c/alpha/two" "$c/beta" "$c/gamma/deep"
target="$c/alpha/two"

# The tree panel with the entry named $1 as the cursor (yellow on red), the
# other names yellow on blue, the lines yellow on cyan.
tree() {
  local cursor=$1 expect=(any 1 1 80 25 fill 10 10 70 20 0 3
    text 10 10 15 2 O text 11 10 1 2 "pen   " text 17 10 15 2 C text 18 10 1 2 "hange   "
    text 26 10 15 2 R text 27 10 1 2 "emove   " text 35 10 15 2 M text 36 10 1 2 "ake   "
    text 42 10 15 2 D text 43 10 1 2 "rive       C: " any 57 10 70 10
    text 10 12 14 3 "└───" text 14 13 14 3 "├───" text 14 14 14 3 "├───"
    text 14 17 14 3 "└───")
  local entry x y name
  for entry in "10 11 \\" "14 12 ALPHA" "18 13 ONE" "18 14 TWO" "14 15 BETA" "14 16 GAMMA" \
    "18 17 DEEP"; do
    read -r x y name <<<"$entry"
    expect+=(text "$x" "$y" 14 "$([ "$name" = "$cursor" ] && echo 4 || echo 1)" "$name")
  done
  e2e_wait_screen "${expect[@]}"
}

# Walks to TWO (and back and forth on the way), makes it current, leaves.
walk_and_change() {
  e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
  e2e_keys Enter
  tree '\'
  e2e_keys Down Down Down
  tree TWO
  e2e_keys Up
  tree ONE
  e2e_keys Down
  tree TWO
  e2e_keys c
  tree TWO
  e2e_keys Escape
}

# The program itself: exit code 0, and the file holds the host path.
e2e_start --drive "C=$c" --quiet --cwd-file "$E2E_TMP/cwd"
walk_and_change
e2e_wait_exit
[ "$E2E_RC" = 0 ] || e2e_fail "exit code $E2E_RC"
[ -z "$(e2e_stderr)" ] || e2e_fail "stderr: $(e2e_stderr)"
[ "$(cat "$E2E_TMP/cwd")" = "$target" ] || e2e_fail "--cwd-file holds '$(cat "$E2E_TMP/cwd")'"
e2e_expect_restored

# The shell functions, sourced in a real interactive shell that starts in /:
# afterwards the shell stands in the directory chosen with C, and the private
# temporary file is gone. Also when halvex was suspended with Ctrl-Z at its
# title and brought back with fg: the change comes when halvex really ends,
# in the shell itself (not in a subshell), and nothing is left behind.
mkdir -p "$E2E_TMP/tmp"
after="$E2E_TMP/after"
alternate() { [ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = "$1" ]; }
wait_alternate() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until alternate "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "$2"
    sleep 0.05
  done
}
# try_shell SHELL SETUP RUN REPORT [suspend]
try_shell() {
  local shell=$1 setup=$2 run=$3 report=$4 suspend=${5:-}
  rm -f "$after"
  e2e_new_pane "$shell"
  if [ -z "$suspend" ]; then
    e2e_type "${setup//$'\n'/ } $run; $report"
    e2e_keys Enter
  else
    e2e_type "${setup//$'\n'/ } $run"
    e2e_keys Enter
    e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
    e2e_keys C-z
    wait_alternate 0 "$shell: Ctrl-Z did not give the shell its screen"
    [ -n "$(ls -A "$E2E_TMP/tmp")" ] || e2e_fail "$shell: the run's folder went before halvex ended"
    e2e_type fg
    e2e_keys Enter
  fi
  walk_and_change
  if [ -n "$suspend" ]; then
    wait_alternate 0 "$shell: halvex did not end"
    e2e_type "$report"
    e2e_keys Enter
  fi
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until [ -s "$after" ]; do
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "$shell: hx did not return"
    sleep 0.05
  done
  [ "$(cat "$after")" = "0 $target" ] || e2e_fail "$shell${suspend:+ after Ctrl-Z}: status and directory '$(cat "$after")'"
  [ -z "$(ls -A "$E2E_TMP/tmp")" ] || e2e_fail "$shell${suspend:+ after Ctrl-Z}: left $(ls -A "$E2E_TMP/tmp")"
}

q() { printf '%q' "$1"; }
run="hx --drive C=$(q "$c") --quiet"
sh_setup="cd / && TMPDIR=$(q "$E2E_TMP/tmp") && export TMPDIR && . $(q "$repo/shell-integration/halvex.sh") &&
  HALVEX_BIN=$(q "$E2E_HALVEX") && export HALVEX_BIN &&"
sh_report="echo \"\$? \$PWD\" > $(q "$after")"
fish_setup="cd /; set -x TMPDIR $(q "$E2E_TMP/tmp");
  source $(q "$repo/shell-integration/halvex.fish"); set -x HALVEX_BIN $(q "$E2E_HALVEX");"
fish_report="echo \"\$status \$PWD\" > $(q "$after")"
for suspend in "" suspend; do
  try_shell "bash --norc --noprofile -i" "$sh_setup" "$run" "$sh_report" $suspend
  try_shell "env ENV= dash -i" "$sh_setup" "$run" "$sh_report" $suspend
  try_shell "zsh -f -i" "$sh_setup" "$run" "$sh_report" $suspend
  try_shell "fish --no-config -i" "$fish_setup" "$run" "$fish_report" $suspend
done
echo PASS
