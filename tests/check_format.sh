#!/usr/bin/env bash
# Fails when a C or C++ source of ours is not clang-format clean.
set -u
cd "${1:?usage: check_format.sh SOURCE_DIR}"
files=$(git ls-files '*.cpp' '*.h' '*.c' 2>/dev/null || find . -name '*.cpp' -o -name '*.h' -o -name '*.c')
[ -n "$files" ] || exit 0
clang-format --dry-run --Werror $files
