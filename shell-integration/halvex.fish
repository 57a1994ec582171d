# Halvex shell integration for fish.
#
# Copy this file to ~/.config/fish/functions/hx.fish, or source it from
# ~/.config/fish/config.fish, then run `hx` instead of `halvex`. When halvex
# ends, the shell changes to the directory that was current in halvex (the
# one chosen with C). Arguments go to halvex; HALVEX_BIN names the program
# when it is not `halvex` on the PATH.

function hx --description 'Run halvex, then change to the directory it left current'
    set -l tmp /tmp
    set -q TMPDIR; and set tmp $TMPDIR
    set -l hx_file (mktemp "$tmp/halvex-cwd.XXXXXX"); or return
    set -l program halvex
    set -q HALVEX_BIN; and set program $HALVEX_BIN
    command $program --cwd-file $hx_file $argv
    set -l hx_rc $status
    # halvex writes the path and a newline. fish cannot keep trailing newlines
    # of a name through a substitution, so such a path is left alone.
    read -z -l hx_raw < $hx_file
    set -l hx_dir (string collect < $hx_file)
    rm -f -- $hx_file
    if test "$hx_dir"\n != "$hx_raw"
        set hx_dir ''
    end
    if test -n "$hx_dir"; and test "$hx_dir" != "$PWD"
        cd -- $hx_dir; or set hx_rc $status
    end
    return $hx_rc
end
