#!/usr/bin/env bash
# `cpack -G DEB` makes a package whose control data names the program, its version and the
# run-time packages that the program opens at run time (FFmpeg 5.1, SDL 1.2), loads (Qt 6
# Widgets) or draws with (fonts), and whose files, unpacked, are the tree that
# `cmake --install --prefix /usr --strip` makes: same paths, modes and contents.
#   package_test.sh BUILD_DIR VERSION WORK_DIR
set -u
build=${1:?build folder}
version=${2:?version}
work=${3:?work folder}
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

rm -rf "$work"
mkdir -p "$work"
(cd "$build" && cpack -G DEB --config CPackConfig.cmake -B "$work/package") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$work"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -s "${debs[0]}" ] || { echo "FAIL: no single package: ${debs[*]}"; exit 1; }
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vantiq ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Description)" ] && [ -n "$(field Maintainer)" ] || fail "no Description or Maintainer"
depends=$(field Depends)
echo "Depends: $depends"
# Each name once, as a whole entry of the list.
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
for p in libavcodec59 libavformat59 libavutil57 libavfilter8 libavdevice59 libswscale6 \
  libswresample4 libsdl1.2debian libqt6widgets6 libqt6gui6 libqt6core6 fonts-dejavu-core \
  fonts-liberation; do
  [ "$(grep -cx "$p" <<<"$names")" = 1 ] || fail "Depends does not name $p once"
done

# The package's tree against an install.
dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb -x"
DESTDIR="$work/installed" cmake --install "$build" --prefix /usr --strip >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
listing() { (cd "$1" && find . -mindepth 1 -printf '%P %y %m\n' | sort); }
diff -u <(listing "$work/installed") <(listing "$work/unpacked") ||
  fail "paths or modes differ (- install, + package)"
diff -r "$work/installed" "$work/unpacked" >/dev/null || fail "contents differ"
[ -s "$work/unpacked/usr/bin/vantiq" ] || fail "no program in the package"

# Every file of the package in its md5sums.
dpkg-deb -e "$deb" "$work/control"
files=$(cd "$work/unpacked" && find . -type f | sed 's|^\./||' | sort)
sums=$(awk '{print $2}' "$work/control/md5sums" | sort)
[ "$files" = "$sums" ] || fail "md5sums do not list the package's files"
(cd "$work/unpacked" && md5sum --quiet -c "$work/control/md5sums") || fail "md5sums do not match"

exit $failed
