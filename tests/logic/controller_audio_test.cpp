// The controller with the real recorder on PulseAudio: a manual recording
// from start to store, a schedule of three days on the test clock with the
// tasks' own formats, a task refused while the user records, and a task's
// system sound placed where its sink played it with no window shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>

#include "base/AppFolders.h"
#include "base/FolderOps.h"
#include "support/logic/data_files.h"
#include "support/logic/fake_timer_clock.h"
#include "logic/BllMain.h"
#include "logic/DataFiles.h"
#include "support/logic/test_main_window.h"
#include "support/Process.h"
#include "support/TonePlayer.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/pulse_tools_helper.h"

namespace {

constexpr int64_t kMinute = 60000;

// codec_name, sample_rate and channels of the first audio stream.
std::string Probe(const std::wstring& path) {
  test_support::Command command;
  command.args = {"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries"};
  command.args.insert(command.args.end(), {"stream=codec_name,sample_rate,channels", "-of", "csv=p=0"});
  command.args.push_back(WStringToUtf8Ret(path));
  command.err = test_support::Stream::ToOutput();
  std::string out = test_support::Run(command).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::wstring Extension(const std::wstring& path) { return path.substr(path.rfind(L'.') + 1); }

class ControllerAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EnsureDataFolder());
    // Every test starts from no lists and no log.
    for (const std::wstring& p : {GetFileListDbPath(), GetTimerXmlPath(), GetTimerLogPath()})
      std::remove(WStringToUtf8Ret(p).c_str());
    m_dir = std::wstring(GetDataDir().c_str()) + L"recordings";
    CreateFolderChain(m_dir);
  }
  void TearDown() override {
    if (m_clock) m_clock->SetRealtimeWhile(nullptr);
    if (m_main && m_controller) m_controller->SetMainWindow(nullptr);
    delete m_controller;
    m_controller = nullptr;
  }
  void Make(std::shared_ptr<ITimerClock> clock = nullptr) {
    m_controller = new CBllMain(std::move(clock));
    m_main = std::make_unique<TestMainWindow>(m_controller);
    m_controller->SetMainWindow(m_main.get());
    m_controller->GetOutput().output_dir = m_dir;
  }
  bool Recording() { return (m_controller->GetRecorder().state.load() & kRecorderRecording) != 0; }
  static void PumpFor(int ms) {
    DWORD end = GetTickCount() + ms;
    TestWindow::PumpUntil([&] { return static_cast<int>(GetTickCount() - end) >= 0; });
  }

  std::wstring m_dir;
  std::shared_ptr<FakeTimerClock> m_clock;
  CBllMain* m_controller = nullptr;
  std::unique_ptr<TestMainWindow> m_main;
};

TEST_F(ControllerAudioTest, AManualRecordingIsPostedWrittenAndStillListedNextRun) {
  Make();
  m_controller->GetOutput().output_format = 1;  // wav
  ASSERT_EQ(m_controller->StartRecord(true), 0);
  EXPECT_TRUE(Recording());
  EXPECT_TRUE(m_main->flow.visible);
  PumpFor(1500);
  ASSERT_EQ(m_controller->StartRecord(false), 0);
  ASSERT_TRUE(TestWindow::PumpUntil([&] { return m_main->Count(COutputCallInfo::kRecordingEnded) == 1; }, 30));
  PumpFor(200);
  EXPECT_EQ(m_main->Count(COutputCallInfo::kFileOpened), 1u);
  EXPECT_EQ(m_main->Count(COutputCallInfo::kFileClosed), 1u);
  EXPECT_EQ(m_main->Count(COutputCallInfo::kRecordingEnded), 1u);
  EXPECT_EQ(m_main->events.size(), 3u);
  EXPECT_GT(m_main->refreshes, 0);
  std::wstring path;
  for (const auto& e : m_main->events)
    if (e.type == COutputCallInfo::kFileClosed) path = e.path;
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.rfind(m_dir, 0), 0u);
  EXPECT_EQ(Extension(path), L"wav");
  EXPECT_GT(GetFileSizeOfPath(path.c_str()), 44);
  EXPECT_EQ(Probe(path).substr(0, 10), "pcm_s16le,");

  m_controller->SetMainWindow(nullptr);
  delete m_controller;
  m_controller = new CBllMain();
  ASSERT_TRUE(m_controller->GetStore().FinishLoading(true));  // read in the background
  ASSERT_EQ(m_controller->GetStore().m_records.size(), 1u);
  EXPECT_EQ(std::wstring(m_controller->GetStore().m_records[0].FilePath.c_str()), path);
  m_controller->SetMainWindow(m_main.get());
}

