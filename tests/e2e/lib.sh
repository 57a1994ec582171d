# End-to-end test helpers: halvex in an 80 x 25 tmux pane on a private
# server, keys in, the screen read back cell by cell with DOS colours.
#
#   source "$(dirname "$0")/lib.sh" "$1"     # $1: the halvex binary
#   e2e_start --drive C="$E2E_TMP/c" --quiet
#   e2e_wait_screen fill 1 1 80 25 7 0 text 35 4 14 5 "Halvex 1.0" ...
#   e2e_keys Enter
#   e2e_wait_exit; [ "$E2E_RC" = 0 ]
#   e2e_expect_restored
#
# Expectations are those of screen.py (fill, text, bg, any). Every wait has a
# timeout (E2E_TIMEOUT seconds, default 15) and fails the test with the screen.
# Scratch files go to $E2E_TMP, removed at the end with the tmux server.

set -euo pipefail

E2E_HALVEX=${1:?usage: $0 HALVEX_BINARY}
E2E_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/halvex-e2e.XXXXXX")
E2E_RUN="$E2E_TMP/run"  # pane.sh's files: rc, stderr, pid, stty.*
E2E_SOCKET="halvex-e2e-$$-$RANDOM"
E2E_TIMEOUT=${E2E_TIMEOUT:-15}
E2E_RC=
E2E_STARTED=0
E2E_IN_SHELL=0

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

# Ends the tmux server, and halvex with it (it ends on the hang-up).
e2e_stop() {
  local pid
  [ "$E2E_STARTED" = 1 ] || return 0
  pid=$(cat "$E2E_RUN/pid" 2>/dev/null || true)
  e2e_tmux kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$E2E_SOCKET"  # tmux may leave it
  if [ -n "$pid" ] && [ ! -e "$E2E_RUN/rc" ] && kill -0 "$pid" 2>/dev/null; then
    sleep 0.5
    kill -KILL "$pid" 2>/dev/null || true
  fi
  E2E_STARTED=0
}

e2e_cleanup() {
  e2e_stop
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ "$E2E_STARTED" = 1 ] && e2e_capture "$E2E_TMP/last" 2>/dev/null; then
    python3 "$E2E_HERE/screen.py" show "$E2E_TMP/last" >&2 || true
  fi
  if [ -s "$E2E_RUN/stderr" ]; then
    echo "-- halvex stderr:" >&2
    cat "$E2E_RUN/stderr" >&2
  fi
  exit 1
}

# A new server with one 80 x 25 pane running the command: no status line
# (else the pane has 24 rows) and no delay after Esc.
e2e_new_pane() {
  e2e_stop
  rm -rf "$E2E_RUN"
  mkdir -p "$E2E_RUN"
  E2E_RC=
  e2e_tmux start-server \; set -g status off \; set -s escape-time 0 \; \
    set -g default-terminal tmux-256color \; \
    new-session -d -x 80 -y 25 -s e2e "$1"
  E2E_STARTED=1
}

# The pane's command that runs halvex with these arguments (see pane.sh), in
# the environment of the pane with the settings of E2E_ENV (NAME=VALUE ...).
E2E_ENV=()
e2e_pane_command() {
  printf '%q ' env "${E2E_ENV[@]}" bash "$E2E_HERE/pane.sh" "$E2E_RUN" "$E2E_HALVEX" "$@"
}

# Starts halvex with these arguments in a new pane.
e2e_start() {
  e2e_new_pane "$(e2e_pane_command "$@")"
  E2E_IN_SHELL=0
}

# Starts halvex as a job of an interactive shell in a new pane (for Ctrl-Z).
e2e_start_in_shell() {
  e2e_new_pane "env PS1='$ ' bash --norc --noprofile -i"
  e2e_wait_text '$'
  e2e_type "$(e2e_pane_command "$@")"
  e2e_keys Enter
  E2E_IN_SHELL=1
}

