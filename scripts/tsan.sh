#!/usr/bin/env bash
# ThreadSanitizer over meterhost with both plug-ins busy at once: a build with clang's TSan (the
# plug-ins take the runtime from meterhost, which loads them), then `meterhost files` on a host
# folder whose grabber writes a large guide, imported while a news meter's feed trickles in from
# a slow server on 127.0.0.1, and beside it a bar's `stream` of the news meter. Fails on any
# report, on a scenario that did not run through, and after TSAN_SCENARIO_SECONDS (180) of
# waiting.
#
#   scripts/tsan.sh [BUILD-FOLDER]     (default: build-tsan beside the sources)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-tsan}"
limit="${TSAN_SCENARIO_SECONDS:-180}"
jobs="$(nproc 2>/dev/null || echo 2)"

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMETERS_TSAN=ON -DMETERS_TESTS=OFF -DMETERS_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target meterhost Lumorav2.1 Rendel2

work="$(mktemp -d)"
server_pid=""
host_pid=""
stream_pid=""
cleanup() {
  [ -n "$host_pid" ] && kill -KILL "$host_pid" 2>/dev/null || true
  [ -n "$stream_pid" ] && kill -KILL "$stream_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

folder="$work/host"
out="$work/out"
mkdir -p "$folder/xmltv"
export HOST_REGISTRY="$work/registry.ini" XDG_CONFIG_HOME="$work/config" no_proxy=127.0.0.1
# Only GTK's and fontconfig's own reports would be suppressed; the scenario loads neither.
export TSAN_OPTIONS="log_path=$work/tsan second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"

# A grabber whose guide keeps the import busy for a while: 60 channels over three days.
cat >"$work/grabber.py" <<'EOF'
#!/usr/bin/env python3
import datetime, os, sys
path = sys.argv[sys.argv.index("--output") + 1]
now = datetime.datetime.now().astimezone().replace(minute=0, second=0, microsecond=0)
lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<tv>']
for c in range(60):
    lines.append('<channel id="c%d.tsan"><display-name>Kanal %d</display-name></channel>' % (c, c))
for c in range(60):
    moment = now - datetime.timedelta(days=1)
    for n in range(144):
        stop = moment + datetime.timedelta(minutes=30)
        lines.append('<programme start="%s" stop="%s" channel="c%d.tsan"><title>Sendung %d</title>'
                     '<desc>Folge %d auf Kanal %d.</desc></programme>'
                     % (moment.strftime("%Y%m%d%H%M%S %z"), stop.strftime("%Y%m%d%H%M%S %z"),
                        c, n, n, c))
        moment = stop
lines.append('</tv>')
with open(path + ".part", "w", encoding="utf-8") as f:
    f.write("\n".join(lines) + "\n")
os.replace(path + ".part", path)
EOF
chmod +x "$work/grabber.py"
echo '<!ELEMENT tv ANY>' >"$folder/xmltv/xmltv.dtd"

# A feed that trickles: each answer takes about ten seconds.
cat >"$work/server.py" <<'EOF'
import http.server, sys, time
items = "".join("<item><title>Meldung %d</title><description>Text %d</description></item>" % (i, i)
                for i in range(20))
body = ("<?xml version='1.0'?><rss version='2.0'><channel><title>Langsam</title>%s"
        "</channel></rss>" % items).encode()
class Slow(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/rss+xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        step = max(1, len(body) // 50)
        for i in range(0, len(body), step):
            self.wfile.write(body[i:i + step])
            self.wfile.flush()
            time.sleep(0.2)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Slow)
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
EOF
python3 "$work/server.py" "$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "tsan: the feed server did not start" >&2; exit 1; }
feed="http://127.0.0.1:$(cat "$work/port")/feed"

meterhost="$build/meterhost"
"$meterhost" init "$folder" --grabber "$work/grabber.py" --grabber-args '--output <$guide.xml>' \
  >/dev/null
"$meterhost" -f "$folder" site add Langsam "$feed" >/dev/null
"$meterhost" -f "$folder" add Laden -p tvguide -F Download -i 300 >/dev/null
"$meterhost" -f "$folder" add Jetzt -p tvguide -F GetSendung -i 500 Sender=1 TP=1003 v=1 b=2 \
  Template=Kurz \
  >/dev/null
"$meterhost" -f "$folder" add Rest -p tvguide -F ShowInProgress -i 500 Sender=2 LZRZ=1016 \
  >/dev/null
"$meterhost" -f "$folder" add Meldungen -p news -F GetNews -i 300 SiteName=Langsam SiteType=1003 \
  StartZeile=1 EndZeile=3 Style=1011 Refreshrate=1 >/dev/null

"$meterhost" -f "$folder" files "$out" 2>"$work/stderr" &
host_pid=$!
# A bar's stream of the news meter beside it: its writer thread and its loop.
"$meterhost" -f "$folder" stream Meldungen >"$work/stream.txt" 2>"$work/stream.err" &
stream_pid=$!
# Through when the import is done and the feed shown. The import is to finish while the first
# answer still trickles in, so that both libraries were in calls at once.
done=0
overlap=0
for _ in $(seq $((limit * 10))); do
  if [ "$overlap" = 0 ] && grep -q "Sendung" "$out/Jetzt.txt" 2>/dev/null; then
    grep -q "Meldung" "$out/Meldungen.txt" 2>/dev/null && overlap=late || overlap=1
  fi
  if [ "$overlap" != 0 ] && grep -q "Meldung" "$out/Meldungen.txt" 2>/dev/null; then
    done=1
    break
  fi
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
# A few more seconds with both libraries in calls, then the end by signal.
[ "$done" = 1 ] && sleep 6
kill -TERM "$host_pid" "$stream_pid" 2>/dev/null || true
code=0
wait "$host_pid" || code=$?
host_pid=""
stream_code=0
wait "$stream_pid" || stream_code=$?
stream_pid=""

reports="$(cat "$work"/tsan.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)"
echo "tsan: meterhost files exited with $code, stream with $stream_code;" \
  "$reports ThreadSanitizer reports"
cat "$work"/tsan.* 2>/dev/null | head -200 || true
if [ "$done" != 1 ]; then
  echo "tsan: the scenario did not run through within $limit s" >&2
  head -20 "$work/stderr" >&2 || true
  for file in "$out"/*.txt; do [ -f "$file" ] && { echo "$file:"; cat "$file"; }; done >&2
  exit 1
fi
if [ "$overlap" != 1 ]; then
  echo "tsan: the import ended after the feed had come: the libraries were not busy at once" >&2
  exit 1
fi
if ! grep -q "Meldung" "$work/stream.txt"; then
  echo "tsan: the stream wrote no line of the feed" >&2
  exit 1
fi
[ "$reports" = 0 ] && [ "$code" = 0 ] && [ "$stream_code" = 0 ]
