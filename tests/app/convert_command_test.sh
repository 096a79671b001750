#!/usr/bin/env bash
# vantiq --convert end to end: every code of the catalogue turns the fixture clip into a file
# that probes as that format's container and codecs, a second run never overwrites the first,
# and the console formats stay within the limits their catalogue section states.
set -u
vantiq=${1:?usage: convert_command_test.sh VANTIQ FIXTURE_DIR WORK_DIR}
fixtures=${2:?}
work=${3:?}
rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home" VANTIQ_DATA_DIR="$work/data"
fail=0
say() { echo "FAIL: $*"; fail=1; }

probe() { # file entries -> compact ffprobe output
  ffprobe -v error -show_entries "$2" -of default=nw=1 "$1"
}

codes=$("$vantiq" --list-formats | awk '$1 ~ /^[0-9]+$/ {print $1}')
[ -n "$codes" ] || { echo "no format codes"; exit 1; }
for code in $codes; do
  out="$work/out$code"
  log=$("$vantiq" --convert --format "$code" --out "$out" "$fixtures/clip.mp4" 2>&1) ||
    { say "format $code: exit $?"; echo "$log"; continue; }
  file=$(ls "$out" 2>/dev/null | head -1)
  [ -n "$file" ] && [ -s "$out/$file" ] || { say "format $code: no output"; echo "$log"; continue; }
  echo "$log" | grep -q -- "-> $out/$file" || say "format $code: output path not printed"
  dur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out/$file")
  awk -v d="$dur" 'BEGIN { exit !(d > 1.8 && d < 2.3) }' || say "format $code: duration $dur"
done

# The console formats, against what the console plays.
check() { # file container vcodec acodec maxwidth maxheight maxkbits
  local f=$1
  local fmt; fmt=$(ffprobe -v error -show_entries format=format_name -of csv=p=0 "$f")
  [[ "$fmt" == *"$2"* ]] || say "$f: container $fmt"
  local v; v=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 "$f")
  IFS=, read -r vc w h <<<"$v"
  [ "$vc" = "$3" ] || say "$f: video $vc"
  [ "$w" -le "$5" ] && [ "$h" -le "$6" ] && [ $((w % 2)) -eq 0 ] && [ $((h % 2)) -eq 0 ] ||
    say "$f: size ${w}x$h"
  local a; a=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,channels,sample_rate -of csv=p=0 "$f")
  IFS=, read -r ac rate ch <<<"$a"
  [ "$ac" = "$4" ] || say "$f: audio $ac"
  [ "$ch" -le 2 ] || say "$f: $ch channels"
  [ "$rate" = 44100 ] || [ "$rate" = 48000 ] || say "$f: rate $rate"
  local n; n=$(ffprobe -v error -show_entries stream=index -of csv=p=0 "$f" | wc -l)
  [ "$n" -eq 2 ] || say "$f: $n streams"
}
check "$work/out0/clip_(new).wmv" asf wmv2 wmav2 1920 1080 15000
check "$work/out1/clip_(new).avi" avi mpeg4 mp3 1280 720 5000
check "$work/out2/clip_(new).mp4" mp4 h264 aac 1920 1080 10000
# A user whose settings hold MPEG-4 for Xbox MP4 (as the entry wrote them before it offered
# H.264) keeps MPEG-4.
mkdir -p "$work/data2m"
printf '%s\n' "[formatInfo2]" "Description=Microsoft Xbox MPEG-4 Video (*.mp4)" "iVideoSize=1" \
  "iVideoBitRate=2" "iVideoEncoder=0" "iFrameRate=2" "iSampleRate=0" "iAudioBitRate=1" \
  "iChannel=1" "iVolume=3" "iAudioEncoder=0" "paraVideoSize=640x480" "paraVideoBitRate=1500" \
  "paraFrameRate=29.97" "paraZoom=full" "paraVideoEncoder=mpeg4" "paraSampleRate=44100" \
  "paraAudioBitRate=128" "paraChannel=2" "paraVolume=256" "paraAudioEncoder=libfaac" \
  >"$work/data2m/vantiqvideoconverter.ini"
VANTIQ_DATA_DIR="$work/data2m" "$vantiq" --convert --format 2 --out "$work/out2m" \
  "$fixtures/clip.mp4" >/dev/null 2>&1 || say "format 2 with MPEG-4 failed"
check "$work/out2m/clip_(new).mp4" mp4 mpeg4 aac 1280 720 5000

# A second run names its output "_(new_1)" and leaves the first alone.
before=$(sha256sum "$work/out1/clip_(new).avi")
"$vantiq" --convert --format 1 --out "$work/out1" "$fixtures/clip.mp4" >/dev/null 2>&1 || say "second run failed"
[ -s "$work/out1/clip_(new_1).avi" ] || say "no clip_(new_1).avi"
[ "$(sha256sum "$work/out1/clip_(new).avi")" = "$before" ] || say "first output changed"

# The settings file remembers the last format, as the main window would.
grep -qi '^FormatCode=1' "$work/data/vantiqvideoconverter.ini" || say "FormatCode not stored"
exit $fail
