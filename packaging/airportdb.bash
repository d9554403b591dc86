# bash completion for airportdb: its commands, each command's options, and
# folders where an operand is a data folder.

_airportdb() {
  local cur prev words cword
  _init_completion || return

  if ((cword == 1)); then
    mapfile -t COMPREPLY < <(compgen -W 'build find dump --help --version' -- "$cur")
    return
  fi
  local command=${words[1]} options
  case $command in
    build) options='' ;;
    find) options='--json --code --name' ;;
    dump) options='--json' ;;
    *) return ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options --help --version" -- "$cur")
    return
  fi

  local i operand=0
  for ((i = 2; i < cword; i++)); do
    [[ ${words[i]} == -* ]] || ((operand += 1))
  done
  case $command in
    build) _filedir ;;  # the sources, then the output folder
    find | dump) ((operand == 0)) && _filedir -d ;;  # then find's TEXT
  esac
}
complete -F _airportdb airportdb
