#!/usr/bin/env bash
# One `vantiq --convert` run over good files mixed with bad ones:
#   good: an MP4, an MP3, an MP4 whose name has quotes, spaces and non-ASCII characters;
#   bad: a zero-byte file, random bytes named .mp4, a truncated MP4, an MP4 without its moov
#   atom, a text file named .avi, a directory, a file removed between Add and Start;
#   and the output folder replaced by a plain file after the first job (the outputs of all jobs
#   are opened at Start, so the later jobs still write into the moved folder; nothing may be
#   written in place of the plain file).
# Every good file converts, every bad one is reported with a reason, no
# existing file is overwritten or deleted, no zero-size output is left behind, and the program
# exits non-zero without crashing.
#   bad_input_batch_test.sh VANTIQ FIXTURE_DIR WORK_DIR
set -u
vantiq=${1:?vantiq program}
fixtures=${2:?fixture folder}
work=${3:?work folder}

fail() {
  echo "FAIL: $*"
  failed=1
}
failed=0

rm -rf "$work"
mkdir -p "$work/in" "$work/out" "$work/home" "$work/data"
in=$work/in
out=$work/out
odd="$in/it's a \"quoted\" name – ñ ü.mp4"
cp "$fixtures/clip.mp4" "$in/good.mp4"
cp "$fixtures/tone.mp3" "$in/tone.mp3"
cp "$fixtures/clip.mp4" "$odd"
: >"$in/empty.mp4"
cp "$fixtures/random.mp4" "$in/random.mp4"
cp "$fixtures/truncated.mp4" "$in/truncated.mp4"
cp "$fixtures/no_moov.mp4" "$in/no_moov.mp4"
cp "$fixtures/text.avi" "$in/text.avi"
mkdir "$in/folder.mp4"
cp "$fixtures/clip.mp4" "$in/vanishing.mp4"
cp "$fixtures/clip.mp4" "$in/late.mp4"
# Files already in the output folder, under the names the outputs would take.
echo "precious mp4" >"$out/good.mp4"
echo "precious mp3" >"$out/tone.mp4"
(cd "$in" && find . -type f ! -name vanishing.mp4 -exec md5sum {} + | sort) >"$work/inputs.md5"
(cd "$out" && md5sum ./* | sort) >"$work/existing.md5"

# The program runs this between Add and Start ("added") and after every job ("ended N").
cat >"$work/hook.sh" <<HOOK
#!/usr/bin/env bash
case "\$1" in
added) rm -f "$in/vanishing.mp4" ;;
ended)
  echo "\$2" >>"$work/hook.log"
  if [ "\$2" = 1 ]; then mv "$out" "$out.moved" && echo "not a folder" >"$out"; fi ;;
esac
HOOK
chmod +x "$work/hook.sh"

files=("$in/good.mp4" "$in/tone.mp3" "$odd" "$in/vanishing.mp4" "$in/empty.mp4" "$in/random.mp4"
  "$in/truncated.mp4" "$in/no_moov.mp4" "$in/text.avi" "$in/folder.mp4" "$in/late.mp4")
HOME=$work/home VANTIQ_DATA_DIR=$work/data VANTIQ_TEST_HOOK=$work/hook.sh \
  timeout 300 "$vantiq" --convert --format 102 --out "$out" "${files[@]}" >"$work/stdout.txt" 2>"$work/stderr.txt"
status=$?
echo "--- stdout"; cat "$work/stdout.txt"
echo "--- stderr"; cat "$work/stderr.txt"
echo "--- exit status $status"

[ "$status" -ne 0 ] || fail "the run reported success"
[ "$status" -lt 124 ] || fail "the run crashed or hung (status $status)"
grep -q "ERROR: \|runtime error\|Segmentation" "$work/stderr.txt" && fail "a crash or sanitizer report"

moved=$out.moved
[ -d "$moved" ] || fail "the hook did not run after the first job"
[ -f "$out" ] && [ "$(cat "$out")" = "not a folder" ] || fail "the plain file in place of the output folder was changed"

# Existing files: unchanged.
(cd "$moved" 2>/dev/null && md5sum ./good.mp4 ./tone.mp4 | sort) >"$work/existing.after.md5"
cmp -s "$work/existing.md5" "$work/existing.after.md5" || fail "an existing output file was overwritten or deleted"
(cd "$in" && find . -type f -exec md5sum {} + | sort) >"$work/inputs.after.md5"
cmp -s "$work/inputs.md5" "$work/inputs.after.md5" || fail "an input file was changed or deleted"

# No zero-size output anywhere.
empty=$(find "$moved" "$work" -maxdepth 1 -type f -size 0 ! -name '*.txt' ! -name '*.log' ! -name '*.md5' 2>/dev/null)
[ -z "$empty" ] || fail "zero-size outputs left behind: $empty"

# The good files converted: a new, non-empty, readable output each.
for stem in good tone "it's a \"quoted\" name – ñ ü"; do
  found=
  while IFS= read -r -d '' f; do
    case "$f" in "$moved/good.mp4" | "$moved/tone.mp4") continue ;; esac
    if [ -s "$f" ] && "$vantiq" --info "$f" >/dev/null 2>&1; then found=$f; fi
  done < <(find "$moved" -maxdepth 1 -type f -name "$stem*" -print0)
  [ -n "$found" ] || fail "no converted output for $stem"
done

# Every bad file (and the late one, which had no folder to go to unless it was already
# running) is named with a reason in a skip or failure line.
report=$(cat "$work/stdout.txt" "$work/stderr.txt")
for name in vanishing.mp4 empty.mp4 random.mp4 no_moov.mp4 text.avi folder.mp4; do
  line=$(grep -F "$name" <<<"$report" | grep -E "skipped|failed" | head -1)
  [ -n "$line" ] || { fail "$name is not reported"; continue; }
  reason=${line##*"$name": }
  [ -n "$reason" ] && [ "$reason" != "$line" ] || fail "$name is reported without a reason: $line"
done
# A truncated file converts as far as it goes or says why not; the late file's output was
# opened at Start, before the folder went, so it converts into the moved folder or says why not.
for stem in truncated late; do
  if [ ! -s "$moved/${stem}_(new).mp4" ]; then
    grep -F "$stem.mp4" <<<"$report" | grep -qE "(skipped|failed): .+: .+" ||
      fail "$stem.mp4 neither converted nor reported"
  fi
done

[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"
