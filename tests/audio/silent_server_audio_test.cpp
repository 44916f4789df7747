// A sound server that stops answering (held with SIGSTOP, as a debugger, a
// hung daemon or a machine deep in swap holds it) and stays so: nothing of
// the capture side waits on it for longer than the bound of one answer,
// and once it has shown it does not answer, nothing waits on it at all
// until it answers again. A recording stopped as it hangs ends (its file
// closed, its end reported) while it still hangs, and a new start right
// after is told at once; once the server goes on, recordings work again.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputFile.h"
#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "capture-host/CaptureHost.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/own_pulse_daemon_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_fixture_helper.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The bound of one answer (the capture host's), and what the tests allow
// beside it on a loaded machine. A call that waits for nothing must be
// done well within half the bound: waiting the bound again would show.
constexpr auto kAnswerBound = 5s;
constexpr auto kBoundAndSlack = 15s;
constexpr auto kWithoutWaiting = 2500ms;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A figure for the test's report and its log.
void Figure(const char* name, double value) {
  ::testing::Test::RecordProperty(name, std::to_string(value));
  std::printf("%s: %.3f\n", name, value);
}

// The test's own server, held still for the scope.
class Held {
 public:
  explicit Held(pid_t pid) : pid_(pid) { held_ = kill(pid_, SIGSTOP) == 0; }
  ~Held() { Release(); }
  bool held() const { return held_; }
  void Release() {
    if (held_) kill(pid_, SIGCONT);
    held_ = false;
  }

 private:
  pid_t pid_;
  bool held_ = false;
};

// Runs `call` on a thread of its own: how long it took when it ended within
// `limit`; otherwise (still waiting on the server) the server is let go on
// so that the call ends, and -1 is given.
double TimeWhileHeld(Held& held, const std::function<void()>& call, Clock::duration limit) {
  const Clock::time_point began = Clock::now();
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  const bool ended = done.wait_for(limit) == std::future_status::ready;
  const double took = Seconds(Clock::now() - began);
  if (!ended) held.Release();
  runner.join();
  return ended ? took : -1;
}

// One server of the test's own for the whole program, which its tests
// hold still without holding up any other test; PULSE_SERVER names it
// before anything here talks to a server.
audio_test::OwnPulseDaemon* g_daemon = nullptr;

class OwnServer : public ::testing::Environment {
 public:
  void SetUp() override {
    g_daemon = new audio_test::OwnPulseDaemon();
    setenv("PULSE_SERVER", g_daemon->Server().c_str(), 1);
  }
  void TearDown() override {
    delete g_daemon;
    g_daemon = nullptr;
  }
};

::testing::Environment* const g_ownServer = ::testing::AddGlobalTestEnvironment(new OwnServer);

class SilentServer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(g_daemon->Start()) << "could not start a sound server for the test"; }
  void TearDown() override {
    kill(g_daemon->Pid(), SIGCONT);
    // What a failed test left initialised: the next starts from none.
    while (capture_host::Terminate() == capture_host::NoError) {
    }
  }

  // Once the server answers again, the host opens on it again (the first
  // listing after it goes on may still find it silent, until its answer to
  // the host's question is in).
  static bool AnswersAgain() {
    return audio_test::WaitUntil(
        [] {
          const bool initialised = capture_host::Initialize() == capture_host::NoError;
          capture_host::DeviceList list;
          const bool listed = initialised && capture_host::ListDevices(list) == capture_host::NoError;
          if (initialised) capture_host::Terminate();
          return listed;
        },
        20s);
  }
};

