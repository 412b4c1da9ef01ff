#!/bin/bash
# The bash completion: sourced as bash-completion would, it offers the three
# options after a dash and archive names (spaces included) otherwise.
# Usage: check_completion.sh COMPLETION_FILE
set -eu
source "$1"
complete -p kezno | grep -q -- '-F _kezno' || { echo "kezno is not completed by _kezno"; exit 1; }

expect() {  # WHAT WANT WORDS...: complete the last word of WORDS
  local what=$1 want=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
  _kezno
  local got
  got=$(printf '%s|' "${COMPREPLY[@]}")
  [ "$got" = "$want" ] || { echo "$what: got '$got', want '$want'"; exit 1; }
}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
touch "Old Disk.pit" other.pit
mkdir Folder

expect "options after a dash" "-d|-r|-u|" kezno -
expect "one option" "-u|" kezno -u
expect "archive names" "Folder|Old Disk.pit|other.pit|" kezno ""
expect "names after an option" "other.pit|" kezno -d "o"
expect "a name with a space" "Old Disk.pit|" kezno -r "Old"
echo "completion: options and archive names"
