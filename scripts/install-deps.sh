#!/usr/bin/env bash
# Installs what building, testing and running the product needs.
# Debian (12 or later): the packages below. macOS: prints the Homebrew equivalents.
set -euo pipefail

if [[ "$(uname -s)" == "Darwin" ]]; then
  echo "On macOS install the equivalents with Homebrew:"
  echo "  brew install cmake ninja qt boost libsodium icu4c mecab mecab-ipadic google-benchmark node"
  exit 0
fi

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-l10n-tools qt6-translations-l10n libgl-dev
  libboost-json1.81-dev libsodium-dev libbenchmark-dev libicu-dev
  libmecab-dev mecab-ipadic-utf8
  minisign
  clang libclang-rt-14-dev clang-format
  xvfb xauth imagemagick fonts-noto-cjk fonts-noto-color-emoji
  desktop-file-utils shared-mime-info xdg-utils libglib2.0-bin file
  python3
  poppler-utils librsvg2-bin graphviz
)
# Node.js may come from elsewhere with npm built in; Debian's npm would conflict with it.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && continue
  # npm also ships inside Node.js builds from elsewhere; the Debian package would clash with it.
  [[ "$p" == npm ]] && command -v npm >/dev/null && continue
  missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
