#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCINDERVALE_TESTS=OFF -DCINDERVALE_BENCH=OFF
cmake --build build/release --target cindervale content
# Without arguments the main menu opens; "New game" starts the first demo
# level. A level path starts that level at once.
exec ./build/release/cindervale "$@"
