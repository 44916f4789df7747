// Capture devices opened through the device server against the test
// PulseAudio daemon: listing, availability, resolution of names and
// placeholders, and the restart after a default-device change.
#include "audio/AudioDev.h"
#include "audio/CaptureDeviceMatch.h"
#include "audio/ServerAudioDev.h"
#include "collecting_sink_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace audio_test;
using namespace std::chrono_literals;

namespace {

// Name, id and loopback flag must all agree on the same entry; a name found on one device and an
// id on another do not count.
bool Listed(const std::vector<std::shared_ptr<CAudioDev>>& devices, const wchar_t* name, const wchar_t* id,
            int loopback) {
  return std::any_of(devices.begin(), devices.end(), [&](const std::shared_ptr<CAudioDev>& d) {
    return d->GetName() == name && d->GetId() == id && d->GetLoopback() == loopback;
  });
}

TEST(DeviceServer, ListsMicrophonesAndTwinsButNoRenderEndpoint) {
  auto devices = GetServerAudioDev()->GetDevices();
  // The monitor of a sink is listed as a twin: it has the sink's own id, "speakers", and differs
  // by its name and by loopback 1.
  EXPECT_TRUE(Listed(devices, L"speakers (loopback)", L"speakers", 1));
  EXPECT_TRUE(Listed(devices, L"microphone", L"microphone", 0));
  // Both flag values are tried, so the plain render endpoint would be noticed whichever flag it
  // were listed with.
  EXPECT_FALSE(Listed(devices, L"speakers", L"speakers", 0));
  EXPECT_FALSE(Listed(devices, L"speakers", L"speakers", 1));
  for (const auto& d : devices) {
    // A listed record only describes a device: it has no format until OpenDevice fills one in.
    EXPECT_FALSE(d->IsOpened());
    EXPECT_EQ(d->GetChannels(), 0);
  }
}

// The two placeholder names are judged without their id, so "whatever" and an empty id both pass.
// For the rest the pair must match: "microphone" with the id "speakers" fails although each of the
// two occurs in the list.
TEST(DeviceServer, AvailabilityComparesNameAndIdExactly) {
  struct Case {
    const wchar_t* name;
    const wchar_t* id;
    bool available;
  } cases[] = {
      {L"__device_in_default", L"whatever", true},
      {L"__device_out_default", L"", true},
      {L"microphone", L"microphone", true},
      {L"speakers (loopback)", L"speakers", true},
      {L"speakers", L"speakers", false},  // the render endpoint itself is no capture device
      {L"micro", L"microphone", false},   // a part of a name is not enough here
      {L"microphone", L"speakers", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetServerAudioDev()->IsDeviceAvailable(c.name, c.id), c.available) << c.name << " / " << c.id;
}

TEST(DeviceServer, TheDefaultMicrophoneIsMissingWhileNoMicrophoneIsThere) {
  // Proves that the placeholder resolves beforehand, so the refusal below is due to the
  // unplugging.
  ASSERT_TRUE(GetServerAudioDev()->IsDeviceAvailable(kDeviceInDefault, L""));
  MicrophoneUnplugged unplugged;
  ASSERT_TRUE(unplugged.Unplugged());
  // The server's default source is now a monitor, which is no microphone.
  EXPECT_FALSE(GetServerAudioDev()->IsDeviceAvailable(kDeviceInDefault, L""));
  EXPECT_FALSE(GetServerAudioDev()->IsDeviceAvailable(L"microphone", L"microphone"));
  // Losing the microphone must leave the output placeholder alone, since that one depends on the
  // default sink.
  EXPECT_TRUE(GetServerAudioDev()->IsDeviceAvailable(kDeviceOutDefault, L""));
  // Restored by hand, not left to the end of the scope, because the test still has to see the
  // default come back; that takes a moment, hence the wait.
  unplugged.Restore();
  EXPECT_TRUE(WaitUntil([] { return GetServerAudioDev()->IsDeviceAvailable(kDeviceInDefault, L""); }));
}

TEST(DeviceServer, DefaultOutputPlaceholderOpensTheDefaultSinksTwin) {
  CountingTarget target;
  CAudioDev dev;  // name "__device_out_default", loopback 1 by default
  dev.SetTarget(&target, 1);
  ASSERT_EQ(GetServerAudioDev()->OpenDevice(&dev), 0);
  EXPECT_TRUE(dev.IsOpened());
  // The opened id holds what the placeholder resolved to, while the name keeps the placeholder.
  // Keeping the two apart lets a later default change be told from a device chosen by name.
  EXPECT_EQ(dev.GetOpenedId(), L"speakers");
  EXPECT_EQ(dev.GetOpenedLoopback(), 1);
  EXPECT_EQ(dev.GetName(), L"__device_out_default") << "the placeholder stays in the record";
  // The rate is the server's choice, so the format is checked against it and not against fixed
  // numbers: 48000 Hz would mean 480 frames per buffer.
  const int rate = dev.GetSampleRate();
  EXPECT_GT(rate, 0);
  EXPECT_EQ(dev.GetFramesPerBuffer(), rate / 100);
  EXPECT_EQ(dev.GetMsPerBuffer(), PacketMilliseconds(rate / 100, rate));
  EXPECT_EQ(dev.GetChannels(), dev.GetDeviceInfo().maxInputChannels);
  EXPECT_EQ(dev.GetDeviceInfo().name, "speakers (loopback)");

  EXPECT_EQ(GetServerAudioDev()->CloseDevice(&dev), 0);
  EXPECT_FALSE(dev.IsOpened());
  // GetFormat hands back all four values through references, and they start without a value, so it
  // has to write each of them for a closed device too.
  int frames, channels, ms, r;
  dev.GetFormat(frames, channels, ms, r);
  EXPECT_EQ(frames + channels + ms + r, 0) << "a closed device has no format";
}

TEST(DeviceServer, NamesSelectorsAndIdsPickTheDevice) {
  struct Case {
    const wchar_t* name;
    const wchar_t* id;
    int loopback;
    bool opens;
    // The id of the device really opened; it stays empty when opening fails.
    const wchar_t* openedId;
  } cases[] = {
      {L"__device_in_default", L"", 0, true, L"microphone"},
      {L"micro", L"microphone", 0, true, L"microphone"},     // a part of the name matches
      {L"micro", L"microphone", 1, false, L""},              // ...but not as a twin
      {L"speakers (loopback)", L"speakers", 0, false, L""},  // a twin is no microphone
      {L"speakers", L"speakers", 1, true, L"speakers"},
      {L"microphone", L"wrong id", 0, false, L""},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh device and target, so nothing of an earlier result can leak into the
    // next.
    CAudioDev dev;
    CountingTarget target;
    dev.SetName(c.name);
    dev.SetId(c.id);
    dev.SetLoopback(c.loopback);
    dev.SetTarget(&target, 0);
    // The capture encloses this one call, so the log holds only what opening said. Google Test
    // allows one stderr capture at a time, so it must be fetched before the next round begins.
    testing::internal::CaptureStderr();
    int result = GetServerAudioDev()->OpenDevice(&dev);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result == 0, c.opens) << c.name;
    EXPECT_EQ(dev.IsOpened(), c.opens) << c.name;
    EXPECT_EQ(dev.GetOpenedId(), c.openedId) << c.name;
    // A failed open has to leave three traces: a message, a format of zero channels, and a device
    // that is still wanted.
    if (!c.opens) {
      EXPECT_NE(log.find("cannot open"), std::string::npos) << c.name;
      EXPECT_EQ(dev.GetChannels(), 0) << "a failed device must not pass for a silent one";
      EXPECT_TRUE(dev.IsWanted());
    }
    // Closed even when opening failed. The target is declared after the device and so is destroyed
    // first, which means delivery must have ended by here.
    GetServerAudioDev()->CloseDevice(&dev);
  }
}

TEST(DeviceServer, OpenDeviceDeliversBlocksOfOneHundredthOfASecond) {
  CountingTarget target;
  CAudioDev dev;
  dev.SetName(L"microphone");
  dev.SetId(L"microphone");
  dev.SetLoopback(0);
  dev.SetTarget(&target, 0);
  ASSERT_EQ(GetServerAudioDev()->OpenDevice(&dev), 0);
  // Twenty blocks of a hundredth of a second are about 0.2 seconds of sound, enough to show a
  // running stream and not a single first block.
  EXPECT_TRUE(WaitUntil([&] { return target.Blocks() >= 20; }));
  EXPECT_EQ(target.LastFrames(), dev.GetSampleRate() / 100);
  EXPECT_EQ(target.LastChannels(), dev.GetChannels());
  GetServerAudioDev()->CloseDevice(&dev);
  // The count is taken after closing; the 100 ms that follow would bring about ten more blocks if
  // the stream still ran.
  size_t blocks = target.Blocks();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(target.Blocks(), blocks) << "a closed device still delivers";
}

// A window of this thread that receives the device server's notices.
class ListenerWindow {
 public:
  ListenerWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"DeviceServerTestListener";
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(0, L"DeviceServerTestListener", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  ~ListenerWindow() { DestroyWindow(hwnd); }
  // Empties the queue of device notices and returns how many there were. The filter leaves other
  // messages in place. PeekMessageW sees only windows of the calling thread, so this must run on
  // the thread that created the window.
  int TakeDeviceNotices() {
    int n = 0;
    MSG msg;
    while (PeekMessageW(&msg, hwnd, UM_DEVICES_CHANGED, UM_DEVICES_CHANGED, PM_REMOVE)) ++n;
    return n;
  }
  HWND hwnd;
};

// The indexes of the streams now recording from the source. The server gives a new stream a new
// index, so equal indexes before and after mean the stream was not reopened.
std::vector<int> OutputsOn(const std::string& source) {
  std::vector<int> out;
  for (const auto& [index, name] : SourceOutputs())
    if (name == source) out.push_back(index);
  return out;
}

TEST(DeviceServer, DefaultChangeReopensOnlyPlaceholderDevicesWhoseDefaultMoved) {
  ListenerWindow window;
  ASSERT_NE(window.hwnd, nullptr);
  GetServerAudioDev()->AddListener(window.hwnd);

  CountingTarget t1, t2, t3;
  CAudioDev explicitMic, defaultIn, defaultOut;
  explicitMic.SetName(L"microphone");
  explicitMic.SetId(L"microphone");
  explicitMic.SetLoopback(0);
  explicitMic.SetTarget(&t1, 0);
  defaultIn.SetName(kDeviceInDefault);
  defaultIn.SetLoopback(0);
  defaultIn.SetTarget(&t2, 0);
  // Name and loopback keep their initial values, which already stand for the default output.
  defaultOut.SetTarget(&t3, 1);
  ASSERT_EQ(GetServerAudioDev()->OpenDevice(&explicitMic), 0);
  ASSERT_EQ(GetServerAudioDev()->OpenDevice(&defaultIn), 0);
  ASSERT_EQ(GetServerAudioDev()->OpenDevice(&defaultOut), 0);
  std::vector<int> micStreams = OutputsOn("microphone");
  std::vector<int> speakerStreams = OutputsOn("speakers.monitor");
  // The explicit microphone and the input placeholder resolve to the same source, each with a
  // stream of its own.
  ASSERT_EQ(micStreams.size(), 2u);
  ASSERT_EQ(speakerStreams.size(), 1u);

  ScopedModule newIn("module-null-source source_name=other_in description=other_in");
  ASSERT_TRUE(newIn.Loaded());
  Pactl({"set-default-source", "other_in"});
  EXPECT_TRUE(WaitUntil([&] { return defaultIn.GetOpenedId() == L"other_in"; }));
  EXPECT_TRUE(WaitUntil([&] { return window.TakeDeviceNotices() > 0; }));
  // The wait above emptied the queue, so whatever turns up after this pause is a further notice.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(window.TakeDeviceNotices(), 0) << "one notice per change";

  // The explicit microphone kept its stream; the output twin was not touched.
  std::vector<int> micNow = OutputsOn("microphone");
  ASSERT_EQ(micNow.size(), 1u);
  // The one stream left has an index from before the change, so it is the old stream and not a
  // reopened one.
  EXPECT_NE(std::find(micStreams.begin(), micStreams.end(), micNow[0]), micStreams.end());
  EXPECT_EQ(OutputsOn("speakers.monitor"), speakerStreams);
  EXPECT_EQ(OutputsOn("other_in").size(), 1u);
  EXPECT_TRUE(explicitMic.IsOpened());
  EXPECT_TRUE(defaultIn.IsOpened());

  ScopedModule newOut("module-null-sink sink_name=other_out sink_properties=device.description=other_out");
  ASSERT_TRUE(newOut.Loaded());
  Pactl({"set-default-sink", "other_out"});
  // The capture of the new default opens beside the old one, which hands on
  // until the new one's sound begins or, from an idle sink's monitor, up to
  // two seconds: on two loaded cores that took longer than the default wait.
  EXPECT_TRUE(WaitUntil([&] { return defaultOut.GetOpenedId() == L"other_out"; }, 30s));
  EXPECT_TRUE(OutputsOn("speakers.monitor").empty());
  EXPECT_EQ(OutputsOn("other_out.monitor").size(), 1u);
  EXPECT_EQ(OutputsOn("microphone"), micNow);

  // Both placeholders must have followed the defaults back before they are closed, and later tests
  // expect these two defaults.
  Pactl({"set-default-sink", "speakers"});
  Pactl({"set-default-source", "microphone"});
  EXPECT_TRUE(WaitUntil(
      [&] { return defaultOut.GetOpenedId() == L"speakers" && defaultIn.GetOpenedId() == L"microphone"; }, 30s));
  // Removed while the window still exists, so that no notice is aimed at a destroyed handle.
  GetServerAudioDev()->RemoveListener(window.hwnd);
  for (CAudioDev* d : {&explicitMic, &defaultIn, &defaultOut}) GetServerAudioDev()->CloseDevice(d);
}

}  // namespace
