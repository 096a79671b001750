#!/usr/bin/env bash
# Wall time of "vantiq --transcode" against the ffmpeg program with the same options, for the
# three console formats, on a 20 s 1280x720 H.264/AAC clip; then Xbox MP4 with H.264 as a user
# gets it ("vantiq --convert" with the entry's defaults) against the ffmpeg program with the
# same settings on a detailed 20 s 640x480 clip, with the SSIM of both outputs against that
# source.
#
#   bench/transcode_bench.sh [BUILD_DIR] [REPEATS]
#
# Each format runs A B A B ... (vantiq, ffmpeg, vantiq, ffmpeg; REPEATS pairs, default 2). Both
# programs choose their own thread counts for decoders and encoders. The ratio printed is vantiq's mean wall time over
# ffmpeg's (below 1: vantiq was faster); the CPU ratio (user + system time) and the ratio of the
# best wall times beside it are less sensitive to other work on the machine.
set -euo pipefail

build=${1:-build}
repeats=${2:-2}
vantiq="$build/program/vantiq"
[ -x "$vantiq" ] || { echo "no $vantiq: build the vantiq target first" >&2; exit 2; }
command -v ffmpeg > /dev/null || { echo "the ffmpeg program is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source="$work/source_720p.mp4"
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=20" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 4M -c:a aac -b:a 128k -ac 2 "$source"

# name | extension | vantiq options | ffmpeg options (the same settings)
formats=(
  "wmv|wmv|-vcodec wmv2 -vb 4000000 -acodec wmav2 -ab 128000|-c:v wmv2 -b:v 4000k -c:a wmav2 -b:a 128k"
  "avi|avi|-vcodec mpeg4 -vtag XVID -vb 4000000 -acodec libmp3lame -ab 128000|-c:v mpeg4 -vtag XVID -b:v 4000k -c:a libmp3lame -b:a 128k"
  "mp4|mp4|-vcodec libx264 -vb 4000000 -acodec aac -ab 128000|-c:v libx264 -b:v 4000k -c:a aac -b:a 128k"
)

# Xbox MP4 with effects and a watermark: the per-frame hook (bench/effects_convert, Xbox MP4
# with its MPEG-4 item) draws Brightness 300, Contrast 20, Saturation 300 and a 200x100 logo at
# (1040, 580) with opacity 180; the ffmpeg program runs eq and overlay of the same image.
effectsConvert="$build/bench/effects_convert"
logo="$work/logo.bmp"
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "color=c=0x1e5ac8:size=200x100" \
  -frames:v 1 -pix_fmt bgr24 "$logo"
effectsChain="[0:v]eq=contrast=1.2:brightness=0.05:saturation=1.17[v];[1:v]format=rgba,colorchannelmixer=aa=0.706[l];[v][l]overlay=1040:580:shortest=1,scale=640:480[out]"
xboxMp4=(-c:v mpeg4 -b:v 1500k -r 30000/1001 -c:a aac -ar 44100 -ac 2 -b:a 128k)

# Runs a command; prints its wall time and its CPU time (user + system) in seconds.
timed() {
  local report
  report=$({ TIMEFORMAT='%R %U %S'; time "$@" > /dev/null 2>&1; } 2>&1) || {
    echo "failed: $*" >&2
    exit 1
  }
  read -r real user sys <<< "$report"
  echo "$real $(echo "$user + $sys" | bc -l)"
}

# Runs two commands (names of arrays) A B A B, REPEATS pairs; prints one row of the table.
compare() {
  local title=$1
  local -n ourCommand=$2 theirCommand=$3
  local vw=0 vc=0 fw=0 fc=0 vbest=1000000 fbest=1000000 w c
  for ((i = 0; i < repeats; i++)); do
    read -r w c <<< "$(timed "${ourCommand[@]}")"
    vw=$(echo "$vw + $w" | bc -l)
    vc=$(echo "$vc + $c" | bc -l)
    vbest=$(awk -v a="$w" -v b="$vbest" 'BEGIN { print (a < b) ? a : b }')
    read -r w c <<< "$(timed "${theirCommand[@]}")"
    fw=$(echo "$fw + $w" | bc -l)
    fc=$(echo "$fc + $c" | bc -l)
    fbest=$(awk -v a="$w" -v b="$fbest" 'BEGIN { print (a < b) ? a : b }')
  done
  printf '%-5s %10.2f %10.2f %8.3f %10.2f %10.2f %8.3f %10.3f\n' "$title" \
    "$(echo "$vw / $repeats" | bc -l)" "$(echo "$fw / $repeats" | bc -l)" "$(echo "$vw / $fw" | bc -l)" \
    "$(echo "$vc / $repeats" | bc -l)" "$(echo "$fc / $repeats" | bc -l)" "$(echo "$vc / $fc" | bc -l)" \
    "$(echo "$vbest / $fbest" | bc -l)"
}

printf '%-5s %10s %10s %8s %10s %10s %8s %10s\n' format vantiq_s ffmpeg_s ratio vantiq_cpu ffmpeg_cpu cpu_ratio best_ratio
for entry in "${formats[@]}"; do
  IFS='|' read -r name ext ours theirs <<< "$entry"
  # shellcheck disable=SC2206
  oursRun=("$vantiq" --transcode -i "$source" $ours "$work/v.$ext")
  # shellcheck disable=SC2206
  theirsRun=(ffmpeg -nostdin -y -i "$source" $theirs "$work/f.$ext")
  compare "$name" oursRun theirsRun
done
if [ -x "$effectsConvert" ]; then
  oursRun=("$effectsConvert" "$source" "$work/fx_v.mp4" "$logo")
  theirsRun=(ffmpeg -nostdin -y -i "$source" -loop 1 -framerate 25 -i "$logo"
             -filter_complex "$effectsChain" -map "[out]" -map 0:a "${xboxMp4[@]}" "$work/fx_f.mp4")
  compare "Xbox MP4 with effects and a watermark" oursRun theirsRun
else
  echo "(no $effectsConvert: build the effects_convert target for the effects row)"
fi

# Xbox MP4 with H.264, the entry's defaults: 640x480, 1500 kbit/s, 29.97 fps, Main profile at
# level 4.1, maximum rate 6 Mbit/s with a 3 Mbit buffer, AAC 44.1 kHz stereo 128 kbit/s.
detail="$work/source_detail.mp4"
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "mandelbrot=size=640x480:rate=30000/1001,trim=duration=20" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" \
  -c:v libx264 -preset veryfast -crf 12 -pix_fmt yuv420p -c:a aac -b:a 192k -ac 2 "$detail"
data="$work/data"
mkdir -p "$data"
printf '[settings]\nFormatCode=2\n' > "$data/vantiqvideoconverter.ini"
# One conversion through the settings and the option builder; the output replaces the last.
convertXbox() {
  rm -rf "$work/xbox"
  VANTIQ_DATA_DIR="$data" "$vantiq" --convert --format 2 --out "$work/xbox" "$detail"
}
xboxH264=(-c:v libx264 -profile:v main -level 4.1 -b:v 1500k -maxrate 6000k -bufsize 3000k
          -pix_fmt yuv420p -s 640x480 -r 29.97 -c:a aac -ar 44100 -ac 2 -b:a 128k)
oursRun=(convertXbox)
theirsRun=(ffmpeg -nostdin -y -i "$detail" "${xboxH264[@]}" "$work/xbox_f.mp4")
compare "Xbox MP4 with H.264" oursRun theirsRun
# SSIM of an output against the source, and its size in kbit/s.
ssim() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$detail" -lavfi "[0:v][1:v]ssim" -f null - 2>&1 |
    sed -n 's/.*SSIM .* All:\([0-9.]*\).*/\1/p'
}
kbits() {
  ffprobe -v error -show_entries format=bit_rate -of default=nw=1:nk=1 "$1" |
    awk '{ printf "%.0f", $1 / 1000 }'
}
ours="$work/xbox/source_detail_(new).mp4"
printf 'Xbox MP4 with H.264: SSIM against the source vantiq %s (%s kbit/s), ffmpeg %s (%s kbit/s)\n' \
  "$(ssim "$ours")" "$(kbits "$ours")" "$(ssim "$work/xbox_f.mp4")" "$(kbits "$work/xbox_f.mp4")"
