#!/usr/bin/env bash
# The soak run: the ridge's battle played over and over, headless, for a
# given number of minutes of wall-clock time. An input script (written here)
# plays one round of about 50 seconds of play in a loop: god mode on and the
# magazines full, a walk into the guard post's sight, bursts of fire, a walk
# north past the drilled riflemen and east to the fighters by the hut (so
# that every soldier of the level is drawn into the fight), the brains
# listed, and the ridge loaded again for the next round. It prints
#   - the game's resident memory (VmRSS) every minute, and how far the later
#     samples drift from the one at a third of the run (the goal over 30
#     minutes: the last ten within 2 % of the tenth minute's);
#   - frame-time percentiles (50, 90, 99 and the worst frame) over the
#     run's two-second frame-rate lines (each line's mean frame time; the
#     worst frame is the least "lowest fps" of all lines);
#   - the error log's line count, with and without the message table's
#     notices, and the sanitizer reports found in the output (a sanitizer
#     build prints them; a Release build none).
# Not run by the tests.
#
#   bench/soak.sh [minutes] [build-folder]    (defaults: 30, build/bench, a Release tree)
#
# Pass a sanitizer build's folder (e.g. build/test) for the sanitizer run.
# CPUS picks the cores (default 2,3). The game runs in
# <build-folder>/soak_run/, which keeps its output, logs and the script.
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE=$(pwd)
MINUTES=${1:-30}
BUILD=${2:-build/bench}
CPUS=${CPUS:-2,3}
LEVEL=base/level/demo/ridge/ridge.hab

. bench/game_folder.sh
build_bench_game "$BUILD"

# The game's own folder, with a small window: the software renderer's cost
# is not what is soaked.
RUN="$BUILD/soak_run"
make_game_folder "$BUILD" "$RUN" 480 270

# One round of play, repeated with its times shifted: more rounds than the
# run can play (play time never runs ahead of the wall clock).
ROUND=50
ROUNDS=$(( MINUTES * 60 / ROUND + 2 ))
SCRIPT="$RUN/soak.script"
{
  echo "# The soak's rounds on the ridge (bench/soak.sh), $ROUNDS rounds of $ROUND s."
  for (( r = 0; r < ROUNDS; ++r )); do
    awk -v base=$(( r * ROUND )) -v level="$LEVEL" '{ $1 = $1 + base; print }' <<'EOF'
0.5 console set god 1
0.6 console ammo
1.0 down w
1.0 down d
5.4 up w
5.4 up d
6.0 down leftMouse
6.4 up leftMouse
7.5 down leftMouse
7.9 up leftMouse
8.5 down r
8.7 up r
9.0 console ai.brains
10.0 down a
16.0 up a
16.5 look 480 0
17.0 down leftMouse
17.4 up leftMouse
18.5 look -960 0
19.0 down w
25.0 up w
25.5 down leftMouse
25.9 up leftMouse
27.0 down leftMouse
27.4 up leftMouse
28.0 console ai.brains
29.0 look 480 0
30.0 down s
34.0 up s
35.0 down leftMouse
35.4 up leftMouse
36.0 down r
36.2 up r
44.0 console objectstats
44.5 console memstats
47.0 console load LEVEL
EOF
  done
} | sed "s|LEVEL|$LEVEL|" >"$SCRIPT"
SCRIPT=$(realpath "$SCRIPT")

(
  cd "$RUN"
  # A sanitizer build leaves the GL and sound drivers' own leaks out, as
  # the tests do.
  SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 \
    LSAN_OPTIONS=suppressions=$SOURCE/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
    taskset -c "$CPUS" ./cindervale -inputscript "$SCRIPT" "$LEVEL" >output.txt 2>&1 &
  echo $! >game.pid
  wait
) &
RUNNER=$!
sleep 2
PID=$(cat "$RUN/game.pid")

