#!/usr/bin/env python3
"""A stand-in XMLTV grabber for demos and trials.

Usage: stand_in_grabber.py [anything ...] --output FILE   (or FILE as the last argument)

After a short pause (STAND_IN_GRABBER_PAUSE seconds, 2 by default) it writes an XMLTV guide
with a few channels and shows around the current local time into FILE, UTF-8 encoded. The file
is replaced atomically, so a reader sees either the old guide or the whole new one.
"""

import datetime
import os
import select
import sys
import tempfile
import time
from xml.sax.saxutils import escape, quoteattr

CHANNELS = [
    ("eins.stand-in", "Erstes Programm"),
    ("sued.stand-in", "S\u00fcdwelle"),
    ("kultur.stand-in", "Kulturkanal"),
]

# title, sub-title, description, category, minutes
SHOWS = [
    ("Nachrichten", "", "Aktuelles aus aller Welt.", "Nachrichten", 15),
    ("M\u00e4rchenwald", "Der gr\u00fcne Zwerg", "Ein M\u00e4rchen f\u00fcr Gro\u00df und Klein.",
     "Kinder", 45),
    ("Gr\u00fc\u00dfe aus K\u00f6ln", "", "Reportage \u00fcber Stra\u00dfen und Pl\u00e4tze.",
     "Dokumentation", 30),
    ("Fu\u00dfball live", "Halbfinale", "\u00dcbertragung mit Vor- und Nachbericht.", "Sport",
     105),
    ("\u00c4rger im B\u00fcro", "Folge 12", "Kom\u00f6die in zw\u00f6lf Teilen.", "Serie", 25),
    ("Wetter", "", "Die Aussichten f\u00fcr morgen.", "Nachrichten", 10),
    ("Sp\u00e4tfilm: Der Schl\u00fcssel", "", "Kriminalfilm, Deutschland 1998.", "Spielfilm", 95),
]


def output_path(arguments):
    """The file after --output, else the last argument; None without arguments."""
    for index, argument in enumerate(arguments):
        if argument == "--output" and index + 1 < len(arguments):
            return arguments[index + 1]
        if argument.startswith("--output="):
            return argument[len("--output="):]
    return arguments[-1] if arguments else None


def pause_seconds():
    text = os.environ.get("STAND_IN_GRABBER_PAUSE", "2")
    try:
        value = float(text)
    except ValueError:
        return 2.0
    return min(max(value, 0.0), 3600.0)


def wait(seconds):
    # A relative wait where select takes no sockets: time.sleep waits until a moment of the
    # monotonic clock, which a clock moved for a test (faketime) can make an invalid one.
    if os.name == "posix":
        select.select([], [], [], seconds)
    else:
        time.sleep(seconds)


def stamp(moment):
    """XMLTV time: local digits and the zone offset."""
    return moment.strftime("%Y%m%d%H%M%S %z")


def guide_text(now):
    start_of_day = now.replace(minute=0, second=0, microsecond=0)
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<!DOCTYPE tv SYSTEM "xmltv.dtd">',
        '<tv generator-info-name="stand-in grabber">',
    ]
    for channel_id, name in CHANNELS:
        lines.append("  <channel id=%s>" % quoteattr(channel_id))
        lines.append("    <display-name>%s</display-name>" % escape(name))
        lines.append("  </channel>")
    for number, (channel_id, _) in enumerate(CHANNELS):
        # From three hours ago to a day ahead; each channel starts its list at another show.
        moment = start_of_day - datetime.timedelta(hours=3)
        end = start_of_day + datetime.timedelta(hours=24)
        index = number * 2
        while moment < end:
            title, sub_title, description, category, minutes = SHOWS[index % len(SHOWS)]
            stop = moment + datetime.timedelta(minutes=minutes)
            lines.append("  <programme start=%s stop=%s channel=%s>" %
                         (quoteattr(stamp(moment)), quoteattr(stamp(stop)),
                          quoteattr(channel_id)))
            lines.append('    <title lang="de">%s</title>' % escape(title))
            if sub_title:
                lines.append('    <sub-title lang="de">%s</sub-title>' % escape(sub_title))
            lines.append('    <desc lang="de">%s</desc>' % escape(description))
            lines.append('    <category lang="de">%s</category>' % escape(category))
            lines.append("  </programme>")
            moment = stop
            index += 1
    lines.append("</tv>")
    return "\n".join(lines) + "\n"


def write_atomically(path, text):
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix=".stand-in-", suffix=".xml", dir=folder)
    try:
        # mkstemp makes the file private; a guide is an ordinary file.
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(temporary, 0o666 & ~mask)
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            out.write(text)
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def main(arguments):
    path = output_path(arguments)
    if not path:
        print("stand_in_grabber: no output file given", file=sys.stderr)
        return 2
    wait(pause_seconds())
    now = datetime.datetime.now().astimezone()
    try:
        write_atomically(path, guide_text(now))
    except OSError as error:
        print("stand_in_grabber: cannot write %s: %s" % (path, error), file=sys.stderr)
        return 1
    print("stand_in_grabber: wrote %s" % path, file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
