#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Vantiq needs.
# Idempotent: when everything is present it prints nothing and returns at once.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config
  # unit tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # FFmpeg 5.1 headers (functions are bound at run time) and runtime libraries
  libavcodec-dev libavformat-dev libavutil-dev libavfilter-dev
  libswscale-dev libswresample-dev libavdevice-dev
  # SDL 1.2 (bound at run time)
  libsdl1.2-dev libsdl1.2debian
  # GUI and still images
  qt6-base-dev libjpeg62-turbo-dev
  # fonts used when drawing text watermarks
  fonts-dejavu-core fonts-liberation
  # tests: a display for GUI and player tests, fixture media, format checks
  xvfb xauth ffmpeg
  # the fixture script's fixed noise for the damaged-file fixture
  openssl
  # the program driven by mouse and keyboard in its end-to-end test
  xdotool
  # the icon's PNG sizes (rendered at build time); checks of the installed desktop entry,
  # AppStream data and man page; the Debian package (cpack runs dpkg-shlibdeps)
  librsvg2-bin desktop-file-utils appstream man-db dpkg-dev
  # formatting check and sanitizer / fuzzer runtimes
  clang clang-format libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
