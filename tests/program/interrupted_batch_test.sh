#!/usr/bin/env bash
# `vantiq --convert` stopped in the middle of a file by SIGINT, SIGTERM, SIGKILL and two quick
# Ctrl+C: a file under a final output name always probes as a whole conversion, no zero-size
# file is left, the files converted before the signal are intact, the program exits 130 (SIGINT),
# 143 (SIGTERM) or 129 (SIGHUP) after listing what was converted and what was stopped, and only
# SIGKILL (137 as the shell reports it) or a second Ctrl+C may leave a temporary ".partial" file.
#   interrupted_batch_test.sh VANTIQ FIXTURE_DIR WORK_DIR
set -u
vantiq=${1:?vantiq program}
fixtures=${2:?fixture folder}
work=${3:?work folder}
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

rm -rf "$work"
mkdir -p "$work/in" "$work/home" "$work/data"
cp "$fixtures/clip.mp4" "$work/in/one.mp4"
cp "$fixtures/clip.mp4" "$work/in/two.mp4"
cp "$fixtures/clip.mp4" "$work/in/four.mp4"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=60 \
  -f lavfi -i sine=duration=60 -c:v libx264 -preset ultrafast -c:a aac "$work/in/three.mp4" ||
  { echo "cannot make the long clip"; exit 1; }

# Runs the batch, waits until the long file is being written, sends the signals; echoes the
# exit status.
run_and_signal() { # out signal...
  local out=$1
  shift
  # One file after another, so that the signal comes while the long file is written and the
  # last one has not started.
  HOME=$work/home VANTIQ_DATA_DIR=$work/data "$vantiq" --convert --format 1 --jobs 1 --out "$out" \
    "$work/in/one.mp4" "$work/in/two.mp4" "$work/in/three.mp4" "$work/in/four.mp4" \
    </dev/null >"$out.stdout" 2>"$out.stderr" &
  local pid=$! i size=0
  for ((i = 0; i < 600; i++)); do
    size=$(stat -c %s "$out"/three_*.partial 2>/dev/null | head -1)
    [ "${size:-0}" -gt 100000 ] && break
    sleep 0.1
  done
  [ "${size:-0}" -gt 100000 ] || fail "$*: the long file was never being written"
  for s in "$@"; do
    kill -"$s" $pid 2>/dev/null # a second one may come after the end of the first stop
  done
  for ((i = 0; i < 300; i++)); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then
    fail "$*: the program did not exit"
    kill -9 $pid
  fi
  wait $pid
  echo $?
}

duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" 2>/dev/null; }

# signals | expected status | temporary files allowed
while IFS='|' read -r signals want partial_ok; do
  name=${signals// /_}
  out=$work/out_$name
  mkdir -p "$out"
  # shellcheck disable=SC2086
  status=$(run_and_signal "$out" $signals)
  [ "$status" = "$want" ] || { fail "$signals: exit status $status, wanted $want"; cat "$out.stderr"; }
  # Every file under a final name is a whole conversion.
  for f in "$out"/*; do
    [ -e "$f" ] || continue
    case "$f" in
    *.partial)
      [ "$partial_ok" = yes ] || fail "$signals: temporary file left: $f" ;;
    *)
      d=$(duration "$f")
      awk -v d="${d:-0}" 'BEGIN { exit !(d > 1.8 && d < 2.3) }' ||
        fail "$signals: $f is not a whole conversion (duration '${d}')" ;;
    esac
  done
  empty=$(find "$out" -type f -size 0)
  [ -z "$empty" ] || fail "$signals: zero-size files: $empty"
  # The two files before the long one were converted and stay intact; the long one and the
  # one after it have no final file.
  for stem in one two; do
    [ -s "$out/${stem}_(new).avi" ] || fail "$signals: ${stem}_(new).avi missing"
  done
  for stem in three four; do
    [ -e "$out/${stem}_(new).avi" ] && fail "$signals: ${stem}_(new).avi under its final name"
  done
  if [ "$partial_ok" = no ]; then
    grep -q "^converted: .*one.mp4 -> .*one_(new).avi" "$out.stdout" || fail "$signals: one.mp4 not listed as converted"
    grep -q "^stopped: .*three.mp4" "$out.stdout" || fail "$signals: three.mp4 not listed as stopped"
    grep -q "^stopped: .*four.mp4" "$out.stdout" || fail "$signals: four.mp4 not listed as stopped"
  fi
done <<'TABLE'
INT|130|no
TERM|143|no
HUP|129|no
KILL|137|yes
INT INT|130|yes
TABLE

[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"
