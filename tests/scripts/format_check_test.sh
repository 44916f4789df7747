#!/usr/bin/env bash
# scripts/format --check and --all on a scratch tree holding the tree's own
# .clang-format: a file laid out as the tree lays out its files (one-line
# if/else and case labels, a long message, include groups and
# using-declarations in an order that matters), a new file not yet added
# with four-space indents, and an ignored build output. The check names the
# new file alone and fails; --all lays it out and leaves the other as it
# was; the check then passes. A broken configuration, and a formatter of
# another version, make the check fail as an error of its own.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/format-check-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
format() { "$root/scripts/format" "$@"; }

tree="$work/tree"
mkdir -p "$tree/build"
cp "$root/.clang-format" "$tree/"
echo /build/ >"$tree/.gitignore"
cat >"$tree/laid_out.cpp" <<'EOF'
// Written as the tree writes: nothing here may move.
#include "list_view.h"  // before the edit: its scroll names are enums
#include "edit.h"
// Last: its macros would rename the names above.
#include <X11/Xlib.h>

using std::vector;
using std::string;

void Warn() {
  Log(L"a message longer than a line of the tree, kept whole as one literal, so that a search for it finds it in the code");
}

int Sign(int a) {
  if (a < 0) return -1;
  else if (a > 0) return 1;
  else return 0;
}

int Kind(int k) {
  switch (k) {
    case 0: return 1;
    default: return 0;
  }
}
EOF
cat >"$tree/four_spaces.h" <<'EOF'
class FourSpaces {
public:
    int Size() const { return size_; }
private:
    int size_ = 0;
};
EOF
printf 'int  generated ;\n' >"$tree/build/generated.cpp"
git -C "$tree" init -q && git -C "$tree" add .gitignore .clang-format laid_out.cpp || fail "git init of the scratch tree"
cp "$tree/laid_out.cpp" "$work/laid_out.before"

# One misformatted file: the check fails and names it, and it alone.
out=$(format --check "$tree" 2>&1)
status=$?
[ $status -eq 1 ] || fail "check of a tree with a misformatted file: status $status, not 1: $out"
listed=$(sed -n '/^---/q;p' <<<"$out")
[ "$listed" = "four_spaces.h" ] || fail "check named '$listed', not only four_spaces.h: $out"
grep -q '^+ public:' <<<"$out" || fail "check did not show the change it wants: $out"

# --all lays out the new file, keeps the other byte for byte, and leaves
# the ignored build output alone; the check then passes over both files.
format --all "$tree" || fail "--all failed"
cmp -s "$tree/laid_out.cpp" "$work/laid_out.before" ||
  fail "the format changed a file written as the tree writes: $(diff "$work/laid_out.before" "$tree/laid_out.cpp")"
grep -q '^  int Size' "$tree/four_spaces.h" || fail "--all did not indent by two: $(cat "$tree/four_spaces.h")"
[ "$(cat "$tree/build/generated.cpp")" = 'int  generated ;' ] || fail "--all formatted an ignored build output"
out=$(format --check "$tree" 2>&1) || fail "check of the formatted tree failed: $out"
grep -q 'all 2 files' <<<"$out" || fail "check of the formatted tree did not count its two files: $out"

# A configuration clang-format cannot read is an error, not a pass.
printf 'ColumnLimit: wide\n' >>"$tree/.clang-format"
out=$(format --check "$tree" 2>&1)
status=$?
[ $status -eq 2 ] || fail "check with a broken .clang-format: status $status, not 2: $out"
rm "$tree/.clang-format"
out=$(format --check "$tree" 2>&1)
status=$?
[ $status -eq 2 ] && grep -q 'no .clang-format' <<<"$out" || fail "check of a tree without .clang-format: status $status: $out"
cp "$root/.clang-format" "$tree/"

# Another clang-format version is refused before any file is read.
mkdir "$work/bin"
printf '#!/bin/sh\necho "Debian clang-format version 15.0.6"\n' >"$work/bin/clang-format"
chmod +x "$work/bin/clang-format"
out=$(PATH="$work/bin:$PATH" format --check "$tree" 2>&1)
status=$?
[ $status -eq 2 ] && grep -q 'version 14' <<<"$out" || fail "clang-format 15 was not refused: status $status: $out"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "format check: all checks passed"
