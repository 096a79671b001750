#!/usr/bin/env bash
# The sanitizer pass of CI. Builds, with g++, only the test programs it runs:
#  - build-asan (AddressSanitizer + UndefinedBehaviorSanitizer): the tests of the platform
#    layer, the engine (loader, logger, wide names, options, transcoder, engine component,
#    picture conversions), the media probe and player (logic and playback), the open-error
#    texts, the application core, the progress window's batches, and the program's command
#    line, bad-input batch run and probe report;
#  - build-tsan (ThreadSanitizer): the threading tests of the engine component, the
#    transcoder's run tests (pause, cancel, worker), the picture conversions, the frame hook,
#    the batch run's tear-down and the player; and each player window (main preview, trim,
#    crop with its hook and timer) playing a clip, with Qt's own threading suppressed
#    (tests/sanitizers/tsan_qt.supp).
# Any sanitizer report ends its test program with a failure, so it fails the pass. Takes about
# 20 minutes on two cores.
#   scripts/sanitizer-pass.sh [asan|tsan]...
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
passes=("$@")
[ ${#passes[@]} -gt 0 ] || passes=(asan tsan)

asan_tests=(platform_test loader_test loader_folder_test engine_logger_test handler_slot_test wide_file_test
  option_lines_test option_table_test option_generic_test preset_test target_test option_apply_test
  convert_engine_test transcoder_convert_test transcoder_run_test media_probe_test
  player_logic_test player_playback_test info_command_test app_test batch_teardown_test effects_test
  frame_hook_test picture_conversion_test progress_window_test open_error_test transcode_args_test)
# Tests that unload the FFmpeg libraries (see below).
unloading_tests=(loader_test loader_folder_test)
# Tests that run the program itself.
asan_program_tests=(bad_input_batch)
tsan_tests=(handler_slot_test convert_engine_test transcoder_run_test player_logic_test player_playback_test
  picture_conversion_test frame_hook_test batch_teardown_test batch_parallel_test)

regex() {
  local IFS='|'
  echo "^($*)\$"
}

run_pass() {
  local name=$1 sanitize=$2 extra=$3
  shift 3
  local tests=("$@") build=$root/build-$name
  local targets=("${tests[@]}")
  [ -z "$extra" ] || targets+=(vantiq)
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTIQ_SANITIZE="$sanitize" \
    >/dev/null
  ninja -C "$build" -j2 "${targets[@]}"
  if [ "$name" = asan ]; then
    # The loader tests unload the libraries; the one-time allocations of the libraries they
    # pulled in (libgomp, libudfread, libpixman, libjpeg, libcaca, libssh, ICU data, ...)
    # then belong to unloaded objects and can be neither attributed nor suppressed by library,
    # so those two run without the leak check (memory errors are still fatal).
    ctest --test-dir "$build" --output-on-failure -j2 -R "$(regex make_fixtures "${tests[@]}" $extra)" \
      -E "$(regex "${unloading_tests[@]}")"
    ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
      ctest --test-dir "$build" --output-on-failure -j2 -R "$(regex "${unloading_tests[@]}")"
  else
    ctest --test-dir "$build" --output-on-failure -j2 -R "$(regex make_fixtures "${tests[@]}" $extra)"
  fi
}

# The windows' players on Qt's offscreen platform (Qt is not built with the sanitizer). The
# longest history keeps the posting thread's stack of a call queued through Qt, which the
# invokeMethod suppression needs: with the default one a busy machine loses it.
run_windows_tsan() {
  local build=$root/build-tsan
  local TSAN_OPTIONS="history_size=7:$TSAN_OPTIONS"
  ninja -C "$build" -j2 editor_windows_test water_mark_window_test
  ctest --test-dir "$build" -R '^make_fixtures$' >/dev/null
  mkdir -p "$build/test-data/editor_windows_tsan"
  VANTIQ_DATA_DIR="$build/test-data/editor_windows_tsan" \
    TSAN_OPTIONS="${TSAN_OPTIONS/tsan.supp/tsan_qt.supp}" \
    "$build/tests/ui/editor_windows_test" --gtest_filter='*EachPlayerWindowPlaysAWhile*'
  VANTIQ_DATA_DIR="$build/test-data/editor_windows_tsan" \
    TSAN_OPTIONS="${TSAN_OPTIONS/tsan.supp/tsan_qt.supp}" \
    "$build/tests/ui/water_mark_window_test" --gtest_filter='*PlaysAClipWithTwoWatermarksAWhile*'
}

# Leaks are checked (LeakSanitizer is part of AddressSanitizer), without suppressions; the
# ThreadSanitizer suppressions name the libraries' own worker threads only.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# The full-disk test forks a child that runs a job while the parent has threads (the helper
# thread of shared work, libraries' thread pools): ThreadSanitizer refuses that by default.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:die_after_fork=0:suppressions=$root/tests/sanitizers/tsan.supp"

for pass in "${passes[@]}"; do
  case $pass in
  asan) run_pass asan address,undefined "${asan_program_tests[*]}" "${asan_tests[@]}" ;;
  tsan)
    run_pass tsan thread "" "${tsan_tests[@]}"
    run_windows_tsan
    ;;
  *)
    echo "unknown pass: $pass" >&2
    exit 2
    ;;
  esac
done
echo "sanitizer pass: clean"
