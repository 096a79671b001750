#!/usr/bin/env bash
# The program's own options: --help and -h print the same help on stdout, --version the
# version, and an unknown option prints the usage on stderr and exits 2. Every command that
# the help lists is one the program runs, and every command of main.cpp's table is in the help.
#   command_line_test.sh VANTIQ SOURCE_DIR VERSION WORK_DIR
set -u
vantiq=${1:?vantiq program}
source=${2:?source folder}
version=${3:?version}
work=${4:?work folder}
rm -rf "$work"
mkdir -p "$work/data"
export VANTIQ_DATA_DIR="$work/data" HOME="$work"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# run ARGS...: sets rc, out and err
run() {
  "$vantiq" "$@" >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

run --help
help=$out
[ $rc -eq 0 ] || fail "--help exits $rc"
[ -z "$err" ] || fail "--help writes to stderr: $err"
for want in "Usage: vantiq [FILE...]" "Options of --convert:" "--format CODE" "--out DIR"; do
  grep -qF -- "$want" <<<"$help" || fail "--help lacks '$want'"
done
run -h
[ $rc -eq 0 ] && [ "$out" = "$help" ] || fail "-h differs from --help (exit $rc)"

run --version
[ $rc -eq 0 ] && [ "$out" = "Vantiq $version" ] || fail "--version: exit $rc, '$out'"

# Unknown options: the usage on stderr, nothing on stdout, exit 2.
for bad in --bogus -x --HELP -help --version2 -; do
  run "$bad" extra
  [ $rc -eq 2 ] || fail "$bad exits $rc"
  [ -z "$out" ] || fail "$bad writes to stdout: $out"
  grep -qF "unknown option '$bad'" <<<"$err" || fail "$bad: no message naming it: $err"
  grep -q "^Usage: vantiq" <<<"$err" || fail "$bad: no usage: $err"
done

# The commands of the help, each run without arguments: none is unknown to the program.
listed=$(grep -o '^  vantiq --[a-z-]*' <<<"$help" | awk '{print $2}' | sort -u)
[ "$(wc -l <<<"$listed")" -ge 8 ] || fail "too few commands in the help: $listed"
for command in $listed; do
  [ "$command" = --play ] && continue # would open a window with a file; its usage is enough
  run "$command"
  grep -q "unknown option" <<<"$err" && fail "the help lists $command, which the program refuses"
done
run --play
[ $rc -eq 2 ] && grep -q "usage: vantiq --play" <<<"$err" || fail "--play without a file: $rc $err"

# The commands of the program's table, each in the help.
table=$(grep -o '{"--[a-z-]*", program::Run' "$source/program/main.cpp" | grep -o -- '--[a-z-]*')
[ -n "$table" ] || fail "no command table in main.cpp"
for command in $table --libraries --version --help; do
  grep -qx -- "$command" <<<"$listed" || fail "$command is missing from the help"
done

exit $failed
