# bash completion for halvex's options: a directory after --drive X=, a file
# after --cwd-file. bash-completion loads it from
# share/bash-completion/completions the first time halvex is completed.

_halvex() {
  local cur prev words cword split
  _init_completion -s || return
  case $prev in
    --drive)
      # X=DIR: a directory once the letter and '=' are typed.
      [[ $cur == [A-Za-z]=* ]] || return
      local letter=${cur:0:2}
      cur=${cur:2}
      _filedir -d
      # Readline replaces only what follows the last '=' of the word.
      [[ $COMP_WORDBREAKS == *=* ]] || COMPREPLY=("${COMPREPLY[@]/#/$letter}")
      return
      ;;
    --cwd-file)
      _filedir
      return
      ;;
  esac
  $split && return
  [[ $cur == -* ]] &&
    COMPREPLY=($(compgen -W '--drive --cwd-file --quiet --drives -h --help -V --version' \
                   -- "$cur"))
} &&
  complete -F _halvex halvex