TEST_F(ControllerAudioTest, ThreeDaysOfScheduleRecordWithEachTasksOwnSettings) {
  auto clock = m_clock = std::make_shared<FakeTimerClock>(MakeTime(2026, 12, 10, 7, 55));
  clock->SetStep(kMinute);
  clock->SetFrozen(true);  // until the tasks are filed
  Make(clock);
  // Real pace while a task runs. The engine itself is asked: it answers
  // until its scheduler has stopped, even while the controller goes.
  CTimerTaskMgr* engine = &m_controller->GetTimerManager().Engine();
  clock->SetRealtimeWhile([engine] { return engine->GetRunningDate().IsSet(); });
  m_controller->GetOutput().output_format = 0;  // mp3 live

  CTimertaskInfo daily;
  daily.name = L"每天";
  daily.date = MakeDate(MakeTime(2026, 12, 10, 8, 0), 2500, true);
  daily.output.output_format = 2;  // ogg
  daily.output.output_quality = 3;
  daily.output.output_device = 1;
  CTimerDate dailyDate = daily.date;
  ASSERT_TRUE(m_controller->GetTimerManager().AddTask(dailyDate, daily));
  CTimertaskInfo once;
  once.name = L"once";
  once.date = MakeDate(MakeTime(2026, 12, 11, 12, 0), 2500);
  once.output.output_format = 3;  // flac
  once.output.output_samplerate = 48000;
  once.output.output_channel = 1;
  once.output.output_device = 0;
  once.output.output_quality = 5;  // the flac level
  CTimerDate onceDate = once.date;
  ASSERT_TRUE(m_controller->GetTimerManager().AddTask(onceDate, once));

  clock->SetFrozen(false);
  uint64_t end = TimerUnits(MakeTime(2026, 12, 13, 7, 0));
  ASSERT_TRUE(TestWindow::PumpUntil([&] { return clock->WallUnits() >= end; }, 240));
  clock->SetFrozen(true);
  PumpFor(300);

  std::vector<std::wstring> closed;
  for (const auto& e : m_main->events)
    if (e.type == COutputCallInfo::kFileClosed && e.code == 0) closed.push_back(e.path);
  ASSERT_EQ(closed.size(), 4u);
  std::multiset<std::wstring> extensions;
  for (const std::wstring& path : closed) {
    extensions.insert(Extension(path));
    EXPECT_GT(GetFileSizeOfPath(path.c_str()), 0);
    if (Extension(path) == L"flac") {
      EXPECT_EQ(Probe(path), "flac,48000,1");
    } else {
      EXPECT_EQ(Probe(path).substr(0, 7), "vorbis,");
    }
  }
  EXPECT_EQ(extensions, (std::multiset<std::wstring>{L"ogg", L"ogg", L"ogg", L"flac"}));
  EXPECT_EQ(m_main->Count(COutputCallInfo::kRecordingEnded), 4u);

  // Each start was answered, each run announced its end.
  size_t starts = 0, finishes = 0;
  for (const auto& [w, name] : m_main->taskMessages) {
    starts += w == kTimerTaskStart;
    finishes += w == kTimerTaskFinished;
  }
  EXPECT_EQ(starts, 4u);
  EXPECT_EQ(finishes, 4u);
  EXPECT_EQ(m_main->statusAfterStart, std::vector<std::wstring>(4, L"执行中..."));
  // The daily task waits for the 13th; the once task is gone.
  CTimertaskManager& timers = m_controller->GetTimerManager();
  ASSERT_EQ(timers.GetCount(), 1u);
  CTimertaskInfo next = timers.GetTaskAt(0);
  EXPECT_EQ(next.date.start.wDay, 13);
  EXPECT_EQ(std::wstring(next.status.c_str()), L"等待");
  EXPECT_FALSE(FileExists(GetTimerLogPath()) &&
               ReadUtf16File(GetTimerLogPath()).find(L"任务名称") != std::wstring::npos);

  EXPECT_EQ(m_controller->GetOutput().output_format, 0);
  clock->SetRealtimeWhile(nullptr);
  m_controller->SetMainWindow(nullptr);
  delete m_controller;
  m_controller = nullptr;
  m_main.reset();
  EXPECT_NE(ReadUtf16File(GetOutputIniPath()).find(L"\r\noutput_format=0\r\n"), std::wstring::npos);
  m_controller = new CBllMain();
  ASSERT_TRUE(m_controller->GetStore().FinishLoading(true));  // read in the background
  EXPECT_EQ(m_controller->GetStore().m_records.size(), 4u);
}

