#!/usr/bin/env bash
# scripts/check-program-packages fails naming what the program's package list
# misses, and only that: the list without ffmpeg (the build makes its
# animations with it), and a find_program of a tool only the tests' list
# holds, planted through CMake's project-include hook; the real list passes.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/check-packages-test.XXXXXX")
# A build folder as deep below the tree as scripts/test's, so that the
# compiler cache already holds its objects.
mkdir -p "$root/build"
build=$(mktemp -d "$root/build/package-check-test.XXXXXX")
trap 'rm -rf "$work" "$build"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check() {  # check <name> <arguments...>: the output in $work/<name>.log, the exit code returned
  local name=$1; shift
  "$root/scripts/check-program-packages" --build-dir "$build" "$@" >"$work/$name.log" 2>&1
}
# The lines naming a missing package.
problems() { grep -E '^  ' "$work/$1.log" | grep -v -E '^  +\[' ; }

check pass; rc=$?
[ $rc -eq 0 ] || fail "the program's own list did not pass (exit $rc): $(tail -20 "$work/pass.log")"
grep -q 'all from the' "$work/pass.log" || fail "the passing check did not say what it held: $(tail -5 "$work/pass.log")"

grep -qx ffmpeg "$root/scripts/debian-packages.txt" || fail "the program's list lacks ffmpeg"
grep -vx ffmpeg "$root/scripts/debian-packages.txt" >"$work/without-ffmpeg.txt"
check without-ffmpeg --packages "$work/without-ffmpeg.txt"; rc=$?
[ $rc -eq 1 ] || fail "the list without ffmpeg gave exit $rc, not 1: $(tail -20 "$work/without-ffmpeg.log")"
found=$(problems without-ffmpeg)
grep -q '/usr/bin/ffmpeg .*package ffmpeg is not installed' <<<"$found" ||
  fail "the list without ffmpeg did not name ffmpeg: $found"
[ "$(grep -c . <<<"$found")" -eq 1 ] || fail "the list without ffmpeg named more than ffmpeg: $found"

# xdotool: a tool of the tests' list alone.
grep -qx xdotool "$root/scripts/debian-test-packages.txt" && ! grep -qx xdotool "$root/scripts/debian-packages.txt" ||
  fail "xdotool is not a tool of the tests' list alone: the planted case shows nothing"
echo 'find_program(PLANTED_TOOL xdotool REQUIRED)' >"$work/plant.cmake"
check planted -- -DCMAKE_PROJECT_INCLUDE="$work/plant.cmake"; rc=$?
[ $rc -eq 1 ] || fail "the planted find_program gave exit $rc, not 1: $(tail -20 "$work/planted.log")"
found=$(problems planted)
grep -q 'find_program(PLANTED_TOOL).*package xdotool is not installed' <<<"$found" ||
  fail "the planted find_program was not named: $found"
[ "$(grep -c . <<<"$found")" -eq 1 ] || fail "the planted case named more than xdotool: $found"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "check-program-packages: passes on the program's list, names ffmpeg missing from it and a planted test tool"
