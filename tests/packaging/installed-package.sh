#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it into a scratch root and checks that
# what a user gets works: the programs run from there, the desktop entry is valid, and the
# document type claims Tavelo files but leaves Emacs Org files alone.
# Usage: installed-package.sh BUILD_DIR TEST_DATA_DIR
set -euo pipefail
build=$1
data=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >/dev/null
deb=$(ls "$scratch"/pkg/tavelo_*.deb)
dpkg-deb --field "$deb" Package | grep -qx tavelo || fail "package name"
dpkg -x "$deb" "$scratch/root"
usr=$scratch/root/usr

for f in bin/tavelo bin/tavelo-mcp share/applications/tavelo.desktop share/mime/packages/tavelo.xml \
         share/icons/hicolor/48x48/apps/tavelo.png share/icons/hicolor/scalable/apps/tavelo.svg \
         share/man/man1/tavelo.1 share/bash-completion/completions/tavelo; do
  [[ -e $usr/$f ]] || fail "the package lacks /usr/$f"
done

version=$("$usr/bin/tavelo" --version)
[[ $version == "tavelo "* ]] || fail "tavelo --version printed '$version'"

out=$("$usr/bin/tavelo" check "$data/mcp/sample.org") || fail "tavelo check of a good file: $out"
if "$usr/bin/tavelo" check /dev/null >/dev/null 2>&1; then fail "tavelo check accepted an empty file"; fi

desktop-file-validate "$usr/share/applications/tavelo.desktop" || fail "desktop entry"

# The manual names every verb the program knows.
for verb in $("$usr/bin/tavelo" --help | awk '/^Verbs:/ {on=1; next} on && /^  [a-z]/ {print $1}'); do
  grep -q "^\.SS $verb\$" "$usr/share/man/man1/tavelo.1" || fail "the manual page lacks the verb $verb"
done
bash -n "$usr/share/bash-completion/completions/tavelo" || fail "bash completion does not parse"

# The document type, as the desktop would see it after the package's mime trigger has run.
mkdir -p "$scratch/home/mime/packages" "$scratch/files"
cp "$usr/share/mime/packages/tavelo.xml" "$scratch/home/mime/packages/"
update-mime-database "$scratch/home/mime"
cp "$data/mcp/sample.org" "$scratch/files/chart.org"
printf '* TODO Write the plan\n** Notes\nPlain Emacs Org text.\n' >"$scratch/files/notes.org"
# Asked through GIO, as the file managers and desktops do: it reads the shared MIME database.
# (xdg-mime without a running desktop would fall back to other tools that do not read it.)
query() {
  XDG_DATA_HOME=$scratch/home XDG_DATA_DIRS=/usr/share gio info -a standard::content-type "$1" |
    sed -n 's/^ *standard::content-type: //p'
}
[[ $(query "$scratch/files/chart.org") == application/x-tavelo ]] || fail "a Tavelo document is $(query "$scratch/files/chart.org")"
[[ $(query "$scratch/files/notes.org") == text/org ]] || fail "an Emacs Org file is $(query "$scratch/files/notes.org")"

echo "installed package: all checks passed"
