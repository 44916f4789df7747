#!/usr/bin/env bash
# The program alone (as scripts/run builds it) configures where neither
# GoogleTest nor Google Benchmark can be found, and its build holds the
# program and no test or bench.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/program-only.XXXXXX")
trap 'rm -rf "$work"' EXIT
hide=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

if ! cmake -S "$root" -B "$work/program" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORVALE_BUILD_TESTS=OFF -DQUORVALE_BUILD_BENCHES=OFF "${hide[@]}" >"$work/program.log" 2>&1; then
  echo "FAIL: the program alone did not configure without GoogleTest:"
  cat "$work/program.log"
  exit 1
fi
targets=$(ninja -C "$work/program" -t targets all)
grep -q '^quorvale:' <<<"$targets" || grep -q 'bin/quorvale:' <<<"$targets" ||
  { echo "FAIL: the program-only build has no quorvale target"; exit 1; }
if grep -qE '_test:|_bench:' <<<"$targets"; then
  echo "FAIL: the program-only build holds tests or benches:"
  grep -E '_test:|_bench:' <<<"$targets" | head
  exit 1
fi

# The control: the same hiding makes a project that wants GoogleTest fail
# to configure, so the run above really went without it.
mkdir -p "$work/control"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(control CXX)\nfind_package(GTest REQUIRED)\n' \
  >"$work/control/CMakeLists.txt"
if cmake -S "$work/control" -B "$work/control/build" -G Ninja "${hide[@]}" >"$work/control.log" 2>&1; then
  echo "FAIL: a project wanting GoogleTest configured while it was hidden: the check above proves nothing"
  exit 1
fi
echo "the program configures without GoogleTest and Google Benchmark"
