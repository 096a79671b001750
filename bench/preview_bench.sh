#!/usr/bin/env bash
# Playback in the main window's preview panel under Xvfb: 10 s of 720p, then the flash/beep
# clip. Prints the pictures shown and dropped, the audio-video offsets and the CPU used.
#
#   bench/preview_bench.sh BUILD_DIR      (after: ninja -C BUILD_DIR preview_bench)
set -euo pipefail

. "$(dirname "$0")/window_bench_lib.sh"
window_bench_setup preview_bench "${1:-}"
flash="$media/flash_beep_10s.mp4"
if [ ! -f "$flash" ]; then
  ff -f lavfi -i "color=c=black:size=320x240:rate=25:duration=10" \
     -f lavfi -i "aevalsrc='if(lt(mod(t-0.5+10,1),0.04),0.8*sin(2*PI*1000*t),0)':s=48000:d=10" \
     -vf "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t-0.5+10,1),0.04)'" \
     -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -c:a aac -b:a 128k "$flash"
fi
run "$src" 10 29.97
run "$flash" 10 25 flashbeep
