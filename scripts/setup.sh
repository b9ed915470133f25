#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# As root it runs apt-get; otherwise it prints the exact command and stops.
# Usage: scripts/setup.sh [extra-package ...]
set -euo pipefail

packages=(cmake ninja-build g++ make pkg-config dpkg-dev file python3 help2man
          libgtest-dev libgmock-dev libbenchmark-dev
          libyaml-cpp-dev libyaml-dev nlohmann-json3-dev libcli11-dev libdtl-dev libsdl2-dev xvfb xdotool
          libsdl2-ttf-dev libx11-dev fonts-dejavu-core x11-apps netpbm
          chromium libpng-dev python3-jsonschema python3-yaml libirrlicht-dev "$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
