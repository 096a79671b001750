#!/usr/bin/env bash
# The effect and watermark window's preview under Xvfb: 10 s of 720p at 29.97 fps with a text
# and an image watermark and the picture effects on, then with neither (the hook's own cost).
# Prints the pictures shown and dropped,
# the frame rate reached against the clip's, and the CPU used.
#
#   bench/water_mark_bench.sh BUILD_DIR      (after: ninja -C BUILD_DIR water_mark_bench)
set -euo pipefail

. "$(dirname "$0")/window_bench_lib.sh"
window_bench_setup water_mark_bench "${1:-}"
logo="$media/logo_160x90.bmp"
[ -f "$logo" ] || ff -f lavfi -i "testsrc=size=160x90:duration=1" -frames:v 1 -pix_fmt bgr24 "$logo"
run "$src" 10 29.97 "$logo"
run "$src" 10 29.97 "$logo" plain
