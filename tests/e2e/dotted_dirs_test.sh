#!/usr/bin/env bash
# Directories with dots in their names on a real terminal: conf.d and
# python3.11 are in the tree as CONF_D and PYTHON~1, O lists the files of one,
# C makes the other current, and the directory outlasts the program.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/panel.sh"

c="$E2E_TMP/c"
mkdir -p "$c/conf.d" "$c/python3.11/site-packages" "$c/work"
printf 'main' >"$c/conf.d/main.cf"
printf 'local!' >"$c/conf.d/local.cf"
: >"$c/python3.11/site.py"

# The root's three children, with the entry named $1 as the cursor.
tree() {
  local cursor=$1 expect=(any 1 1 80 25 text 10 12 14 3 "└───")
  local entry x y name
  for entry in "10 11 \\" "14 12 CONF_D" "14 13 PYTHON~1" "18 14 SITE-P~1" "14 15 WORK"; do
    read -r x y name <<<"$entry"
    expect+=(text "$x" "$y" 14 "$([ "$name" = "$cursor" ] && echo 4 || echo 1)" "$name")
  done
  e2e_wait_screen "${expect[@]}"
}

e2e_start --drive "C=$c" --quiet --cwd-file "$E2E_TMP/cwd"
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
e2e_keys Enter
tree '\'
e2e_keys Down
tree CONF_D

# O lists conf.d's files by their short names.
e2e_keys o
panel "0 3 LOCAL.CF 6" "14 1 MAIN.CF 4"
e2e_keys Escape
tree CONF_D

# C on PYTHON~1 makes python3.11 current, and Esc leaves it for the shell.
e2e_keys Down c
tree PYTHON~1
e2e_keys Escape
e2e_wait_exit
[ "$E2E_RC" = 0 ] || e2e_fail "exit code $E2E_RC"
[ -z "$(e2e_stderr)" ] || e2e_fail "stderr: $(e2e_stderr)"
[ "$(cat "$E2E_TMP/cwd")" = "$c/python3.11" ] || e2e_fail "--cwd-file holds '$(cat "$E2E_TMP/cwd")'"
e2e_expect_restored
echo PASS
