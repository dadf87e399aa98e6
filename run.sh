#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCINDERVALE_TESTS=OFF -DCINDERVALE_BENCH=OFF
cmake --build build/release --target cindervale content
# There is no main menu yet: without arguments the first demo level starts.
if [ $# -eq 0 ]; then
  set -- base/level/demo/depot/depot.hab
fi
exec ./build/release/cindervale "$@"
