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

# Installed twice (an update over an earlier install): the second install
# makes no folder, the first made them all; the removal takes everything,
# a file only the first install put there too. Into a prefix that did not
# exist, nothing is left; into one that was there, it is as it was.
stale="lib/quorvale/module of an older version.so"
twice_into() {  # twice_into <prefix>
  install_into "$1"
  # What an older version installed and this one no longer does.
  echo old >"$1/$stale"
  echo "f $stale" >>"$1/lib/quorvale/installed-files.txt"
  install_into "$1"
  grep -qxF "f $stale" "$1/lib/quorvale/installed-files.txt" ||
    fail "the second install into '$1' forgot a file of the first"
  grep -qxF "d lib/quorvale" "$1/lib/quorvale/installed-files.txt" ||
    fail "the second install into '$1' forgot the folders the first made"
  local n
  n=$(grep -c . "$1/lib/quorvale/installed-files.txt")
  [ "$n" -eq "$(sort -u "$1/lib/quorvale/installed-files.txt" | grep -c .)" ] ||
    fail "the record of two installs into '$1' names a path twice"
  out=$("$root/scripts/uninstall" "$1" 2>&1) || fail "uninstall after two installs into '$1' failed: $out"
}
again="$work/Again Apps"
twice_into "$again"
[ -e "$again" ] && fail "left after two installs into a new prefix: $(cd "$again" && find . | head -20)"
again_shared="$work/Again Shared"
mkdir -p "$again_shared/share/icons/hicolor/48x48/apps" "$again_shared/lib"
echo other >"$again_shared/share/icons/hicolor/48x48/apps/other app.png"
before=$(tree "$again_shared")
twice_into "$again_shared"
after=$(tree "$again_shared")
[ "$before" = "$after" ] ||
  fail "after two installs the prefix that was there is not as it was: $(diff <(echo "$before") <(echo "$after"))"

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