printf 'soak: the ridge battle for %s minutes (%s), pid %s\n' "$MINUTES" "$BUILD" "$PID"
RSS=()
for (( minute = 1; minute <= MINUTES; ++minute )); do
  sleep 60
  if ! kill -0 "$PID" 2>/dev/null; then
    echo "soak: the game ended after $(( minute - 1 )) minutes"
    break
  fi
  kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$PID/status")
  RSS+=("$kb")
  printf 'minute %3d  rss %8d kB  errors %d\n' "$minute" "$kb" "$(wc -l <"$RUN/game_error.log" 2>/dev/null || echo 0)"
done
# SIGTERM ends the game as closing the window does: a clean shut-down, so
# that a sanitizer build reports its leaks.
kill -TERM "$PID" 2>/dev/null || true
wait "$RUNNER" 2>/dev/null || true

# Memory: the samples after a third of the run against the sample there
# (for 30 minutes: minutes 11-30 against minute 10).
if (( ${#RSS[@]} >= 3 )); then
  anchor=$(( ${#RSS[@]} / 3 ))
  (( anchor < 1 )) && anchor=1
  printf '%s\n' "${RSS[@]}" | awk -v anchor="$anchor" '
    { rss[NR] = $1 }
    END {
      base = rss[anchor]; lo = 0; hi = 0
      for (i = anchor + 1; i <= NR; ++i) {
        d = 100.0 * (rss[i] - base) / base
        if (d < lo) lo = d
        if (d > hi) hi = d
      }
      printf "memory: minute %d %d kB; minutes %d-%d within %+.2f %% .. %+.2f %% of it; last %d kB\n",
             anchor, base, anchor + 1, NR, lo, hi, rss[NR]
    }'
fi

awk '
  /^[0-9.e+-]+ fps\t/ {
    if ($1 > 0) ms[++n] = 1000.0 / $1
    if ($3 > 0 && (lowest == "" || $3 < lowest)) lowest = $3
  }
  END {
    if (n == 0) { print "frames: no frame-rate lines"; exit }
    # Skip the first line: it covers the start-up and the first load.
    for (i = 2; i <= n; ++i) t[i - 1] = ms[i]
    m = n - 1; if (m < 1) { m = 1; t[1] = ms[1] }
    for (i = 2; i <= m; ++i) { v = t[i]; j = i - 1; while (j >= 1 && t[j] > v) { t[j + 1] = t[j]; --j } t[j + 1] = v }
    p50 = t[int(0.50 * (m - 1)) + 1]; p90 = t[int(0.90 * (m - 1)) + 1]; p99 = t[int(0.99 * (m - 1)) + 1]
    printf "frame time (ms, %d two-second windows): p50 %.1f  p90 %.1f  p99 %.1f  worst frame %.1f (loads included)\n",
           m, p50, p90, p99, (lowest > 0 ? 1000.0 / lowest : 0)
  }' "$RUN/output.txt"

ERRORS=$(wc -l <"$RUN/game_error.log" 2>/dev/null || echo 0)
OWN=$(grep -v -e '^CLEARING MESSAGE TRANSLATION TABLE$' -e '^LOADING MESSAGE TRANSLATION: ' \
  "$RUN/game_error.log" 2>/dev/null | wc -l || true)
echo "error log: $ERRORS lines, $OWN besides the message table's notices"
if (( OWN > 0 )); then
  grep -v -e '^CLEARING MESSAGE TRANSLATION TABLE$' -e '^LOADING MESSAGE TRANSLATION: ' "$RUN/game_error.log" |
    sort | uniq -c | sort -rn | head -10
fi
REPORTS=$(grep -c -E 'ERROR: (Address|Leak|Memory|Thread)Sanitizer|runtime error:' "$RUN/output.txt" || true)
echo "sanitizer reports: $REPORTS"
grep -E -A3 'ERROR: (Address|Leak|Memory|Thread)Sanitizer|runtime error:|^SUMMARY: ' "$RUN/output.txt" | head -20 || true
ROUNDS_PLAYED=$(grep -c 'Loading file' "$RUN/output.txt" || true)
echo "rounds played: $(( ROUNDS_PLAYED + 1 ))"
