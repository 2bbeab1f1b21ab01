# bash completion for partdesc-aggregate: options, directories for -I, *.xml files for -o and -M.
_partdesc_aggregate() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    -I | --ImportDir)
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    -o | --Output | -M | --Merge)
      COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.xml' -- "$cur"))
      return
      ;;
  esac
  case $cur in
    --ImportDir=*) COMPREPLY=($(compgen -d -- "${cur#*=}")) ;;
    --Output=* | --Merge=*) COMPREPLY=($(compgen -d -- "${cur#*=}") $(compgen -f -X '!*.xml' -- "${cur#*=}")) ;;
    *) COMPREPLY=($(compgen -W '-h --help -I --ImportDir= -o --Output= -M --Merge= -d --dump -v --verbose -q --quiet' -- "$cur")) ;;
  esac
}
complete -o filenames -F _partdesc_aggregate partdesc-aggregate
