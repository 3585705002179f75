#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the fuzz targets (clang 14 and its libFuzzer)
# and the demo need, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ca-certificates python3
  libsqlite3-dev sqlite3 libxml2-dev libxslt1-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  libgtk-3-dev xvfb xauth fonts-liberation xdotool locales faketime tzdata
  clang-14 libfuzzer-14-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

need_locale=0
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  need_locale=1
fi

if [ "${#missing[@]}" -eq 0 ] && [ "$need_locale" -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages or locale. Run as root:" >&2
  [ "${#missing[@]}" -gt 0 ] &&
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  [ "$need_locale" -eq 1 ] &&
    echo "  sed -i 's/^# *de_DE.UTF-8/de_DE.UTF-8/' /etc/locale.gen && locale-gen" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update
  apt-get -o DPkg::Lock::Timeout=600 install -y "${missing[@]}"
fi
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  # The German month names of the date meter's tests come from this locale.
  if grep -q 'de_DE.UTF-8' /etc/locale.gen 2>/dev/null; then
    sed -i 's/^# *de_DE.UTF-8/de_DE.UTF-8/' /etc/locale.gen
  else
    echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
  fi
  locale-gen
fi
