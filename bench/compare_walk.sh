#!/usr/bin/env bash
# The depot walk (bench/depot_fps.sh) of two builds side by side: rounds of
# A then B under the same pinning, the same walk script (this tree's) and
# the same window, then each build's median frame time over its rounds and
# the ratio B / A. A frame time is 1000 / the walk's average frame rate (the
# rate lines each cover two seconds, so their mean is frames over time).
#
#   bench/compare_walk.sh BUILD-A BUILD-B
#
# BUILD-A and BUILD-B are Release trees with the game built in them, e.g. an
# older commit's in a worktree of its own beside this tree's build/bench.
# ROUNDS (default 5) rounds, CPUS and PERF as for depot_fps.sh (PERF 3 waits
# for the GPU around each pass and so slows the frame: compare at one level).
# Each run's printout (with the renderer's passes) and the game's output
# (a1.txt, a1.output.txt, ...) are kept in OUT (default a new folder under
# TMPDIR, named at the end).
#
# WALK (default depot) picks the walk as for depot_fps.sh, and WALK_B
# (default WALK) B's walk: the ridge walk against the depot walk on one
# build in the same run is
#
#   WALK_B=ridge bench/compare_walk.sh build/bench build/bench
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
  echo "usage: bench/compare_walk.sh BUILD-A BUILD-B" >&2
  exit 2
fi
A=$(realpath "$1")
B=$(realpath "$2")
WALK=${WALK:-depot}
WALK_B=${WALK_B:-$WALK}
if [ "$A" = "$B" ] && [ "$WALK" = "$WALK_B" ]; then
  echo "compare_walk: the two builds are one folder ($A): each run would replace the other's run folder" >&2
  exit 2
fi
ROUNDS=${ROUNDS:-5}
export CPUS=${CPUS:-2,3} PERF=${PERF:-2}
OUT=${OUT:-$(mktemp -d "${TMPDIR:-/tmp}/cindervale-walk.XXXXXX")}
mkdir -p "$OUT"

# One walk of a build: its printout kept, its frame time in ms on stdout.
walk() {
  local build=$1 log=$2 which=$3 fps
  if ! WALK=$which bench/depot_fps.sh "$build" >"$log" 2>&1; then
    echo "compare_walk: the walk of $build failed; see $log" >&2
    tail -n 5 "$log" >&2
    exit 1
  fi
  cp "$build/${which}_fps_run/output.txt" "${log%.txt}.output.txt"
  fps=$(awk '/^  average fps/ { print $3 }' "$log")
  awk -v fps="$fps" 'BEGIN { if (fps + 0 <= 0) exit 1; printf "%.2f\n", 1000 / fps }' || {
    echo "compare_walk: no frame rate in $log" >&2
    exit 1
  }
}

TIMES_A=() TIMES_B=()
for ((round = 1; round <= ROUNDS; ++round)); do
  TIMES_A+=("$(walk "$A" "$OUT/a$round.txt" "$WALK")")
  TIMES_B+=("$(walk "$B" "$OUT/b$round.txt" "$WALK_B")")
  printf "round %d: A %s ms  B %s ms\n" "$round" "${TIMES_A[-1]}" "${TIMES_B[-1]}"
done

median() { printf "%s\n" "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
MEDIAN_A=$(median "${TIMES_A[@]}")
MEDIAN_B=$(median "${TIMES_B[@]}")
# On a shared machine other work slows some rounds: the fastest round of each
# and the median of the rounds' own ratios say how far that moved the figure.
RATIOS=()
for ((i = 0; i < ROUNDS; ++i)); do
  RATIOS+=("$(awk -v a="${TIMES_A[i]}" -v b="${TIMES_B[i]}" 'BEGIN { printf "%.4f\n", b / a }')")
done
FASTEST_A=$(printf "%s\n" "${TIMES_A[@]}" | sort -g | head -n 1)
FASTEST_B=$(printf "%s\n" "${TIMES_B[@]}" | sort -g | head -n 1)
echo "1280x720, cpus $CPUS, perf level $PERF, $ROUNDS rounds (printouts in $OUT)"
echo "  A $WALK walk, $A: median frame $MEDIAN_A ms, fastest round $FASTEST_A ms"
echo "  B $WALK_B walk, $B: median frame $MEDIAN_B ms, fastest round $FASTEST_B ms"
awk -v a="$MEDIAN_A" -v b="$MEDIAN_B" -v fa="$FASTEST_A" -v fb="$FASTEST_B" -v r="$(median "${RATIOS[@]}")" \
  'BEGIN { printf "  B / A = %.3f (medians)   %.3f (fastest rounds)   %.3f (median of the rounds'"'"' ratios)\n", b / a, fb / fa, r }'
