#!/usr/bin/env bash
# The completions of halvex's options as installed (into a prefix of the
# test's own): bash (with bash-completion), zsh and fish each find their file
# where the install puts it, offer every option of --help, and complete an
# option, a directory after --drive X= (and --drive=X=) and a file after
# --cwd-file.
source "$(dirname "$0")/lib.sh" "$1"

build=$(dirname "$E2E_HALVEX")
prefix="$E2E_TMP/prefix"
cmake --install "$build" --prefix "$prefix" >"$E2E_TMP/install.log" 2>&1 ||
  e2e_fail "cmake --install: $(cat "$E2E_TMP/install.log")"
export HOME="$E2E_TMP/home" XDG_CONFIG_HOME="$E2E_TMP/home/.config" XDG_DATA_DIRS="$prefix/share"
export PATH="$prefix/bin:$PATH"
d="$E2E_TMP/d"
mkdir -p "$HOME" "$d/alpha" "$d/beta"
touch "$d/beta/notes.txt" "$d/about"
halvex --help | e2e_option_names '  ' >"$E2E_TMP/options"

# What is typed, and the command line after one Tab.
cases=(
  "halvex --q|halvex --quiet"
  "halvex --vers|halvex --version"
  "halvex --drive C=$d/a|halvex --drive C=$d/alpha/"
  "halvex --drive=c=$d/b|halvex --drive=c=$d/beta/"
  "halvex --cwd-file $d/beta/n|halvex --cwd-file $d/beta/notes.txt"
)

# The screen's lines, wrapped ones joined, without trailing blanks.
screen_lines() { e2e_tmux capture-pane -p -J -t e2e | sed 's/ *$//'; }

# Waits until the screen satisfies the test "$@" (run on its lines).
wait_screen() {
  local what=$1 deadline=$((SECONDS + E2E_TIMEOUT))
  shift
  until screen_lines | "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "$what; the screen: $(screen_lines)"
    sleep 0.05
  done
}

# Each option of --help stands on the screen as a word.
all_options_shown() {
  local text option
  text=$(cat)
  while IFS= read -r option; do
    [[ $'\n'"$text"$'\n' =~ [[:space:]]$option[[:space:]] ]] || return 1
  done <"$E2E_TMP/options"
}

# The interactive shell $1 in a pane, set up by the command $2; then every
# case, and the list of the options after "halvex -" and the keys $3.
try_shell() {
  local shell=$1 setup=$2 list_keys=$3 entry typed expected
  e2e_new_pane "$(printf '%q ' env PS1='$ ' $shell)"
  e2e_type "$setup; echo set-up-\$((6 * 7))"
  e2e_keys Enter
  wait_screen "$shell was not set up" grep -qx 'set-up-42'
  for entry in "${cases[@]}"; do
    typed=${entry%%|*} expected=${entry#*|}
    e2e_keys C-l
    e2e_type "$typed"
    e2e_keys Tab
    wait_screen "$shell: '$typed' and Tab did not make '$expected'" grep -qxF "\$ $expected"
    e2e_keys C-u
  done
  e2e_keys C-l
  e2e_type "halvex -"
  # shellcheck disable=SC2086
  e2e_keys $list_keys
  wait_screen "$shell: 'halvex -' did not list every option of --help" all_options_shown
  e2e_stop
}

completion=/usr/share/bash-completion/bash_completion
[ -f "$completion" ] || e2e_fail "bash-completion is not installed (scripts/setup.sh test installs it)"
try_shell "bash --norc --noprofile -i" ". $completion" "Tab Tab"
try_shell "zsh -f -i" \
  "fpath=($(printf %q "$prefix/share/zsh/vendor-completions") \$fpath); autoload -U compinit; compinit -u -D" Tab

# fish's own completion engine, as its Tab uses it: the one candidate of each
# case, and exactly the options of --help.
fish_candidates() { TYPED=$1 fish -c 'complete -C "$TYPED"' | cut -f1; }
for entry in "${cases[@]}"; do
  typed=${entry%%|*} expected=${entry#*|}
  [ "$(fish_candidates "$typed")" = "${expected##* }" ] ||
    e2e_fail "fish: '$typed' offers '$(fish_candidates "$typed")', not '${expected##* }'"
done
fish_candidates "halvex -" | sort | diff "$E2E_TMP/options" - >"$E2E_TMP/fish.diff" ||
  e2e_fail "fish: options of --help (<) and offered (>): $(cat "$E2E_TMP/fish.diff")"
echo PASS
