#!/usr/bin/env python3
"""Checks a built plug-in DLL with objdump -p: a PE32 image for i386, exactly the expected
exports under undecorated names, and imports from Windows system DLLs only.

check_dll.py OBJDUMP DLL EXPORT... [--imports DLL...]

With --imports, the imported DLLs must be exactly those named: a library that imports one it
never calls loads it (and its set-up) into every host for nothing.
"""
import re
import subprocess
import sys

# DLLs every Windows since 7 ships; anything else would have to be copied beside the plug-in.
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
    "ole32.dll", "oleaut32.dll", "shell32.dll", "user32.dll", "winhttp.dll", "ws2_32.dll",
}


def main():
    objdump, dll = sys.argv[1], sys.argv[2]
    rest = sys.argv[3:]
    pinned = None
    if "--imports" in rest:
        at = rest.index("--imports")
        pinned = {name.lower() for name in rest[at + 1:]}
        rest = rest[:at]
    expected = set(rest)
    text = subprocess.run([objdump, "-p", dll], check=True, capture_output=True,
                          text=True).stdout
    failures = []
    if "file format pei-i386" not in text:
        failures.append("not a PE image for i386")
    if not re.search(r"^Magic\s+010b\s", text, re.M):
        failures.append("not PE32 (optional header magic 010b)")
    names = set()
    in_names = False
    for line in text.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table") or "Name Pointer] Table" in line:
            in_names = True
            continue
        if in_names:
            match = re.match(r"^\s+\[\s*\d+\]\s+(\S+)$", line)
            if match:
                names.add(match.group(1))
            elif line.strip() == "":
                in_names = False
    if names != expected:
        failures.append("exports differ: missing %s, extra %s" %
                        (sorted(expected - names), sorted(names - expected)))
    imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", text)}
    foreign = sorted(imports - SYSTEM_DLLS)
    if foreign:
        failures.append("imports from non-system DLLs: %s" % foreign)
    if not imports:
        failures.append("no import table found")
    if pinned is not None and imports != pinned:
        failures.append("imports differ: missing %s, extra %s" %
                        (sorted(pinned - imports), sorted(imports - pinned)))
    for failure in failures:
        print("%s: %s" % (dll, failure))
    if not failures:
        print("%s: PE32 i386, %d exports, imports %s" % (dll, len(names), sorted(imports)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
