#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: a normal build and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer; then the Windows DLLs' tests under Wine. All
# always run; any failure or sanitizer report fails the run, after a summary of every step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Everything missing is named (as root: installed) before any build, so that a user who is not
# root runs the printed lines once, not again when the Windows step comes after the Linux half.
ready=0
"$root/scripts/install-deps.sh" tests || ready=1
if ! "$root/scripts/install-windows-deps.sh"; then
  # As root, a failed install fails the Windows step alone, which tries it again.
  [ "$(id -u)" -eq 0 ] || ready=1
fi
[ "$ready" -eq 0 ] || exit 1
jobs="$(nproc 2>/dev/null || echo 2)"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_odr_violation=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# Every step runs even when an earlier one failed, so that a failure in the normal build does
# not hide what the sanitizer build finds; the summary at the end names each step's outcome.
results=()
failed=0
step() {
  local name="$1"
  shift
  echo "== $name"
  if "$@"; then
    results+=("passed  $name")
  else
    results+=("FAILED  $name")
    failed=1
  fi
}

run_suite() {
  local folder="$1"
  shift
  "$root/scripts/build.sh" "$folder" -DMETERS_TESTS=ON "$@" || return 1
  # One X server for the whole run: the dialog tests need a display.
  (cd "$folder" && xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure -j "$jobs" --timeout 300)
}

clock_moved() {
  # Tests take file times from their own clock; the system clock a year behind or ahead must not
  # matter. Only the date moves: libfaketime's moved monotonic clock breaks the C library's waits
  # until a monotonic moment (a condition variable's, a sleep's), which no user's clock does.
  [ -d "$root/build/tests" ] || return 1
  local ok=0 offset
  for offset in -365d +365d; do
    echo "-- the clock moved by $offset"
    (cd "$root/build" && FAKETIME_DONT_FAKE_MONOTONIC=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
      faketime -f "$offset" ctest -j "$jobs" --timeout 300 --output-on-failure) || ok=1
  done
  return "$ok"
}

whole_and_shuffled() {
  # ctest runs each test alone; a test that leans on or spoils another's process state shows
  # only when each test program runs whole, in an order of its own.
  local program ok=0 seed
  seed="$(date +%s)"
  for program in "$root"/build/tests/tests_*; do
    [ -x "$program" ] || continue
    echo "-- $(basename "$program") --gtest_shuffle --gtest_random_seed=$((seed % 99999 + 1))"
    xvfb-run -a -s "-screen 0 1280x1024x24" "$program" --gtest_shuffle \
      --gtest_random_seed=$((seed % 99999 + 1)) --gtest_brief=1 || ok=1
  done
  return "$ok"
}

step "normal build" run_suite "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMETERS_BENCH=ON
step "the whole suite with the clock a year behind and a year ahead" clock_moved
step "each test program whole and shuffled" whole_and_shuffled
step "sanitizer build" run_suite "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug \
  -DMETERS_SANITIZE=ON -DMETERS_BENCH=OFF
# Both plug-ins busy at once in a ThreadSanitizer build of meterhost: no report allowed.
step "ThreadSanitizer scenario" timeout 1200 "$root/scripts/tsan.sh" "$root/build-tsan"
# The 32-bit Windows DLLs, cross-built and tested under Wine; their meter texts are compared
# with the normal build's, so this step comes after it.
step "Windows build under Wine" "$root/scripts/test-windows.sh" "$root/build-windows"

echo "== summary"
printf '  %s\n' "${results[@]}"
exit "$failed"
