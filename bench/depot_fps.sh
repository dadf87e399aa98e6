#!/usr/bin/env bash
# The depot's frame rate: the game plays a scripted 30-second walk through
# the first demo level (bench/depot_walk.script) at 1280 x 720 on Mesa's
# software renderer, pinned to two cores with two rasteriser threads, and
# prints
#   - the average and the lowest frames per second of the walk, from the
#     frame-rate lines the kernel writes every 2 seconds ("A fps  B lowest
#     fps"): the mean of the A's and the least B;
#   - the worst frame and the median frame of the walk, and the worst over
#     the median, from the level's first picture on (after its white start
#     frames): each frame's time from swap to swap, printed into the game's
#     output as "frame<tab>ms" lines by bench/support/FrameTimes.cpp, a
#     library preloaded into the game;
#   - the share of the frame the performance display gives the world's
#     passes ("World"), the visible sets ("vis") and the renderer ("Render"),
#     and each of the renderer's passes (timed by GL timer queries where the
#     driver has them, else by the CPU clock, as the last column says), the
#     mean of its printouts during the walk.
# Not run by the tests.
#
#   bench/depot_fps.sh [build-folder]      (default build/bench, a Release tree)
#
# WALK (default depot) picks the walk: depot, or ridge for 30 seconds into the
# ridge's fight (bench/ridge_walk.script: the guard post firing, trees, grass,
# the pond and the soldiers on screen).
# CPUS picks the two cores (default 2,3). PERF (default 2) is the display's
# level during the walk: 2 leaves the frame as it is and times the renderer's
# passes with GL timer queries where they can be trusted, else by the CPU
# clock alone (marked "cpu": the CPU only hands the work over); 3 waits for
# the GPU around each pass, so that each is timed whole, but the frame rate
# then drops by the lost overlap. The game runs in
# <build-folder>/<walk>_fps_run/, which keeps its output and logs.
# COLD=1 gives the driver an empty shader cache of its own in that folder
# (MESA_SHADER_CACHE_DIR), as on a machine that never ran the game: every
# program the driver makes is then made during the walk.
#
# A walk that went astray (a changed level, turn or speed leaving the player
# facing a wall) would time the wrong picture, so the walk's script marks
# checkpoints: each "console loc" step is followed by a line
#   # at T s the player stands within R ft of x X, z Z (where)
# and once the figures are printed, each place the game printed is checked
# against its line, in order; a checkpoint missed or not reached fails the
# run (exit 1) after the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/bench}
CPUS=${CPUS:-2,3}
PERF=${PERF:-2}
WALK=${WALK:-depot}
COLD=${COLD:-0}
case "$WALK" in
  depot) LEVEL=base/level/demo/depot/depot.hab ;;
  ridge) LEVEL=base/level/demo/ridge/ridge.hab ;;
  *)
    echo "depot_fps: no walk named $WALK (depot, ridge)" >&2
    exit 2
    ;;
esac

. bench/game_folder.sh
build_bench_game "$BUILD"

RUN="$BUILD/${WALK}_fps_run"
make_game_folder "$BUILD" "$RUN" 1280 720

SCRIPT=$RUN/${WALK}_walk.script
sed -E "s/^(0\.0 console set perf ).*/\1$PERF/" "bench/${WALK}_walk.script" >"$SCRIPT"
SCRIPT=$(realpath "$SCRIPT")

# The frame-time recorder, built beside the game when its source is newer.
FRAME_TIMES=$(realpath "$BUILD")/frame_times.so
if [ ! -f "$FRAME_TIMES" ] || [ bench/support/FrameTimes.cpp -nt "$FRAME_TIMES" ]; then
  c++ -std=c++17 -O2 -shared -fPIC -o "$FRAME_TIMES" bench/support/FrameTimes.cpp -ldl
fi
SHADER_CACHE=${MESA_SHADER_CACHE_DIR:-}
if [ "$COLD" = 1 ]; then
  SHADER_CACHE=$(realpath "$RUN")/shader_cache
  rm -rf "$SHADER_CACHE"
  mkdir -p "$SHADER_CACHE"
fi
(
  cd "$RUN"
  if [ -n "$SHADER_CACHE" ]; then export MESA_SHADER_CACHE_DIR=$SHADER_CACHE; fi
  SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 \
    LD_PRELOAD="$FRAME_TIMES" taskset -c "$CPUS" ./cindervale -inputscript "$SCRIPT" "$LEVEL" >output.txt 2>&1
)