TEST_F(ControllerAudioTest, ATaskDueDuringAManualRecordingIsRefusedAndTheRecordingGoesOn) {
  auto clock = m_clock = std::make_shared<FakeTimerClock>(MakeTime(2026, 12, 10, 7, 58));
  clock->SetStep(kMinute);
  clock->SetFrozen(true);
  Make(clock);
  // Real pace while the task's run is filed: at a minute a step its half
  // hour would otherwise pass, and cancel the run, before a loaded
  // machine's run thread had even asked the window to start it.
  CTimerTaskMgr* engine = &m_controller->GetTimerManager().Engine();
  clock->SetRealtimeWhile([engine] { return engine->GetRunningDate().IsSet(); });
  m_controller->GetOutput().output_format = 1;
  CTimertaskInfo task;
  task.name = L"busy";
  task.date = MakeDate(MakeTime(2026, 12, 10, 8, 0), 30 * kMinute);
  CTimerDate date = task.date;
  ASSERT_TRUE(m_controller->GetTimerManager().AddTask(date, task));

  ASSERT_EQ(m_controller->StartRecord(true), 0);
  PumpFor(300);
  clock->SetFrozen(false);
  uint64_t after = TimerUnits(MakeTime(2026, 12, 10, 9, 0));
  // Refused, the task leaves nothing filed: the scheduler sleeps, and this
  // clock with it, before 09:00.
  ASSERT_TRUE(TestWindow::PumpUntil(
      [&] {
        CTimertaskManager& timers = m_controller->GetTimerManager();
        return clock->WallUnits() >= after || (timers.GetCount() == 0 && timers.Engine().Count() == 0);
      },
      60));
  PumpFor(300);
  EXPECT_TRUE(Recording());
  EXPECT_EQ(m_main->Count(COutputCallInfo::kRecordingEnded), 0u);
  EXPECT_EQ(m_controller->GetTimerManager().GetCount(), 0u);
  std::wstring log = ReadUtf16File(GetTimerLogPath());
  EXPECT_NE(log.find(L"任务名称：“busy”\r\n开始时间：“2026-12-10 08：00：00”\r\n"
                     L"失败原因：“当前有任务正在执行，导致该任务启动失败。”"),
            std::wstring::npos)
      << WStringToUtf8Ret(log);

  ASSERT_EQ(m_controller->StartRecord(false), 0);
  ASSERT_TRUE(TestWindow::PumpUntil([&] { return m_main->Count(COutputCallInfo::kRecordingEnded) == 1; }, 30));
  EXPECT_EQ(m_main->Count(COutputCallInfo::kFileClosed), 1u);
}

