#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# Idempotent: when everything is present it downloads nothing.
set -euo pipefail

PACKAGES=(
  # build tools
  cmake ninja-build g++ pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev lld
  # the test build: clang with its sanitizer and libFuzzer runtimes
  clang libclang-rt-dev
  # window, input, GL
  libsdl2-dev libepoxy-dev libgl-dev libegl-dev libgl1-mesa-dri
  # sound and video
  libopenal-dev libogg-dev libvorbis-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  # physics, compression
  libbullet-dev zlib1g-dev
  # headless runs
  xvfb xauth
  # a real Ogg Vorbis file we did not write, read by the sound tests
  sound-theme-freedesktop
  # the glyph sheets of the bitmap fonts are drawn from these at build time
  libfreetype-dev fonts-dejavu-core fonts-ipafont-gothic
  # the characters' voice lines are spoken by this at build time
  espeak-ng
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run as root to install them" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
