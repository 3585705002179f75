#!/usr/bin/env bash
# Installs what is missing, builds, and runs meterhost on its embedded demo.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMETERS_BENCH=OFF
exec "$root/build/meterhost" demo "$@"