// A task whose start the window takes late (its thread in a dialog's loop,
// or the schedule's next look after the task fell due) records its whole
// length all the same: counted from when its recording really began, not
// from when the task fell due.
TEST_F(ControllerAudioTest, ATaskStartedLateRecordsItsWholeLength) {
  auto clock = m_clock = std::make_shared<FakeTimerClock>(MakeTime(2026, 12, 10, 7, 59));
  clock->SetStep(kMinute);
  clock->SetFrozen(true);  // until the task is filed
  Make(clock);
  CTimerTaskMgr* engine = &m_controller->GetTimerManager().Engine();
  clock->SetRealtimeWhile([engine] { return engine->GetRunningDate().IsSet(); });
  m_main->startDelayMs = 400;
  CTimertaskInfo task;
  task.name = L"late";
  task.date = MakeDate(MakeTime(2026, 12, 10, 8, 0), 4000);
  task.output.output_format = 1;  // wav: its length to the sample
  task.output.output_device = 1;
  CTimerDate date = task.date;
  ASSERT_TRUE(m_controller->GetTimerManager().AddTask(date, task));
  clock->SetFrozen(false);
  // Every turn of the loop that ends the recording (on this thread: the
  // task's own timer, or the schedule's end of the run): when it came, and
  // the recording's clock then, which stands still from the stop's moment
  // until the end is reported.
  struct Turn {
    std::chrono::steady_clock::time_point at;
    int64_t elapsedMs;
    bool stopping;
  };
  std::vector<Turn> turns;
  bool recorded = false;
  ASSERT_TRUE(TestWindow::PumpUntil(
      [&] {
        const COutputRecorder& recorder = m_controller->GetRecorder();
        const bool recording = (recorder.GetState() & kRecorderRecording) != 0;
        recorded = recorded || recording;
        if (recorded)
          turns.push_back(
              {std::chrono::steady_clock::now(), recorder.GetElapsedMs(), !recording || recorder.StopUnderWay()});
        return m_main->Count(COutputCallInfo::kRecordingEnded) == 1;
      },
      60));
  clock->SetFrozen(true);
  const auto stop = std::find_if(turns.begin(), turns.end(), [](const Turn& t) { return t.stopping; });
  ASSERT_NE(stop, turns.end()) << "the loop never saw the recording stop";
  ASSERT_GE(stop - turns.begin(), 2) << "the recording stopped as soon as it began";
  // The timer falls due between two turns and fires in the next one: what
  // a loaded machine held this thread up for over those turns is the
  // lateness it may add to the stop, nothing more (a tick of the timers
  // and the reading's rounding aside).
  const int64_t heldUpMs = std::chrono::duration_cast<std::chrono::milliseconds>(stop->at - (stop - 2)->at).count();
  const int64_t stoppedAtMs = stop->elapsedMs;

  std::wstring path;
  for (const auto& e : m_main->events)
    if (e.type == COutputCallInfo::kFileClosed && e.code == 0) path = e.path;
  ASSERT_FALSE(path.empty());
  test_support::Command command;
  command.args = {"ffprobe",         "-v",  "error",   "-show_entries",
                  "format=duration", "-of", "csv=p=0", WStringToUtf8Ret(path)};
  const std::string out = test_support::Run(command).out;
  ASSERT_FALSE(out.empty()) << "ffprobe reads no length";
  const double seconds = std::stod(out);
  std::printf(
      "the task's recording: %.3f s in the file, its clock stood at %lld ms at the stop, this thread held up "
      "%lld ms then\n",
      seconds, static_cast<long long>(stoppedAtMs), static_cast<long long>(heldUpMs));
  // Counted from when the task fell due, it would be 0.4 s short.
  EXPECT_GE(seconds, 4.0 - 0.1);
  // Stopped when its length was reached, counted from the recording's
  // start: late by no more than this thread was held up.
  if (stoppedAtMs > 0) {
    EXPECT_GE(stoppedAtMs, 4000 - 50);
    EXPECT_LE(stoppedAtMs, 4000 + heldUpMs + 50) << "this thread was held up " << heldUpMs << " ms at the stop";
    EXPECT_NEAR(seconds, stoppedAtMs / 1000.0, 0.1) << "the file holds what the clock counted";
  } else {
    EXPECT_LE(seconds, 4.0 + heldUpMs / 1000.0 + 0.1) << "this thread was held up " << heldUpMs << " ms at the stop";
  }
}

