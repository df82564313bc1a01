#!/usr/bin/env bash
# Writes the manual page and the bash completion of the command line from the help texts the
# program itself prints, so both always say what `tavelo --help` and `tavelo VERB --help` say.
# Usage: make-manpage.sh TAVELO VERSION OUT_MANPAGE OUT_COMPLETION
set -euo pipefail
tavelo=$1
version=$2
manpage=$3
completion=$4

export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
overview=$("$tavelo" --help)
# The verbs are the indented words under "Verbs:".
verbs=$(printf '%s\n' "$overview" | awk '/^Verbs:/ {on=1; next} on && /^  [a-z]/ {print $1} on && /^$/ {on=0}')

# roff treats a leading dot or quote as a request and a backslash as an escape.
escape() { sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

{
  echo ".TH TAVELO 1 \"\" \"tavelo $version\" \"User Commands\""
  echo ".SH NAME"
  echo "tavelo \\- build, edit and share organisation charts"
  echo ".SH SYNOPSIS"
  echo ".nf"
  printf '%s\n' "$overview" | awk '/^Usage:/ {sub(/^Usage: */, ""); print; on=1; next} on && /^ +tavelo/ {sub(/^ +/, ""); print; next} {on=0}' | escape
  echo ".fi"
  echo ".SH DESCRIPTION"
  echo "Tavelo is a desktop editor for organisation charts, kept in UTF-8 JSON"
  echo ".B .org"
  echo "files. Without a verb the window opens, with the named document when one is given."
  echo "A verb runs without a display and prints its results."
  echo ".SH COMMANDS"
  for verb in $verbs; do
    echo ".SS $verb"
    echo ".nf"
    "$tavelo" "$verb" --help | escape
    echo ".fi"
  done
  echo ".SH FILES"
  echo ".TP"
  echo ".I ~/.tavelo/chats"
  echo "the assistant's conversations"
  echo ".TP"
  echo ".I ~/.local/share/tavelo/recovery"
  echo "copies of unsaved work, offered back after the application ended abruptly"
  echo ".SH SEE ALSO"
  echo ".BR tavelo-mcp (1)"
} >"$manpage"

# Options of each verb: every -x and --word that its help mentions as an option (at the start
# of a word, so hyphenated words in the descriptions are not taken for options).
{
  echo "# bash completion for tavelo (made from its help texts)"
  echo "_tavelo() {"
  echo "  local cur=\${COMP_WORDS[COMP_CWORD]}"
  echo "  if [[ \$COMP_CWORD -eq 1 ]]; then"
  echo "    if [[ \$cur == -* ]]; then COMPREPLY=(\$(compgen -W '--help --version' -- \"\$cur\"))"
  echo "    else COMPREPLY=(\$(compgen -W '$(echo $verbs)' -- \"\$cur\") \$(compgen -f -X '!*.org' -- \"\$cur\")); fi"
  echo "    return"
  echo "  fi"
  echo "  local options"
  echo "  case \${COMP_WORDS[1]} in"
  for verb in $verbs; do
    options=$("$tavelo" "$verb" --help | { grep -oE -- '(^|[ ,[])--?[a-zA-Z][a-zA-Z-]*' || true; } |
      sed 's/^[ ,[]*//' | sort -u | tr '\n' ' ')
    echo "    $verb) options='${options% } --help' ;;"
  done
  echo "    *) return ;;"
  echo "  esac"
  echo "  if [[ \$cur == -* ]]; then COMPREPLY=(\$(compgen -W \"\$options\" -- \"\$cur\"))"
  echo "  else COMPREPLY=(\$(compgen -f -- \"\$cur\")); fi"
  echo "}"
  echo "complete -o filenames -F _tavelo tavelo"
} >"$completion"
