// The PulseAudio server going away under an open capture: reported, and
// nothing hangs or crashes. The test runs a daemon of its own so that it can
// stop it.
#include "capture-host/CaptureHost.h"
#include "support/audio/own_pulse_daemon_helper.h"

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

// Shared between whichever thread runs the stream's callback and the test's thread, so both go
// through the atomic builtins.
int g_blocks = 0;
int CountBlock(const short*, unsigned long, int64_t, void*) {
  __atomic_add_fetch(&g_blocks, 1, __ATOMIC_SEQ_CST);
  return Continue;
}

TEST(ServerLoss, OpenStreamEndsAndEveryCallReportsTheLoss) {
  audio_test::OwnPulseDaemon daemon;
  ASSERT_TRUE(daemon.Running()) << "could not start a PulseAudio server for the test";
  // libpulse takes the server's address from PULSE_SERVER, so this has to be set before
  // Initialize() for the test to reach its own daemon.
  setenv("PULSE_SERVER", daemon.Server().c_str(), 1);

  ASSERT_EQ(Initialize(), NoError);
  DeviceList list;
  ASSERT_EQ(ListDevices(list), NoError);
  int mic = -1;
  for (size_t i = 0; i < list.devices.size(); ++i)
    if (list.devices[i].id == "lossy_mic") mic = int(i);
  // Still -1 when no device had that id; stopping here keeps it from being used as an index.
  ASSERT_GE(mic, 0);
  Stream* stream = nullptr;
  const DeviceInfo& d = list.devices[mic];
  ASSERT_EQ(OpenInputStream(&stream, d, d.maxInputChannels, d.defaultSampleRate, 0, CountBlock, nullptr), NoError);
  ASSERT_EQ(StartStream(stream), NoError);
  std::this_thread::sleep_for(200ms);

  // Capturing starts before the daemon stops, so a message printed at the moment of the loss is
  // caught too.
  testing::internal::CaptureStderr();
  daemon.Stop();
  std::this_thread::sleep_for(300ms);
  // Counted 300 ms after the stop and compared again after the close: one block more in between
  // fails the test.
  const int blocks = __atomic_load_n(&g_blocks, __ATOMIC_SEQ_CST);
  EXPECT_EQ(ListDevices(list), HostUnavailable);
  EXPECT_EQ(IsStreamActive(stream), 0);
  EXPECT_EQ(StopStream(stream), NoError);
  EXPECT_EQ(CloseStream(stream), NoError);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(__atomic_load_n(&g_blocks, __ATOMIC_SEQ_CST), blocks);
  EXPECT_EQ(Terminate(), NoError);
  // PULSE_SERVER still names the stopped daemon, so starting afresh must fail as well.
  EXPECT_EQ(Initialize(), HostUnavailable);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("lost the PulseAudio server"), std::string::npos) << log;
}

}  // namespace