// The start-up code deletes the controller while the main window still
// exists; a task whose recording runs then must not reach the window with
// a controller that is half gone.
TEST_F(ControllerAudioTest, ARunningTaskTellsTheWindowNothingWhileTheControllerGoes) {
  auto clock = std::make_shared<FakeTimerClock>(MakeTime(2026, 12, 10, 7, 59));
  clock->SetStep(kMinute);
  clock->SetFrozen(true);  // until the task is filed
  CBllMain* controller = new CBllMain(clock);
  CTimerTaskMgr* engine = &controller->GetTimerManager().Engine();
  // Real pace once the task runs, so its ten hours do not pass meanwhile.
  clock->SetRealtimeWhile([engine] { return engine->GetRunningDate().IsSet(); });
  TestMainWindow main(controller);
  controller->SetMainWindow(&main);
  controller->GetOutput().output_dir = m_dir;
  CTimertaskInfo task;
  task.name = L"running at exit";
  task.date = MakeDate(MakeTime(2026, 12, 10, 8, 0), 600 * kMinute);
  CTimerDate date = task.date;
  ASSERT_TRUE(controller->GetTimerManager().AddTask(date, task));
  clock->SetFrozen(false);
  ASSERT_TRUE(TestWindow::PumpUntil([&] { return !main.taskMessages.empty(); }, 60));
  ASSERT_EQ(main.taskMessages[0].first, static_cast<WPARAM>(kTimerTaskStart));
  EXPECT_NE(controller->GetRecorder().state.load() & kRecorderRecording, 0u);
  size_t heard = main.taskMessages.size();
  delete controller;
  controller = nullptr;
  clock->SetRealtimeWhile(nullptr);
  EXPECT_EQ(main.taskMessages.size(), heard);
  // The task is still listed for the next run to judge.
  EXPECT_NE(ReadFileBytes(GetTimerXmlPath()).find("running at exit"), std::string::npos);
}

