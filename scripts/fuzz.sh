#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang 14 (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target for SECONDS (default 60), all at once, one
# process each. Fails when any target finds a crash, a sanitizer report, a broken invariant, a
# leak or a time-out; the input is then in build-fuzz/findings/.
#   fuzz.sh [SECONDS]    FUZZ_TARGETS="markup jet_sql" runs only those; FUZZ_BUILD_DIR moves
#                        build-fuzz.
# New inputs that reach new code collect in build-fuzz/corpus/ (the committed seeds in
# fuzz/corpus/ are only read), so a later run goes on from there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
"$root/scripts/install-deps.sh" fuzz
folder="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMETERS_FUZZ=ON -DMETERS_TESTS=OFF -DMETERS_BENCH=OFF >/dev/null
cmake --build "$folder" -j "${FUZZ_BUILD_JOBS:-8}" >/dev/null

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_odr_violation=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for source in "$root"/fuzz/*_fuzz.cc; do
    name="$(basename "$source" .cc)"
    targets+=("${name%_fuzz}")
  done
fi

mkdir -p "$folder/findings" "$folder/logs"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$folder/corpus/$target"
  # Each target runs in a folder of its own: libFuzzer's own files stay out of the tree.
  (cd "$folder/logs" && exec "$folder/fuzz/${target}_fuzz" -max_total_time="$seconds" \
    -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$folder/findings/$target-" \
    "$folder/corpus/$target" "$root/fuzz/corpus/$target") >"$folder/logs/$target.log" 2>&1 &
  pids+=("$!")
done

failed=0
printf '%-14s %10s %8s %8s %8s  %s\n' target execs/s cov ft corpus result
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  log="$folder/logs/$target.log"
  if wait "${pids[$i]}"; then result=ok; else result="FINDING (see $log)"; failed=1; fi
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  last="$(grep -E '^#[0-9]+' "$log" | tail -1 || true)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  corpus="$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$last")"
  rate="$(( ${runs:-0} / (seconds > 0 ? seconds : 1) ))"
  printf '%-14s %10s %8s %8s %8s  %s\n' "$target" "$rate" "${cov:--}" "${ft:--}" \
    "${corpus:--}" "$result"
done
exit "$failed"
