# Sourced by the scripts that play the built game (soak.sh, depot_fps.sh).
#
# build_bench_game BUILD: configures BUILD as a Release tree when it has no
# build files yet, and builds the game and its content there.
build_bench_game() {
  local build=$1
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCINDERVALE_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" -j2 --target cindervale content >/dev/null
}

# make_game_folder BUILD RUN WIDTH HEIGHT: a folder of its own for one run:
# the game copied (a link would make it find the build's folder as its own)
# beside a base/ whose folders are the build's, but for its own settings (a
# WIDTH x HEIGHT window) and saves.
make_game_folder() {
  local build=$1 run=$2 width=$3 height=$4 entry name
  rm -rf "$run"
  mkdir -p "$run/base"
  ln "$build/cindervale" "$run/cindervale" 2>/dev/null || cp "$build/cindervale" "$run/cindervale"
  for entry in "$build"/base/*; do
    name=$(basename "$entry")
    case "$name" in
      interface) cp -r "$entry" "$run/base/" ;;
      save|report) mkdir -p "$run/base/$name" ;;
      *) ln -s "$(realpath "$entry")" "$run/base/$name" ;;
    esac
  done
  sed -i -E "s/^(Size +).*/\\1${width}\\t${height}\\r/; s/^(Fullscreen +).*/\\10\\r/" "$run/base/interface/user.cfg"
}
