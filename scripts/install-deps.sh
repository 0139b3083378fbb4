#!/usr/bin/env bash
# Installs what building, running, packaging and testing Sklad need on Debian 12, only what is
# missing: Debian packages through apt-get, and the Russian and English UTF-8 locales the tests
# use, generated the Debian way (/etc/locale.gen and locale-gen) so that they stay. Root does it
# directly, another user through sudo; without sudo it names what to install and stops.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libsqlite3-dev sqlite3 libcsv-dev libgtest-dev libbenchmark-dev
  libpq-dev postgresql
  clang libclang-rt-14-dev clang-format
  locales fonts-dejavu-core fonts-liberation2 qt6-translations-l10n
  xvfb xauth xdotool x11-utils imagemagick
  at-spi2-core dbus-daemon dbus-bin python3-pyatspi
  libxlsxwriter-dev libzip-dev python3-openpyxl
  lintian desktop-file-utils appstream file
  poppler-utils
)
locales=(ru_RU.UTF-8 en_US.UTF-8)

missing_packages=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing_packages+=("$package")
  fi
done
# A locale counts only when /etc/locale.gen lists it too: locale-gen drops any other.
missing_locales=()
for name in "${locales[@]}"; do
  if ! locale -a 2>/dev/null | grep -qix "${name%.UTF-8}.utf-\?8" \
    || ! grep -qx "${name} UTF-8" /etc/locale.gen 2>/dev/null; then
    missing_locales+=("$name")
  fi
done
if [ "${#missing_packages[@]}" -eq 0 ] && [ "${#missing_locales[@]}" -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  needs=()
  [ "${#missing_packages[@]}" -gt 0 ] && needs+=("apt-get install ${missing_packages[*]}")
  [ "${#missing_locales[@]}" -gt 0 ] && needs+=("the locales ${missing_locales[*]} in /etc/locale.gen, then locale-gen")
  echo "Sklad needs root (there is no sudo) to set up: $(IFS=';'; echo "${needs[*]}" | sed 's/;/; /g')" >&2
  exit 1
fi

if [ "${#missing_packages[@]}" -gt 0 ]; then
  # The tests start PostgreSQL servers of their own: the package's default one is not wanted.
  if [ ! -e /etc/postgresql-common/createcluster.conf ]; then
    "${as_root[@]}" mkdir -p /etc/postgresql-common
    echo "create_main_cluster = false" | "${as_root[@]}" tee /etc/postgresql-common/createcluster.conf >/dev/null
  fi
  echo "Installing: ${missing_packages[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing_packages[@]}" >/dev/null
fi

if [ "${#missing_locales[@]}" -gt 0 ]; then
  echo "Generating the locales: ${missing_locales[*]}"
  for name in "${missing_locales[@]}"; do
    if grep -q "^#\? *${name} UTF-8" /etc/locale.gen; then
      "${as_root[@]}" sed -i "s/^# *\(${name} UTF-8\)/\1/" /etc/locale.gen
    else
      echo "${name} UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
    fi
  done
  "${as_root[@]}" locale-gen >/dev/null
fi
