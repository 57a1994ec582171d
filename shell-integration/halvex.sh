# Halvex shell integration for bash and zsh.
#
# Source this file from ~/.bashrc or ~/.zshrc:
#     . /path/to/halvex/shell-integration/halvex.sh
# then run `hx` instead of `halvex`. When halvex ends, the shell changes to the
# directory that was current in halvex (the one chosen with C), so the change
# outlasts the program as it would on its own system. Arguments go to halvex;
# HALVEX_BIN names the program when it is not `halvex` on the PATH.

hx() {
  local hx_file hx_dir hx_rc
  hx_file=$(mktemp "${TMPDIR:-/tmp}/halvex-cwd.XXXXXX") || return
  command "${HALVEX_BIN:-halvex}" --cwd-file "$hx_file" "$@"
  hx_rc=$?
  # halvex writes the path and a newline; keep any other trailing newlines,
  # which belong to the name.
  hx_dir=$(cat -- "$hx_file" && printf x)
  rm -f -- "$hx_file"
  hx_dir=${hx_dir%x}
  hx_dir=${hx_dir%"
"}
  if [ -n "$hx_dir" ] && [ "$hx_dir" != "$PWD" ]; then
    cd -- "$hx_dir" || hx_rc=$?
  fi
  return "$hx_rc"
}
