#!/usr/bin/env bash
# Audio/video sync figures: every video format of the catalogue, converted from the flash and
# beep sources of the fixture script by "vantiq --convert" (the format's defaults) and by the
# ffmpeg program with the same settings; each output is decoded as a player would, and the
# worst deviation of a beep from its flash (against the source's own offset) is printed per
# format, in milliseconds (positive: the sound late), with the number of outputs that keep
# every beep within one frame of that output.
#
#   bench/sync_bench.sh [BUILD_DIR]
#
# Needs the targets vantiq and sync_offsets (VERBOSE=1 prints each output's figures).
set -euo pipefail

build=${1:-build}
vantiq="$build/program/vantiq"
offsets="$build/bench/sync_offsets"
here=$(cd "$(dirname "$0")" && pwd)
for tool in "$vantiq" "$offsets"; do
  [ -x "$tool" ] || { echo "no $tool: build the vantiq and sync_offsets targets first" >&2; exit 2; }
done
command -v ffmpeg > /dev/null || { echo "the ffmpeg program is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fixtures="$build/fixtures"
[ -f "$fixtures/fb_vfr.mkv" ] || { fixtures="$work/fixtures"; "$here/../scripts/make-fixtures.sh" "$fixtures"; }
sources=(fb_23976_48k.mp4 fb_25_44k.mkv fb_2997_22k.ts fb_15_22k.avi fb_late_audio.mp4 fb_vfr.mkv)
export HOME="$work/home" VANTIQ_DATA_DIR="$work/data"
mkdir -p "$HOME"

# code | ffmpeg options with the settings the format's defaults give
formats=(
  "0|-f asf -c:v wmv2 -b:v 1500k -r 30000/1001 -s 640x480 -c:a wmav2 -ar 44100 -ac 2 -b:a 128k|wmv"
  "1|-f avi -c:v libxvid -b:v 1500k -r 30000/1001 -s 640x480 -c:a libmp3lame -ar 44100 -ac 2 -b:a 128k|avi"
  "2|-f mp4 -c:v mpeg4 -b:v 1500k -r 30000/1001 -s 640x480 -c:a aac -ar 44100 -ac 2 -b:a 128k|mp4"
  "100|-f mpeg -c:v mpeg1video -b:v 1150k -r 25 -s 352x288 -c:a mp2 -ar 44100 -ac 2 -b:a 224k|mpg"
  "101|-target pal-dvd -b:v 3000k -c:a mp2 -ar 48000 -ac 2 -b:a 224k|mpg"
  "102|-f mp4 -c:v mpeg4 -b:v 1024k -s 320x240 -c:a aac -ar 44100 -ac 2 -b:a 128k|mp4"
  "103|-f mp4 -c:v libx264 -b:v 1024k -s 320x240 -c:a aac -ar 44100 -ac 2 -b:a 128k|mp4"
  "104|-f avi -c:v mpeg4 -b:v 1500k -s 640x480 -c:a libmp3lame -ar 44100 -ac 2 -b:a 128k|avi"
  "105|-f asf -c:v wmv2 -b:v 1500k -s 640x480 -c:a wmav2 -ar 44100 -ac 2 -b:a 128k|wmv"
  "106|-f avi -c:v mpeg4 -b:v 1500k -s 640x480 -c:a libmp3lame -ar 44100 -ac 2 -b:a 128k|avi"
  "107|-f avi -c:v libxvid -b:v 1500k -s 640x480 -c:a libmp3lame -ar 44100 -ac 2 -b:a 128k|avi"
  "108|-target ntsc-dv|dv"
  "109|-target pal-dv|dv"
)

# worst DIR EXT: the worst deviation over the sources and how many outputs keep every beep
# within one frame of that output ("!" marks a deviation beyond it, or a lost flash, beep or
# file).
worst() {
  local dir=$1 ext=$2 line d frame rest w=0 ok=0 bad="" src base out
  for src in "${sources[@]}"; do
    base=${src%.*}
    out=$(ls "$dir/$base"*."$ext" 2>/dev/null | head -1)
    if [ -z "$out" ]; then bad="!"; continue; fi
    line=$("$offsets" "$fixtures/$src" "$out")
    [ -n "${VERBOSE:-}" ] && echo "    $dir $src: $line" >&2
    read -r d frame rest <<< "$line"
    if [ "${rest#*incomplete}" != "$rest" ]; then bad="!"; continue; fi
    w=$(awk -v a="$d" -v b="$w" 'BEGIN { x = a < 0 ? -a : a; y = b < 0 ? -b : b; print (x > y) ? a : b }')
    if awk -v a="$d" -v f="$frame" 'BEGIN { exit !((a < 0 ? -a : a) > f) }'; then
      bad="!"
    else
      ok=$((ok + 1))
    fi
  done
  printf '%+7.1f%-1s %d/%d' "$w" "$bad" "$ok" "${#sources[@]}"
}

printf '%-6s %16s %16s\n' format "vantiq ms, ok" "ffmpeg ms, ok"
for entry in "${formats[@]}"; do
  IFS='|' read -r code theirs ext <<< "$entry"
  ours="$work/v$code" ffdir="$work/f$code"
  mkdir -p "$ffdir"
  files=()
  for src in "${sources[@]}"; do files+=("$fixtures/$src"); done
  "$vantiq" --convert --format "$code" --out "$ours" "${files[@]}" > "$work/log$code" 2>&1 || true
  for src in "${sources[@]}"; do
    # shellcheck disable=SC2086
    ffmpeg -nostdin -hide_banner -loglevel quiet -y -i "$fixtures/$src" $theirs \
      "$ffdir/${src%.*}.$ext" || true
  done
  printf '%-6s %16s %16s\n' "$code" "$(worst "$ours" "$ext")" "$(worst "$ffdir" "$ext")"
done
