# bash completion for partdesc-check: options, directories for -I, *.xml files for -M, the formats.
_partdesc_check() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    -I | --ImportDir)
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    -M | --Merge)
      COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.xml' -- "$cur"))
      return
      ;;
  esac
  case $cur in
    --format=*) COMPREPLY=($(compgen -W 'gnu json' -- "${cur#*=}")) ;;
    --ImportDir=*) COMPREPLY=($(compgen -d -- "${cur#*=}")) ;;
    --Merge=*) COMPREPLY=($(compgen -d -- "${cur#*=}") $(compgen -f -X '!*.xml' -- "${cur#*=}")) ;;
    *) COMPREPLY=($(compgen -W '-h --help -I --ImportDir= -M --Merge= --format=' -- "$cur")) ;;
  esac
}
complete -o filenames -F _partdesc_check partdesc-check
