// A capture held up for longer than the server keeps audio for it: the
// server drops what its buffer cannot hold. The loss is counted and logged
// as this process's own (it read too late), and silence takes its place,
// so the stream keeps real time and stays aligned with any other source
// recorded beside it. PipeWire's server shows the loss in the read index
// it reports, as it happens.
#include "capture-host/CaptureHost.h"
#include "support/Wait.h"
#include "support/audio/pulse_tools_helper.h"

#include <gtest/gtest.h>

#include <pulse/error.h>
#include <pulse/simple.h>
#include <pulse/timeval.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace capture_host;
using namespace std::chrono_literals;

namespace {

// The stream's listener: counts frames, and on request holds the capture
// host's thread inside the callback, so that nothing is read from the
// server until it is let go.
struct StallingListener {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t frames = 0;
  bool holdAsked = false, holding = false;

  static int Callback(const short*, unsigned long frames, int64_t, void* user) {
    auto* me = static_cast<StallingListener*>(user);
    std::unique_lock<std::mutex> lock(me->mutex);
    me->frames += frames;
    if (me->holdAsked) {
      me->holding = true;
      me->changed.notify_all();
      me->changed.wait(lock, [me] { return !me->holdAsked; });
      me->holding = false;
    }
    me->changed.notify_all();
    return Continue;
  }
};

// A plain capture of the same source on a connection and thread of its own,
// read in small pieces: how much audio the source produced meanwhile.
class FrameCounter {
 public:
  FrameCounter(const std::string& source, int rate, int channels) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(rate), uint8_t(channels)};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = uint32_t(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &spec));
    int error = 0;
    simple_ = pa_simple_new(nullptr, "frame counter", PA_STREAM_RECORD, source.c_str(), "count", &spec, nullptr, &attr,
                            &error);
    if (!simple_) error_ = pa_strerror(error);
    const size_t frameBytes = pa_frame_size(&spec);
    thread_ = std::thread([this, frameBytes, piece = attr.fragsize] {
      std::vector<char> buffer(piece);
      while (simple_ && !stop_) {
        if (pa_simple_read(simple_, buffer.data(), buffer.size(), nullptr) < 0) break;
        frames_ += buffer.size() / frameBytes;
      }
    });
  }
  ~FrameCounter() {
    stop_ = true;
    thread_.join();
    if (simple_) pa_simple_free(simple_);
  }
  bool Started() const { return simple_ != nullptr; }
  const std::string& Error() const { return error_; }
  uint64_t Frames() const { return frames_; }

 private:
  pa_simple* simple_ = nullptr;
  std::string error_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> frames_{0};
  std::thread thread_;
};

TEST(CaptureOverflow, AudioTheServerDroppedIsCountedLoggedAndStoodInForBySilence) {
  // The PulseAudio daemon drops what a full buffer cannot take as it comes,
  // leaving its read index as if the audio had never been: only its write
  // index, falling behind its clock, shows the loss, seconds later, where
  // it is counted and logged but not stood in for.
  if (!audio_test::ServerIsPipeWire())
    GTEST_SKIP() << "the PulseAudio daemon shows the audio it drops for a slow client only seconds later";
  ASSERT_EQ(Initialize(), NoError) << "no sound server for the test";
  DeviceList list;
  ASSERT_EQ(ListDevices(list), NoError);
  int twin = -1;
  for (size_t i = 0; i < list.devices.size(); ++i)
    if (list.devices[i].id == "speakers" && list.devices[i].loopback) twin = int(i);
  ASSERT_GE(twin, 0);
  const DeviceInfo& device = list.devices[twin];
  const int rate = int(device.defaultSampleRate);

  FrameCounter reference("speakers.monitor", rate, device.maxInputChannels);
  ASSERT_TRUE(reference.Started()) << reference.Error();
  StallingListener listener;
  Stream* stream = nullptr;
  ASSERT_EQ(OpenInputStream(&stream, device, device.maxInputChannels, rate, 0, StallingListener::Callback, &listener),
            NoError);
  ASSERT_EQ(StartStream(stream), NoError);
  const ServerLoss before = AudioLostUnread(), serverBefore = AudioLostByServer();
  testing::internal::CaptureStderr();

  // Both under way for a few seconds, long enough for the capture host to
  // know how far the server's write index lags its clock; then the capture
  // host's thread is held in the callback.
  std::unique_lock<std::mutex> lock(listener.mutex);
  ASSERT_TRUE(listener.changed.wait_for(lock, 30s, [&] { return listener.frames >= uint64_t(rate) * 4; }));
  listener.holdAsked = true;
  ASSERT_TRUE(listener.changed.wait_for(lock, 20s, [&] { return listener.holding; }));
  const uint64_t ours0 = listener.frames;
  const uint64_t ref0 = reference.Frames();
  lock.unlock();
  // Held while the source produces 2 s more than the server keeps for a
  // client that does not read: at least that much is dropped.
  const uint64_t heldFor = uint64_t(rate) * (kServerKeepsMs / 1000 + 2);
  for (int i = 0; i < 2000 && reference.Frames() < ref0 + heldFor; ++i) std::this_thread::sleep_for(50ms);
  const bool heldLongEnough = reference.Frames() >= ref0 + heldFor;
  lock.lock();
  listener.holdAsked = false;
  listener.changed.notify_all();
  ASSERT_TRUE(heldLongEnough) << "the plain capture stalled as well";
  lock.unlock();

  // The loss is found once the stream reads again: at once in the read
  // index, or within some windows of samples of the write index.
  const bool counted =
      test_support::WaitUntil([&] { return AudioLostUnread().milliseconds - before.milliseconds >= 1000; }, 90s, 50ms);
  EXPECT_TRUE(counted) << "counted " << AudioLostUnread().milliseconds - before.milliseconds << " ms";
  lock.lock();

  // The stream catches up with real time: the audio it delivers after the
  // hold, with the silence for what was dropped, runs level with the plain
  // capture (within a fragment and a little), neither behind nor ahead.
  const uint64_t slack = uint64_t(rate) * 3 / 10;
  auto behind = [&] { return listener.frames - ours0 + slack < reference.Frames() - ref0; };
  const bool caughtUp = listener.changed.wait_for(lock, 20s, [&] { return !behind(); });
  const uint64_t ours = listener.frames - ours0, ref = reference.Frames() - ref0;
  lock.unlock();
  EXPECT_TRUE(caughtUp) << "the stream stays " << (double(ref) - double(ours)) / rate << " s behind the source";
  EXPECT_LE(ours, ref + slack) << "the stream ran " << (double(ours) - double(ref)) / rate << " s ahead";

  EXPECT_EQ(StopStream(stream), NoError);
  EXPECT_EQ(CloseStream(stream), NoError);
  const ServerLoss after = AudioLostUnread(), serverAfter = AudioLostByServer();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_GT(after.holes, before.holes);
  EXPECT_GE(after.milliseconds - before.milliseconds, 1000u);
  // Not the server's loss: what it lost of its own meanwhile, if anything,
  // is far less.
  EXPECT_LT(serverAfter.milliseconds - serverBefore.milliseconds, after.milliseconds - before.milliseconds);
  EXPECT_NE(log.find("were lost here: the stream was not read before the server's buffer for it filled"),
            std::string::npos)
      << log;
  EXPECT_EQ(Terminate(), NoError);
}

}  // namespace
