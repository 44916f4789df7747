// One recording after another: starting again ends the first one first,
// the end's report goes to the recording's own listener, and a start
// during the last stop's work begins once that work is done, from its key
// where the kept system sound still holds that.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "collecting_sink_helper.h"
#include "recorder_fixture_helper.h"

namespace {

using namespace std::chrono_literals;
using audio_test::DecodeFile;
using audio_test::RecorderTest;

// Starts a recording of the speakers, with a tone playing into them, and
// returns once its audio has come: a take of nothing but silence made up
// for its source would be removed, not closed. The tone plays on while
// `tone` lives.
void StartWithAudio(COutputRecorder& recorder, std::unique_ptr<audio_test::TonePlayer>& tone) {
  if (!tone) tone = std::make_unique<audio_test::TonePlayer>("speakers", 1000, 0.4);
  ASSERT_TRUE(tone->Started());
  audio_test::CollectingSink heard;
  recorder.SetCaptureTap(1, &heard);
  recorder.Start();
  const bool came = heard.WaitForPackets(1, 20s, /*audible=*/true);
  recorder.SetCaptureTap(1, nullptr);
  ASSERT_TRUE(came) << "the speakers' audio never came";
}

TEST_F(RecorderTest, EndReportGoesToTheRecordingsOwnListener) {
  HANDLE done = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  recorder.settings.output_done = done;
  std::unique_ptr<audio_test::TonePlayer> tone;
  ASSERT_NO_FATAL_FAILURE(StartWithAudio(recorder, tone));
  std::this_thread::sleep_for(500ms);
  audio_test::EventLog next;
  recorder.settings.output_call = &next;  // the controller prepares the next one
  recorder.settings.output_done = nullptr;
  recorder.Stop();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  EXPECT_TRUE(next.Events().empty());
  EXPECT_EQ(events.Events().back().semaphore, done);
  CloseHandle(done);
}

TEST_F(RecorderTest, StartingAgainEndsTheFirstRecordingFirst) {
  std::unique_ptr<audio_test::TonePlayer> tone;
  ASSERT_NO_FATAL_FAILURE(StartWithAudio(recorder, tone));
  std::this_thread::sleep_for(500ms);
  ASSERT_NO_FATAL_FAILURE(StartWithAudio(recorder, tone));
  std::this_thread::sleep_for(500ms);
  recorder.Stop();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2, 16, 8, 2}));
  EXPECT_EQ(folder.Files().size(), 2u);
  recorder.Stop();  // a second stop does nothing
  EXPECT_EQ(events.Types().size(), 6u);
}

// A listener that holds the recorder's worker in the file-closed event
// until it is let go: a stop's work that takes as long as the test wants.
class HeldAtClose : public audio_test::EventLog {
 public:
  int OnOutput(COutputCallInfo* info) override {
    const int result = audio_test::EventLog::OnOutput(info);
    if (info->type == COutputCallInfo::kFileClosed) {
      std::unique_lock<std::mutex> lock(mutex_);
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
    return result;
  }
  bool WaitUntilHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [this] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, released_ = false;
};

// A start while the last stop's work still runs returns at once (the
// window that asks goes on painting): the recording begins, with the
// settings of the start, when that work is done; a stop before then still
// gets its recording, from the two keys, and a stop after it ends it as
// any other.
TEST_F(RecorderTest, AStartDuringAStopsWorkReturnsAtOnceAndBeginsWhenTheWorkIsDone) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  HeldAtClose held;
  recorder.settings.output_call = &held;
  recorder.Start();
  std::this_thread::sleep_for(800ms);
  recorder.StopInBackground();
  ASSERT_TRUE(held.WaitUntilHeld()) << "the first file was not closed";

