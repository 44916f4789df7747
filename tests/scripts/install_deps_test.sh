#!/usr/bin/env bash
# scripts/install-deps against package states of other machines, simulated
# with apt-get -s on a private dpkg status built from this machine's:
#   a GNOME-like desktop whose sound server is PipeWire's (pipewire-audio,
#   pipewire-pulse, and a desktop package that depends on them): nothing
#   is removed and the PulseAudio daemon is not installed;
#   a machine without any sound server: the PulseAudio daemon is installed;
#   an installed package that conflicts with one the tests need: the
#   install stops with an error and removes nothing;
#   ffmpeg's plain codec library installed: it gives way to the program's
#   build of it with more encoders, and nothing else goes.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/install-deps-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

apt_sim() {  # apt_sim <status file> <apt-get arguments...>
  local status=$1; shift
  apt-get -s -q -o Dir::State::status="$status" \
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= "$@" 2>&1
}

# Prints the status file without the stanzas of the named packages.
without() {
  local status=$1; shift
  awk -v drop=" $* " 'BEGIN { RS = ""; ORS = "\n\n" }
    { split($0, l, "\n"); sub(/^Package: /, "", l[1]); if (index(drop, " " l[1] " ") == 0) print }' "$status"
}

# Prints the archive stanzas of the named packages as installed ones
# (without the archive's own fields, which a status file may not hold).
as_installed() {
  apt-cache show --no-all-versions "$@" |
    grep -v -E '^(Filename|Size|MD5sum|SHA1|SHA256|SHA512|Description-md5):' |
    awk 'BEGIN { RS = ""; ORS = "\n\n" } { sub(/\n/, "\nStatus: install ok installed\n"); print }'
}

# A dpkg folder holding the given status text.
admindir() {  # admindir <name>, status text on standard input
  mkdir -p "$work/$1/updates"
  cat >"$work/$1/status"
  echo "$work/$1"
}

install_deps() {  # install_deps <admindir> <lists...>
  local dir=$1; shift
  QUORVALE_DPKG_ADMINDIR="$dir" QUORVALE_APT_SIMULATE=1 "$root/scripts/install-deps" "$@" 2>&1
}

if ! apt-cache show --no-all-versions pipewire-audio >/dev/null 2>&1; then
  echo "FAIL: apt knows no pipewire-audio: the package lists are missing (run apt-get update)"
  exit 1
fi
base="$work/machine-status"
cp /var/lib/dpkg/status "$base"

# This machine as it would be after installing PipeWire's sound server the
# way a GNOME desktop has it: what apt adds goes in, what it removes goes.
plan=$(apt_sim "$base" install --no-install-recommends pipewire-audio)
mapfile -t added < <(sed -n 's/^Inst \([^ ]*\) .*/\1/p' <<<"$plan")
mapfile -t removed < <(sed -n 's/^Remv \([^ ]*\) .*/\1/p' <<<"$plan")
gnome=$( {
  without "$base" "${removed[@]}" "${added[@]}"
  [ ${#added[@]} -eq 0 ] || as_installed "${added[@]}"
  printf 'Package: gnome-core\nStatus: install ok installed\nPriority: optional\nSection: gnome\n'
  printf 'Architecture: all\nVersion: 1:44+1\nDepends: pipewire-audio\n'
  printf 'Description: the GNOME desktop environment, essential components\n\n'
} | admindir gnome)

# The fixture is what it claims: the desktop's sound stack is there, the
# daemon is not, and installing the daemon plainly would take the desktop.
for p in pipewire-audio pipewire-pulse gnome-core; do
  dpkg-query --admindir="$gnome" -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    fail "the GNOME-like status lacks $p"
done
if dpkg-query --admindir="$gnome" -W -f='${Status}' pulseaudio 2>/dev/null | grep -q 'install ok installed'; then
  fail "the GNOME-like status still has pulseaudio"
fi
grep -q '^Remv gnome-core' <<<"$(apt_sim "$gnome/status" install -y pulseaudio)" ||
  fail "a plain install of pulseaudio on the GNOME-like status would not remove gnome-core: the fixture shows nothing"

# Case 1: the GNOME-like desktop.
out=$(install_deps "$gnome" program tests); rc=$?
[ $rc -eq 0 ] || fail "install-deps on the GNOME-like desktop exited $rc: $out"
grep -E '^Remv ' <<<"$out" && fail "install-deps would remove packages from the GNOME-like desktop"
grep -E '^Inst pulseaudio ' <<<"$out" && fail "install-deps would install the PulseAudio daemon beside PipeWire's server"
grep -q 'private PipeWire session' <<<"$out" || fail "install-deps did not say the tests run on PipeWire: $out"

# Case 2: no sound server at all: the daemon comes in.
bare=$(without "$base" pulseaudio pipewire-pulse pipewire-audio | admindir bare)
out=$(install_deps "$bare" program tests); rc=$?
[ $rc -eq 0 ] || fail "install-deps without a sound server exited $rc: $out"
grep -qE '^Inst pulseaudio ' <<<"$out" || fail "install-deps without a sound server would not install pulseaudio: $out"
grep -E '^Remv ' <<<"$out" && fail "install-deps without a sound server would remove packages"

# Case 3: an installed package that conflicts with one the tests need: it
# stays, and the install says it cannot go on.
conflict=$( {
  without "$base" trayer
  printf 'Package: desk-panel\nStatus: install ok installed\nPriority: optional\nSection: x11\n'
  printf 'Architecture: all\nVersion: 1.0\nConflicts: trayer\nDescription: a panel with its own tray\n\n'
} | admindir conflict)
out=$(install_deps "$conflict" program tests); rc=$?
[ $rc -ne 0 ] || fail "install-deps went on though it would have to remove desk-panel: $out"
grep -E '^Remv ' <<<"$out" && fail "install-deps would remove desk-panel"
# The program's own list does not need trayer: it installs without trouble.
out=$(install_deps "$conflict" program); rc=$?
[ $rc -eq 0 ] || fail "install-deps program exited $rc beside a package that conflicts only with a test tool: $out"

# Case 4: a desktop with ffmpeg's plain codec library (libavcodec59, which
# ffmpeg and GStreamer's plugin bring): it gives way to the program's
# libavcodec-extra59, the same library at the same version with more
# encoders, and nothing else goes.
plain=$( {
  without "$base" libavcodec-extra libavcodec-extra59 libavcodec59
  as_installed libavcodec59
} | admindir plain-codecs)
dpkg-query --admindir="$plain" -W -f='${Status}' libavcodec59 2>/dev/null | grep -q 'install ok installed' ||
  fail "the fixture lacks libavcodec59"
out=$(install_deps "$plain" program); rc=$?
[ $rc -eq 0 ] || fail "install-deps program beside libavcodec59 exited $rc: $out"
[ "$(grep -E '^Remv ' <<<"$out" | cut -d' ' -f2 | tr '\n' ' ')" = "libavcodec59 " ] ||
  fail "install-deps beside libavcodec59 would remove other than libavcodec59: $(grep -E '^Remv ' <<<"$out")"
grep -qE '^Inst libavcodec-extra59 ' <<<"$out" || fail "libavcodec-extra59 would not come in beside libavcodec59: $out"

# The program's list holds no sound server, test framework or test tool.
for p in pulseaudio pipewire wireplumber libgtest-dev libgmock-dev libbenchmark-dev xvfb openbox trayer xdotool sox; do
  grep -qx "$p" "$root/scripts/debian-packages.txt" && fail "the program's package list holds $p, which only the tests need"
done

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install-deps: removes nothing on a PipeWire desktop, installs PulseAudio only where it fits, stops at a conflict"
