# bash completion for partdesc-aggregate, partdesc-check, partdesc-diff and partdesc-import: one script, installed
# under each program's name, for bash-completion loads the script named after the command.
#
# An option's value may follow it as the next word ("-I dir", "--ImportDir dir") or after "="
# ("--ImportDir=dir"). bash splits the last form at "=" (it is in COMP_WORDBREAKS), giving the
# words "--ImportDir", "=" and "dir", and replaces only the part after "=" with a completion;
# where "=" is no word break, the word stays whole and completions must carry "--ImportDir=".

# Sets option, value and prefix when the word being completed is an option's value.
_partdesc_option_value() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]:-}
  option="" value="" prefix=""
  if [ "$cur" = "=" ]; then
    option=$prev
  elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -ge 2 ]; then
    option=${COMP_WORDS[COMP_CWORD-2]}
    value=$cur
  elif [[ $cur == --*=* ]]; then
    option=${cur%%=*}
    value=${cur#*=}
    prefix="$option="
  elif [[ $prev == -* ]]; then
    option=$prev
    value=$cur
  fi
}

# Directories, and with "xml" (or "atdf") also the *.xml (*.atdf) files, that start with value.
_partdesc_paths() {
  local IFS=$'\n'
  COMPREPLY=($(compgen -d -- "$value"))
  [ "$1" != dirs ] && COMPREPLY+=($(compgen -f -X "!*.$1" -- "$value"))
  [ -z "$prefix" ] && compopt -o filenames 2> /dev/null
  COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
}

# The words of $1 that start with value.
_partdesc_words() {
  COMPREPLY=($(compgen -W "$1" -P "$prefix" -- "$value"))
}

# The words of $1 not listed yet, for the last item of a comma-separated list; no blank after,
# for the next item.
_partdesc_list() {
  local head="" word unlisted="" listed=()
  [[ $value == *,* ]] && head="${value%,*},"
  IFS=, read -ra listed <<< "${head%,}"
  for word in $1; do
    [[ " ${listed[*]} " == *" $word "* ]] || unlisted+="$word "
  done
  COMPREPLY=($(compgen -W "$unlisted" -P "$prefix$head" -- "${value##*,}"))
  compopt -o nospace 2> /dev/null
}

# The options of $1 that start with the word; an option ending in "=" gets no blank after it.
_partdesc_options() {
  COMPREPLY=($(compgen -W "$1" -- "${COMP_WORDS[COMP_CWORD]}"))
  [ ${#COMPREPLY[@]} -eq 1 ] && [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2> /dev/null
}

_partdesc_aggregate() {
  local option value prefix
  _partdesc_option_value
  case $option in
    -I | --ImportDir) _partdesc_paths dirs ;;
    -o | --Output | -M | --Merge) _partdesc_paths xml ;;
    *) _partdesc_options '-h --help -I --ImportDir= -o --Output= -M --Merge= -d --dump -v --verbose -q --quiet --version' ;;
  esac
}

_partdesc_check() {
  local option value prefix
  local checks='load device-name duplicate-device shared-signature signature merge-unmatched enum geometry'
  _partdesc_option_value
  case $option in
    -I | --ImportDir) _partdesc_paths dirs ;;
    -M | --Merge) _partdesc_paths xml ;;
    --format) _partdesc_words 'gnu json' ;;
    --enable | --disable) _partdesc_list "$checks" ;;
    --severity) _partdesc_words 'error warning' ;;
    *) _partdesc_options '-h --help --version -I --ImportDir= -M --Merge= --format= --enable= --disable= --severity=' ;;
  esac
}

_partdesc_diff() {
  local option value prefix
  _partdesc_option_value
  case $option in
    --format) _partdesc_words 'text gnu json' ;;
    *)
      if [[ ${COMP_WORDS[COMP_CWORD]} == -* ]]; then
        _partdesc_options '-h --help --version --format='
      else
        value=${COMP_WORDS[COMP_CWORD]}
        _partdesc_paths xml
      fi
      ;;
  esac
}

_partdesc_import() {
  local option value prefix
  _partdesc_option_value
  case $option in
    -o | --output) _partdesc_paths dirs ;;
    *)
      if [[ ${COMP_WORDS[COMP_CWORD]} == -* ]]; then
        _partdesc_options '-h --help --version -o --output= --force -n --dry-run -v --verbose -q --quiet'
      else
        value=${COMP_WORDS[COMP_CWORD]}
        _partdesc_paths atdf
        local IFS=$'\n'
        COMPREPLY+=($(compgen -f -X '!*.atpack' -- "$value"))
      fi
      ;;
  esac
}

complete -F _partdesc_aggregate partdesc-aggregate
complete -F _partdesc_check partdesc-check
complete -F _partdesc_diff partdesc-diff
complete -F _partdesc_import partdesc-import
