#!/usr/bin/env bash
# Runs in the tmux pane of an end-to-end test: marks the normal screen, runs
# halvex with the pane as its terminal, and leaves its exit status, its stderr
# and the terminal modes before and after in the scratch folder DIR.
# Usage: pane.sh DIR HALVEX [ARGS...]
dir=$1
shift
exec 2>"$dir/pane.stderr"  # not on the screen: "Hangup" and such job reports
stty -g >"$dir/stty.before"
printf 'halvex e2e: before\n'
"$@" </dev/tty 2>"$dir/stderr" &
echo $! >"$dir/pid"
wait $!
echo $? >"$dir/rc.part"
stty -g >"$dir/stty.after"
mv "$dir/rc.part" "$dir/rc"
# Keep the pane, and what it shows, until the test ends the server; keys sent
# after the end are not echoed on it.
stty -echo
exec sleep 3600