# Writes the pane, with colours and trailing cells, to a file.
e2e_capture() { e2e_tmux capture-pane -p -e -N -t e2e >"$1"; }

# Sends tmux key names one at a time (Enter, Escape, Up, F1, C-c, q ...).
# A pause follows each Escape, so that it does not join the next key as Alt.
e2e_keys() {
  local key
  for key in "$@"; do
    e2e_tmux send-keys -t e2e "$key"
    if [ "$key" = Escape ]; then sleep 0.1; fi
  done
}

# Gives the pane a new size, as a terminal window resized.
e2e_resize() { e2e_tmux resize-window -t e2e -x "$1" -y "$2"; }

# Sends bytes, given in hex, as the terminal itself would send them.
e2e_bytes() { e2e_tmux send-keys -t e2e -H "$@"; }

# Types text literally.
e2e_type() { e2e_tmux send-keys -t e2e -l "$1"; }

# Waits until the screen matches the expectations (screen.py check).
e2e_wait_screen() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while :; do
    e2e_capture "$E2E_TMP/screen"
    if python3 "$E2E_HERE/screen.py" check "$E2E_TMP/screen" "$@" >"$E2E_TMP/diff"; then
      return 0
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      cat "$E2E_TMP/diff" >&2
      e2e_fail "the screen did not become as expected within ${E2E_TIMEOUT}s"
    fi
    sleep 0.05
  done
}

# True when the screen matches the expectations now.
e2e_screen_is() {
  e2e_capture "$E2E_TMP/now"
  python3 "$E2E_HERE/screen.py" check "$E2E_TMP/now" "$@" >/dev/null
}

# Waits until the text appears anywhere on the screen.
e2e_wait_text() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until [[ "$(e2e_tmux capture-pane -p -t e2e 2>/dev/null)" == *"$1"* ]]; do
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "'$1' did not appear within ${E2E_TIMEOUT}s"
    sleep 0.05
  done
}

# True while halvex runs.
e2e_running() { [ ! -e "$E2E_RUN/rc" ]; }

# Waits for halvex to end; its exit status goes to E2E_RC.
e2e_wait_exit() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while e2e_running; do
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "halvex did not end within ${E2E_TIMEOUT}s"
    sleep 0.05
  done
  E2E_RC=$(cat "$E2E_RUN/rc")
}

# What halvex wrote on stderr.
e2e_stderr() { cat "$E2E_RUN/stderr"; }

# After the end: the terminal shows what it showed before (the alternate
# screen is left, the pane's own colours), its modes are as before, and the
# cursor is visible.
e2e_expect_restored() {
  if [ "$E2E_IN_SHELL" = 1 ]; then
    e2e_wait_text "halvex e2e: before"
  else
    e2e_wait_screen fill 1 1 80 25 d d text 1 1 d d "halvex e2e: before"
  fi
  [ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] ||
    e2e_fail "the alternate screen is still on"
  [ "$(e2e_tmux display -p -t e2e '#{cursor_flag}')" = 1 ] || e2e_fail "the cursor is hidden"
  cmp -s "$E2E_RUN/stty.before" "$E2E_RUN/stty.after" ||
    e2e_fail "terminal modes differ: $(cat "$E2E_RUN/stty.before") / $(cat "$E2E_RUN/stty.after")"
}

# The title screen: the magenta panel with the name and the prompt, the rest
# of the screen blank light grey on black.
E2E_TITLE_SCREEN=(
  fill 1 1 80 25 7 0
  fill 3 3 78 23 0 5
  text 3 4 14 5 "                                Halvex 1.0"
  text 52 23 14 5 "←┘Enter to continue"
)

# The option names of a text of halvex --help (indent "  ") or of the manual's
# OPTIONS section (indent "       "), from the lines that begin with them
# ("  -h, --help ..."), one a line, sorted.
e2e_option_names() {
  grep -oE "^$1(-[A-Za-z]|--[a-z-]+)(, (-[A-Za-z]|--[a-z-]+))*" | tr -s ', ' '\n\n' | grep . | sort
}