// A timer task that records the system sound while no window shows: its
// stream opens some seconds before the task falls due, so the file holds
// what the sink played between the task's start and its end, and nothing
// from after. A player at the server's default latency (as `paplay`
// plays) renders seconds ahead: a stream opened at the start would get
// its first audio late and put it at the start, and the file would end
// with what the sink played after the task's end (here a second tone
// begun then).
TEST_F(ControllerAudioTest, ATasksSystemSoundRunsFromItsStartWithNoWindowShown) {
  audio_test::ScopedModule suspend("module-suspend-on-idle");
  if (!audio_test::ServerIsPipeWire()) {
    ASSERT_TRUE(suspend.Loaded());
  }
  const test_support::TonePlayer::Buffer serverDefault{2, true};
  auto tone = std::make_unique<test_support::TonePlayer>("speakers", 1000, 0.4, serverDefault);
  ASSERT_TRUE(tone->Started());
  audio_test::MonitorReference played("speakers.monitor", 44100, 20);
  ASSERT_TRUE(played.Started()) << played.Error();
  ASSERT_TRUE(audio_test::WaitUntil([&] { return played.LoudBlocksSoFar() >= 20; }, std::chrono::seconds(20)))
      << "the tone is not heard";
  auto clock = m_clock = std::make_shared<FakeTimerClock>(MakeTime(2026, 12, 10, 7, 59, 56));
  clock->SetFrozen(true);  // until the task is filed
  Make(clock);
  m_controller->GetOutput().output_speaker_name = L"speakers";
  m_controller->GetOutput().output_speaker_id = L"speakers";
  m_controller->KeepSystemSoundReadyFor(false);  // as the hidden window tells it
  CTimertaskInfo task;
  task.name = L"ahead";
  task.date = MakeDate(MakeTime(2026, 12, 10, 8, 0), 3000);
  task.output.output_format = 1;  // wav
  task.output.output_device = 1;  // the system sound
  CTimerDate date = task.date;
  ASSERT_TRUE(m_controller->GetTimerManager().AddTask(date, task));
  // Real pace throughout: the stream opened ahead has seconds to settle.
  clock->SetRealtimeWhile([] { return true; });
  clock->SetFrozen(false);
  COutputRecorder& recorder = m_controller->GetRecorder();
  ASSERT_TRUE(TestWindow::PumpUntil([&] { return recorder.SystemSoundKept() || Recording(); }, 30));
  EXPECT_FALSE(Recording()) << "the system sound was not kept open before the task fell due";
  ASSERT_TRUE(TestWindow::PumpUntil([&] { return recorder.GetElapsedMs() > 0; }, 30)) << "the task did not record";
  // At the task's end (its timer, on this thread) the first tone's player
  // ends and a second one's begins.
  int64_t clockMs = 0;  // the recording's clock, as last read while it ran
  ASSERT_TRUE(TestWindow::PumpUntil(
      [&] {
        if (Recording()) clockMs = std::max<int64_t>(clockMs, recorder.GetElapsedMs());
        return recorder.StopUnderWay() || !Recording();
      },
      30));
  tone.reset();
  tone = std::make_unique<test_support::TonePlayer>("speakers", 1500, 0.4, serverDefault);
  ASSERT_TRUE(TestWindow::PumpUntil([&] { return m_main->Count(COutputCallInfo::kRecordingEnded) == 1; }, 60));
  EXPECT_TRUE(TestWindow::PumpUntil([&] { return !recorder.SystemSoundKept(); }, 30))
      << "still kept once no task wants it and no window shows";
  played.Stop();
  std::wstring path;
  for (const COutputCallInfo& e : m_main->events)
    if (e.type == COutputCallInfo::kFileClosed) path = e.path.c_str();
  ASSERT_FALSE(path.empty()) << "no file";
  const auto d = audio_test::DecodeFile(WStringToUtf8Ret(path));
  ASSERT_TRUE(d.ok) << d.error;
  // Its whole length from when it began (a loaded machine runs the
  // timer late), and as long as its clock said.
  EXPECT_GE(d.duration, 3.0 - 0.05);
  EXPECT_GE(d.duration, clockMs / 1000.0 - 0.05);
  // Every 100 ms of the file holds the first tone, the last window ending
  // at the file's end; the second one shows in none of its 50 ms windows
  // but the last.
  auto windows = [&](double seconds, double frequency, bool heard, double until) {
    const size_t window = static_cast<size_t>(d.rate * seconds);
    std::string found;
    if (d.mono.size() < window) return std::string("a file shorter than a window");
    for (size_t from = 0; from < d.mono.size(); from += window) {
      const size_t start = std::min(from, d.mono.size() - window);
      if (static_cast<double>(start + window) / d.rate > until + 1e-6) break;
      const std::vector<short> part(d.mono.begin() + static_cast<long>(start),
                                    d.mono.begin() + static_cast<long>(start + window));
      if ((audio_test::ToneAmplitude(part, d.rate, frequency) >= 1000) == heard)
        found += std::to_string(static_cast<double>(start) / d.rate) + " ";
    }
    return found;
  };
  EXPECT_EQ(windows(0.1, 1000, false, d.duration), "") << "windows without the tone the sink played (s)";
  EXPECT_EQ(windows(0.05, 1500, true, d.duration - 0.05), "")
      << "the tone begun at the task's end is in the file at (s)";
}

}  // namespace
