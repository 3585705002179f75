#!/usr/bin/env python3
"""Runs the scenario host of the Linux build and, under Wine, the one of the Windows build on the
same guide and feed, and checks that every meter text is the same, and that every dialog was
shown and saved as a PNG picture.

The guide is written once, around the current time, by the project's stand-in grabber; the two
runs follow each other, so a minute that turns between them can change a progress meter: then
both run again, up to three times.
"""
import argparse
import os
import shutil
import subprocess
import sys


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def texts(output):
    return [line for line in output.splitlines()
            if not line.startswith("picture ") and not line.startswith("DELREGKEY")
            and not line.startswith("no dialog")]


def main():
    parser = argparse.ArgumentParser()
    for name in ("linux-host", "linux-plugins", "wine", "windows-host", "windows-plugins", "work",
                 "grabber", "feed", "pictures"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    if not os.path.exists(args.linux_host):
        print("no Linux scenario host at %s: build the Linux tree first" % args.linux_host)
        return 1
    shutil.rmtree(args.work, ignore_errors=True)
    shutil.rmtree(args.pictures, ignore_errors=True)
    os.makedirs(args.work)
    os.makedirs(args.pictures)
    guide = os.path.join(args.work, "guide-source.xml")
    subprocess.run([sys.executable, args.grabber, "--output", guide], check=True,
                   env=dict(os.environ, STAND_IN_GRABBER_PAUSE="0"))

    for attempt in range(3):
        linux = subprocess.run(
            [args.linux_host, args.linux_plugins, os.path.join(args.work, "linux"), guide,
             args.feed], capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
        pictures = [windows_path(args.pictures)] if attempt == 0 else []
        windows = subprocess.run(
            [args.wine, args.windows_host, windows_path(args.windows_plugins),
             windows_path(os.path.join(args.work, "windows")), windows_path(guide),
             windows_path(args.feed)] + pictures,
            capture_output=True, timeout=240, stdin=subprocess.DEVNULL)
        linux_out = linux.stdout.decode("latin-1")
        windows_out = windows.stdout.decode("latin-1")
        if attempt == 0:
            print(windows_out)
            windows_first = windows
        if linux.returncode != 0:
            print("Linux host failed (%d): %s" % (linux.returncode, linux.stderr.decode("latin-1")))
            return 1
        if windows.returncode != 0:
            print("Windows host failed (%d): %s" %
                  (windows.returncode, windows.stderr.decode("latin-1")))
            return 1
        if texts(linux_out) == texts(windows_out):
            break
        print("texts differ (attempt %d):" % (attempt + 1))
        for a, b in zip(texts(linux_out), texts(windows_out)):
            mark = "  " if a == b else "!="
            print("%s linux   %s\n%s windows %s" % (mark, a, mark, b))
    else:
        return 1

    lines = texts(linux_out)
    print("%d meter texts alike on both systems" % len(lines))
    if len(lines) < 10 or any(line.endswith("=") for line in lines):
        print("a meter has no text")
        return 1
    names = sorted(os.listdir(args.pictures))
    print("pictures: %s" % ", ".join(names))
    for dialog in ("guide-configuration", "show-meter", "progress-meter", "programme-search",
                   "news-disk-cache", "news-settings"):
        path = os.path.join(args.pictures, dialog + "-1.png")
        if not os.path.exists(path):
            print("no picture of %s" % dialog)
            return 1
        with open(path, "rb") as picture:
            if picture.read(8) != b"\x89PNG\r\n\x1a\n":
                print("%s is no PNG" % path)
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
