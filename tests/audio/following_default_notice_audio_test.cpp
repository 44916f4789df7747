// The work a default-device notice asks for lists the devices with the
// default the notice named, where the list has it, though the host's own
// connection may not have learnt of the change yet (on PipeWire every
// client of its PulseAudio server learns of it on its own time). Here the
// watcher hears the test's server and the host a server of its own, which
// stands for a connection still behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "capture-host/CaptureHost.h"
#include "capture-host/EndpointNotifications.h"
#include "support/audio/own_pulse_daemon_helper.h"
#include "support/audio/pulse_tools_helper.h"

namespace {

using namespace capture_host;

// The id of the default render endpoint of a fresh list ("?" for none).
std::string DefaultSink() {
  DeviceList list;
  if (ListDevices(list) != NoError || list.defaultOutputDevice < 0) return "?";
  return list.devices[static_cast<size_t>(list.defaultOutputDevice)].id;
}

TEST(FollowingDefaultNotice, ListsTheDefaultTheWatcherToldOfWhereTheListHasIt) {
  if (audio_test::ServerIsPipeWire()) GTEST_SKIP() << "on PipeWire both servers of this test are one graph";
  ASSERT_EQ(audio_test::Pactl({"get-default-sink"}), "speakers");
  std::string error;
  std::unique_ptr<EndpointEnumerator> watcher = EndpointEnumerator::Create(error);
  ASSERT_TRUE(watcher) << error;

  const char* shared = std::getenv("PULSE_SERVER");
  const std::string sharedServer = shared ? shared : "";
  audio_test::OwnPulseDaemon behind;
  ASSERT_TRUE(behind.Start());
  setenv("PULSE_SERVER", behind.Server().c_str(), 1);
  auto speakersThere = std::make_unique<audio_test::ScopedModule>(
      "module-null-sink sink_name=speakers sink_properties=device.description=speakers");
  ASSERT_TRUE(speakersThere->Loaded());
  audio_test::Pactl({"set-default-sink", "lossy_speakers"});
  ASSERT_EQ(Initialize(), NoError);

  EXPECT_EQ(DefaultSink(), "lossy_speakers") << "a list of its own: the server's answer";
  {
    FollowingDefaultNotice following;
    EXPECT_EQ(DefaultSink(), "speakers") << "the default the watcher told of";
    speakersThere->Unload();
    EXPECT_EQ(DefaultSink(), "lossy_speakers") << "a default the list lacks: the server's answer";
  }
  speakersThere = std::make_unique<audio_test::ScopedModule>(
      "module-null-sink sink_name=speakers sink_properties=device.description=speakers");
  ASSERT_TRUE(speakersThere->Loaded());
  watcher.reset();
  {
    FollowingDefaultNotice following;
    EXPECT_EQ(DefaultSink(), "lossy_speakers") << "no watcher to say: the server's answer";
  }

  Terminate();
  speakersThere.reset();
  if (shared) setenv("PULSE_SERVER", sharedServer.c_str(), 1);
  else unsetenv("PULSE_SERVER");
}

}  // namespace
