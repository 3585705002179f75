#!/usr/bin/env python3
"""Checks the include structure of the plug-ins' and the host program's folders.

A unit is a header and its source file (tvguide/import/guide_import.h and .cc). Four rules:
  - a folder includes only from the folders below it in its layer list (and from itself);
  - only the folders that parse XML include common/xml, so that the rest links no XML library;
  - no two units include each other, directly or through others;
  - only platform/posix, platform/win32 and platform/gtk include the system's own headers: every
    other file reaches the OS through the platform interfaces.
Exits 1 and names each offending include or cycle.

  check_layers.py SOURCE_ROOT [STAMP_FILE]
"""
import os
import re
import sys

# Each folder with the project folders it may include from; folders not listed here (common,
# platform, include) are the lower layers every folder may use.
LAYERS = {
    "tvguide/database": [],
    "tvguide/import": ["tvguide/database"],
    "tvguide/plugin": ["tvguide/database"],
    "tvguide/update": ["tvguide/plugin", "tvguide/import", "tvguide/database"],
    "tvguide/meters": ["tvguide/update", "tvguide/plugin", "tvguide/database"],
    "tvguide/dialogs": ["tvguide/update", "tvguide/plugin", "tvguide/import", "tvguide/database"],
    "tvguide": ["tvguide/dialogs", "tvguide/meters", "tvguide/update", "tvguide/plugin",
                "tvguide/import", "tvguide/database"],
    # meterhost: the commands in host/ itself over the parts they are made of.
    "host/setup": [],
    "host/output": ["host/setup"],
    "host/runner": ["host/setup"],
    "host/demo": [],
    "host": ["host/demo", "host/runner", "host/output", "host/setup"],
}
# Folders every layer may use.
BASE = ("common", "platform", "include")
# The only places that may include common/xml: what parses guides and feeds, and the one file
# that links the guide import into the plug-in where no import module is loaded.
XML_FOLDER = "common/xml"
XML_USERS = ("common/xml/", "news/", "tvguide/import/", "tvguide/update/import_linked.cc")
# Folders whose units are checked for cycles.
CYCLE_ROOTS = ("tvguide", "news", "common", "host")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)

# Headers of the operating system (POSIX, Linux, Windows) rather than of C, C++ or a library.
OS_HEADERS = re.compile(
    r"^(unistd|fcntl|dlfcn|dirent|poll|signal|spawn|termios|pwd|grp|pthread|sched|semaphore|"
    r"syslog|glob|wordexp|netdb|ifaddrs|langinfo|iconv|utime|link|elf|"
    r"windows|winbase|winuser|winreg|winhttp|wininet|winsock2?|ws2tcpip|shlobj|shellapi|"
    r"objbase|oleauto|ole2|commdlg|commctrl|tlhelp32|psapi|io|direct|process)\.h$"
    r"|^(sys|arpa|netinet|linux|asm|bits)/")
# Where the OS is called: the real services, and programs that test or measure them.
OS_FOLDERS = ("platform/posix/", "platform/win32/", "platform/gtk/", "tests/", "bench/", "fuzz/",
              "build")
def sources(root, folder):
    path = os.path.join(root, folder)
    for dirpath, _, names in os.walk(path):
        for name in sorted(names):
            if name.endswith((".h", ".cc")):
                yield os.path.relpath(os.path.join(dirpath, name), root)


def includes(root, rel):
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def unit(rel):
    return os.path.splitext(rel)[0]


def main():
    root = sys.argv[1]
    problems = []
    for folder, allowed in LAYERS.items():
        for rel in sources(root, folder):
            if os.path.dirname(rel) != folder:
                continue
            for inc in includes(root, rel):
                inc_folder = os.path.dirname(inc)
                if inc_folder == folder or inc_folder in allowed:
                    continue
                if inc_folder.split("/")[0] in BASE:
                    continue
                problems.append(f"{rel}: includes {inc}, which is not below {folder}")

    for top in CYCLE_ROOTS:
        for rel in sources(root, top):
            if rel.startswith(XML_USERS):
                continue
            for inc in includes(root, rel):
                if os.path.dirname(inc) == XML_FOLDER:
                    problems.append(f"{rel}: includes {inc}; only {', '.join(XML_USERS)} "
                                    "may reach the XML libraries")

    for dirpath, dirnames, names in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        dirnames[:] = [d for d in dirnames if not d.startswith(".")]
        for name in sorted(names):
            if not name.endswith((".h", ".cc", ".c")):
                continue
            rel = os.path.normpath(os.path.join(rel_dir, name))
            if rel.startswith(OS_FOLDERS):
                continue
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                for inc in SYSTEM_INCLUDE.findall(f.read()):
                    if OS_HEADERS.search(inc):
                        problems.append(f"{rel}: includes <{inc}>, a system header: call the "
                                        "OS through platform/")

    graph = {}
    for top in CYCLE_ROOTS:
        for rel in sources(root, top):
            u = unit(rel)
            graph.setdefault(u, set())
            for inc in includes(root, rel):
                if os.path.exists(os.path.join(root, inc)) and unit(inc) != u:
                    graph[u].add(unit(inc))
    state = {}
    stack = []

    def visit(u):
        state[u] = 1
        stack.append(u)
        for v in sorted(graph.get(u, ())):
            if state.get(v) == 1:
                cycle = stack[stack.index(v):] + [v]
                problems.append("include cycle: " + " -> ".join(cycle))
            elif v not in state:
                visit(v)
        stack.pop()
        state[u] = 2

    sys.setrecursionlimit(10000)
    for u in sorted(graph):
        if u not in state:
            visit(u)

    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        return 1
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
