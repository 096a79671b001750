#!/usr/bin/env bash
# Fails when any executable or shared library built in the given folder links libav*, libsw*
# or libSDL directly. Those are loaded at run time by the loader only.
set -u
build=${1:?usage: check_no_ffmpeg_link.sh BUILD_DIR}
status=0
checked=0
while IFS= read -r -d '' f; do
  head -c 4 "$f" 2>/dev/null | grep -q $'\x7fELF' || continue
  needed=$(readelf -d "$f" 2>/dev/null | grep NEEDED) || continue
  checked=$((checked + 1))
  bad=$(echo "$needed" | grep -E '\[(libav|libsw|libSDL|libpostproc)' || true)
  if [ -n "$bad" ]; then
    echo "$f links what the loader must bind:"; echo "$bad"; status=1
  fi
done < <(find "$build" -path '*/CMakeFiles' -prune -o -path "$build/fixtures" -prune -o \
              -path '*/LibAV' -prune -o -type f -perm -u+x -print0)
echo "checked $checked binaries"
[ "$checked" -gt 0 ] || { echo "no binaries found in $build"; exit 1; }
exit $status
