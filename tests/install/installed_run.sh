#!/bin/sh
# Installs a build into a temporary prefix and runs the installed meterhost from a clean
# environment: no build folder, no host settings, only PATH and a new HOME.
#   installed_run.sh BUILD_FOLDER VERSION
set -eu
build="$1"
version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# A prefix other than /usr and /usr/local gets the unit where the user manager looks for it
# ($XDG_DATA_HOME/systemd/user for ~/.local).
for file in bin/meterhost lib/meterhost/Lumorav2.1.so lib/meterhost/Lumorav2.1-import.so \
  lib/meterhost/Rendel2.so share/man/man1/meterhost.1.gz share/systemd/user/meterhost-files.service \
  share/bash-completion/completions/meterhost share/doc/meterhost/copyright; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
[ ! -e "$prefix/lib/systemd/user" ] || fail "the unit went to lib/systemd/user under $prefix"
gzip -t "$prefix/share/man/man1/meterhost.1.gz" || fail "the manual page is no gzip file"

mkdir "$work/home"
cd "$work/home"
# The sanitizer build's own settings pass; nothing else of the calling environment does.
clean() {
  env -i PATH=/usr/bin:/bin HOME="$work/home" \
    ${ASAN_OPTIONS+"ASAN_OPTIONS=$ASAN_OPTIONS"} ${LSAN_OPTIONS+"LSAN_OPTIONS=$LSAN_OPTIONS"} \
    ${UBSAN_OPTIONS+"UBSAN_OPTIONS=$UBSAN_OPTIONS"} "$@"
}

got="$(clean "$prefix/bin/meterhost" --version)"
[ "$got" = "meterhost $version" ] || fail "--version said \"$got\""

out="$(clean STAND_IN_GRABBER_PAUSE=0 "$prefix/bin/meterhost" demo --snapshot --timeout 60)" ||
  fail "demo --snapshot failed: $out"
for text in "Download abgeschlossen" "[Ab Jetzt (Kanal 1)]" "Wetter: Schnee in M"; do
  printf '%s' "$out" | grep -qF "$text" || fail "the demo printed no \"$text\": $out"
done
[ -d "$work/home/.local/share/meterhost-demo" ] || fail "the demo folder is not under HOME"

# The plug-ins are found beside the program; --plugins only overrides.
if clean "$prefix/bin/meterhost" --plugins "$work/none" info tvguide >/dev/null 2>&1; then
  fail "--plugins did not override the installed plug-in folder"
fi
clean "$prefix/bin/meterhost" info tvguide >/dev/null || fail "info tvguide failed"

unit="$prefix/share/systemd/user/meterhost-files.service"
grep -qx "ExecStart=$prefix/bin/meterhost files %h/.cache/meterhost --format conky" "$unit" ||
  fail "the unit does not start the installed program: $(grep ExecStart "$unit")"
bash -n "$prefix/share/bash-completion/completions/meterhost" || fail "completion syntax"

# The Debian package holds the same files under /usr, the unit naming /usr/bin/meterhost.
# Uncompressed: a sanitizer build's libraries are large.
cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=none >/dev/null ||
  fail "cpack could not make the Debian package"
deb="$(ls "$work"/package/meterhost_*.deb)"
dpkg-deb -x "$deb" "$work/unpacked"
for file in usr/bin/meterhost usr/lib/meterhost/Lumorav2.1.so usr/lib/meterhost/Lumorav2.1-import.so \
  usr/share/man/man1/meterhost.1.gz usr/share/doc/meterhost/copyright usr/share/doc/meterhost/changelog.gz; do
  [ -f "$work/unpacked/$file" ] || fail "the package has no $file"
done
grep -q "^ExecStart=/usr/bin/meterhost " "$work/unpacked/usr/lib/systemd/user/meterhost-files.service" ||
  fail "the packaged unit does not start /usr/bin/meterhost"
echo "installed run passed"
