#!/usr/bin/env bash
# Installs what is missing for the build and the run, builds meterhost and its plug-ins (not the
# tests), and runs meterhost on its embedded demo.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" demo
jobs="$(nproc 2>/dev/null || echo 2)"
# The tests and benchmarks need packages the demo does not; scripts/test.sh turns them on again.
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMETERS_TESTS=OFF \
  -DMETERS_BENCH=OFF >/dev/null
# meterhost depends on both plug-ins, so they are built with it.
cmake --build "$root/build" -j "$jobs" --target meterhost
exec "$root/build/meterhost" demo "$@"
