#!/usr/bin/env bash
# A soak run: soak.sh [MINUTES] (10 by default). A host folder with 100 meters of every kind at
# 100 ms intervals (download, upcoming shows of both templates, the four progress figures, and
# news meters of all four styles over four sites), the stand-in grabber re-importing the guide
# every minute, and a feed server on 127.0.0.1 rotating good, broken, error and slow answers.
# Prints one line a minute (resident memory, descriptors, calls, longest call, zombies, meters
# showing a failure text) and a summary; fails on a zombie, on growth of memory or descriptors
# over 5 % from the first minute to the last, or on a call over 20 s.
# Uses the build folder $SOAK_BUILD (default build/, built by scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
minutes="${1:-10}"
build="${SOAK_BUILD:-$root/build}"
cmake --build "$build" -j "${SOAK_BUILD_JOBS:-8}" --target meterhost soak_host >/dev/null
work="$(mktemp -d /tmp/meters-soak-XXXXXX)"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

python3 "$root/bench/soak_feed_server.py" "$root/tests/data/feeds" "$work/port" &
server=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port="$(cat "$work/port")"

host="$build/meterhost"
folder="$work/host"
export STAND_IN_GRABBER_PAUSE=1
"$host" -f "$folder" init --grabber "$root/scripts/stand_in_grabber.py" >/dev/null
for s in 1 2 3 4; do "$host" -f "$folder" site add "feed$s" "http://127.0.0.1:$port/feed$s" >/dev/null; done
add() { "$host" -f "$folder" add -i 100 "$@" >/dev/null; }
for n in $(seq 100); do
  add -p tvguide -F Download "dl$n"
  add -p tvguide -F GetSendung "kurz$n" Sender=$((n % 3 + 1)) v=1 b=3 TP=1003 Template=Kurz
  add -p tvguide -F GetSendung "lang$n" Sender=$((n % 3 + 1)) v=1 b=3 TP=1004 Template=Lang
  add -p tvguide -F ShowInProgress "lauf$n" Sender=$((n % 3 + 1)) LZRZ=$((1014 + n % 4))
  site="feed$((n % 4 + 1))"
  common=(SiteName="$site" StartZeile=1 EndZeile=3 Refreshrate=1 FLTHTML=1 FLTHTMLCode=1)
  add -p news -F GetNews "news$n" SiteType=1003 Style=0 "${common[@]}"
  add -p news -F GetNews "ticker$n" SiteType=1003 Style=1011 "${common[@]}"
  add -p news -F GetNews "liste$n" SiteType=1003 Style=1012 "${common[@]}"
  add -p news -F GetNews "frei$n" SiteType=1004 KeyNode=item "Template=<title> (<category>)%l" \
    "${common[@]}"
done

echo "== soak: $("$host" -f "$folder" list | grep -c .) meters, $minutes min, feeds on port $port"
"$build/bench/soak_host" "$folder" "$build/plugins" "$minutes" | tee "$work/report"
python3 - "$work/report" <<'PY'
import sys
rows = [line.split() for line in open(sys.argv[1]).read().splitlines()[1:] if line.strip()]
first, last = rows[0], rows[-1]
rss0, rss1, fd0, fd1 = int(first[1]), int(last[1]), int(first[2]), int(last[2])
longest = max(float(r[4]) for r in rows)
zombies = sum(int(r[5]) for r in rows)
grabbed = sum(int(r[7]) for r in rows)
print(f"first minute: {rss0} KiB, {fd0} fds; last minute: {rss1} KiB, {fd1} fds; "
      f"longest call {longest:.0f} ms; zombies {zombies}; guide grabbed again in {grabbed} of "
      f"{len(rows)} minutes")
ok = rss1 <= rss0 * 1.05 and fd1 <= fd0 * 1.05 + 1 and longest <= 20000 and zombies == 0
print("soak: " + ("ok" if ok else "FAILED"))
sys.exit(0 if ok else 1)
PY
