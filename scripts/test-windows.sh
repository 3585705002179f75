#!/usr/bin/env bash
# Builds the 32-bit Windows DLLs and runs their tests: the objdump checks, and the test programs
# under Wine in one X server and one Wine session. test-windows.sh [FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-$root/build-windows}"
jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 8 ] && jobs=8
"$root/scripts/build-windows.sh" "$folder"
# The scenario test compares the texts with the Linux build's scenario host: built when missing.
linux="$(sed -n 's/^METERS_LINUX_BUILD:PATH=//p' "$folder/CMakeCache.txt")"
linux="${linux:-$root/build}"
if [ ! -x "$linux/scenario_host" ]; then
  cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$linux" -j "$jobs" --target scenario_host Lumorav2.1 Rendel2
fi
# A test program that passed may still, rarely, crash in Wine's process exit: one more try each.
xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/wine-session.sh" "$folder" \
  ctest --test-dir "$folder" --output-on-failure -j "$jobs" --timeout 300 --repeat until-pass:2 \
  </dev/null