  // The stop's work cannot end while the listener holds it: a start that
  // waited for it would never return.
  recorder.settings.output_call = &events;
  std::atomic<bool> returned{false};
  std::thread starting([&] {
    recorder.Start();
    returned = true;
  });
  const auto limit = std::chrono::steady_clock::now() + 3s;
  while (!returned && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(returned.load()) << "the start waited for the stop's work";
  EXPECT_TRUE(recorder.StartPending());
  EXPECT_TRUE(recorder.GetState() & kRecorderRecording) << "the start shows as a recording";
  EXPECT_FALSE(recorder.StopUnderWay());
  EXPECT_TRUE(events.Types().empty()) << "the next recording began before the last one ended";

  held.Release();
  starting.join();
  ASSERT_TRUE(events.WaitFor(16, 5s)) << "the next recording did not begin once the stop's work was done";
  EXPECT_FALSE(recorder.StartPending());
  EXPECT_EQ(held.Types(), (std::vector<int>{16, 8, 2}));
  std::this_thread::sleep_for(800ms);
  recorder.Stop();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  const auto d = DecodeFile(events.OpenedPaths().front());
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_GT(d.duration, 0.6);

  // Started and stopped again before the last stop's work is done: a
  // recording all the same, of what the kept system sound captured between
  // the two keys.
  recorder.settings.output_speaker_name = L"speakers";
  recorder.settings.output_speaker_id = L"speakers";
  recorder.KeepSystemSoundReady(L"speakers", L"speakers");
  ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.SystemSoundKeptWithAudio(); }, 20s))
      << "no stream kept open that hands the sink's audio on";
  HeldAtClose again;
  recorder.settings.output_call = &again;
  recorder.Start();
  std::this_thread::sleep_for(500ms);
  recorder.StopInBackground();
  ASSERT_TRUE(again.WaitUntilHeld());
  // Two starts and a stop while the listener holds the stop's work: the
  // first pair is recorded between its keys, the last start from its key.
  audio_test::EventLog between;
  recorder.settings.output_call = &between;
  const auto firstStart = std::chrono::steady_clock::now();
  recorder.Start();
  EXPECT_TRUE(recorder.StartPending());
  std::this_thread::sleep_for(700ms);
  const auto firstStop = std::chrono::steady_clock::now();
  recorder.StopInBackground();
  EXPECT_FALSE(recorder.StartPending());
  EXPECT_TRUE(recorder.StopUnderWay()) << "the window is to show the recording stopped";
  std::this_thread::sleep_for(200ms);
  const auto lastStart = std::chrono::steady_clock::now();
  recorder.Start();
  EXPECT_TRUE(recorder.StartPending());
  EXPECT_FALSE(recorder.StopUnderWay());
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(between.Types().empty()) << "a recording began before the last one ended";
  again.Release();
  ASSERT_TRUE(audio_test::WaitUntil([&] { return between.OpenedPaths().size() == 2; }, 20s))
      << "the last start's recording did not begin";
  std::this_thread::sleep_until(lastStart + 2s);
  const auto lastStop = std::chrono::steady_clock::now();
  recorder.Stop();
  EXPECT_EQ(again.Types(), (std::vector<int>{16, 8, 2}));
  ASSERT_EQ(between.Types(), (std::vector<int>{16, 8, 2, 16, 8, 2})) << "the keys pressed meanwhile made no recording";
  for (const COutputCallInfo& e : between.Events()) {
    if (e.type == COutputCallInfo::kRecordingEnded) {
      EXPECT_EQ(e.code, 0);
    }
  }
  const std::vector<std::chrono::steady_clock::duration> keysApart{firstStop - firstStart, lastStop - lastStart};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(between.OpenedPaths()[i]);
    const auto b = DecodeFile(between.OpenedPaths()[i]);
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_NEAR(b.duration, std::chrono::duration<double>(keysApart[i]).count(), 0.05)
        << "not as long as the keys were apart";
    const auto [toneStart, toneEnd] = audio_test::LoudSpan(b.mono, b.rate);
    EXPECT_LE(toneStart, static_cast<size_t>(b.rate / 20)) << "the tone begins late";
    EXPECT_GE(toneEnd + b.rate / 20, b.mono.size()) << "the tone ends early";
  }
}

// The same with both sources: the microphone's stream opens once the last
// stop's work is done, after both keys, and has nothing of their time. The
// file holds the kept system sound between the keys, the microphone silent
// beside it.
TEST_F(RecorderTest, KeysPressedDuringAStopsWorkRecordBothSourcesBetweenThem) {
  AddTestMicrophone();
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  audio_test::TonePlayer voice("micfeed", 300, 0.4);
  recorder.settings.output_device = 2;
  recorder.settings.output_speaker_name = L"speakers";
  recorder.settings.output_speaker_id = L"speakers";
  recorder.KeepSystemSoundReady(L"speakers", L"speakers");
  ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.SystemSoundKeptWithAudio(); }, 20s))
      << "no stream kept open that hands the sink's audio on";
  HeldAtClose held;
  recorder.settings.output_call = &held;
  recorder.Start();
  std::this_thread::sleep_for(500ms);
  recorder.StopInBackground();
  ASSERT_TRUE(held.WaitUntilHeld());
  recorder.settings.output_call = &events;
  const auto start = std::chrono::steady_clock::now();
  recorder.Start();
  std::this_thread::sleep_for(600ms);
  const auto stop = std::chrono::steady_clock::now();
  recorder.StopInBackground();
  held.Release();
  recorder.Stop();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  EXPECT_EQ(events.Events().back().code, 0);
  const auto d = DecodeFile(events.OpenedPaths().front());
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_NEAR(d.duration, std::chrono::duration<double>(stop - start).count(), 0.05);
  const auto [toneStart, toneEnd] = audio_test::LoudSpan(d.mono, d.rate);
  EXPECT_LE(toneStart, static_cast<size_t>(d.rate / 20)) << "the system sound begins late";
  EXPECT_GE(toneEnd + d.rate / 20, d.mono.size()) << "the system sound ends early";
}

}  // namespace