# Between the script's first and last print: the walk. The kernel's first
# line after the walk begins still covers the level's loading and is left
# out; so are printouts of the display before its first 32-frame window.
awk '
  # The frames from the level'"'"'s first picture to the end of the walk.
  /^frame\t/ && !ended { frameMs[++frames] = $2 + 0; if ($2 + 0 > worst) worst = $2 + 0 }
  /input script> print walk ends/ { ended = 1 }
  /input script> print walk begins/ { walking = 1; skip = 1; next }
  /input script> print walk ends/ { walking = 0 }
  !walking { next }
  /^[0-9.e+-]+ fps\t/ {
    if (skip) { skip = 0; next }
    fps += $1; lines++
    if (lowest == "" || $3 < lowest) lowest = $3
  }
  # "perf.print: perf: 4.5 fps", then rows "perf: World<tab>12.5 ms<tab>40.1 %".
  /input script> perf.print: perf: / { counted = ($5 > 0); if (counted) { prints++; rate += $5 } }
  counted && /^perf: World\t/ { world += $3; worldShare += $5 }
  counted && /^perf:   vis\t/ { vis += $3; visShare += $5 }
  counted && /^perf: Render\t/ { render += $3; renderShare += $5 }
  # The passes of the renderer: "perf:   dyn light<tab>9.1 ms<tab>20.3 %<tab>gpu",
  # the last column saying whether timer queries or the CPU clock timed it.
  counted && /\t(gpu|cpu)$/ {
    split($0, f, "\t"); name = substr(f[1], 9)
    if (!(name in passMs)) order[++passes] = name
    passMs[name] += f[2] + 0; passShare[name] += f[3] + 0; passClock[name] = f[4]
  }
  END {
    if (lines == 0 || prints == 0) { print "no frame-rate lines in the walk"; exit 1 }
    printf "%s walk, 1280x720, llvmpipe on 2 threads (cpus %s)\n", walk, cpus
    printf "  average fps  %.2f  (%d two-second lines)\n", fps / lines, lines
    printf "  lowest fps   %.1f\n", lowest
    if (frames) {
      # The median of the frame times, by insertion sort (a walk has a few
      # hundred frames).
      for (i = 2; i <= frames; ++i) {
        v = frameMs[i]; j = i - 1
        while (j >= 1 && frameMs[j] > v) { frameMs[j + 1] = frameMs[j]; --j }
        frameMs[j + 1] = v
      }
      median = (frames % 2) ? frameMs[(frames + 1) / 2] : (frameMs[frames / 2] + frameMs[frames / 2 + 1]) / 2
      printf "  worst frame  %.1f ms  median frame %.1f ms  worst / median %.2f  (%d frames from the level'"'"'s first picture%s)\n",
             worst, median, worst / median, frames, cold == 1 ? ", empty shader cache" : ""
    } else {
      print "  no frame times (the frame-time recorder printed none)"
    }
    printf "  performance display (%d printouts, its own frame rate %.1f fps):\n", prints, rate / prints
    printf "    world passes %8.2f ms  %5.1f %% of the frame\n", world / prints, worldShare / prints
    printf "    visible sets %8.2f ms  %5.1f %%\n", vis / prints, visShare / prints
    printf "    rendering    %8.2f ms  %5.1f %%\n", render / prints, renderShare / prints
    if (passes) printf "  the renderer'"'"'s passes:\n"
    for (i = 1; i <= passes; ++i)
      printf "    %-12s %8.2f ms  %5.1f %%  (%s)\n", order[i], passMs[order[i]] / prints,
             passShare[order[i]] / prints, passClock[order[i]]
  }' cpus="$CPUS" walk="$WALK" cold="$COLD" "$RUN/output.txt"

# The checkpoints, "time radius x z" a line, and the places the game printed
# for the script's "loc" steps, "x z" a line, side by side.
sed -nE 's/^# at ([0-9.]+) s the player stands within ([0-9.]+) ft of x (-?[0-9.]+), z (-?[0-9.]+).*/\1 \2 \3 \4/p' \
  "$SCRIPT" >"$RUN/checkpoints.txt"
sed -nE 's/^input script> loc: You are here: \[ ([^,]+), [^,]+, ([^ ]+) \].*/\1 \2/p' "$RUN/output.txt" >"$RUN/places.txt"
if [ ! -s "$RUN/checkpoints.txt" ]; then
  echo "no checkpoints in the walk's script" >"$RUN/astray.txt"
elif awk '
  NR == FNR { at[++wanted] = $1; radius[wanted] = $2; x[wanted] = $3; z[wanted] = $4; next }
  { ++seen; if (seen <= wanted) { px[seen] = $1; pz[seen] = $2 } }
  END {
    for (i = 1; i <= wanted; ++i) {
      if (i > seen) { printf "checkpoint at %s s: the game printed no place\n", at[i]; bad = 1; continue }
      d = sqrt((px[i] - x[i]) ^ 2 + (pz[i] - z[i]) ^ 2)
      if (d > radius[i]) {
        printf "checkpoint at %s s: the player stands at x %.1f, z %.1f, %.1f ft from x %s, z %s (allowed %s)\n",
               at[i], px[i], pz[i], d, x[i], z[i], radius[i]
        bad = 1
      }
    }
    if (seen > wanted) { printf "the game printed %d places for %d checkpoints\n", seen, wanted; bad = 1 }
    exit bad ? 1 : 0
  }' "$RUN/checkpoints.txt" "$RUN/places.txt" >"$RUN/astray.txt"; then
  echo "  the walk passed its $(wc -l <"$RUN/checkpoints.txt") checkpoints"
  exit 0
fi
echo "depot_fps: THE $WALK WALK WENT ASTRAY: its figures above time the wrong views" >&2
sed 's/^/  /' "$RUN/astray.txt" >&2
exit 1
