#!/usr/bin/env bash
# Making and removing a directory from the tree, refused requests in the error
# box, and switching the tree between two drives.
source "$(dirname "$0")/lib.sh" "$1"

# Waits until these cells are as expected, whatever the others show.
see() { e2e_wait_screen any 1 1 80 25 "$@"; }

mkdir -p "$E2E_TMP/c/dos" "$E2E_TMP/d/proj/src"
e2e_start --drive C="$E2E_TMP/c" --drive D="$E2E_TMP/d" --quiet
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
e2e_keys Enter

# The tree panel spans (10,10)-(70,20): the status line on its first row,
# the root on row 11, its subdirectories below at column 14.
see text 54 10 1 2 "C: " text 10 11 14 4 '\' text 14 12 14 1 "DOS"

# M on the root: the prompt, the name typed in lower case, the new directory
# on the disk under that name and in the tree in upper case, first child.
e2e_keys m
see fill 14 9 54 11 0 7 text 14 9 4 7 "Enter New Directory (Return to Cancel) :"
e2e_type work
see text 14 10 0 7 "work"
e2e_keys Enter
see text 14 12 14 1 "WORK" text 14 13 14 1 "DOS" bg 14 9 54 9 5
[ -d "$E2E_TMP/c/work" ] || e2e_fail "work was not created"

# The same name again is refused: the box with its message, nothing created.
e2e_keys m
e2e_wait_text "Enter New Directory"
e2e_type WORK
e2e_keys Enter
see text 5 3 15 4 "File Access Denied"
e2e_keys x
see text 14 12 14 1 "WORK" text 14 13 14 1 "DOS" bg 14 14 30 14 3
[ "$(ls "$E2E_TMP/c")" = "$(printf 'dos\nwork')" ] || e2e_fail "the refused name changed the disk"

# R on WORK, answered y: gone from the disk and the tree, the cursor back on the root.
e2e_keys Down r
see text 14 9 4 7 "Are you sure you want to remove this" text 14 10 4 7 "this directory (Y/N) ? "
e2e_keys y
see text 10 11 14 4 '\' text 14 12 14 1 "DOS" bg 14 13 30 13 3
[ ! -e "$E2E_TMP/c/work" ] || e2e_fail "work was not removed"

# R on the root is refused; the tree is drawn a row lower, PgUp puts it back.
e2e_keys r
e2e_wait_text "Are you sure"
e2e_keys y
see text 5 3 15 4 "Cannot Remove Current Directory"
e2e_keys x
see text 10 12 14 4 '\' text 14 13 14 1 "DOS"
e2e_keys PageUp
see text 10 11 14 4 '\' text 14 12 14 1 "DOS"
[ -d "$E2E_TMP/c/dos" ] || e2e_fail "dos went"

# D with a key that names no drive: the box, and drive C stays.
e2e_keys d
see fill 14 9 54 9 0 7 text 14 9 4 7 "Enter drive letter (A,B,C ...) :"
e2e_keys 5
see text 5 3 15 4 "Invalid Drive" text 46 9 4 7 "5"
e2e_keys x
see text 54 10 1 2 "C: " text 14 12 14 1 "DOS"

# D, d: the tree of drive D, its root under the cursor; then back to C.
e2e_keys d
e2e_wait_text "Enter drive letter"
e2e_keys d
see text 54 10 1 2 "D: " text 10 11 14 4 '\' text 14 12 14 1 "PROJ" \
  text 18 13 14 1 "SRC"
e2e_keys d
e2e_wait_text "Enter drive letter"
e2e_keys C
see text 54 10 1 2 "C: " text 10 11 14 4 '\' text 14 12 14 1 "DOS" \
  bg 14 13 30 13 3

e2e_keys Escape
e2e_wait_exit
[ "$E2E_RC" = 0 ] || e2e_fail "exit code $E2E_RC"
e2e_expect_restored
echo PASS
