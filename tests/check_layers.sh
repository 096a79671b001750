#!/usr/bin/env bash
# Fails when a source of a lower layer includes a header of a higher one, or when Qt reaches a
# layer that must not know it. Every library exports the project root as its include folder, so
# without this check only the linker would notice a wrong arrow.
#
# Layers, lowest first; a folder may include its own headers and those of the folders listed:
#   platform
#   engine/av          <- platform
#   engine/picture     <- engine/av
#   engine/options     <- engine/av
#   engine/transcoder  <- engine/options, engine/picture, engine/av
#   media/probe        <- engine/av
#   media/player       <- media/probe, engine/picture, engine/av
#   convert            <- engine/*, media/probe
#   app                <- convert, media/*, engine/*   (QtCore and QtGui, no widgets)
#   ui                 <- app and below                 (Qt Widgets)
#   program            <- everything
set -u
cd "${1:?usage: check_layers.sh SOURCE_DIR}"

declare -A allowed=(
  [platform]="platform"
  [engine/av]="engine/av platform"
  [engine/picture]="engine/picture engine/av platform"
  [engine/options]="engine/options engine/av platform"
  [engine/transcoder]="engine/transcoder engine/options engine/picture engine/av platform"
  [media/probe]="media/probe engine/av platform"
  [media/player]="media/player media/probe engine/picture engine/av platform"
  [convert]="convert engine platform media/probe"
  [app]="app convert media engine platform"
  [ui]="ui app convert media engine platform"
)
# Folders whose sources may include no Qt header at all, and those that may not use widgets.
no_qt="platform engine media convert"
no_widgets="app"

layer_of() {
  local f=$1 l
  for l in engine/av engine/picture engine/options engine/transcoder media/probe media/player \
           platform convert app ui; do
    case "$f" in "$l"/*) echo "$l"; return ;; esac
  done
}

status=0
checked=0
while IFS= read -r f; do
  layer=$(layer_of "$f")
  [ -n "$layer" ] || continue
  checked=$((checked + 1))
  while IFS= read -r line; do
    no=${line%%:*}
    inc=$(sed -E 's/^[0-9]+:#include *"([^"]+)".*/\1/' <<<"$line")
    top=${inc%%/*}
    case "$top" in platform|engine|media|convert|app|ui|program) ;; *) continue ;; esac
    ok=0
    for a in ${allowed[$layer]}; do
      case "$inc" in "$a"/*) ok=1; break ;; esac
    done
    if [ $ok -eq 0 ]; then
      echo "$f:$no: $layer includes $inc, a header of a higher layer"
      status=1
    fi
  done < <(grep -n -E '^#include *"' "$f")
  for l in $no_qt; do
    case "$f" in "$l"/*)
      if grep -n -E '^#include *<Q' "$f"; then echo "$f: Qt in $layer"; status=1; fi ;;
    esac
  done
  for l in $no_widgets; do
    case "$f" in "$l"/*)
      if grep -n -E '^#include *<(QtWidgets|QWidget|QDialog|QMainWindow|QMessageBox|QFileDialog|QApplication)' "$f"; then
        echo "$f: Qt Widgets in $layer"; status=1
      fi ;;
    esac
  done
done < <(git ls-files '*.h' '*.cpp' '*.c' '*.inc' 2>/dev/null)
echo "checked $checked sources"
[ "$checked" -gt 0 ] || { echo "no sources found"; exit 1; }
exit $status
