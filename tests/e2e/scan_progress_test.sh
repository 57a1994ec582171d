#!/usr/bin/env bash
# A long scan on a real terminal: a drive of tens of thousands of
# directories, read with a cold page cache where the machine allows it,
# shows the count of directories read and the path being read in the empty
# tree panel before the tree is drawn; then the panel holds the tree alone.
source "$(dirname "$0")/lib.sh" "$1"

c="$E2E_TMP/c"
mkdir -p "$c"

# Where the machine allows it (root, a loop device), the drive is a
# filesystem of its own: unmounting it at the end is quick, where removing
# 20,000 directories one by one is not.
own_filesystem() {
  [ "$(id -u)" = 0 ] || return 1
  truncate -s 256M "$E2E_TMP/drive.img" &&
    mkfs.ext4 -q -F -N 40000 "$E2E_TMP/drive.img" &&
    mount -o loop "$E2E_TMP/drive.img" "$c" &&
    rmdir "$c/lost+found"
}
cleanup() {
  e2e_stop
  umount "$c" 2>/dev/null || umount -l "$c"
  e2e_cleanup
}
if own_filesystem 2>/dev/null; then trap cleanup EXIT; fi

mkdir -p "$c"/D{00..19}/D{00..19}/D{00..49}  # 20,420 directories
sync
{ echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null || true

# The panel's middle row, where the progress shows, as text.
middle_row() { python3 "$E2E_HERE/screen.py" show "$1" | sed -n 15p | cut -c 10-70; }

# The tree is drawn once the browser's menu bar (green) is on the panel.
tree_drawn() { python3 "$E2E_HERE/screen.py" check "$1" any 1 1 80 25 bg 10 10 10 10 2 >/dev/null; }

e2e_start --drive "C=$c" --quiet
e2e_wait_screen "${E2E_TITLE_SCREEN[@]}"
e2e_keys Enter

# Until the tree is drawn: every progress seen stands alone in the empty
# panel, in its colours, and names a directory of the drive; the count
# never goes back.
seen=0
last=0
deadline=$((SECONDS + 100))
until e2e_capture "$E2E_TMP/scan" && tree_drawn "$E2E_TMP/scan"; do
  row=$(middle_row "$E2E_TMP/scan")
  if [[ "$row" =~ ^([0-9]+)\ directories\ \ (\\[^ ]+)\ *$ ]]; then
    count=${BASH_REMATCH[1]} path=${BASH_REMATCH[2]}
    python3 "$E2E_HERE/screen.py" check "$E2E_TMP/scan" "${E2E_TITLE_SCREEN[@]}" \
      fill 11 11 71 21 0 1 fill 10 10 70 20 0 3 text 10 15 0 3 "$row" >"$E2E_TMP/diff" ||
      { cat "$E2E_TMP/diff" >&2; e2e_fail "the progress is not alone in the empty panel"; }
    [ -d "$c${path//\\//}" ] || e2e_fail "the progress names no directory of the drive: $row"
    [ "$count" -ge "$last" ] || e2e_fail "the count went back from $last to $count"
    seen=$((seen + 1)) last=$count
  fi
  [ "$SECONDS" -lt "$deadline" ] || e2e_fail "the tree was not drawn"
done
[ "$seen" -gt 0 ] || e2e_fail "no progress was seen before the tree was drawn"

# The tree: the menu bar, the root as the cursor, the first entries, and
# nothing left of the progress on the middle row.
expect=("${E2E_TITLE_SCREEN[@]}" fill 11 11 71 21 0 1 fill 10 10 70 20 0 3
  text 10 10 15 2 O text 11 10 1 2 "pen   " text 17 10 15 2 C text 18 10 1 2 "hange   "
  text 26 10 15 2 R text 27 10 1 2 "emove   " text 35 10 15 2 M text 36 10 1 2 "ake   "
  text 42 10 15 2 D text 43 10 1 2 "rive       C: " any 57 10 70 10
  text 10 11 14 4 '\' text 10 12 14 3 "└───" text 14 12 14 1 D00
  text 14 13 14 3 "├───" text 18 13 14 1 D00)
for i in 0 1 2 3 4 5 6; do
  expect+=(text 14 $((14 + i)) 14 3 "│" text 18 $((14 + i)) 14 3 "├───" text 22 $((14 + i)) 14 1 "D0$i")
done
e2e_wait_screen "${expect[@]}"

e2e_keys Escape
e2e_wait_exit
[ "$E2E_RC" = 0 ] || e2e_fail "exit code $E2E_RC"
[ -z "$(e2e_stderr)" ] || e2e_fail "stderr: $(e2e_stderr)"
echo "PASS: the progress was seen $seen times, up to $last directories"
