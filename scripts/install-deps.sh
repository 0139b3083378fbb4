#!/usr/bin/env bash
# Installs what building, running and testing Sklad need on Debian 12, only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  locales fonts-dejavu-core fonts-liberation2
  xvfb xauth xdotool x11-utils imagemagick
)

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_if_needed apt-get update -qq
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The number-format tests run under a Russian and an English locale.
for locale in ru_RU en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^${locale}\.utf-\?8$"; then
    sudo_if_needed localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
  fi
done
