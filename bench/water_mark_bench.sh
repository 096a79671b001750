#!/usr/bin/env bash
# The effect and watermark window's preview under Xvfb: 10 s of 720p at 29.97 fps with a text
# and an image watermark and the picture effects on, then with neither (the hook's own cost).
# Prints the pictures shown and dropped,
# the frame rate reached against the clip's, and the CPU used.
#
#   bench/water_mark_bench.sh BUILD_DIR      (after: ninja -C BUILD_DIR water_mark_bench)
set -euo pipefail

build=$(cd "${1:?usage: water_mark_bench.sh BUILD_DIR}" && pwd)
bench="$build/bench/water_mark_bench"
[ -x "$bench" ] || { echo "missing $bench: build the target water_mark_bench" >&2; exit 1; }
media="$build/bench-media"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$media" "$work/data" "$work/home"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

src="$media/src720_10s.mp4"
if [ ! -f "$src" ]; then
  ff -f lavfi -i "testsrc2=size=1280x720:rate=30000/1001:duration=10" \
     -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" \
     -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k "$src"
fi
logo="$media/logo_160x90.bmp"
[ -f "$logo" ] || ff -f lavfi -i "testsrc=size=160x90:duration=1" -frames:v 1 -pix_fmt bgr24 "$logo"
export VANTIQ_DATA_DIR="$work/data" HOME="$work/home" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
run() { xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$bench" "$@" 2>/dev/null; }
run "$src" 10 29.97 "$logo"
run "$src" 10 29.97 "$logo" plain
