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

# What is missing, found before anything is changed: with nothing missing the script is done
# for any user; otherwise a non-root user is told what to run.
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
need_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_i386=1
fi
# Source entries for the suites the binary packages come from (build-windows-libs.sh fetches the
# libraries' sources from them).
need_src=0
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ /etc/apt/sources.list 2>/dev/null &&
  ! grep -qs '^deb-src ' /etc/apt/sources.list; then
  need_src=1
fi

if [ "${#missing[@]}" -eq 0 ] && [ "$need_i386" -eq 0 ] && [ "$need_src" -eq 0 ]; then
  exit 0
fi

src_list=/etc/apt/sources.list.d/meters-deb-src.sources
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
# The security pool is left out on purpose: its zlib source cannot be unpacked there, and the
# release versions build alike.
src_entry="Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing for the Windows build. Run as root:" >&2
  [ "$need_i386" -eq 1 ] && echo "  dpkg --add-architecture i386" >&2
  [ "$need_src" -eq 1 ] &&
    printf '  cat > %s <<EOF\n%s\nEOF\n' "$src_list" "$src_entry" >&2
  [ "${#missing[@]}" -gt 0 ] &&
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  [ "${#missing[@]}" -eq 0 ] && echo "  apt-get update" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
[ "$need_i386" -eq 1 ] && dpkg --add-architecture i386
[ "$need_src" -eq 1 ] && printf '%s\n' "$src_entry" >"$src_list"
apt-get -o DPkg::Lock::Timeout=600 update
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi
