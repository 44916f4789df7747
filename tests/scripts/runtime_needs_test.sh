#!/usr/bin/env bash
# scripts/check-program-packages sees what the program loads and starts while
# it runs: a copy of the program's package list without the media-facts
# library, the desktop's opener or ALSA's pulse plug-in fails naming that
# package (with --run-time-only, and once through the whole check), and a
# library or program the sources load or start that no runtime-needs.txt
# names fails the check, naming the source line.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/runtime-needs-test.XXXXXX")
mkdir -p "$root/build"
build=$(mktemp -d "$root/build/package-check-test.XXXXXX")
trap 'rm -rf "$work" "$build"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
list="$root/scripts/debian-packages.txt"

check() {  # check <name> <script> <arguments...>: the output in $work/<name>.log, the exit code returned
  local name=$1 script=$2; shift 2
  "$script" "$@" >"$work/$name.log" 2>&1
}
problems() { grep -E '^  ' "$work/$1.log"; }

check pass "$root/scripts/check-program-packages" --run-time-only; rc=$?
[ $rc -eq 0 ] || fail "the program's own list did not pass (exit $rc): $(tail -20 "$work/pass.log")"

for package in libmediainfo0v5 xdg-utils libasound2-plugins; do
  grep -qx "$package" "$list" || { fail "the program's list lacks $package"; continue; }
  grep -vx "$package" "$list" >"$work/without-$package.txt"
  check "without-$package" "$root/scripts/check-program-packages" --run-time-only --packages "$work/without-$package.txt"
  rc=$?
  [ $rc -eq 1 ] || fail "the list without $package gave exit $rc, not 1: $(tail -20 "$work/without-$package.log")"
  found=$(problems "without-$package")
  grep -q "run-time .*package $package is not installed" <<<"$found" ||
    fail "the list without $package did not name it: $found"
  others=$(grep -v "package $package is not installed" <<<"$found")
  [ -z "$others" ] || fail "the list without $package named more than it: $others"
done
grep -q 'libmediainfo.so.0 .*listed in mediaconvert/runtime-needs.txt' <<<"$(problems without-libmediainfo0v5)" ||
  fail "the missing library was not named with its list: $(problems without-libmediainfo0v5)"

# The whole check (configure, build, links) fails the same way.
check whole-without-xdg-utils "$root/scripts/check-program-packages" --build-dir "$build" \
  --packages "$work/without-xdg-utils.txt"; rc=$?
[ $rc -eq 1 ] || fail "the whole check without xdg-utils gave exit $rc, not 1: $(tail -20 "$work/whole-without-xdg-utils.log")"
found=$(problems whole-without-xdg-utils)
grep -q '/usr/bin/xdg-open .*package xdg-utils is not installed' <<<"$found" ||
  fail "the whole check without xdg-utils did not name it: $found"
[ "$(grep -c . <<<"$found")" -eq 1 ] || fail "the whole check without xdg-utils named more: $found"

# A copy of the sources whose lists miss what the code loads and starts, and
# a planted source file that loads a library by name.
copy="$work/tree"
mkdir "$copy"
tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
sed -i '/^library libmediainfo\.so\.0$/d' "$copy/mediaconvert/runtime-needs.txt"
sed -i '/^program xdg-open$/d' "$copy/platform/shell/runtime-needs.txt"
sed -i '/^program systemctl$/d' "$copy/base/runtime-needs.txt"
printf '#include <dlfcn.h>\nvoid* Planted() { return dlopen("libplanted-runtime.so.3", RTLD_NOW); }\n' \
  >"$copy/logic/src/PlantedLoader.cpp"
check unlisted "$copy/scripts/check-program-packages" --run-time-only; rc=$?
[ $rc -eq 1 ] || fail "sources using what no list names gave exit $rc, not 1: $(tail -20 "$work/unlisted.log")"
found=$(problems unlisted)
for expected in 'library libmediainfo.so.0 at run time (mediaconvert/src/MCMediaInfo.cpp:' \
  'program xdg-open at run time (platform/shell/src/shell_execute.cpp:' \
  'program systemctl at run time (base/src/system/Shutdown.cpp:' \
  'library libplanted-runtime.so.3 at run time (logic/src/PlantedLoader.cpp:2)'; do
  grep -qF "$expected" <<<"$found" || fail "not named: $expected in: $found"
done
others=$(grep -v -E 'uses the (library libmediainfo\.so\.0|program xdg-open|program systemctl|library libplanted-runtime\.so\.3) at' <<<"$found")
[ -z "$others" ] || fail "more than the four unlisted names: $others"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "check-program-packages: names each run-time package dropped from the list, and each unlisted name the code uses"
