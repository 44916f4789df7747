/*
 * Runs a sound server that belongs to one test, on a socket in a temporary directory, with a
 * virtual microphone lossy_mic and a null sink lossy_speakers. Start follows the kind of server
 * the session has: it launches either pipewire with a configuration written here or pulseaudio
 * with its modules on the command line, then waits until a playback client gets through. Stop ends
 * the process but keeps the directory, so a later Start brings the server back at the same socket
 * path. The directory goes with the object.
 */
#include "support/audio/own_pulse_daemon_helper.h"

#include <pulse/simple.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/audio/pulse_tools_helper.h"

namespace audio_test {

using namespace std::chrono_literals;

OwnPulseDaemon::OwnPulseDaemon() {
  // Copied at construction, so PlayTone still has the session's address after the test points
  // PULSE_SERVER elsewhere. It stays empty when the variable is unset.
  if (const char* server = std::getenv("PULSE_SERVER")) sessionServer_ = server;
  char pattern[] = "/tmp/quorvale-loss-XXXXXX";
  // mkdtemp writes the chosen suffix into its argument, hence a writable array and not a pointer
  // to a literal.
  dir_ = mkdtemp(pattern);
  std::filesystem::create_directories(dir_ + "/run");
  chmod((dir_ + "/run").c_str(), 0700);
  socket_ = dir_ + "/native";
  Start();
}

OwnPulseDaemon::~OwnPulseDaemon() {
  Stop();
  std::filesystem::remove_all(dir_);
}

bool OwnPulseDaemon::Start() {
  // A daemon that was launched and not stopped is not launched again, even if the earlier Start
  // gave up waiting for it: call Stop first to get a fresh one.
  if (daemon_.Started()) return Running();
  // A killed server can leave its socket file behind, and the loop below takes that file as the
  // sign that the new server is listening.
  std::filesystem::remove(socket_);
  const bool pipewire = ServerIsPipeWire();
  if (pipewire) WritePipeWireConfig();
  test_support::Command command;
  if (pipewire) {
    // The session's daemon is found through PIPEWIRE_RUNTIME_DIR.
    command.args = {"pipewire", "-c", dir_ + "/pulse.conf"};
  } else {
    // -n skips the default startup script, so the modules given with -L are the ones loaded.
    // Without --exit-idle-time=-1 the daemon could quit while no client is connected, and staying
    // in the foreground keeps it the process that Stop kills.
    command.args = {"pulseaudio",          "-n",           "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                    "--log-target=stderr", "--log-level=0"};
    for (const std::string& module :
         {"module-native-protocol-unix auth-anonymous=1 socket=" + socket_,
          std::string("module-null-source source_name=lossy_mic description=lossy_mic"),
          std::string("module-null-sink sink_name=lossy_speakers sink_properties=device.description=lossy_speakers")})
      command.args.insert(command.args.end(), {"-L", module});
    // No session bus, and none started for it: libdbus would start one per
    // X display (where dbus-x11 is installed), and another daemon holding
    // org.PulseAudio1 on it would make this one exit.
    command.environment = {{"HOME", dir_},
                           {"XDG_RUNTIME_DIR", dir_ + "/run"},
                           {"XDG_CONFIG_HOME", dir_},
                           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_ + "/no-bus"}};
  }
  daemon_ = test_support::Process(command);
  // Up once a client gets through.
  const std::string server = Server();
  bool devices = !pipewire;  // the daemon loads its own
  // A hundred rounds with 50 ms of sleep each: at least five seconds before giving up, plus the
  // time pactl and the probe take.
  for (int i = 0; i < 100; ++i) {
    if (!devices && std::filesystem::exists(socket_)) {
      auto load = [&server](const std::vector<std::string>& module) {
        test_support::Command command;
        command.args = {"pactl", "load-module"};
        command.args.insert(command.args.end(), module.begin(), module.end());
        // Set for this pactl alone; the test's own PULSE_SERVER is not touched.
        command.environment = {{"PULSE_SERVER", server}};
        return test_support::Run(command).Succeeded();
      };
      devices =
          load({"module-null-sink", "media.class=Audio/Source/Virtual", "sink_name=lossy_mic",
                "sink_properties=device.description=lossy_mic"}) &&
          load({"module-null-sink", "sink_name=lossy_speakers", "sink_properties=device.description=lossy_speakers"});
    }
    if (devices && std::filesystem::exists(socket_)) {
      // The socket file alone does not prove that the server answers. Opening a stream on
      // lossy_speakers by name shows that it accepts clients and that the sink exists.
      pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
      int error = 0;
      pa_simple* probe = pa_simple_new(server.c_str(), "probe", PA_STREAM_PLAYBACK, "lossy_speakers", "probe", &spec,
                                       nullptr, nullptr, &error);
      if (probe) {
        pa_simple_free(probe);
        return true;
      }
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

void OwnPulseDaemon::Stop() {
  daemon_.Kill();
  // The empty Process replaces the killed one so that Start sees nothing launched and goes ahead.
  daemon_ = test_support::Process();
}

// PipeWire's PulseAudio server as a process of its own, the way a
// desktop's pipewire-pulse runs beside the session's daemon.
void OwnPulseDaemon::WritePipeWireConfig() const {
  std::FILE* f = std::fopen((dir_ + "/pulse.conf").c_str(), "w");
  if (!f) return;
  // server.address gets the same path that Start watches for. No devices are configured here;
  // Start loads them with pactl once the socket is there.
  std::fprintf(f,
               "context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert\n"
               "                     support.* = support/libspa-support }\n"
               "context.modules = [\n"
               "  { name = libpipewire-module-protocol-native }\n"
               "  { name = libpipewire-module-client-node }\n"
               "  { name = libpipewire-module-adapter }\n"
               "  { name = libpipewire-module-metadata }\n"
               "  { name = libpipewire-module-protocol-pulse\n"
               "    args = { server.address = [ \"unix:%s\" ] } }\n"
               "]\n",
               socket_.c_str());
  std::fclose(f);
}

// With a PipeWire session the tone goes to the session's server, not to the one PULSE_SERVER names
// at the time. The variable is changed for the whole process while the player is made, so no other
// thread may read it or connect meanwhile.
std::unique_ptr<test_support::TonePlayer> OwnPulseDaemon::PlayTone(const std::string& sink, double frequency,
                                                                   double amplitude,
                                                                   const test_support::TonePlayer::Buffer& buffer) {
  if (!ServerIsPipeWire() || sessionServer_.empty())
    return std::make_unique<test_support::TonePlayer>(sink, frequency, amplitude, buffer);
  // The player connects once, while made: the variable is this server's
  // again before anything else connects.
  const char* own = std::getenv("PULSE_SERVER");
  // Copied because setenv may invalidate the pointer getenv gave. An unset variable and an empty
  // one both end up unset afterwards.
  const std::string restore = own ? own : "";
  setenv("PULSE_SERVER", sessionServer_.c_str(), 1);
  auto player = std::make_unique<test_support::TonePlayer>(sink, frequency, amplitude, buffer);
  if (restore.empty()) unsetenv("PULSE_SERVER");
  else setenv("PULSE_SERVER", restore.c_str(), 1);
  return player;
}

bool OwnPulseDaemon::ServerIsPipeWireSession() const { return ServerIsPipeWire() && !sessionServer_.empty(); }

// Weaker than the probe in Start: it looks for a launched process and a socket file, and does not
// try to connect.
bool OwnPulseDaemon::Running() const { return daemon_.Started() && std::filesystem::exists(socket_); }

}  // namespace audio_test
