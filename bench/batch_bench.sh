#!/usr/bin/env bash
# A batch of ten 5 s 1280x720 H.264/AAC clips to Xbox WMV and to Xbox AVI: "vantiq --convert"
# at its default (files at once: automatic) against the ffmpeg program (a) one file after
# another at its defaults and (b) two files at a time with single-threaded decoders, the
# fastest way to run that batch with ffmpeg. Then the peak resident memory of vantiq for 10
# and for 1000 short files, one at a time and at the automatic number; then one 20 s 1920x1080
# file (one job), with the CPU time against the wall time (how busy the cores already are) and
# the time of decoding alone.
#
#   bench/batch_bench.sh [BUILD_DIR] [REPEATS]
#
# Each format runs A B C A B C ... (vantiq, (a), (b); REPEATS rounds, default 3). Ratios are
# vantiq's mean wall time over the other's (below 1: vantiq was faster). Goals: at most 1.00
# against (b), at most 0.6 against (a); peak memory of 1000 files within 10 % of 10 files.
# The ffmpeg commands use the Xbox formats' settings: 640x480 letterboxed, 29.97 frames/s,
# 1500 kbit/s video, 44100 Hz stereo 128 kbit/s audio.
set -euo pipefail

build=${1:-build}
repeats=${2:-3}
vantiq=$(realpath "$build/program/vantiq")
[ -x "$vantiq" ] || { echo "no $vantiq: build the vantiq target first" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "the ffmpeg program is needed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home VANTIQ_DATA_DIR=$work/data
mkdir -p "$HOME" "$work/clips" "$work/short"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

for ((i = 0; i < 10; i++)); do
  ff -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=5,hue=h=$((i * 30))" \
    -f lavfi -i "sine=frequency=$((300 + i * 40)):sample_rate=48000:duration=5" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 4M -c:a aac -b:a 128k -ac 2 \
    "$work/clips/clip$i.mp4"
done
clips=("$work"/clips/*.mp4)


# Runs a command; prints its wall time (s), CPU time (s) and peak resident memory (kB, of the
# largest process).
measure() {
  local report
  report=$(/usr/bin/time -f '%e %U %S %M' "$@" 2>&1 >/dev/null | tail -1) || {
    echo "failed: $*" >&2
    exit 1
  }
  read -r real user sys rss <<<"$report"
  echo "$real $(echo "$user + $sys" | bc -l) $rss"
}

# The three ways, as scripts that GNU time runs: OUT_DIR EXT FILES...
cat >"$work/one_by_one.sh" <<'SCRIPT'
#!/usr/bin/env bash
# (a): one file after another, the ffmpeg program's own thread counts.
set -e
out=$1 ext=$2
shift 2
rm -rf "$out" && mkdir -p "$out"
for f in "$@"; do
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$f" $FFOPTS "$out/$(basename "$f" .mp4).$ext"
done
SCRIPT
cat >"$work/two_at_a_time.sh" <<'SCRIPT'
#!/usr/bin/env bash
# (b): two at a time, single-threaded decoders.
set -e
out=$1 ext=$2
shift 2
rm -rf "$out" && mkdir -p "$out"
printf '%s\n' "$@" | xargs -P 2 -I{} sh -c \
  'ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 -i "$1" $FFOPTS "$2/$(basename "$1" .mp4).$3"' \
  _ {} "$out" "$ext"
SCRIPT
chmod +x "$work/one_by_one.sh" "$work/two_at_a_time.sh"
wmv="-vf scale=640:360,pad=640:480:0:60 -r 30000/1001 -c:v wmv2 -b:v 1500k -c:a wmav2 -b:a 128k -ar 44100 -ac 2"
# Xbox AVI's video encoder is the Xvid library (as vantiq's catalogue has it), so the ffmpeg
# program uses it too.
avi="-vf scale=640:360,pad=640:480:0:60 -r 30000/1001 -c:v libxvid -vtag XVID -b:v 1500k -c:a libmp3lame -b:a 128k -ar 44100 -ac 2"

printf '%-4s %10s %10s %10s %9s %9s %10s %10s %10s\n' format vantiq_s one_by_1_s two_at_2_s \
  ratio_a ratio_b vantiq_MB one_by_1_MB two_at_2_MB
for entry in "0|wmv" "1|avi"; do
  IFS='|' read -r code ext <<<"$entry"
  vw=0 aw=0 bw=0 vm=0 am=0 bm=0
  for ((r = 0; r < repeats; r++)); do
    export FFOPTS=${!ext}
    rm -rf "$work/v"
    read -r w c m <<<"$(measure "$vantiq" --convert --format "$code" --out "$work/v" "${clips[@]}")"
    vw=$(echo "$vw + $w" | bc -l); vm=$((m > vm ? m : vm))
    read -r w c m <<<"$(measure "$work/one_by_one.sh" "$work/a" "$ext" "${clips[@]}")"
    aw=$(echo "$aw + $w" | bc -l); am=$((m > am ? m : am))
    read -r w c m <<<"$(measure "$work/two_at_a_time.sh" "$work/b" "$ext" "${clips[@]}")"
    bw=$(echo "$bw + $w" | bc -l); bm=$((m > bm ? m : bm))
  done
  printf '%-4s %10.2f %10.2f %10.2f %9.3f %9.3f %10.1f %10.1f %10.1f\n' "$ext" \
    "$(echo "$vw / $repeats" | bc -l)" "$(echo "$aw / $repeats" | bc -l)" "$(echo "$bw / $repeats" | bc -l)" \
    "$(echo "$vw / $aw" | bc -l)" "$(echo "$vw / $bw" | bc -l)" \
    "$(echo "$vm / 1024" | bc -l)" "$(echo "$am / 1024" | bc -l)" "$(echo "$bm / 1024" | bc -l)"
done

# Peak memory: 10 and 1000 short files (0.5 s, 320x240), one at a time and automatic.
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=0.5" -f lavfi -i "sine=duration=0.5" \
  -c:v libx264 -preset ultrafast -c:a aac "$work/short.mp4"
for ((i = 0; i < 1000; i++)); do ln "$work/short.mp4" "$work/short/s$i.mp4"; done
echo
printf '%-6s %6s %10s %10s\n' files jobs wall_s peak_MB
for n in 10 1000; do
  files=()
  for ((i = 0; i < n; i++)); do files+=("$work/short/s$i.mp4"); done
  for jobs in 1 0; do
    rm -rf "$work/m"
    read -r w c m <<<"$(measure "$vantiq" --convert --format 1 --jobs "$jobs" --out "$work/m" "${files[@]}")"
    printf '%-6s %6s %10.2f %10.1f\n' "$n" "$([ "$jobs" = 0 ] && echo auto || echo "$jobs")" "$w" \
      "$(echo "$m / 1024" | bc -l)"
  done
done

# One 20 s 1920x1080 file: vantiq against the ffmpeg program at its defaults; the CPU time over
# the wall time says how much of the two cores the job already keeps busy, the decoding alone
# how much of the time a decoder running ahead of the encoder could hide.
ff -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=20" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 8M -c:a aac -b:a 128k -ac 2 "$work/big.mp4"
echo
printf '%-4s %10s %10s %8s %12s %12s %10s\n' format vantiq_s ffmpeg_s ratio vantiq_cpu_s cpu_per_wall decode_s
read -r dw dc dm <<<"$(measure ffmpeg -nostdin -loglevel error -i "$work/big.mp4" -f null -)"
for entry in "0|wmv" "1|avi"; do
  IFS='|' read -r code ext <<<"$entry"
  vw=0 vc=0 fw=0
  for ((r = 0; r < repeats; r++)); do
    rm -rf "$work/h"
    read -r w c m <<<"$(measure "$vantiq" --convert --format "$code" --out "$work/h" "$work/big.mp4")"
    vw=$(echo "$vw + $w" | bc -l); vc=$(echo "$vc + $c" | bc -l)
    # shellcheck disable=SC2086
    read -r w c m <<<"$(measure ffmpeg -nostdin -loglevel error -y -i "$work/big.mp4" ${!ext} "$work/big_f.$ext")"
    fw=$(echo "$fw + $w" | bc -l)
  done
  printf '%-4s %10.2f %10.2f %8.3f %12.2f %12.2f %10.2f\n' "$ext" "$(echo "$vw / $repeats" | bc -l)" \
    "$(echo "$fw / $repeats" | bc -l)" "$(echo "$vw / $fw" | bc -l)" "$(echo "$vc / $repeats" | bc -l)" \
    "$(echo "$vc / $vw" | bc -l)" "$dw"
done
