# Sourced by the benchmarks of the windows under Xvfb (preview_bench.sh, water_mark_bench.sh):
#
#   window_bench_setup NAME BUILD_DIR
#
# checks that BUILD_DIR/bench/NAME is built and sets: bench (its path), media (the build's
# bench-media folder, kept between runs), work (a folder removed on exit, with the program's
# data and home folders), src (10 s of 1280x720 at 29.97 fps with a tone, made once), the
# environment of the runs, and the functions ff (the ffmpeg program, quiet) and run (the
# benchmark under its own X server).

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

run() { xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$bench" "$@" 2>/dev/null; }

window_bench_setup() {
  local name=$1
  build=$(cd "${2:?usage: $name.sh BUILD_DIR}" && pwd)
  bench="$build/bench/$name"
  [ -x "$bench" ] || { echo "missing $bench: build the target $name" >&2; exit 1; }
  media="$build/bench-media"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$media" "$work/data" "$work/home"
  src="$media/src720_10s.mp4"
  if [ ! -f "$src" ]; then
    ff -f lavfi -i "testsrc2=size=1280x720:rate=30000/1001:duration=10" \
       -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" \
       -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k "$src"
  fi
  export VANTIQ_DATA_DIR="$work/data" HOME="$work/home" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
}
