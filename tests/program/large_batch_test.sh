#!/usr/bin/env bash
# `vantiq --convert` over 1000 tiny files under a soft limit of 256 open files, several at
# once: every file converts (a job opens its input and makes its output only when it starts,
# so the open files do not grow with the batch), none is left empty or temporary.
#   large_batch_test.sh VANTIQ WORK_DIR
set -u
vantiq=${1:?vantiq program}
work=${2:?work folder}
count=1000
rm -rf "$work"
mkdir -p "$work/in" "$work/out" "$work/home" "$work/data"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=10:duration=0.3 \
  -f lavfi -i sine=duration=0.3 -c:v libx264 -preset ultrafast -c:a aac "$work/tiny.mp4" ||
  { echo "cannot make the tiny clip"; exit 1; }
for ((i = 0; i < count; i++)); do ln "$work/tiny.mp4" "$work/in/t$i.mp4"; done

( ulimit -S -n 256
  HOME=$work/home VANTIQ_DATA_DIR=$work/data exec "$vantiq" --convert --format 1 --jobs 0 \
    --out "$work/out" "$work"/in/*.mp4 </dev/null >"$work/stdout.txt" 2>"$work/stderr.txt" )
status=$?
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
[ "$status" -eq 0 ] || { fail "exit status $status"; tail -5 "$work/stderr.txt"; grep -m5 failed "$work/stdout.txt"; }
made=$(find "$work/out" -name '*_(new).avi' -size +0 | wc -l)
[ "$made" -eq "$count" ] || fail "$made of $count files converted"
left=$(find "$work/out" \( -name '*.partial' -o -size 0 \) | wc -l)
[ "$left" -eq 0 ] || fail "$left empty or temporary files left"
tail -1 "$work/stdout.txt"
[ "$failed" -eq 0 ] && echo PASS
exit "$failed"
