#!/usr/bin/env bash
# scripts/build-checked on a scratch CMake project built with Ninja and,
# where it is installed, ccache (a cache of its own): a warning fails the
# run that compiles it and every run after it, the later ones served from
# the cache, while the objects that did not warn stay built; a warning in
# a build that failed on another file's error still fails the next run,
# once that error is fixed; once the warning is fixed, the runs pass.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/build-checked-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export CCACHE_DIR="$work/ccache"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

src="$work/src"
mkdir -p "$src"
cat >"$src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(scratch CXX)
add_compile_options(-Wall)
add_executable(scratch main.cpp clean.cpp)
EOF
cat >"$src/clean.cpp" <<'EOF'
int Clean() { return 1; }
EOF
warned='int Clean();
int main() {
  int unused = 3;
  return Clean() - 1;
}
'
fixed='int Clean();
int main() { return Clean() - 1; }
'
broken='int Clean() { return 1 }
'
printf '%s' "$warned" >"$src/main.cpp"
cmake -S "$src" -B "$work/build" -G Ninja "${launcher[@]}" >/dev/null || { echo "FAIL: the scratch project does not configure"; exit 1; }

# run <name> <expected exit>: one run of the gate, its output in <name>.out.
run() {
  local rc=0
  "$root/scripts/build-checked" "$work/build" >"$work/$1.out" 2>&1 || rc=$?
  if [ "$rc" != "$2" ]; then
    fail "$1: build-checked exited $rc where $2 was due:"
    sed 's/^/    /' "$work/$1.out"
    return 1
  fi
}

for name in first second third; do
  run "$name" 1 || continue
  grep -q "main.cpp:3:.*warning:.*unused" "$work/$name.out" || fail "$name: the unused variable's warning is not named"
done
# The warned object alone is remade: the clean one stays built.
grep -q "clean.cpp.o" "$work/second.out" && fail "second: the object that did not warn was built again"
if [ ${#launcher[@]} -gt 0 ] && ! ccache --print-stats | awk '$1 ~ /_cache_hit$/ { n += $2 } END { exit !(n > 0) }'; then
  fail "the runs after the first were not served from the cache, which is what must warn again"
fi

printf '%s' "$fixed" >"$src/main.cpp"
run fixed 0 && grep -q warning "$work/fixed.out" && fail "fixed: a warning is printed after the fix"
run "fixed again" 0

# A warning in a build that fails on another file.
printf '%s' "$warned" >"$src/main.cpp"
printf '%s' "$broken" >"$src/clean.cpp"
run broken 1
grep -q "main.cpp:3:.*warning:" "$work/broken.out" || fail "broken: the warning is not named beside the error"
printf 'int Clean() { return 1; }\n' >"$src/clean.cpp"
run "error fixed" 1 && grep -q "main.cpp:3:.*warning:" "$work/error fixed.out" ||
  fail "error fixed: the warning printed in the failed build is not named"

[ "$failures" = 0 ] || exit 1
echo "a warning failed three runs in a row, and the run after a failed build; the fixed source passed twice"
