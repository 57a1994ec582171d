# Expectations of the file panel for end-to-end tests (source after lib.sh).
#
#   panel "FG BG NAME SIZE" ...   waits for the panel and its shadow over
#                                 whatever lies under them, with these entry
#                                 rows from the panel's row 2 down.

# One entry row: the name to column 14, the size in 8 columns, ": Bytes".
row() { printf '%-14s%8d: Bytes' "$1" "$2"; }

panel() {
  local expect=(any 1 1 80 25 fill 51 6 80 24 0 7 fill 50 5 79 23 0 1
    text 50 5 15 3 C text 51 5 0 3 "opy " text 55 5 15 3 M text 56 5 0 3 "ove "
    text 60 5 15 3 D text 61 5 0 3 "el mar" text 67 5 15 3 K)
  local y=6 fg bg name size
  while [ $# -gt 0 ]; do
    read -r fg bg name size <<<"$1"
    expect+=(text 50 "$y" "$fg" "$bg" "$(row "$name" "$size")")
    y=$((y + 1))
    shift
  done
  e2e_wait_screen "${expect[@]}"
}
