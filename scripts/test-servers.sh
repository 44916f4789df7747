# shellcheck shell=bash
# Sourced by scripts/test: starts the servers the tests use when none is
# reachable, and stops only what it started.
#   start_test_servers     exports PULSE_SERVER and DISPLAY: the sound
#                          server is a private PulseAudio daemon, or a
#                          private PipeWire session where the daemon is not
#                          installed; QV_SOUND_SERVER names which
#   start_pipewire_session starts a private PipeWire session (the daemon,
#                          its session manager, its PulseAudio server) and
#                          exports PULSE_SERVER and PIPEWIRE_RUNTIME_DIR
#   stop_test_servers      stops all of them
# Each sound server has a null sink "speakers" and a silent source
# "microphone", the defaults.

QV_SERVER_DIR=""
QV_PULSE_PID=""
QV_PULSE_BUS_PID=""
QV_XVFB_PID=""
QV_PIPEWIRE_PIDS=()
QV_SOUND_SERVER=""
# A command the daemon and Xvfb are started through (for one that ends them
# with the shell that started them).
QV_SERVER_LAUNCH=()

pulse_reachable() {
  command -v pactl >/dev/null && timeout 5 pactl info >/dev/null 2>&1
}

# "PipeWire" or "PulseAudio": what the server at PULSE_SERVER is.
sound_server_name() {
  if timeout 5 pactl info 2>/dev/null | grep -q '^Server Name: .*on PipeWire'; then
    echo PipeWire
  else
    echo PulseAudio
  fi
}

pipewire_installed() {
  command -v pipewire >/dev/null && command -v wireplumber >/dev/null && command -v pw-link >/dev/null
}

