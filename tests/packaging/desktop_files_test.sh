#!/usr/bin/env bash
# The installed desktop files: the desktop entry and the AppStream data pass their validators
# (also together, as a tree), the entry opens files with the program and names video and audio
# types, the AppStream data has a description and a screenshot caption, each PNG icon is of its
# folder's size, and the man page renders without a warning and names every command of
# `vantiq --help`.
#   desktop_files_test.sh BUILD_DIR WORK_DIR
set -u
build=${1:?build folder}
work=${2:?work folder}
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

rm -rf "$work"
mkdir -p "$work"
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
usr="$work/stage/usr"

desktop=$(ls "$usr"/share/applications/*.desktop)
metainfo=$(ls "$usr"/share/metainfo/*.metainfo.xml)
id=$(basename "$desktop" .desktop)
[ "$(basename "$metainfo" .metainfo.xml)" = "$id" ] || fail "desktop entry and AppStream data differ in name"

desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$usr" || fail "appstreamcli validate-tree"

key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Exec)" = "vantiq %F" ] || fail "Exec=$(key Exec)"
[ "$(key Icon)" = "$id" ] || fail "Icon=$(key Icon)"
for k in Name GenericName Comment; do [ -n "$(key $k)" ] || fail "no $k"; done
[[ ";$(key Categories)" == *";AudioVideo;"* ]] || fail "Categories=$(key Categories)"
mime=$(key MimeType)
for t in video/mp4 video/x-msvideo video/x-ms-wmv video/x-matroska audio/mpeg audio/x-wav; do
  [[ ";$mime" == *";$t;"* ]] || fail "MimeType lacks $t"
done

grep -q "<id>$id</id>" "$metainfo" || fail "AppStream id is not $id"
grep -q "<description>" "$metainfo" || fail "no description"
grep -q "<caption>..*</caption>" "$metainfo" || fail "no screenshot caption"
grep -q "<binary>vantiq</binary>" "$metainfo" || fail "no binary"

# Icons: the SVG renders, and each PNG is as wide and high as its folder says.
icons="$usr/share/icons/hicolor"
[ -s "$icons/scalable/apps/$id.svg" ] || fail "no scalable icon"
rsvg-convert -w 8 -h 8 -o "$work/svg.png" "$icons/scalable/apps/$id.svg" || fail "the SVG icon does not render"
sizes=0
for png in "$icons"/*x*/apps/"$id".png; do
  folder=$(basename "$(dirname "$(dirname "$png")")")
  # width and height: big-endian words at bytes 16 and 20 of the IHDR chunk
  w=$(od -An -tu1 -j16 -N4 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  h=$(od -An -tu1 -j20 -N4 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  [ "$(od -An -tx1 -N8 "$png" | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
  [ "${w}x$h" = "$folder" ] || fail "$png is ${w}x$h"
  sizes=$((sizes + 1))
done
[ $sizes -ge 6 ] || fail "only $sizes PNG sizes"

# The man page: no warning from the formatter, and every command of the help in it.
man="$usr/share/man/man1/vantiq.1.gz"
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man" \
  >/dev/null 2>"$work/man.err" || fail "man exits $?"
[ ! -s "$work/man.err" ] || { fail "man page warnings:"; cat "$work/man.err"; }
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$man" 2>/dev/null | col -bx)
commands=$("$usr/bin/vantiq" --help | grep -o '^  vantiq --[a-z-]*' | awk '{print $2}')
[ -n "$commands" ] || fail "no commands in the help"
for c in $commands -h; do
  grep -qE -- "vantiq $c([^a-z-]|$)|, $c$" <<<"$text" || fail "the man page lacks $c"
done
for word in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES; do
  grep -q "^$word" <<<"$text" || fail "the man page lacks the section $word"
done

exit $failed
