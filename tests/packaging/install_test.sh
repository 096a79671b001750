#!/usr/bin/env bash
# `cmake --install` into a DESTDIR under an unusual prefix installs exactly the files of
# installed_files.txt; the tree, moved elsewhere (so that no path of the build or of the first
# install can serve), converts a clip with the catalogue of its own data folder, and prefers a
# catalogue beside the program to that one.
#   install_test.sh BUILD_DIR FIXTURE_DIR WORK_DIR
set -u
build=${1:?build folder}
fixtures=${2:?fixture folder}
work=${3:?work folder}
here=$(cd "$(dirname "$0")" && pwd)
prefix=/opt/vantiq-test
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

rm -rf "$work"
mkdir -p "$work"
DESTDIR="$work/stage" cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }

# Exactly the expected files, nothing else.
(cd "$work/stage$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/files"
sort "$here/installed_files.txt" | diff -u - "$work/files" || fail "installed files differ (- expected, + installed)"
[ "$(find "$work/stage" -mindepth 1 -maxdepth 1)" = "$work/stage/opt" ] || fail "files outside the prefix"

# Move the tree away: the program must find everything relative to itself.
mv "$work/stage" "$work/moved"
root="$work/moved$prefix"
vantiq="$root/bin/vantiq"
[ -x "$vantiq" ] || { echo "FAIL: no program"; exit 1; }
if grep -qF "$(cd "$build" && pwd)" "$vantiq"; then fail "the installed program holds the build folder's path"; fi
readelf -d "$vantiq" | grep -qE 'RPATH|RUNPATH' && fail "the installed program has a run path"

cd "$work" || exit 1
export HOME="$work/home"
mkdir -p "$HOME"
VANTIQ_DATA_DIR="$work/data" "$vantiq" --convert --format 2 --out "$work/out" "$fixtures/clip.mp4" \
  >"$work/convert.log" 2>&1 || fail "the installed program's --convert: exit $?"
cmp -s "$work/data/vantiqformat.ini" "$root/share/vantiq/vantiqformat.ini" ||
  fail "the data folder's catalogue is not the installed one"
out="$work/out/clip_(new).mp4"
if [ -s "$out" ]; then
  dur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out")
  awk -v d="$dur" 'BEGIN { exit !(d > 1.8 && d < 2.3) }' || fail "output lasts $dur s"
  streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$out" | sort | tr '\n' ' ')
  [ "$streams" = "audio video " ] || fail "output streams: $streams"
else
  fail "no output $out"
fi

# A catalogue beside the program comes first (an unpacked or build folder).
{ echo "; beside the program"; cat "$root/share/vantiq/vantiqformat.ini"; } >"$root/bin/vantiqformat.ini"
VANTIQ_DATA_DIR="$work/data2" "$vantiq" --list-formats >/dev/null 2>&1
cmp -s "$work/data2/vantiqformat.ini" "$root/bin/vantiqformat.ini" ||
  fail "the catalogue beside the program was not preferred"
rm "$root/bin/vantiqformat.ini"

# Neither: a message naming the installed data folder's file, and no catalogue made up.
mv "$root/share/vantiq/vantiqformat.ini" "$work/away.ini"
err=$(VANTIQ_DATA_DIR="$work/data3" "$vantiq" --convert --out "$work/out3" "$fixtures/clip.mp4" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "without a catalogue --convert exits $rc"
grep -qF "$root/share/vantiq/vantiqformat.ini is missing" <<<"$err" || fail "message: $err"
[ ! -e "$work/data3/vantiqformat.ini" ] || fail "a catalogue appeared from nowhere"

[ $failed -eq 0 ] || cat "$work/convert.log"
exit $failed