start_pulse() {
  if [ -n "${PULSE_SERVER:-}" ] && pulse_reachable; then
    QV_SOUND_SERVER=$(sound_server_name)
    # Tests run with a fresh XDG_RUNTIME_DIR: PipeWire's own tools (pw-link)
    # find the session's daemon through this.
    [ "$QV_SOUND_SERVER" != PipeWire ] || export PIPEWIRE_RUNTIME_DIR="${PIPEWIRE_RUNTIME_DIR:-${XDG_RUNTIME_DIR:-}}"
    echo "test servers: using the $QV_SOUND_SERVER server at $PULSE_SERVER"
    return 0
  fi
  if ! command -v pulseaudio >/dev/null; then
    if pipewire_installed; then
      echo "test servers: no PulseAudio daemon here; the tests run on a private PipeWire session"
      start_pipewire_session
      return
    fi
    echo "test servers: neither the PulseAudio daemon nor PipeWire is installed (scripts/install-deps program tests)" >&2
    return 1
  fi
  local dir="$QV_SERVER_DIR/pulse"
  mkdir -p "$dir/home" "$dir/run"
  chmod 700 "$dir/run"
  # The daemon takes its D-Bus names (org.PulseAudio1) on a session bus of
  # its own. Given none, libdbus starts one per X display (dbus-launch, on a
  # desktop with dbus-x11), shared by every daemon started on that display:
  # the second to ask for the name exits.
  "${QV_SERVER_LAUNCH[@]}" dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" \
    >/dev/null 2>&1 &
  QV_PULSE_BUS_PID=$!
  for _ in $(seq 1 100); do [ -s "$dir/bus" ] && break; sleep 0.05; done
  if ! [ -s "$dir/bus" ]; then
    echo "test servers: the PulseAudio daemon's session bus (dbus-daemon) did not start" >&2
    return 1
  fi
  # -n: no default configuration; only the modules below. Running as root
  # prints a warning and works. No memfd: the daemon (16.1) can abort on a
  # memfd block it passed from a player to a recorder once the player
  # goes ("memblock_replace_import" assertion); POSIX shared memory shares
  # the blocks as well without that fault.
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/home" \
    DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$dir/bus")" \
    "${QV_SERVER_LAUNCH[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --enable-memfd=no \
      --disallow-module-loading=no --log-target=file:"$dir/pulse.log" \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
      -L "module-null-sink sink_name=speakers sink_properties=device.description=speakers" \
      -L "module-null-source source_name=microphone description=microphone" \
      </dev/null >/dev/null 2>&1 &
  QV_PULSE_PID=$!
  export PULSE_SERVER="unix:$dir/native"
  for _ in $(seq 1 100); do
    if pulse_reachable; then
      pactl set-default-sink speakers >/dev/null 2>&1 || true
      pactl set-default-source microphone >/dev/null 2>&1 || true
      QV_SOUND_SERVER=PulseAudio
      echo "test servers: PulseAudio started at $PULSE_SERVER"
      return 0
    fi
    sleep 0.1
  done
  echo "test servers: PulseAudio did not start; its log:" >&2
  cat "$dir/pulse.log" >&2 || true
  return 1
}

# Runs a PipeWire session process in the background, its output in
# <dir>/<name>.log.
spawn_pipewire_part() {
  local dir=$1 name=$2; shift 2
  "${QV_SERVER_LAUNCH[@]}" env HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" PIPEWIRE_RUNTIME_DIR="$dir/run" \
    XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state" XDG_DATA_HOME="$dir/home" \
    DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$dir/bus")" DISPLAY= PULSE_SERVER= \
    "$@" </dev/null >"$dir/$name.log" 2>&1 &
  QV_PIPEWIRE_PIDS+=($!)
}

pipewire_session_failed() {
  local dir=$1
  echo "test servers: the PipeWire session did not start; its logs:" >&2
  tail -n 20 "$dir"/*.log >&2 || true
  return 1
}

start_pipewire_session() {
  [ -n "$QV_SERVER_DIR" ] || QV_SERVER_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quorvale-servers.XXXXXX")
  local dir="$QV_SERVER_DIR/pipewire"
  mkdir -p "$dir/run" "$dir/home" "$dir/state" \
    "$dir/config/wireplumber/main.lua.d" "$dir/config/wireplumber/bluetooth.lua.d"
  chmod 700 "$dir/run"
  # The session manager keeps its hands off the machine's sound cards,
  # cameras and Bluetooth devices: the session's only devices are the
  # null sink and source made below.
  printf 'alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n' \
    >"$dir/config/wireplumber/main.lua.d/60-test-session.lua"
  printf 'bluez_monitor.enabled = false\n' >"$dir/config/wireplumber/bluetooth.lua.d/60-test-session.lua"
  # PipeWire's PulseAudio server, run by the pipewire program from the
  # protocol module alone (the pipewire-pulse package would conflict with
  # the PulseAudio daemon), on a socket of its own. Its data thread gets
  # real-time priority where it may, as the daemon's does: without it, a
  # loaded machine starves the streams it carries and they play gaps.
  cat >"$dir/pulse.conf" <<CONF
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt
      args = { nice.level = -11 }
      flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse
      args = { server.address = [ "unix:$dir/native" ] } }
]
CONF
  # The session manager wants a session bus: a private one.
  "${QV_SERVER_LAUNCH[@]}" dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" >/dev/null 2>&1 &
  QV_PIPEWIRE_PIDS+=($!)
  for _ in $(seq 1 100); do [ -s "$dir/bus" ] && break; sleep 0.05; done
  [ -s "$dir/bus" ] || pipewire_session_failed "$dir" || return 1
  spawn_pipewire_part "$dir" pipewire pipewire
  for _ in $(seq 1 100); do [ -S "$dir/run/pipewire-0" ] && break; sleep 0.05; done
  [ -S "$dir/run/pipewire-0" ] || pipewire_session_failed "$dir" || return 1
  spawn_pipewire_part "$dir" wireplumber wireplumber
  spawn_pipewire_part "$dir" pipewire-pulse pipewire -c "$dir/pulse.conf"
  export PULSE_SERVER="unix:$dir/native"
  export PIPEWIRE_RUNTIME_DIR="$dir/run"
  for _ in $(seq 1 100); do pulse_reachable && break; sleep 0.1; done
  pulse_reachable || pipewire_session_failed "$dir" || return 1
  pactl load-module module-null-sink sink_name=speakers sink_properties=device.description=speakers >/dev/null &&
    pactl load-module module-null-sink media.class=Audio/Source/Virtual sink_name=microphone \
      sink_properties=device.description=microphone >/dev/null ||
    pipewire_session_failed "$dir" || return 1
  # The defaults are kept by the session manager, which may come up a
  # moment after the server.
  for _ in $(seq 1 100); do
    if pactl set-default-sink speakers >/dev/null 2>&1 && pactl set-default-source microphone >/dev/null 2>&1 &&
      [ "$(pactl get-default-sink 2>/dev/null)" = speakers ] &&
      [ "$(pactl get-default-source 2>/dev/null)" = microphone ]; then
      QV_SOUND_SERVER=PipeWire
      echo "test servers: PipeWire $(pipewire --version | sed -n "s/^Linked with libpipewire //p") session started at $PULSE_SERVER"
      return 0
    fi
    sleep 0.1
  done
  pipewire_session_failed "$dir"
}

stop_pipewire_session() {
  local i
  # The PulseAudio server and the session manager first, the daemon and
  # the bus last.
  for ((i = ${#QV_PIPEWIRE_PIDS[@]} - 1; i >= 0; i--)); do
    kill "${QV_PIPEWIRE_PIDS[i]}" 2>/dev/null && wait "${QV_PIPEWIRE_PIDS[i]}" 2>/dev/null
  done
  QV_PIPEWIRE_PIDS=()
  return 0
}

start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && command -v xdpyinfo >/dev/null && xdpyinfo >/dev/null 2>&1; then
    echo "test servers: using X display $DISPLAY"
    return 0
  fi
  local fifo="$QV_SERVER_DIR/xvfb-display"
  rm -f "$fifo"
  "${QV_SERVER_LAUNCH[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" \
    >"$QV_SERVER_DIR/xvfb.log" 2>&1 &
  QV_XVFB_PID=$!
  for _ in $(seq 1 100); do
    if [ -s "$fifo" ]; then
      DISPLAY=":$(head -n1 "$fifo" | tr -d '[:space:]')"
      export DISPLAY
      if xdpyinfo >/dev/null 2>&1; then
        echo "test servers: Xvfb started on $DISPLAY"
        return 0
      fi
    fi
    sleep 0.1
  done
  echo "test servers: Xvfb did not start; its log:" >&2
  cat "$QV_SERVER_DIR/xvfb.log" >&2 || true
  return 1
}

start_test_servers() {
  QV_SERVER_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quorvale-servers.XXXXXX")
  start_pulse && start_xvfb
}

stop_test_servers() {
  stop_pipewire_session
  [ -n "$QV_PULSE_PID" ] && kill "$QV_PULSE_PID" 2>/dev/null && wait "$QV_PULSE_PID" 2>/dev/null
  [ -n "$QV_PULSE_BUS_PID" ] && kill "$QV_PULSE_BUS_PID" 2>/dev/null && wait "$QV_PULSE_BUS_PID" 2>/dev/null
  [ -n "$QV_XVFB_PID" ] && kill "$QV_XVFB_PID" 2>/dev/null && wait "$QV_XVFB_PID" 2>/dev/null
  [ -n "$QV_SERVER_DIR" ] && rm -rf "$QV_SERVER_DIR"
  QV_PULSE_PID=""; QV_PULSE_BUS_PID=""; QV_XVFB_PID=""; QV_SERVER_DIR=""
  return 0
}
