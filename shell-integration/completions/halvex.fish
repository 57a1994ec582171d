# fish completion for halvex's options: a directory after --drive X=, a file
# after --cwd-file. fish loads it from share/fish/vendor_completions.d.

# X=DIR: a letter and '=', then a directory.
function __halvex_complete_drive
    set -l value (string replace -r -- '^--drive=' '' (commandline -ct))
    string match -qr -- '^[A-Za-z]=' $value; or return
    set -l letter (string sub -l 2 -- $value)
    for dir in (__fish_complete_directories (string sub -s 3 -- $value))
        echo $letter$dir
    end
end

complete -c halvex -f
complete -c halvex -l drive -x -a '(__halvex_complete_drive)' \
    -d 'Drive letter X (either case) is the directory DIR'
complete -c halvex -l cwd-file -r -F -d 'At the end, write the current directory to FILE'
complete -c halvex -l quiet -d 'No sound'
complete -c halvex -l drives -d 'Print the drive table and exit'
complete -c halvex -s h -l help -d 'Print a summary of the options and keys and exit'
complete -c halvex -s V -l version -d 'Print the version and exit'
