#!/usr/bin/env bash
# Installs what is missing, builds meterhost and its plug-ins (not the tests), and runs meterhost
# on its embedded demo.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMETERS_BENCH=OFF >/dev/null
# meterhost depends on both plug-ins, so they are built with it.
cmake --build "$root/build" -j "$jobs" --target meterhost
exec "$root/build/meterhost" demo "$@"
