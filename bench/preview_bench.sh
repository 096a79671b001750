#!/usr/bin/env bash
# Playback in the main window's preview panel under Xvfb: 10 s of 720p, then the flash/beep
# clip. Prints the pictures shown and dropped, the audio-video offsets and the CPU used.
#
#   bench/preview_bench.sh BUILD_DIR      (after: ninja -C BUILD_DIR preview_bench)
set -euo pipefail

build=$(cd "${1:?usage: preview_bench.sh BUILD_DIR}" && pwd)
bench="$build/bench/preview_bench"
[ -x "$bench" ] || { echo "missing $bench: build the target preview_bench" >&2; exit 1; }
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
flash="$media/flash_beep_10s.mp4"
if [ ! -f "$flash" ]; then
  ff -f lavfi -i "color=c=black:size=320x240:rate=25:duration=10" \
     -f lavfi -i "aevalsrc='if(lt(mod(t-0.5+10,1),0.04),0.8*sin(2*PI*1000*t),0)':s=48000:d=10" \
     -vf "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t-0.5+10,1),0.04)'" \
     -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -c:a aac -b:a 128k "$flash"
fi
export VANTIQ_DATA_DIR="$work/data" HOME="$work/home" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
run() { xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$bench" "$@" 2>/dev/null; }
run "$src" 10 29.97
run "$flash" 10 25 flashbeep
