#!/usr/bin/env bash
# Whole-job speed of a conversion with picture effects and an image watermark drawn by the
# per-frame hook, against the ffmpeg program with an equivalent filter chain (eq and overlay
# of the same image), on a 10 s 1280x720 source; then the pixel operations' own benchmark.
#
#   bench/effects_bench.sh BUILD_DIR      (after: ninja -C BUILD_DIR effects_bench effects_convert)
#
# Each job runs three times, alternating with the other side; the median wall time counts.
set -euo pipefail

build=$(cd "${1:?usage: effects_bench.sh BUILD_DIR}" && pwd)
convert="$build/bench/effects_convert"
pixels="$build/bench/effects_bench"
for f in "$convert" "$pixels"; do
  [ -x "$f" ] || { echo "missing $f: build the targets effects_bench and effects_convert" >&2; exit 1; }
done

media="$build/bench-media"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Qt's offscreen platform (text watermarks) wants a runtime folder.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
mkdir -p "$media"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

src="$media/src720_10s.mp4"
if [ ! -f "$src" ]; then
  ff -f lavfi -i "testsrc2=size=1280x720:rate=30000/1001:duration=10" \
     -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" \
     -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k "$src"
fi
logo="$media/logo_200x100.bmp"
[ -f "$logo" ] || ff -f lavfi -i "color=c=0x1e5ac8:size=200x100" -frames:v 1 -pix_fmt bgr24 "$logo"

# Xbox MP4 with its MPEG-4 item on the ffmpeg side.
xbox=(-c:v mpeg4 -b:v 1500k -r 30000/1001 -c:a aac -ar 44100 -ac 2 -b:a 128k)
# Brightness 300, Contrast 20, Saturation 300 and the logo at (1040, 580), opacity 180/255.
chain="[0:v]eq=contrast=1.2:brightness=0.05:saturation=1.17[v];"
chain+="[1:v]format=rgba,colorchannelmixer=aa=0.706[l];"
chain+="[v][l]overlay=1040:580:shortest=1,scale=640:480[out]"

seconds() { # command... -> wall seconds
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}
median3() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

row() { # title, ours command (array name), theirs command (array name)
  local title=$1
  local -n ours=$2 theirs=$3
  local a=() b=()
  for _ in 1 2 3; do
    a+=("$(seconds "${ours[@]}")")
    b+=("$(seconds "${theirs[@]}")")
  done
  local ma mb
  ma=$(median3 "${a[@]}")
  mb=$(median3 "${b[@]}")
  printf '%-40s %9.2f s %9.2f s %7.2f\n' "$title" "$ma" "$mb" "$(awk -v a="$ma" -v b="$mb" 'BEGIN { print a / b }')"
}

plainOurs=("$convert" "$src" "$work/plain_ours.mp4" "$logo" --no-hook)
plainTheirs=(ffmpeg -nostdin -loglevel error -y -i "$src" -vf scale=640:480 "${xbox[@]}"
             "$work/plain_ffmpeg.mp4")
fxOurs=("$convert" "$src" "$work/fx_ours.mp4" "$logo")
fxTheirs=(ffmpeg -nostdin -loglevel error -y -i "$src" -loop 1 -framerate 30000/1001 -i "$logo"
          -filter_complex "$chain" -map "[out]" -map 0:a "${xbox[@]}" "$work/fx_ffmpeg.mp4")

printf '%-40s %11s %11s %7s\n' "job (10 s of 1280x720, 29.97 fps)" "vantiq" "ffmpeg" "ratio"
row "Xbox MP4" plainOurs plainTheirs
row "Xbox MP4 with effects and a watermark" fxOurs fxTheirs
echo
"$pixels" --benchmark_min_time=0.5
