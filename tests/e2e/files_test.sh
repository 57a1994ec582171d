#!/usr/bin/env bash
# The file list panel on a real terminal: open the root of a drive from the
# tree, mark two files, delete them, and see the panel and the disk agree.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/panel.sh"

c="$E2E_TMP/c"
mkdir -p "$c/WORK"
head -c 10 /dev/zero >"$c/A.TXT"
head -c 200 /dev/zero >"$c/B.TXT"
head -c 3000 /dev/zero >"$c/C.TXT"
head -c 40000 /dev/zero >"$c/D.TXT"
echo kept >"$c/WORK/A.TXT"


e2e_start --drive "C=$c" --quiet
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
e2e_keys Enter
e2e_wait_text "WORK"

# O on the root: its four files; the plain directory WORK is not listed.
e2e_keys o
panel "0 3 A.TXT 10" "14 1 B.TXT 200" "14 1 C.TXT 3000" "14 1 D.TXT 40000"

# Enter marks A and moves on; Down; Enter marks C. Marked files are red.
e2e_keys Enter Down Enter
panel "4 1 A.TXT 10" "14 1 B.TXT 200" "4 1 C.TXT 3000" "0 3 D.TXT 40000"

e2e_keys d
e2e_wait_screen any 1 1 80 25 text 5 5 4 7 "Are you Sure (Y,N) !!!"
e2e_keys y
panel "0 3 B.TXT 200" "14 1 D.TXT 40000"

# The disk: the two marked files are gone, nothing else is.
[ ! -e "$c/A.TXT" ] && [ ! -e "$c/C.TXT" ] || e2e_fail "a marked file is still on the disk"
[ "$(stat -c %s "$c/B.TXT")" = 200 ] && [ "$(stat -c %s "$c/D.TXT")" = 40000 ] ||
  e2e_fail "an unmarked file changed"
[ "$(cat "$c/WORK/A.TXT")" = kept ] || e2e_fail "the file of the same name in WORK changed"

# Opening again reads the directory afresh: the same two files, no marks.
e2e_keys Escape
e2e_keys o
panel "0 3 B.TXT 200" "14 1 D.TXT 40000"

e2e_keys Escape Escape
e2e_wait_exit
[ "$E2E_RC" = 0 ] || e2e_fail "exit code $E2E_RC"
[ -z "$(e2e_stderr)" ] || e2e_fail "stderr: $(e2e_stderr)"
e2e_expect_restored
echo PASS
