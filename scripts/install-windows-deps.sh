#!/usr/bin/env bash
# Installs what the Windows build and its Wine run need, when any is missing: the 32-bit MinGW-w64
# cross compiler, Wine with its 32-bit half, and the deb-src entries from which the libraries'
# sources are fetched (scripts/build-windows-libs.sh).
set -euo pipefail

packages=(
  mingw-w64 g++-mingw-w64-i686 gcc-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386 fonts-wine xvfb xauth
  dpkg-dev tcl cmake make python3 googletest
)

if [ "$(id -u)" -ne 0 ]; then
  echo "Run as root to install the Windows toolchain and Wine." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt_install() { apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$@"; }

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_update=1
fi

# Source entries for the suites the binary packages come from. The security pool is left out on
# purpose: its zlib source cannot be unpacked there, and the release versions build alike.
src_list=/etc/apt/sources.list.d/meters-deb-src.sources
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ /etc/apt/sources.list 2>/dev/null &&
  ! grep -qs '^deb-src ' /etc/apt/sources.list; then
  codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  cat >"$src_list" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  need_update=1
fi
if [ "$need_update" -eq 1 ]; then
  apt-get -o DPkg::Lock::Timeout=600 update
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_install "${missing[@]}"
fi
