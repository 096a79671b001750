#!/usr/bin/env bash
# Runs each libFuzzer target of fuzz/ for SECONDS (default 60), two at a time (the machine
# has two cores), on a copy of its seed corpus; new inputs stay in build-fuzz/corpus/<target>,
# crashes in build-fuzz/crashes/<target>. Builds the targets first, with clang, in build-fuzz.
#   scripts/run-fuzzers.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(probe_fuzzer option_fuzzer builder_fuzzer ini_fuzzer url_fuzzer)
build=build-fuzz

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVANTIQ_FUZZ=ON
fi
ninja -C "$build" -j2 "${targets[@]}"

# Memory errors, leaks and undefined behaviour all end a run with a crash file.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

run() {
  local target=$1
  local corpus=$build/corpus/$target crashes=$build/crashes/$target
  mkdir -p "$corpus" "$crashes"
  cp -n fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
  # Scratch files of the targets go to a folder of their own.
  mkdir -p "$build/scratch/$target"
  TMPDIR=$PWD/$build/scratch/$target "$build/fuzz/$target" -max_total_time="$seconds" -max_len=65536 \
    -timeout=25 -rss_limit_mb=2048 -artifact_prefix="$crashes/" -print_final_stats=1 "$corpus" \
    >"$build/$target.log" 2>&1
  local status=$?
  echo "$target: exit $status, $(grep -c '' "$build/$target.log") log lines, log $build/$target.log"
  return $status
}

status=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for t in "${targets[@]:i:2}"; do
    run "$t" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do
    wait "$p" || status=1
  done
done
exit $status
