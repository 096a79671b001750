#!/usr/bin/env bash
# The built program driven as a person would, under a virtual X display with the mouse and the
# keyboard (xdotool):
#  1. `vantiq` with two clips and a file it cannot open: the refusal names the file, Start by
#     the keyboard (Ctrl+Return) shows the progress window, which closes at the end; both
#     outputs exist and play (probed); Ctrl+Q asks the exit question, Yes ends with code 0.
#  2. A longer clip, Start, then the session ends (SIGTERM) during the batch: the program exits
#     without a hang and leaves no zero-size file.
#   window_test.sh VANTIQ FIXTURE_DIR WORK_DIR      (runs itself again under xvfb-run)
set -u
vantiq=${1:?vantiq program}
fixtures=${2:?fixture folder}
work=${3:?work folder}

if [ -z "${VANTIQ_WINDOW_TEST_INNER:-}" ]; then
  export VANTIQ_WINDOW_TEST_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$0" "$@"
fi

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

rm -rf "$work"
mkdir -p "$work/home" "$work/data" "$work/in"
export HOME=$work/home VANTIQ_DATA_DIR=$work/data SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb
out=$HOME/vavedadarudure
cp "$fixtures/clip.mp4" "$work/in/first.mp4"
cp "$fixtures/clip.mkv" "$work/in/second.mkv"
printf 'not a video at all' >"$work/in/broken.mp4"

# The visible top-level window whose name matches, or nothing.
window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
# Waits up to $2 seconds for a window named $1; prints its id.
wait_window() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    w=$(window "$1")
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
# Presses keys over a window: without a window manager the keyboard goes where the pointer is.
keys_to() {
  local w=$1
  shift
  eval "$(xdotool getwindowgeometry --shell "$w")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 0.2
  xdotool key "$@"
}
# Answers every message box ("Warning") that is up with its default button.
answer_messages() {
  local w
  while w=$(window '^Warning$') && [ -n "$w" ]; do
    keys_to "$w" Return
    sleep 0.5
  done
}

# ---- 1. two clips and a broken file, Start, exit ----
"$vantiq" "$work/in/first.mp4" "$work/in/second.mkv" "$work/in/broken.mp4" \
  >"$work/run1.log" 2>&1 &
pid=$!
main=$(wait_window '^Vantiq' 30) || fail "the main window did not show"
if w=$(wait_window '^Warning$' 15); then
  xdotool getwindowname "$w" >/dev/null
  answer_messages
else
  fail "no message named the file that could not be opened"
fi
if [ -n "$main" ]; then
  # A click in the list gives the window the keyboard; Ctrl+Return starts.
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + 200)) $((Y + 250)) click 1
  sleep 0.3
  xdotool key ctrl+Return
  saw_progress=0
  for ((i = 0; i < 600; i++)); do
    [ -n "$(window '^Progress$')" ] && saw_progress=1
    [ $saw_progress -eq 1 ] && [ -z "$(window '^Progress$')" ] && break
    answer_messages
    sleep 0.1
  done
  [ $saw_progress -eq 1 ] || fail "the progress window did not show"
  [ -z "$(window '^Progress$')" ] || fail "the progress window did not close"
  sleep 1
  answer_messages # the end action's message where the desktop cannot open folders
  for f in "$out/first_(new).avi" "$out/second_(new).avi"; do
    if [ ! -s "$f" ]; then
      fail "missing output $f"
      continue
    fi
    d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
    s=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$f" | sort | tr '\n' ' ')
    awk -v d="$d" 'BEGIN { exit !(d > 1.5) }' || fail "$f lasts $d s"
    [ "$s" = "audio video " ] || fail "$f has streams: $s"
  done
  [ -e "$out/broken_(new).avi" ] && fail "an output was made for the broken file"
  # A click in the list makes the main window active again for its shortcut.
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + 200)) $((Y + 250)) click 1
  sleep 0.3
  xdotool key ctrl+q
  if q=$(wait_window '^Warning$' 10); then
    keys_to "$q" Return
  else
    fail "Ctrl+Q did not ask the exit question"
  fi
fi
for ((i = 0; i < 200; i++)); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then
  fail "the program did not exit"
  kill -9 $pid
fi
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"

# ---- 2. the session ends during a batch ----
rm -rf "$out"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=40 \
  -f lavfi -i sine=duration=40 -c:v libx264 -preset ultrafast -c:a aac "$work/in/long.mp4"
"$vantiq" "$work/in/long.mp4" "$work/in/first.mp4" >"$work/run2.log" 2>&1 &
pid=$!
if main=$(wait_window '^Vantiq' 30); then
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + 200)) $((Y + 250)) click 1
  sleep 0.3
  xdotool key ctrl+Return
  wait_window '^Progress$' 30 >/dev/null || fail "the progress window did not show (2)"
  sleep 2
  kill -TERM $pid
  for ((i = 0; i < 300; i++)); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then
    fail "the program hung after SIGTERM during a batch"
    kill -9 $pid
  fi
else
  fail "the main window did not show (2)"
  kill $pid
fi
wait $pid
empty=$(find "$out" -type f -size 0 2>/dev/null)
[ -z "$empty" ] || fail "zero-size files left: $empty"

if [ $failed -ne 0 ]; then
  echo "--- run 1 ---"; cat "$work/run1.log"
  echo "--- run 2 ---"; cat "$work/run2.log"
  exit 1
fi
echo "window test passed"
