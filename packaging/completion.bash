# bash completion for westdisk and airportdb: their commands, each
# command's options, and folders where an operand is a disk set, data or
# output folder. Installed under each tool's name, so that bash-completion
# finds it for either.

# The command word, or an option of the command ($1: the commands, $2: the
# command's options); fails when the word is an operand.
_orvale_command_or_option() {
  if ((cword == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "$1 --help --version" -- "$cur")
  elif [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$2 --help --version" -- "$cur")
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
  else
    return 1
  fi
}

# How many operands come before the word; the option in $1 takes a value.
_orvale_operands_before() {
  local i count=0
  for ((i = 2; i < cword; i++)); do
    if [[ -n $1 && ${words[i]} == "$1" ]]; then
      ((i += 1))
    elif [[ ${words[i]} != -* ]]; then
      ((count += 1))
    fi
  done
  echo $count
}

_westdisk() {
  local cur prev words cword split options
  _init_completion -s || return
  case ${words[1]} in
    pack) options='--disk-size= --strict --quiet' ;;
    list) options='--json' ;;
    extract) options='--overwrite --keep-old --stdout --quiet' ;;
    check) options='--quiet' ;;
  esac
  [[ $prev == --disk-size ]] && return  # a number of bytes
  _orvale_command_or_option 'pack list extract check help' "$options" && return

  local operand
  operand=$(_orvale_operands_before --disk-size)
  case ${words[1]} in
    pack) if ((operand == 0)); then _filedir -d; else _filedir; fi ;;
    extract) ((operand <= 1)) && _filedir -d ;;  # then member names
    list | check) ((operand == 0)) && _filedir -d ;;
  esac
}
complete -F _westdisk westdisk

_airportdb() {
  local cur prev words cword options
  _init_completion || return
  case ${words[1]} in
    find) options='--json --code --name' ;;
    dump) options='--json' ;;
  esac
  _orvale_command_or_option 'build find dump' "$options" && return

  case ${words[1]} in
    build) _filedir ;;  # the sources, then the output folder
    find | dump) (($(_orvale_operands_before) == 0)) && _filedir -d ;;  # then find's TEXT
  esac
}
complete -F _airportdb airportdb
