# The screenshot tool's fixture for end-to-end tests, on a small filesystem
# of its own so that its free space stays the same while a test runs, and
# the screens the tool draws of it, as screen.py expectations.
#
#   source "$(dirname "$0")/fixture.sh"    # after lib.sh
#   fixture_mount                          # FIXTURE: the fixture's directory
#   e2e_start --drive "C=$FIXTURE" --quiet
#   mapfile -t keys < <(fixture_keys tree)
#   e2e_keys "${keys[@]}"
#   mapfile -t screen < <(fixture_screen tree)
#   e2e_wait_screen "${screen[@]}"

FIXTURE_TOOL="$(dirname "$E2E_HALVEX")/screenshot"
FIXTURE="$E2E_TMP/home"

[ -x "$FIXTURE_TOOL" ] || e2e_fail "no screenshot tool beside $E2E_HALVEX"

# Mounting needs root; without it the test is skipped.
fixture_mount() {
  if [ "$(id -u)" != 0 ]; then
    echo "SKIP: mounting the fixture's filesystem needs root"
    exit 77
  fi
  mkdir -p "$FIXTURE"
  mount -t tmpfs -o size=16m,mode=0755 halvex-fixture "$FIXTURE" || e2e_fail "cannot mount a tmpfs"
  trap fixture_cleanup EXIT
  "$FIXTURE_TOOL" fixture "$FIXTURE" || e2e_fail "the tool did not write the fixture"
}

# halvex ends with the tmux server; then the filesystem can go.
fixture_cleanup() {
  e2e_stop
  umount "$FIXTURE" 2>/dev/null || umount -l "$FIXTURE"
  e2e_cleanup
}

# The keys of a screen, one tmux key name a line.
fixture_keys() { "$FIXTURE_TOOL" keys "$1"; }

# The screen as the tool draws it with the fixture's free space, one
# expectation argument a line.
fixture_screen() {
  local free
  free=$(stat -f -c '%a %S' "$FIXTURE" | awk '{ print $1 * $2 }')
  "$FIXTURE_TOOL" expect "$1" "$free"
}
