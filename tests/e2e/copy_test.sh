#!/usr/bin/env bash
# Copy and move on a real terminal: mark files on drive C, copy two of them
# into a directory of drive D and move two others into another one, then see
# both disks agree with the panel, from C's list and from D's tree.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/panel.sh"

c="$E2E_TMP/c"
d="$E2E_TMP/d"
orig="$E2E_TMP/orig"
mkdir -p "$c" "$d/DST" "$d/OTHER" "$orig"
head -c 10 /dev/urandom >"$orig/A.TXT"
head -c 7809 /dev/urandom >"$orig/B.TXT"
head -c 3000 /dev/urandom >"$orig/C.TXT"
head -c 40000 /dev/urandom >"$orig/D.TXT"
cp "$orig"/* "$c/"


# The destination chooser over the panel: D's root, DST and OTHER, with the
# cursor's name on red.
chooser() {
  local cursor=$1 fg=(2 2 2)
  fg[cursor]=4
  e2e_wait_screen any 1 1 80 25 fill 6 6 66 16 0 7 fill 5 5 65 15 0 3 \
    text 5 5 1 3 "Choose Directory, Press Enter to Continue." \
    text 5 6 1 "${fg[0]}" "\\" \
    text 5 7 1 3 "└───" text 9 7 1 "${fg[1]}" DST text 9 8 1 "${fg[2]}" OTHER
}

# The files are in the directory with their first contents.
same() {
  local dir=$1 name
  shift
  for name in "$@"; do
    cmp -s "$orig/$name" "$dir/$name" || e2e_fail "$dir/$name differs from the original"
  done
}

# The host names in a directory, one line.
names() { (cd "$1" && ls -A | tr '\n' ' '); }

e2e_start --drive "C=$c" --drive "D=$d" --quiet
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
e2e_keys Enter
e2e_wait_text "C: "

e2e_keys o
panel "0 3 A.TXT 10" "14 1 B.TXT 7809" "14 1 C.TXT 3000" "14 1 D.TXT 40000"

# Copy A and C into D:\DST.
e2e_keys Enter Down Enter
panel "4 1 A.TXT 10" "14 1 B.TXT 7809" "4 1 C.TXT 3000" "0 3 D.TXT 40000"
e2e_keys c
e2e_wait_screen any 1 1 80 25 text 14 9 4 7 "Enter drive letter (A,B,C ...) :"
e2e_keys d
chooser 0
e2e_keys Down
chooser 1
e2e_keys Enter
# The marks are gone, the cursor is on the first file, the list is whole.
panel "0 3 A.TXT 10" "14 1 B.TXT 7809" "14 1 C.TXT 3000" "14 1 D.TXT 40000"
same "$d/DST" A.TXT C.TXT
same "$c" A.TXT B.TXT C.TXT D.TXT
[ "$(names "$d/DST")" = "A.TXT C.TXT " ] || e2e_fail "D:\\DST holds $(names "$d/DST")"

# Move B and D into D:\OTHER.
e2e_keys Down Enter Down Enter
panel "14 1 A.TXT 10" "4 1 B.TXT 7809" "14 1 C.TXT 3000" "4 3 D.TXT 40000"
e2e_keys m
e2e_wait_screen any 1 1 80 25 text 14 9 4 7 "Enter drive letter (A,B,C ...) :"
e2e_keys d
chooser 0
e2e_keys Down Down
chooser 2
e2e_keys Enter
panel "0 3 A.TXT 10" "14 1 C.TXT 3000"
same "$d/OTHER" B.TXT D.TXT
[ "$(names "$c")" = "A.TXT C.TXT " ] || e2e_fail "C:\\ holds $(names "$c")"
[ "$(names "$d/OTHER")" = "B.TXT D.TXT " ] || e2e_fail "D:\\OTHER holds $(names "$d/OTHER")"

# Reading C's root again gives the same list.
e2e_keys Escape
e2e_keys o
panel "0 3 A.TXT 10" "14 1 C.TXT 3000"
e2e_keys Escape

# D's tree and its two directories as the panel lists them.
e2e_keys d d
e2e_wait_text "OTHER"
e2e_keys Down o
panel "0 3 A.TXT 10" "14 1 C.TXT 3000"
e2e_keys Escape
e2e_keys Down o
panel "0 3 B.TXT 7809" "14 1 D.TXT 40000"
e2e_keys Escape Escape
e2e_wait_exit
[ "$E2E_RC" = 0 ] || e2e_fail "exit code $E2E_RC"
[ -z "$(e2e_stderr)" ] || e2e_fail "stderr: $(e2e_stderr)"
e2e_expect_restored
echo PASS
