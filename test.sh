#!/usr/bin/env bash
# Installs what is missing, builds a test build with clang, AddressSanitizer
# and UBSan (the same build holds the libFuzzer harnesses of fuzz/), runs every
# test headless and fuzzes each reader for a few seconds; then builds the
# optimised configuration with the default compiler and its benchmarks, so
# that every build type keeps linking.
# CTEST_PARALLEL_LEVEL, when set, is how many tests run at once (default: one
# per core); FUZZ_SECONDS how long each harness runs (default 5).
set -euo pipefail
cd "$(dirname "$0")"
# Each step's time, for a look at where a slow run went.
step_started=$SECONDS
step_done() {
  echo "test.sh: $1 took $((SECONDS - step_started)) s"
  step_started=$SECONDS
}
./scripts/install-deps.sh
step_done "installing"
# Compiler cache entries keyed relative to the checkout, so another clone of
# the project (CI's) reuses them.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
# The debug build's line tables would otherwise put the checkout's own
# folder into every entry's key.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# A test build made earlier with another compiler keeps it in its cache.
if [ -f build/test/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' build/test/CMakeCache.txt; then
  rm -rf build/test
fi
# Line tables are all the sanitizers' reports need, and they build faster
# than full debug information. The libraries are shared here: a few hundred
# programs link them, and static copies would need gigabytes of disk.
# Both builds compile sixteen source files at a time as one unit: the
# headers the files share are read once for the sixteen, not once a file.
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16)
CC=clang CXX=clang++ cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCINDERVALE_SANITIZE=ON \
  -DCINDERVALE_FUZZ=ON -DCINDERVALE_SHARED_LIBS=ON -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
  "${unity[@]}"
cmake --build build/test
step_done "the test build"
# Headless: SDL opens its windows on the offscreen driver (Mesa's software GL
# over EGL) and OpenAL Soft plays into its null device.
export SDL_VIDEODRIVER=offscreen
export ALSOFT_DRIVERS=null
export LIBGL_ALWAYS_SOFTWARE=1
# The software rasteriser draws on the calling thread: the tests already run
# one per core, and fewer threads at exit keep the leak checker's stop of
# the process reliable.
export LP_NUM_THREADS=0
# This compiler's runtime misreads glibc's dynamic thread-local blocks of
# libraries the GL driver loads, and its leak checker then scans a bogus
# range and dies at exit. Without the interception those blocks are still
# reached through the thread's own pointer table, so leaks are still found.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The address sanitizer's allocator hands the pages of freed memory back to
# the kernel every few seconds; in a game run that page work (and faulting
# the pages in again) was a sixth of the run's processor time. The tests keep
# freed memory for their own reuse instead: what the sanitizer checks is the
# same, a run's peak memory a little higher.
ASAN_OPTIONS=$ASAN_OPTIONS:allocator_release_to_os_interval_ms=-1 \
  ctest --test-dir build/test --output-on-failure -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}"
step_done "the tests"
# Every reader of outside bytes meets hostile input for a few seconds.
./fuzz/run.sh "${FUZZ_SECONDS:-5}"
step_done "fuzzing"

# The optimised build of the game, its tools and benchmarks must link and
# stay free of warnings: any is an error here. The test programs were built
# and run above; building them twice would double the run for no new check.
cmake -S . -B build/release-check -G Ninja -DCMAKE_BUILD_TYPE=Release -DCINDERVALE_TESTS=OFF -DCINDERVALE_BENCH=ON \
  -DCINDERVALE_WERROR=ON "${unity[@]}"
cmake --build build/release-check
step_done "the optimised build"
