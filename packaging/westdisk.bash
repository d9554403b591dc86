# bash completion for westdisk: its commands, each command's options, and
# folders where an operand is a disk set or output folder.

_westdisk() {
  local cur prev words cword split
  _init_completion -s || return

  if ((cword == 1)); then
    mapfile -t COMPREPLY < <(compgen -W 'pack list extract check help --help --version' -- "$cur")
    return
  fi
  local command=${words[1]} options
  case $command in
    pack) options='--disk-size= --strict --quiet' ;;
    list) options='--json' ;;
    extract) options='--overwrite --keep-old --stdout --quiet' ;;
    check) options='--quiet' ;;
    *) return ;;
  esac
  [[ $prev == --disk-size ]] && return  # a number of bytes
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options --help --version" -- "$cur")
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    return
  fi

  # Which operand this is: options and --disk-size's value do not count.
  local i operand=0
  for ((i = 2; i < cword; i++)); do
    if [[ ${words[i]} == --disk-size ]]; then
      ((i += 1))
    elif [[ ${words[i]} != -* ]]; then
      ((operand += 1))
    fi
  done
  case $command in
    pack) if ((operand == 0)); then _filedir -d; else _filedir; fi ;;
    extract) ((operand <= 1)) && _filedir -d ;;  # then member names
    list | check) ((operand == 0)) && _filedir -d ;;
  esac
}
complete -F _westdisk westdisk
