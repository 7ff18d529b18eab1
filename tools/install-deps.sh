#!/usr/bin/env bash
# Installs the Debian packages the build, tests and benchmarks need.
# Does nothing when they are all present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config lemon
  libpcre2-dev zlib1g-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev wamerican
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev qt6-image-formats-plugins
  libtesseract-dev libleptonica-dev tesseract-ocr-eng
  fonts-dejavu-core fonts-noto-core fonts-freefont-ttf
  locales
  "$@"
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Locales that the engine's locale tests switch to.
for name in en_US.ISO-8859-1 de_DE.UTF-8 tr_TR.UTF-8; do
  normal=$(echo "$name" | tr 'A-Z' 'a-z' | tr -d '-')
  if ! locale -a | tr 'A-Z' 'a-z' | grep -qx "$normal"; then
    echo "Generating locale $name"
    "${sudo_cmd[@]}" localedef -i "${name%%.*}" -f "${name#*.}" "$name"
  fi
done
