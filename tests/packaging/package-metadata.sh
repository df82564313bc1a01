#!/usr/bin/env bash
# Checks what `apt show`, the documentation folder, the shell and the desktop's file typing make
# of the Debian package: a clean description, the copyright file, the dependencies that draw the
# interface, a completion that offers the short options, and the document type of bare
# document bodies next to Emacs Org files.
# Usage: package-metadata.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >/dev/null
deb=$(ls "$scratch"/pkg/tavelo_*.deb)
dpkg -x "$deb" "$scratch/root"
usr=$scratch/root/usr

# A description given as several CMake strings becomes a list joined with ";".
description=$(dpkg-deb --field "$deb" Description)
[[ $description != *";"* ]] || fail "the description holds a list separator: $description"
[[ $description == *"organisation chart of a team or company"* ]] || fail "description: $description"

depends=$(dpkg-deb --field "$deb" Depends)
for font in fonts-noto-cjk fonts-noto-color-emoji; do
  [[ $depends == *"$font"* ]] || fail "the package does not depend on $font: $depends"
done

copyright=$usr/share/doc/tavelo/copyright
[[ -f $copyright ]] || fail "the package lacks /usr/share/doc/tavelo/copyright"
head -1 "$copyright" | grep -q '^Format: .*copyright-format/1.0/' || fail "copyright is not machine-readable"
grep -q '^License: ISC' "$copyright" || fail "copyright does not carry the icons' licence"

# The completion offers each verb's options, the short ones too.
complete_words() {
  # shellcheck disable=SC1090
  ( source "$usr/share/bash-completion/completions/tavelo"
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
    _tavelo
    printf '%s\n' "${COMPREPLY[@]}" )
}
export_options=$(complete_words tavelo export -)
grep -qx -- -o <<<"$export_options" || fail "completion of 'tavelo export -' lacks -o: $export_options"
grep -qx -- --format <<<"$export_options" || fail "completion of 'tavelo export -' lacks --format"
[[ $(complete_words tavelo export --fo) == --format ]] || fail "completion of --fo"

# Document types: bare bodies as other programs and our templates write them are Tavelo
# documents; Emacs Org files, also ones that mention the same words, stay Org text.
mkdir -p "$scratch/home/mime/packages" "$scratch/files"
cp "$usr/share/mime/packages/tavelo.xml" "$scratch/home/mime/packages/"
update-mime-database "$scratch/home/mime" 2>/dev/null
printf '%s' '{"version":1,"organizationName":"","members":[],"poolMembers":[],"levelNames":[]}' \
  >"$scratch/files/compact.org"
printf '{\n  "version": 1,\n  "members": [],\n  "poolMembers": []\n}\n' >"$scratch/files/pretty.org"
printf '* Members\n"members" and "organizationName" in Org text.\n' >"$scratch/files/notes.org"
printf '#+TITLE: {"appVersion"}\n* Plan\n' >"$scratch/files/title.org"
# The content type as the desktop's file managers sniff it (shared-mime-info through GIO).
query() {
  XDG_DATA_HOME=$scratch/home XDG_DATA_DIRS=/usr/share gio info -a standard::content-type "$1" |
    sed -n 's/^ *standard::content-type: //p'
}
for f in compact pretty; do
  [[ $(query "$scratch/files/$f.org") == application/x-tavelo ]] ||
    fail "a bare document ($f) is $(query "$scratch/files/$f.org")"
done
for f in notes title; do
  [[ $(query "$scratch/files/$f.org") == text/org ]] ||
    fail "an Emacs Org file ($f) is $(query "$scratch/files/$f.org")"
done

echo "package metadata: all checks passed"
