#!/usr/bin/env bash
# No executable or module of the build or of an install searches the working
# folder for a library: every RUNPATH entry is absolute or $ORIGIN-based
# (an empty entry, or a relative one, is looked up from the working folder);
# and the program, its helper and the installed copies started from a
# folder holding a library under each name they need load none of them.
#   runpath_test.sh <build folder> <a library that marks QUORVALE_PLANTED_MARK when loaded>
set -uo pipefail
build=$(cd "$1" && pwd)
planted=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/runpath-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every entry of RUNPATH and RPATH of each ELF file of a folder, then their
# count on a line of its own. One readelf for the whole folder: a few
# processes per file made this the slowest part of the test, several minutes
# on a loaded machine.
check_folder() {  # check_folder <folder> <what>
  local folder=$1 what=$2 f magic line current entries entry
  local -a elves=()
  for f in "$folder"/*; do
    [ -f "$f" ] || continue
    magic=
    LC_ALL=C IFS= read -r -n 4 magic <"$f" 2>/dev/null
    [ "$magic" = $'\x7fELF' ] && elves+=("$f")
  done
  if [ ${#elves[@]} -gt 0 ]; then
    current=${elves[0]}  # readelf names the file only when given several
    while IFS= read -r line; do
      case "$line" in
        "File: "*) current=${line#File: } ;;
        *"(RUNPATH)"* | *"(RPATH)"*)
          entries=${line#*\[}
          entries=${entries%\]}
          # Split at every colon, empty entries included.
          while IFS= read -r -d: entry; do
            case "$entry" in
              /* | '$ORIGIN' | '$ORIGIN/'*) ;;
              '') fail "$what $(basename "$current"): an empty RUNPATH entry (the working folder) in [$entries]" ;;
              *) fail "$what $(basename "$current"): the relative RUNPATH entry '$entry' in [$entries]" ;;
            esac
          done <<<"$entries:"
          ;;
      esac
    done < <(readelf -d "${elves[@]}")
  fi
  echo "${#elves[@]}"
}

# check_folder runs in a subshell: its failures come back as its lines.
report_folder() {  # report_folder <check_folder's output>
  local lines
  lines=$(grep -v -E '^[0-9]+$' <<<"$1")
  [ -n "$lines" ] || return 0
  echo "$lines"
  failures=$((failures + $(grep -c '^FAIL:' <<<"$lines")))
}

built=$(check_folder "$build/bin" built)
[ "${built##*$'\n'}" -ge 10 ] || fail "only ${built##*$'\n'} ELF files in $build/bin: the build is missing"
report_folder "$built"
for f in quorvale quorvale-crash-upload libTrevalin.so libPalvane.so libquorvale-gdi.so; do
  [ -f "$build/bin/$f" ] || fail "the build has no $f"
done
readelf -d "$build/bin/quorvale" | grep -q 'RUNPATH.*\[\$ORIGIN\]' ||
  fail "the program does not find its libraries beside itself: $(readelf -d "$build/bin/quorvale" | grep -i path)"

prefix="$work/My Apps"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  fail "cmake --install failed: $(tail -5 "$work/install.log")"
fi
installed=$(check_folder "$prefix/lib/quorvale" installed)
[ "${installed##*$'\n'}" -ge 5 ] || fail "only ${installed##*$'\n'} ELF files installed"
report_folder "$installed"

# Each program started from a folder holding a library under one of the
# names it needs (not its own, and none it needs symbol versions of: the
# loader refuses such a copy before running any of its code): the planted
# copy must not run. The control, the same start with the loader sent to
# that folder (LD_LIBRARY_PATH), shows the copy would leave its mark; a name
# whose copy leaves none even then proves nothing and is passed over.
export QUORVALE_PLANTED_MARK="$work/mark"
start="$work/start"
start_from() {  # start_from <program> [environment]: without a display, in the start folder
  local program=$1; shift
  rm -f "$QUORVALE_PLANTED_MARK"
  (cd "$start" && env -u DISPLAY -u WAYLAND_DISPLAY "$@" timeout 30 "$program" </dev/null >"$work/out" 2>&1)
  [ -e "$QUORVALE_PLANTED_MARK" ]
}
for name in quorvale quorvale-crash-upload; do
  loaded=0
  versioned=$(readelf -V "$build/bin/$name" | sed -n 's/.*File: \([^ ]*\).*/\1/p')
  shown=0
  for soname in $(readelf -d "$build/bin/$name" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
    [ -e "$build/bin/$soname" ] || grep -qxF "$soname" <<<"$versioned" && continue
    rm -rf "$start" && mkdir "$start" && cp "$planted" "$start/$soname"
    start_from "$build/bin/$name" LD_LIBRARY_PATH=. || continue
    shown=$((shown + 1))
    programs=("$build/bin/$name" "$prefix/lib/quorvale/$name")
    [ $name = quorvale ] && programs+=("$prefix/bin/quorvale")
    for program in "${programs[@]}"; do
      if start_from "$program"; then
        fail "$program started beside a planted $soname loaded it"
        loaded=$((loaded + 1))
      fi
    done
  done
  [ $shown -gt 0 ] || fail "no planted library of $name leaves a mark even when loaded: nothing is shown"
  echo "$name: $shown planted names, $loaded starts loaded the planted copy"
done

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "RUNPATH: no empty or relative entry in ${built##*$'\n'} built and ${installed##*$'\n'} installed files; nothing loaded from the start folder"
