#include "own_pulse_daemon_helper.h"

#include <pulse/simple.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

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
    if (pid_ > 0) return Running();
    std::filesystem::remove(socket_);
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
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
    for (int i = 0; i < 100; ++i) {
        if (std::filesystem::exists(socket_)) {
            pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
            int error = 0;
            pa_simple* probe = pa_simple_new(server.c_str(), "probe", PA_STREAM_PLAYBACK, "lossy_speakers",
                                             "probe", &spec, nullptr, nullptr, &error);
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
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

bool OwnPulseDaemon::Running() const { return pid_ > 0 && std::filesystem::exists(socket_); }

}  // namespace audio_test
