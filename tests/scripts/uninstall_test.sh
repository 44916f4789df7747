#!/usr/bin/env bash
# scripts/uninstall <prefix> takes away exactly what `cmake --install` put
# under a prefix holding a blank: into a prefix that did not exist, nothing
# is left, the prefix included; into one that held other files and empty
# folders, the tree is as it was before the install; a folder the install
# made that now holds a file of someone else's stays, with that file.
#   uninstall_test.sh <build folder>
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/uninstall-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

install_into() {  # install_into <prefix>
  cmake --install "$build" --prefix "$1" >"$work/install.log" 2>&1 ||
    fail "cmake --install into '$1' failed: $(tail -5 "$work/install.log")"
  [ -x "$1/lib/quorvale/quorvale" ] && [ -L "$1/bin/quorvale" ] || fail "the install into '$1' holds no program"
}
tree() { (cd "$1" && find . -printf '%y %p\n' | sort); }

# A prefix that did not exist: everything goes, the prefix too.
fresh="$work/My Apps"
install_into "$fresh"
count=$(grep -c '^f ' "$fresh/lib/quorvale/installed-files.txt")
[ "$count" -gt 100 ] || fail "the record names only $count files"
if ! out=$("$root/scripts/uninstall" "$fresh" 2>&1); then fail "uninstall of '$fresh' failed: $out"; fi
[ -e "$fresh" ] && fail "left in a prefix the install made: $(cd "$fresh" && find . | head -20)"

# A prefix that was there, with files of others and empty folders of its own
# where the install puts things: it is as it was.
shared="$work/Shared Apps"
mkdir -p "$shared/bin" "$shared/lib" "$shared/share/icons/hicolor/48x48/apps" "$shared/share/applications"
echo other >"$shared/share/icons/hicolor/48x48/apps/other app.png"
echo other >"$shared/bin/other tool"
before=$(tree "$shared")
install_into "$shared"
if ! out=$("$root/scripts/uninstall" "$shared/" 2>&1); then fail "uninstall of '$shared' failed: $out"; fi
after=$(tree "$shared")
[ "$before" = "$after" ] || fail "the prefix that was there is not as it was: $(diff <(echo "$before") <(echo "$after"))"

# Something put into the program's folder after the install stays, and so
# do the folders holding it; everything else goes.
mine="$work/Mine Too"
install_into "$mine"
echo note >"$mine/lib/quorvale/my note.txt"
out=$("$root/scripts/uninstall" "$mine" 2>&1) || fail "uninstall of '$mine' failed: $out"
left=$(tree "$mine")
expected=$(printf '%s\n' 'd .' 'd ./lib' 'd ./lib/quorvale' 'f ./lib/quorvale/my note.txt')
[ "$left" = "$expected" ] || fail "after the uninstall beside a file of the user's: $left"
grep -q "left the folder $mine/lib/quorvale" <<<"$out" || fail "the uninstall did not name the folder it left: $out"

# No install there: an error, nothing touched.
mkdir "$work/empty"
"$root/scripts/uninstall" "$work/empty" >/dev/null 2>&1 && fail "uninstall of a prefix without an install succeeded"
[ -d "$work/empty" ] || fail "uninstall of a prefix without an install removed it"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "uninstall: removes what the install put there, its folders included, and nothing else"
