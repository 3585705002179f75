#!/usr/bin/env bash
# Installs the Debian packages one purpose needs, when any is missing:
#   install-deps.sh demo    build and run meterhost and its plug-ins (scripts/demo.sh)
#   install-deps.sh install the demo's, and GTK for the dialog module (an installed meterhost)
#   install-deps.sh tests   the above, and what the test suites need (scripts/test.sh)
#   install-deps.sh fuzz    the demo's, and clang 14 with its libFuzzer (scripts/fuzz.sh)
set -euo pipefail
purpose="${1:-tests}"

# The compiler, CMake and the libraries the plug-ins and meterhost link; python3 runs the include
# layer check of the build and the demo's stand-in grabber.
demo=(
  build-essential cmake pkg-config ca-certificates python3
  libsqlite3-dev libxml2-dev libxslt1-dev libcurl4-openssl-dev libcli11-dev
)
# The dialogs: without GTK's development files the build leaves their module out.
install=("${demo[@]}" libgtk-3-dev)
# GoogleTest, the benchmarks, the GTK dialogs and the display they are tested on, the sqlite3
# shell, the German locale, a moved clock and the time zones of the tests; clang 14 with its
# sanitizer runtimes for the ThreadSanitizer build of scripts/tsan.sh.
tests=(
  "${install[@]}" sqlite3 libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-liberation xdotool locales faketime tzdata clang-14 libclang-rt-14-dev
)
fuzz=("${demo[@]}" clang-14 libclang-rt-14-dev libfuzzer-14-dev)

case "$purpose" in
  demo) packages=("${demo[@]}") ;;
  install) packages=("${install[@]}") ;;
  tests) packages=("${tests[@]}") ;;
  fuzz) packages=("${fuzz[@]}") ;;
  *)
    echo "usage: $0 demo|install|tests|fuzz" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

# The German month names of the date meter's tests come from this locale.
need_locale=0
case "$purpose" in
  demo | install) ;;
  *) locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' || need_locale=1 ;;
esac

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
if [ "$need_locale" -eq 1 ]; then
  if grep -q 'de_DE.UTF-8' /etc/locale.gen 2>/dev/null; then
    sed -i 's/^# *de_DE.UTF-8/de_DE.UTF-8/' /etc/locale.gen
  else
    echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
  fi
  locale-gen
fi
