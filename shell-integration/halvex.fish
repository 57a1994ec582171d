# Halvex shell integration for fish.
#
# Copy this file to ~/.config/fish/functions/hx.fish, or source it from
# ~/.config/fish/config.fish, then run `hx` instead of `halvex`. When halvex
# ends, the shell changes to the directory chosen with C in halvex; when C
# was not used it stays where it was. Arguments go to halvex; HALVEX_BIN
# names the program when it is not `halvex` on the PATH.
#
# halvex creates its cwd file, in a private folder, only when it ends. A run
# suspended with Ctrl-Z returns from hx before that, so every run is listed
# until its file is there, and the next prompt after its end takes it.

function hx --description 'Run halvex, then change to the directory chosen in it with C'
    set -l tmp /tmp
    set -q TMPDIR; and set tmp $TMPDIR
    set -l hx_run (mktemp -d "$tmp/halvex-cwd.XXXXXX"); or return
    set -l program halvex
    set -q HALVEX_BIN; and set program $HALVEX_BIN
    set -g __hx_runs $__hx_runs $hx_run
    command $program --cwd-file $hx_run/cwd $argv
    set -l hx_rc $status
    __hx_take_ended; or set hx_rc $status
    return $hx_rc
end

# Takes every run that has ended: changes to the directory its file names,
# if any, and removes the file and its folder. Returns the status of a change
# that failed.
function __hx_take_ended --on-event fish_prompt
    set -l hx_status 0
    for hx_run in $__hx_runs
        test -e $hx_run/cwd; or continue
        set -e __hx_runs[(contains -i -- $hx_run $__hx_runs)]
        # halvex writes the path and a newline. fish cannot keep trailing
        # newlines of a name through a substitution, so such a path is left
        # alone.
        read -z -l hx_raw < $hx_run/cwd
        set -l hx_dir (string collect < $hx_run/cwd)
        rm -f -- $hx_run/cwd
        rmdir -- $hx_run
        if test "$hx_dir"\n != "$hx_raw"
            set hx_dir ''
        end
        if test -n "$hx_dir"; and test "$hx_dir" != "$PWD"
            cd -- $hx_dir; or set hx_status $status
        end
    end
    return $hx_status
end
