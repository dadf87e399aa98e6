#!/usr/bin/env bash
# Runs every benchmark program pinned to two cores, with interleaved
# repetitions, and prints one table: each figure (the fastest repetition) and
# each ratio against its baseline, with the goal it is held to.
#
#   bench/run.sh [build-folder]      (default build/bench, a Release tree)
#
# Settings from the environment: CPUS (cores to pin to, default 2,3), REPS
# (repetitions, default 3), MIN_TIME (seconds per repetition for benchmarks
# that set none themselves, default 0.3), WALKS (1: also play the depot and the
# ridge walks of bench/depot_fps.sh once each, one after the other, and give
# the ridge's frame time over the depot's; default 0, as they take minutes).
#
# The machine may be shared: repetitions of all benchmarks of a program are
# interleaved, and the fastest repetition is compared, so that every ratio is
# measured within one run under the same conditions. Times are CPU time, except
# for benchmarks timed by the wall clock (the package replay runs on a reader
# thread).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/bench}
CPUS=${CPUS:-2,3}
REPS=${REPS:-3}
MIN_TIME=${MIN_TIME:-0.3}
WALKS=${WALKS:-0}

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCINDERVALE_TESTS=OFF >/dev/null
fi
# Every benchmark program: one per source file of bench/.
PROGRAMS=$(for source in bench/*.cpp; do basename "$source" .cpp; done)
cmake --build "$BUILD" -j4 --target $(for program in $PROGRAMS; do echo "bench_$program"; done) >/dev/null

# The mesh and renderer benchmarks draw in a hidden window; the software
# rasteriser gets as many threads as the cores it is pinned to.
export SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null LP_NUM_THREADS=2

OUT=$(mktemp -d "${TMPDIR:-/tmp}/cindervale-bench.XXXXXX")
trap 'rm -rf "$OUT"' EXIT
# A program that fails (a benchmark's error, a crash) is reported and the
# others still run; its figures that did arrive still count.
FAILED=()
for program in $PROGRAMS; do
  echo "running $program ..." >&2
  reps=$REPS
  # A physics run is one two-second iteration: more of them, so that the
  # fastest is not one slowed by other work on the machine.
  if [ "$program" = PhysicsBench ] && [ "$reps" -lt 5 ]; then reps=5; fi
  if ! taskset -c "$CPUS" "$BUILD/bench/bench_$program" \
    --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
    --benchmark_min_time="$MIN_TIME" \
    --benchmark_out="$OUT/$program.json" --benchmark_out_format=json >/dev/null 2>"$OUT/$program.err"; then
    echo "FAILED: $program" >&2
    tail -n 20 "$OUT/$program.err" >&2
    FAILED+=("$program")
  fi
done

# The walks: each one's frame time (1000 / its average frame rate) in
# walks.txt, one "name ms" a line.
if [ "$WALKS" = 1 ]; then
  for walk in depot ridge; do
    echo "running the $walk walk ..." >&2
    if WALK=$walk CPUS=$CPUS bench/depot_fps.sh "$BUILD" >"$OUT/$walk.walk" 2>&1; then
      awk -v walk=$walk '/^  average fps/ && $3 > 0 { printf "%s %.4f\n", walk, 1000 / $3 }' \
        "$OUT/$walk.walk" >>"$OUT/walks.txt"
    else
      echo "FAILED: the $walk walk" >&2
      tail -n 5 "$OUT/$walk.walk" >&2
      FAILED+=("${walk}_walk")
    fi
  done
fi

python3 - "$OUT" <<'EOF'
import glob, json, os, re, sys

scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
best, clock, counters = {}, {}, {}
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    try:
        runs = json.load(open(path))["benchmarks"]
    except (OSError, ValueError, KeyError):
        print("no figures from %s" % os.path.basename(path))
        continue
    for b in runs:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        name = b["run_name"]
        wall = "real_time" in name
        # Settings the name carries ("/min_time:0.300", "/iterations:600") are
        # not part of what is measured.
        short = re.sub(r"/(min_time|iterations):[^/]*", "", name).replace("/real_time", "")
        t = (b["real_time"] if wall else b["cpu_time"]) * scale[b["time_unit"]]
        best[short] = min(best.get(short, t), t)
        clock[short] = "wall" if wall else "cpu"
        # A benchmark's own counters, each its lowest repetition.
        for key, value in b.items():
            if key.endswith("_us") and isinstance(value, (int, float)):
                mine = counters.setdefault(short, {})
                mine[key] = min(mine.get(key, value), value)

print("%-42s %12s  %s" % ("benchmark (fastest repetition)", "ms", "clock"))
# The walks' frame times, one game run each, as figures of their own.
walks = os.path.join(sys.argv[1], "walks.txt")
if os.path.exists(walks):
    for line in open(walks):
        name, ms = line.split()
        best[name + " walk frame"] = float(ms)
        clock[name + " walk frame"] = "wall"

for name in sorted(best):
    print("%-42s %12.4f  %s" % (name, best[name], clock[name]))

# (what, measured, baseline, goal, kind): kind "time" is measured / baseline
# (lower is better, goal a ceiling); kind "rate" is baseline / measured, the
# measured rate as a share of the baseline's (goal a floor); kind
# "counter:NAME" is the measured run's counter NAME over the baseline run's
# (lower is better, goal a ceiling).
ratios = [
    ("mesh load / fread into fresh memory", "BM_LoadMeshFile", "BM_FreadMeshFileFreshMemory", 2.0, "time"),
    ("mesh load with buffers / fread fresh", "BM_LoadMeshFileWithBuffers", "BM_FreadMeshFileFreshMemory", None, "time"),
    ("mesh load warm heap / fread warm block", "BM_LoadMeshFileWarmHeap", "BM_FreadMeshFileWarmBlock", None, "time"),
    ("tokenise / equal-work scan", "BM_Tokenise", "BM_ScanWordsAndComments", 1.5, "time"),
    ("tokenise / memchr floor", "BM_Tokenise", "BM_RawScanMemchr", None, "time"),
    ("table first load / raw table scan", "BM_DecodeTranslationTable", "BM_RawScanTable", None, "time"),
    ("replay rate / raw inflate from file", "BM_PackageReplay", "BM_RawInflateFromFile", 0.9, "rate"),
    ("replay rate / inflate from memory", "BM_PackageReplay", "BM_RawUncompress", None, "rate"),
    ("multiplyAffine / multiply (1024)", "BM_Matrix4MultiplyAffine/1024", "BM_Matrix4Multiply/1024", 1.0, "time"),
    ("multiplyAffine / multiply (16384)", "BM_Matrix4MultiplyAffine/16384", "BM_Matrix4Multiply/16384", 1.0, "time"),
    ("mixer / sampling + pose passes", "BM_MixerEvaluate", "BM_SampleAndPosePasses", 1.3, "time"),
    ("mixer / pose passes only", "BM_MixerEvaluate", "BM_PosePassesOnly", None, "time"),
    ("layer with reports / Bullet with callbacks", "BM_BoxesThroughLayerWithReports",
     "BM_BoxesDirectBulletWithCallbacks", 1.1, "time"),
    ("layer / Bullet", "BM_BoxesThroughLayer", "BM_BoxesDirectBullet", None, "time"),
    ("static level through layer / Bullet", "BM_StaticLevelThroughLayer", "BM_StaticLevelDirectBullet", None,
     "time"),
    ("level load / package replay (mesh per room)", "BM_LoadLevelFromPackage/1", "BM_ReplayPackageOnly/1", 2.0,
     "time"),
    ("gather through rooms / brute-force spheres", "BM_GatherThroughRooms", "BM_GatherBruteForce", 0.5, "time"),
    ("level load / package replay (shared mesh)", "BM_LoadLevelFromPackage/0", "BM_ReplayPackageOnly/0", None,
     "time"),
    ("cache to shape / cook to shape (70k vertices)", "BM_LoadTriangleMeshMade70k", "BM_CookTriangleMeshMade70k",
     None, "time"),
    ("cache bytes read / cook (70k vertices)", "BM_ReadTriangleMeshCache70k", "BM_CookTriangleMesh70k", None, "time"),
    ("controller moves / equal-work sweeps", "BM_ControllerMoves", "BM_DirectBulletSweeps", None, "time"),
    ("weld 160k / weld 10k (16x the vertices)", "BM_Weld/160000", "BM_Weld/10000", None, "time"),
    ("world frame passes / bare update loop", "BM_WorldFramePasses", "BM_BareUpdateLoop", 1.4, "time"),
    ("typewriter / bare line-count pairs", "BM_TypewriterSubtitle", "BM_BareLineCountPairs", 1.3, "time"),
    ("credits frame / bare font lines", "BM_CreditsFrame", "BM_BareFontLines", 1.2, "time"),
    ("weapon inventory update / plain timer loop", "BM_WeaponInventoryUpdate", "BM_PlainWeaponTimers", 2.0,
     "time"),
    ("inventory update, none posed / plain loop", "BM_WeaponInventoryUpdateNonePosed", "BM_PlainWeaponTimers", None,
     "time"),
    ("bullet trace / raw solid + water casts", "BM_TraceBullet", "BM_RawSolidAndWaterCasts", 1.3, "time"),
    ("renderer frame / bare draw loop", "BM_RendererFrame/0", "BM_BareLoopSameGeometry", 2.0, "time"),
    ("frame without depth pre-pass / bare loop", "BM_RendererFrame/1", "BM_BareLoopSameGeometry", None, "time"),
    ("default post chain / same chain grading", "BM_DefaultPostChain/0", "BM_DefaultPostChain/1", None, "time"),
    ("combine base / same base grading", "BM_CombineBase/8", "BM_CombineBase/0", None, "time"),
    ("brain per soldier, 200 / 50 soldiers", "BM_AiFrame/200", "BM_AiFrame/50", 1.2, "counter:brain_us"),
    ("agent per soldier, 200 / 50 soldiers", "BM_AiFrame/200", "BM_AiFrame/50", None, "counter:agent_us"),
    ("ridge walk frame / depot walk frame", "ridge walk frame", "depot walk frame", 1.5, "time"),
]
print()
print("%-44s %8s  %-6s %s" % ("ratio", "value", "goal", ""))
for what, a, b, goal, kind in ratios:
    if kind.startswith("counter:"):
        key = kind.split(":", 1)[1]
        mine, theirs = counters.get(a, {}).get(key), counters.get(b, {}).get(key)
        if not mine or not theirs:
            print("%-44s %8s" % (what, "n/a"))
            continue
        value, kind = mine / theirs, "time"
    elif a not in best or b not in best:
        print("%-44s %8s" % (what, "n/a"))
        continue
    else:
        value = best[a] / best[b] if kind == "time" else best[b] / best[a]
    if goal is None:
        print("%-44s %8.3f  %-6s %s" % (what, value, "-", "reference"))
    else:
        ok = value <= goal if kind == "time" else value >= goal
        print("%-44s %8.3f  %-6s %s" % (what, value, ("<=" if kind == "time" else ">=") + str(goal),
                                         "ok" if ok else "MISSED"))
EOF

if [ ${#FAILED[@]} -gt 0 ]; then
  echo
  echo "failed: ${FAILED[*]}"
  exit 1
fi
