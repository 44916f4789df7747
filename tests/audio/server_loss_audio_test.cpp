// The PulseAudio server going away under an open capture: reported, and
// nothing hangs or crashes. The test runs a daemon of its own so that it can
// stop it.
#include "capture-host/CaptureHost.h"
#include "pulse_tools_helper.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace capture_host;
using namespace std::chrono_literals;

namespace {

// A PulseAudio server of the test's own, of the kind the tests run on: a
// PulseAudio daemon, or on PipeWire a second PulseAudio server process of
// the running session (what a desktop's pipewire-pulse is), with a silent
// source "lossy_mic".
class OwnDaemon {
public:
    OwnDaemon() {
        char pattern[] = "/tmp/quorvale-loss-XXXXXX";
        dir_ = mkdtemp(pattern);
        std::filesystem::create_directories(dir_ + "/run");
        chmod((dir_ + "/run").c_str(), 0700);
        socket_ = dir_ + "/native";
        const bool pipewire = audio_test::ServerIsPipeWire();
        if (pipewire) WritePipeWireConfig();
        pid_ = fork();
        if (pid_ == 0) {
            if (pipewire) {
                // The session's daemon is found through PIPEWIRE_RUNTIME_DIR.
                const std::string config = dir_ + "/pulse.conf";
                execlp("pipewire", "pipewire", "-c", config.c_str(), (char*)nullptr);
                _exit(127);
            }
            setenv("HOME", dir_.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
            setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
            std::string native = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                   "--use-pid-file=no", "--log-target=stderr", "--log-level=0", "-L", native.c_str(), "-L",
                   "module-null-source source_name=lossy_mic description=lossy_mic", (char*)nullptr);
            _exit(127);
        }
        for (int i = 0; i < 100 && !std::filesystem::exists(socket_); ++i) std::this_thread::sleep_for(50ms);
        if (pipewire) {
            const std::string load = "PULSE_SERVER=" + Server() +
                                     " pactl load-module module-null-sink media.class=Audio/Source/Virtual "
                                     "sink_name=lossy_mic sink_properties=device.description=lossy_mic >/dev/null 2>&1";
            loaded_ = std::system(load.c_str()) == 0;
        }
        std::this_thread::sleep_for(200ms);
    }
    ~OwnDaemon() {
        Stop();
        std::filesystem::remove_all(dir_);
    }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    std::string Server() const { return "unix:" + socket_; }
    bool Running() const { return pid_ > 0 && loaded_ && std::filesystem::exists(socket_); }

private:
    void WritePipeWireConfig() const {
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

    std::string dir_;
    std::string socket_;
    pid_t pid_ = -1;
    bool loaded_ = true;  // the daemon loads its source itself
};

int g_blocks = 0;
int CountBlock(const short*, unsigned long, void*) {
    __atomic_add_fetch(&g_blocks, 1, __ATOMIC_SEQ_CST);
    return Continue;
}

TEST(ServerLoss, OpenStreamEndsAndEveryCallReportsTheLoss) {
    OwnDaemon daemon;
    ASSERT_TRUE(daemon.Running()) << "could not start a PulseAudio server for the test";
    setenv("PULSE_SERVER", daemon.Server().c_str(), 1);

    ASSERT_EQ(Initialize(), NoError);
    DeviceList list;
    ASSERT_EQ(ListDevices(list), NoError);
    int mic = -1;
    for (size_t i = 0; i < list.devices.size(); ++i)
        if (list.devices[i].id == "lossy_mic") mic = int(i);
    ASSERT_GE(mic, 0);
    Stream* stream = nullptr;
    const DeviceInfo& d = list.devices[mic];
    ASSERT_EQ(OpenInputStream(&stream, d, d.maxInputChannels, d.defaultSampleRate, 0, CountBlock, nullptr),
              NoError);
    ASSERT_EQ(StartStream(stream), NoError);
    std::this_thread::sleep_for(200ms);

    testing::internal::CaptureStderr();
    daemon.Stop();
    std::this_thread::sleep_for(300ms);
    const int blocks = __atomic_load_n(&g_blocks, __ATOMIC_SEQ_CST);
    EXPECT_EQ(ListDevices(list), HostUnavailable);
    EXPECT_EQ(IsStreamActive(stream), 0);
    EXPECT_EQ(StopStream(stream), NoError);
    EXPECT_EQ(CloseStream(stream), NoError);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(__atomic_load_n(&g_blocks, __ATOMIC_SEQ_CST), blocks);
    EXPECT_EQ(Terminate(), NoError);
    EXPECT_EQ(Initialize(), HostUnavailable);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("lost the PulseAudio server"), std::string::npos) << log;
}

}  // namespace
