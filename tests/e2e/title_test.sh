#!/usr/bin/env bash
# Start-up on a real terminal: the title screen cell by cell, the tree panel
# after a key, and a clean end that leaves the terminal as it was.
source "$(dirname "$0")/lib.sh" "$1"

mkdir -p "$E2E_TMP/c"
e2e_start --drive "C=$E2E_TMP/c" --quiet --cwd-file "$E2E_TMP/cwd"
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"

# After a key: the tree panel's blue shadow, then the cyan panel over it. The
# title panel stays around it. The panel's first two rows are left to the
# tree browser (menu bar and root); the drive has no subdirectories, so the
# rest of the panel stays blank.
e2e_keys Enter
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}" \
  fill 11 11 71 21 0 1 \
  fill 10 10 70 20 0 3 \
  any 10 10 70 11

# Esc ends the tree browser, once its menu bar (green) is on the panel's
# first row; a program that ends by itself needs none.
deadline=$((SECONDS + E2E_TIMEOUT))
while e2e_running && [ "$SECONDS" -lt "$deadline" ]; do
  if e2e_screen_is any 1 1 80 25 bg 10 10 10 10 2; then
    e2e_keys Escape
    break
  fi
  sleep 0.05
done
e2e_wait_exit
[ "$E2E_RC" = 0 ] || e2e_fail "exit code $E2E_RC"
[ -z "$(e2e_stderr)" ] || e2e_fail "stderr: $(e2e_stderr)"
e2e_expect_restored
# No directory for the shell: C was not used, so the cwd file is empty.
[ -f "$E2E_TMP/cwd" ] && [ ! -s "$E2E_TMP/cwd" ] ||
  e2e_fail "cwd file missing or holds '$(cat "$E2E_TMP/cwd")'"
echo PASS
