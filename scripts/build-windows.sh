#!/usr/bin/env bash
# Builds the 32-bit Windows DLLs and their tests: build-windows.sh [FOLDER [cmake options...]].
# Installs the cross toolchain and Wine when missing, cross-builds the libraries into
# FOLDER/deps (once), configures FOLDER with the MinGW-w64 toolchain and builds it. The DLLs land
# in FOLDER/plugins; `cmake --install FOLDER --prefix DIR` copies them with the libraries'
# licences.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-$root/build-windows}"
[ "$#" -gt 0 ] && shift
jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 8 ] && jobs=8
"$root/scripts/install-windows-deps.sh"
"$root/scripts/build-windows-libs.sh" "$folder/deps"
cmake -S "$root" -B "$folder" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DMETERS_BENCH=OFF -DMETERS_WINDOWS_LIBS="$folder/deps/prefix" \
  -DGTest_DIR="$folder/deps/prefix/lib/cmake/GTest" \
  "$@" >/dev/null
cmake --build "$folder" -j "$jobs"