// The host connected, the server stops answering: a listing (what a window
// asks for its device marks) waits for it once, no longer than the bound,
// and then neither a listing nor a new initialisation waits at all. Once it
// goes on, the host lists its devices again on the same connection.
TEST_F(SilentServer, AListingWaitsOnceAtMostTheBoundAndThenNotAtAll) {
  ASSERT_EQ(capture_host::Initialize(), capture_host::NoError);
  Held held(g_daemon->Pid());
  ASSERT_TRUE(held.held());
  int first = capture_host::NoError;
  testing::internal::CaptureStderr();
  const double firstTook = TimeWhileHeld(
      held,
      [&] {
        capture_host::DeviceList list;
        first = capture_host::ListDevices(list);
      },
      kBoundAndSlack);
  std::string log = testing::internal::GetCapturedStderr();
  Figure("first_listing_s", firstTook);
  ASSERT_GE(firstTook, 0) << "the listing waited on the held server for over " << Seconds(kBoundAndSlack) << " s";
  EXPECT_EQ(first, capture_host::HostUnavailable);
  EXPECT_GE(firstTook, Seconds(kAnswerBound) - 0.1) << "given up before the bound";
  EXPECT_NE(log.find("has not answered for"), std::string::npos) << log;

  // Not waited on again, neither for a listing nor for a new opening.
  int second = capture_host::NoError, again = capture_host::NoError;
  const double secondTook = TimeWhileHeld(
      held,
      [&] {
        capture_host::DeviceList list;
        second = capture_host::ListDevices(list);
        again = capture_host::Initialize();
      },
      kBoundAndSlack);
  Figure("later_calls_s", secondTook);
  ASSERT_GE(secondTook, 0) << "the second listing waited on the held server";
  EXPECT_LT(secondTook, Seconds(kWithoutWaiting)) << "the calls after the first waited on the held server";
  EXPECT_EQ(second, capture_host::HostUnavailable);
  EXPECT_EQ(again, capture_host::HostUnavailable);
  if (again == capture_host::NoError) capture_host::Terminate();

  held.Release();
  EXPECT_TRUE(AnswersAgain()) << "the host does not list the devices of the server that went on";
  EXPECT_EQ(capture_host::Terminate(), capture_host::NoError);
}

// No connection yet, the server held: the first initialisation gives up
// after the bound; the next ones (the other source of a recording, a
// window's device marks) do not wait on it again. The connection it left
// trying is taken once the server goes on.
TEST_F(SilentServer, AConnectionTheServerDoesNotTakeIsTriedOnceAndTakenWhenItAnswers) {
  Held held(g_daemon->Pid());
  ASSERT_TRUE(held.held());
  int first = capture_host::NoError;
  const double firstTook = TimeWhileHeld(
      held, [&] { first = capture_host::Initialize(); }, kBoundAndSlack);
  ASSERT_GE(firstTook, 0) << "connecting waited on the held server for over " << Seconds(kBoundAndSlack) << " s";
  EXPECT_EQ(first, capture_host::HostUnavailable);
  if (first == capture_host::NoError) capture_host::Terminate();

  std::vector<int> later;
  const double laterTook = TimeWhileHeld(
      held,
      [&] {
        for (int i = 0; i < 3; ++i) later.push_back(capture_host::Initialize());
      },
      kBoundAndSlack);
  Figure("later_connections_s", laterTook);
  ASSERT_GE(laterTook, 0);
  EXPECT_LT(laterTook, Seconds(kWithoutWaiting)) << "each initialisation tried the held server again";
  for (int result : later) {
    EXPECT_EQ(result, capture_host::HostUnavailable);
    if (result == capture_host::NoError) capture_host::Terminate();
  }

  held.Release();
  EXPECT_TRUE(AnswersAgain()) << "nothing opens once the server went on";
}

// The recorder on the held server: stopped as the server hangs, the
// recording ends while it still hangs (its file closed and listed, its end
// reported, its stop joined): closing its streams asks the server for
// nothing. A new start then is told at once (no source) rather than
// waiting on the server; once it goes on, a recording is whole again.
class SilentServerRecorder : public audio_test::RecorderTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_daemon->Start()) << "could not start a sound server for the test";
    RecorderTest::SetUp();
    recorder.settings.output_speaker_name = L"lossy_speakers";
    recorder.settings.output_speaker_id = L"lossy_speakers";
    recorder.settings.output_device = 1;
  }
  void TearDown() override {
    kill(g_daemon->Pid(), SIGCONT);
    RecorderTest::TearDown();
  }

  int Ends(int code) {
    int n = 0;
    for (const COutputCallInfo& e : events.Events()) n += e.type == COutputCallInfo::kRecordingEnded && e.code == code;
    return n;
  }
};

