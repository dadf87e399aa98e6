#!/usr/bin/env bash
# Fuzzes every harness for a while: fuzz/run.sh [seconds per harness, 60]
# [names ...]; with names (level, wav, ...) only those harnesses.
#
# Runs the fuzz_* programs of the build (CINDERVALE_FUZZ_BUILD, default
# build/test), FUZZ_JOBS at a time (default: the number of cores), each over
# its corpus and its regression inputs. New inputs that reach new code are
# kept in <build>/fuzz/work/<name>/; whatever crashes, leaks, hangs or runs out
# of memory is written to <build>/fuzz/findings/<name>/. Prints one line per
# harness and fails when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=${CINDERVALE_FUZZ_BUILD:-build/test}
# Absolute folders: a harness may move into a folder of its own while it
# starts, and libFuzzer reads its corpus folders after that.
build=$(realpath "$build")
jobs=${FUZZ_JOBS:-$(nproc)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

harnesses=()
if [ $# -gt 0 ]; then
  for name in "$@"; do
    harnesses+=("fuzz_${name#fuzz_}")
  done
else
  for program in "$build"/fuzz/fuzz_*; do
    [ -x "$program" ] && harnesses+=("$(basename "$program")")
  done
fi
if [ ${#harnesses[@]} -eq 0 ]; then
  echo "fuzz/run.sh: no fuzz_* programs in $build/fuzz (configure with -DCINDERVALE_FUZZ=ON)" >&2
  exit 1
fi

one() {
  local program=$1 seconds=$2 build=$3
  local name=${program#fuzz_}
  local work=$build/fuzz/work/$name findings=$build/fuzz/findings/$name
  rm -rf "$findings"
  local regressions=$PWD/fuzz/regressions/$name
  mkdir -p "$work" "$findings" "$build/fuzz/corpus/$name" "$regressions"
  # libFuzzer ends a run once more than -max_total_time whole seconds have
  # passed since it started, a second later than the time given; a harness
  # is given a second less, so that it runs the seconds asked for (a limit
  # of 0 is none: one second stays two).
  local limit=$((seconds > 1 ? seconds - 1 : 1))
  "$build/fuzz/$program" -max_total_time="$limit" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "$build/fuzz/corpus/$name" "$regressions" >"$build/fuzz/$name.log" 2>&1 || true
  local runs corpus found
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz/$name.log" | tail -1)
  corpus=$(find "$work" "$build/fuzz/corpus/$name" -type f | wc -l)
  # A slow unit is only a note (a starved process can take seconds over
  # one: a record may ask for a million plants, built twice under the
  # sanitizers); an input that hangs past the 30 s timeout is written as
  # timeout-*.
  found=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
  # A harness that never got to fuzzing (it could not open its folders,
  # or died before its first input) is a finding too, not a quiet pass.
  if [ -z "$runs" ] && [ "$found" -eq 0 ]; then
    cp "$build/fuzz/$name.log" "$findings/did-not-run.log"
    found=1
  fi
  printf '%-24s %10s executions  corpus %5d  findings %d\n' "$program" "${runs:-?}" "$corpus" "$found"
}
export -f one

printf '%s\n' "${harnesses[@]}" | xargs -P "$jobs" -I{} bash -c 'one "$@"' _ {} "$seconds" "$build"

total=$(find "$build/fuzz/findings" -type f ! -name 'slow-unit-*' 2>/dev/null | wc -l)
if [ "$total" -ne 0 ]; then
  echo "fuzz/run.sh: $total finding(s):" >&2
  find "$build/fuzz/findings" -type f ! -name 'slow-unit-*' >&2
  echo "(each harness's log is $build/fuzz/<name>.log)" >&2
  exit 1
fi
