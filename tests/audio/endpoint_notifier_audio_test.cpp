// Endpoint notifications from the test PulseAudio daemon reaching the
// program's listeners.
#include "audio/DeviceNotifier.h"
#include "support/audio/pulse_tools_helper.h"
#include "recording_listener_helper.h"

#include <gtest/gtest.h>

#include <thread>

using namespace audio_test;
using namespace std::chrono_literals;

namespace {

// Gives each test a registered listener and puts the server's defaults back afterwards. Google
// Test calls TearDown after a failed assertion too, even one in SetUp, so the cleanup runs with
// whatever state was reached.
class EndpointNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CDeviceNotifier* n = GetDeviceNotifier();
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->enumerator, nullptr) << "no PulseAudio server for the test";
    AddDeviceListener(&listener);
  }
  void TearDown() override {
    Pactl({"set-default-sink", "speakers"});
    Pactl({"set-default-source", "microphone"});
    // A test may already have released the notifier, so removing the listener and releasing again
    // must both work at that point.
    RemoveDeviceListener(&listener);
    ReleaseDeviceNotifier();
  }
  RecordingListener listener;
};

// Builds a predicate for WaitFor and Count; without a flow, either direction matches. The lambda
// copies only the pointers, so the arguments must outlive it, as string literals do.
auto Is(const char* kind, const wchar_t* id, const wchar_t* flow = nullptr) {
  return [=](const HeardEvent& e) { return e.kind == kind && e.id == id && (!flow || e.flow == flow); };
}

TEST_F(EndpointNotifierTest, NewDefaultSinkIsReportedOncePerChangeWithItsName) {
  ScopedModule sink("module-null-sink sink_name=notify_sink sink_properties=device.description=Notify");
  ASSERT_TRUE(sink.Loaded());
  ASSERT_TRUE(listener.WaitFor(Is("active", L"notify_sink")));
  EXPECT_EQ(listener.Count(Is("active", L"notify_sink.monitor")), 0) << "a monitor is no endpoint";

  Pactl({"set-default-sink", "notify_sink"});
  ASSERT_TRUE(listener.WaitFor(Is("default", L"notify_sink", L"eRender")));
  // Waiting for the first report cannot show that there is no second, so the count is taken after
  // a pause.
  std::this_thread::sleep_for(300ms);  // a second report would arrive by now
  EXPECT_EQ(listener.Count(Is("default", L"notify_sink", L"eRender")), 1);
  EXPECT_EQ(listener.Count([](const HeardEvent& e) { return e.kind == "default" && e.flow == L"eCapture"; }), 0);
  // Each event about the sink so far, its arrival as well as the default change, must carry the
  // description and not the sink's name.
  for (const HeardEvent& e : listener.Events()) {
    if (e.id == L"notify_sink") {
      EXPECT_EQ(e.name, L"Notify");
    }
  }

  // The default moves away first, so the removal below is not mixed with the server choosing a new
  // default by itself.
  Pactl({"set-default-sink", "speakers"});
  ASSERT_TRUE(listener.WaitFor(Is("default", L"speakers", L"eRender")));
  sink.Unload();
  ASSERT_TRUE(listener.WaitFor(Is("unplugged", L"notify_sink")));
  for (const HeardEvent& e : listener.Events()) {
    if (e.kind == "unplugged") {
      EXPECT_EQ(e.name, L"Notify") << "the name is still known at removal";
    }
  }
}

TEST_F(EndpointNotifierTest, NewDefaultSourceIsReportedAsCapture) {
  ScopedModule source("module-null-source source_name=notify_source description=NotifyIn");
  ASSERT_TRUE(source.Loaded());
  ASSERT_TRUE(listener.WaitFor(Is("active", L"notify_source")));
  Pactl({"set-default-source", "notify_source"});
  ASSERT_TRUE(listener.WaitFor(Is("default", L"notify_source", L"eCapture")));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(listener.Count(Is("default", L"notify_source", L"eCapture")), 1);
  EXPECT_EQ(listener.Count([](const HeardEvent& e) { return e.kind == "default" && e.flow == L"eRender"; }), 0);
}

TEST_F(EndpointNotifierTest, NothingArrivesAfterTheNotifierIsReleased) {
  ReleaseDeviceNotifier();  // with the listener still registered
  {
    ScopedModule sink("module-null-sink sink_name=unheard_sink");
    ASSERT_TRUE(sink.Loaded());
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_EQ(listener.Count(Is("active", L"unheard_sink")), 0);

  // A new notifier starts afresh, with an empty listener list.
  RecordingListener late;
  // Registering is enough to bring a notifier back after the release.
  AddDeviceListener(&late);
  ScopedModule sink("module-null-sink sink_name=heard_sink");
  EXPECT_TRUE(late.WaitFor(Is("active", L"heard_sink")));
  EXPECT_EQ(listener.Count(Is("active", L"heard_sink")), 0);
  // TearDown removes only the fixture's listener; this local one has to go before its scope ends.
  RemoveDeviceListener(&late);
}

}  // namespace