TEST_F(SilentServerRecorder, AStopAsTheServerHangsEndsWhileItHangsAndANewStartIsToldAtOnce) {
  const auto tone = g_daemon->PlayTone("lossy_speakers", 440, 0.4);
  ASSERT_TRUE(tone->Started());
  recorder.Start();
  ASSERT_TRUE(events.WaitFor(COutputCallInfo::kFileOpened)) << "no recording started";
  std::this_thread::sleep_for(1500ms);
  {
    Held held(g_daemon->Pid());
    ASSERT_TRUE(held.held());
    const Clock::time_point key = Clock::now();
    recorder.StopInBackground();
    // However long the stop waits for the held server's audio (at most its
    // longest wait), the end follows the file's close at once.
    ASSERT_TRUE(events.WaitFor(COutputCallInfo::kFileClosed, 40s)) << "the file was not closed";
    const Clock::time_point closed = Clock::now();
    const bool ended = events.WaitFor(COutputCallInfo::kRecordingEnded, 20s);
    Figure("closed_after_key_s", Seconds(closed - key));
    Figure("ended_after_close_s", Seconds(Clock::now() - closed));
    EXPECT_TRUE(ended) << "the recording's end waited on the held server (its file closed " << Seconds(closed - key)
                       << " s after the key)";
    const double joined = TimeWhileHeld(
        held, [&] { recorder.Stop(); }, 20s);
    ASSERT_GE(joined, 0) << "the stop waited on the held server";
    ASSERT_TRUE(ended);
    EXPECT_EQ(Ends(0), 1);

    // A start now: its source cannot open on a server that does not
    // answer, and it is not waited for past the bound from when it was
    // last heard from; a second start does not wait at all.
    const size_t before = events.Events().size();
    const double started = TimeWhileHeld(
        held, [&] { recorder.Start(); }, kBoundAndSlack);
    Figure("start_while_held_s", started);
    ASSERT_GE(started, 0) << "a start waited on the held server";
    ASSERT_TRUE(audio_test::WaitUntil([&] { return Ends(kOutputNoStream) == 1; }, 10s))
        << "the start on the held server did not end with no source";
    EXPECT_EQ(events.Events().size(), before + 1) << "only its end: no file was opened";
    const double joinedAgain = TimeWhileHeld(
        held, [&] { recorder.Stop(); }, 20s);
    ASSERT_GE(joinedAgain, 0);
    const double second = TimeWhileHeld(
        held,
        [&] {
          recorder.Start();
          recorder.Stop();
        },
        kBoundAndSlack);
    Figure("second_start_while_held_s", second);
    ASSERT_GE(second, 0);
    EXPECT_LT(second, Seconds(kWithoutWaiting)) << "the second start waited on the held server";
    EXPECT_EQ(Ends(kOutputNoStream), 2);
  }

  // The server goes on: a recording opens on it and is whole.
  ASSERT_TRUE(audio_test::WaitUntil(
      [&] {
        const size_t opened = events.OpenedPaths().size();
        recorder.Start();
        recorder.Stop();
        return events.OpenedPaths().size() > opened;
      },
      20s))
      << "no recording opens once the server went on";
  const size_t opened = events.OpenedPaths().size();
  recorder.Start();
  ASSERT_TRUE(audio_test::WaitUntil([&] { return events.OpenedPaths().size() > opened; }, 10s));
  std::this_thread::sleep_for(2s);
  recorder.Stop();
  const audio_test::DecodedFile decoded = audio_test::DecodeFile(events.OpenedPaths().back());
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_GT(decoded.duration, 1.5);
  EXPECT_GT(audio_test::Rms(decoded.mono), 3000) << "the tone is in the recording made once the server went on";
}

}  // namespace
