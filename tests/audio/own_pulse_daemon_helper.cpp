/*
 * Runs a private sound server in a child process, so that a test can kill and restart it. The
 * constructor makes a scratch directory and calls Start, which forks either PipeWire's PulseAudio
 * server or pulseaudio itself and returns true once a playback client has connected. Both offer
 * the same lossy_mic and lossy_speakers on one socket path. Stop kills the child but keeps the
 * directory, so a later Start serves the same address; the destructor removes both.
 */
#include "own_pulse_daemon_helper.h"

#include <pulse/simple.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "pulse_tools_helper.h"

namespace audio_test {

using namespace std::chrono_literals;

OwnPulseDaemon::OwnPulseDaemon() {
  char pattern[] = "/tmp/quorvale-loss-XXXXXX";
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
  // A child already forked is not started twice. This also holds after a Start that timed out:
  // pid_ stays set, so Stop has to come before another attempt.
  if (pid_ > 0) return Running();
  // A daemon ended by SIGKILL leaves its socket file behind, and the checks below would take that
  // for the new daemon's.
  std::filesystem::remove(socket_);
  const bool pipewire = ServerIsPipeWire();
  if (pipewire) WritePipeWireConfig();
  pid_ = fork();
  if (pid_ == 0) {
    // Survives the exec, so the daemon is killed when the thread that forked it ends, even if no
    // destructor runs.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (pipewire) {
      // The session's daemon is found through PIPEWIRE_RUNTIME_DIR.
      const std::string config = dir_ + "/pulse.conf";
      execlp("pipewire", "pipewire", "-c", config.c_str(), static_cast<char*>(nullptr));
      // Reached only if the exec failed; _exit skips the exit handlers and stdio buffers copied
      // from the test process.
      _exit(127);
    }
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    const std::string native = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
    execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
           "--log-target=stderr", "--log-level=0", "-L", native.c_str(), "-L",
           "module-null-source source_name=lossy_mic description=lossy_mic", "-L",
           "module-null-sink sink_name=lossy_speakers sink_properties=device.description=lossy_speakers",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // Up once a client gets through.
  const std::string server = Server();
  bool devices = !pipewire;  // the daemon loads its own
  // A hundred tries with 50 ms between them: at least five seconds before giving up, plus what the
  // calls take.
  for (int i = 0; i < 100; ++i) {
    if (!devices && std::filesystem::exists(socket_)) {
      const std::string load = "PULSE_SERVER=" + server + " pactl load-module ";
      devices = std::system((load + "module-null-sink media.class=Audio/Source/Virtual sink_name=lossy_mic "
                                    "sink_properties=device.description=lossy_mic >/dev/null 2>&1")
                                .c_str()) == 0 &&
                std::system((load + "module-null-sink sink_name=lossy_speakers "
                                    "sink_properties=device.description=lossy_speakers >/dev/null 2>&1")
                                .c_str()) == 0;
    }
    if (devices && std::filesystem::exists(socket_)) {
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
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // Reaps the child, so when Stop returns the process is gone and no zombie is left.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

// PipeWire's PulseAudio server as a process of its own, the way a
// desktop's pipewire-pulse runs beside the session's daemon.
void OwnPulseDaemon::WritePipeWireConfig() const {
  std::FILE* f = std::fopen((dir_ + "/pulse.conf").c_str(), "w");
  if (!f) return;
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

bool OwnPulseDaemon::Running() const { return pid_ > 0 && std::filesystem::exists(socket_); }

}  // namespace audio_test
