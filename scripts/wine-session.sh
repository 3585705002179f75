#!/usr/bin/env bash
# wine-session.sh FOLDER COMMAND...: runs COMMAND with Wine ready for the tests of the Windows
# build in FOLDER. Makes the prefix FOLDER/wine on first use (32-bit, Wine's own fonts, windows
# with captions without a window manager), starts one persistent wineserver and Wine's
# background processes with their output on /dev/null (so that none holds the caller's pipe
# open), runs COMMAND and stops Wine again. Needs a display (xvfb-run around it).
set -euo pipefail
folder="$(cd "$1" && pwd)"
shift
export WINEPREFIX="$folder/wine" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
quiet() { "$@" </dev/null >/dev/null 2>&1; }

stop_wine() { quiet wineserver -k || true; }
trap stop_wine EXIT

if [ ! -f "$WINEPREFIX/.meters-ready" ]; then
  rm -rf "$WINEPREFIX"
  quiet wine wineboot -i
  quiet wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
  quiet wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d Y /f
  # Dialog base units are measured on the fonts the prefix has.
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  quiet wineserver -w
  touch "$WINEPREFIX/.meters-ready"
fi

# A server left from before (or from the prefix's set-up) ends first; ours stays until the end.
quiet wineserver -w || true
quiet wineserver -p
# The first program starts services.exe, explorer.exe and friends; they live as long as the
# server and must not inherit our output.
quiet wine cmd /c exit 0
"$@"
