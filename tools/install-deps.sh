#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tool and the tests need.
# Does nothing when everything is already there; asks apt only for what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ lld pkg-config clang-format
  qt6-base-dev libgl-dev qt6-image-formats-plugins zlib1g-dev libpng-dev libtiff-dev
  libavcodec-dev libavutil-dev libswscale-dev libavformat-dev libswresample-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wine fonts-dejavu-core
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
