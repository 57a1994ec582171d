# Halvex shell integration for bash, zsh and dash (and other POSIX shells
# with job control).
#
# Source this file from ~/.bashrc, ~/.zshrc or the file that ENV names:
#     . /path/to/halvex/shell-integration/halvex.sh
# then run `hx` instead of `halvex`. When halvex ends, the shell changes to the
# directory chosen with C in halvex, so the change outlasts the program as it
# would on its own system; when C was not used the shell stays where it was.
# Arguments go to halvex; HALVEX_BIN names the program when it is not
# `halvex` on the PATH.
#
# halvex creates its cwd file, in a private folder, only when it ends. A run
# suspended with Ctrl-Z returns to the prompt before that (zsh goes on with
# the rest of hx in a subshell of its own after fg), so every run is listed
# until its file is there, and a trap on SIGCHLD takes the directory as soon
# as the run has ended, in the shell itself. The trap is set while a run is
# listed and reset afterwards.

_hx_runs=
_hx_level=0  # zsh's subshell level of the shell that lists the runs

hx() {
  local hx_run hx_rc
  hx_run=$(mktemp -d "${TMPDIR:-/tmp}/halvex-cwd.XXXXXX") || return
  _hx_level=${ZSH_SUBSHELL:-0}
  _hx_runs="$_hx_runs$hx_run
"
  trap '_hx_take_ended' CHLD
  command "${HALVEX_BIN:-halvex}" --cwd-file "$hx_run/cwd" "$@"
  hx_rc=$?
  _hx_take_ended || hx_rc=$?
  return "$hx_rc"
}

# Takes every run that has ended: changes to the directory its file names,
# if any, and removes the file and its folder. Returns the status of a
# change that failed.
_hx_take_ended() {
  local hx_left hx_run hx_dir hx_status
  # Not in a subshell (zsh after Ctrl-Z and fg): the shell itself takes it.
  [ "${ZSH_SUBSHELL:-0}" = "$_hx_level" ] || return 0
  hx_left= hx_status=0
  while [ -n "$_hx_runs" ]; do
    hx_run=${_hx_runs%%"
"*}
    _hx_runs=${_hx_runs#*"
"}
    if [ ! -e "$hx_run/cwd" ]; then
      hx_left="$hx_left$hx_run
"
      continue
    fi
    # halvex writes the path and a newline; keep any other trailing newlines,
    # which belong to the name.
    hx_dir=$(cat -- "$hx_run/cwd" && printf x)
    rm -f -- "$hx_run/cwd"
    rmdir -- "$hx_run"
    hx_dir=${hx_dir%x}
    hx_dir=${hx_dir%"
"}
    if [ -n "$hx_dir" ] && [ "$hx_dir" != "$PWD" ]; then
      cd -- "$hx_dir" || hx_status=$?
    fi
  done
  _hx_runs=$hx_left
  [ -n "$_hx_runs" ] || trap - CHLD
  return "$hx_status"
}
