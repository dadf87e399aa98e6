#!/usr/bin/env bash
# Installs what is missing, builds a test build with AddressSanitizer and UBSan
# and runs every test headless; then builds the optimised configuration with
# its tests and benchmarks, so that every build type keeps linking.
# CTEST_PARALLEL_LEVEL, when set, is how many tests run at once (default: one
# per core).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# Compiler cache entries keyed relative to the checkout, so another clone of
# the project (CI's) reuses them.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCINDERVALE_SANITIZE=ON
cmake --build build/test
# Headless: SDL opens its windows on the offscreen driver (Mesa's software GL
# over EGL) and OpenAL Soft plays into its null device.
export SDL_VIDEODRIVER=offscreen
export ALSOFT_DRIVERS=null
export LIBGL_ALWAYS_SOFTWARE=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/test --output-on-failure -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}"

# The optimised build must stay free of warnings: any is an error here.
cmake -S . -B build/release-check -G Ninja -DCMAKE_BUILD_TYPE=Release -DCINDERVALE_TESTS=ON -DCINDERVALE_BENCH=ON \
  -DCINDERVALE_WERROR=ON
cmake --build build/release-check
