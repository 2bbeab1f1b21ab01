# bash completion for partdesc-diff: options, the formats, and *.xml files for the two documents.
_partdesc_diff() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  # bash splits "--format=gnu" at the "=" (COMP_WORDBREAKS), giving "--format", "=", "gnu".
  if [ "$prev" = "=" ] && [ "${COMP_WORDS[COMP_CWORD-2]-}" = "--format" ]; then
    COMPREPLY=($(compgen -W 'text gnu json' -- "$cur"))
    return
  fi
  if [ "$cur" = "=" ] && [ "$prev" = "--format" ]; then
    COMPREPLY=(text gnu json)
    return
  fi
  case $cur in
    --format=*) COMPREPLY=($(compgen -W 'text gnu json' -- "${cur#*=}")) ;;
    -*)
      COMPREPLY=($(compgen -W '-h --help --format=' -- "$cur"))
      [ "${COMPREPLY[*]}" = "--format=" ] && compopt -o nospace 2>/dev/null
      ;;
    *) COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.xml' -- "$cur")) ;;
  esac
}
complete -o filenames -F _partdesc_diff partdesc-diff
