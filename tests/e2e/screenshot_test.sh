#!/usr/bin/env bash
# The screenshots show the real screen: for every screen of the screenshot
# tool, halvex in tmux over the same fixture and keys shows, cell for cell,
# the text and colours that the tool draws.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/fixture.sh"

fixture_mount
for name in tree files; do
  mapfile -t keys < <(fixture_keys "$name")
  mapfile -t screen < <(fixture_screen "$name")
  [ "${#keys[@]}" -gt 0 ] && [ "${#screen[@]}" -gt 0 ] || e2e_fail "the tool knows no screen '$name'"
  e2e_start --drive "C=$FIXTURE" --quiet
  e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
  e2e_keys "${keys[@]}"
  e2e_wait_screen "${screen[@]}"
done
echo PASS
