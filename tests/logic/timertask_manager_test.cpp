// The timer-task manager: its XML file byte for byte, loading with
// defaults and rejections, its log entries, filing rules, conflicts, and
// tasks that fall due with or without a window to take them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "base/PathHelpers.h"
#include "support/logic/data_files.h"
#include "support/logic/fake_timer_clock.h"
#include "logic/DataFiles.h"
#include "logic/LogicMessages.h"
#include "logic/TimertaskManager.h"
#include "support/logic/test_window.h"

namespace {

// Runs a CTimertaskManager on a fake clock that starts frozen at 2026-12-10 10:00, with its task
// file and log removed before each test. Tests of the file, the filing rules and the conflicts
// leave the clock frozen, so nothing falls due under them. Tests of due tasks file a task first,
// then let the clock go, and pump a test window whose handler counts the messages and releases the
// task's semaphore where a recording would stop. Results are read from the list, the engine's own
// count, and the exact bytes or text of the files. Durations are in milliseconds, so an hour is 60
// * kMinute = 3600000.
constexpr int64_t kMinute = 60000;

// Leaves every output setting at its default: type 2, format 0, quality 320, 44100 Hz and 2
// channels, as the task file test sees them written.
CTimertaskInfo Task(const wchar_t* name, CTimerDate date) {
  CTimertaskInfo task;
  task.name = name;
  task.date = date;
  return task;
}

// While it lives, the clock moves on only when the engine runs nothing.
class HoldWhileRunning {
 public:
  // Declare it after the manager: the hold keeps a bare pointer to the manager's engine, and
  // locals go in reverse order, so the hold is lifted while the engine still exists.
  HoldWhileRunning(FakeTimerClock& clock, CTimertaskManager& manager) : m_clock(clock) {
    CTimerTaskMgr* engine = &manager.Engine();
    // True lets the clock move. A running date that is set makes it false, and time stands still
    // until that run is over.
    m_clock.SetHold([engine] { return !engine->GetRunningDate().IsSet(); });
  }
  // The clock belongs to the fixture and outlives the manager, so a hold left in place would ask
  // an engine that is gone.
  ~HoldWhileRunning() { m_clock.SetHold(nullptr); }

 private:
  FakeTimerClock& m_clock;
};

class TimertaskManagerTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running. Removing a file that is not there does
  // no harm, so the first test needs no special case.
  void SetUp() override {
    ASSERT_TRUE(EnsureDataFolder());
    for (const std::wstring& p : {GetTimerXmlPath(), GetTimerLogPath(), GetTimerXmlPath() + L".damaged"})
      std::remove(WStringToUtf8Ret(p).c_str());
    // Made before any manager, which takes the clock when it is constructed. All dates in the
    // tests are chosen around this 10:00 start.
    m_clock = std::make_shared<FakeTimerClock>(MakeTime(2026, 12, 10, 10, 0));
    m_clock->SetFrozen(true);
  }
  // Constructing a manager loads the task file, so a second call in one test plays a restart of
  // the program. All managers of a test share the one clock.
  std::unique_ptr<CTimertaskManager> NewManager() { return std::make_unique<CTimertaskManager>(m_clock); }
  // Works on copies: AddTask may move the date and fill in the task, and the caller of this helper
  // sees none of it. A test that needs those changes calls AddTask itself, as FilingRules does.
  bool Add(CTimertaskManager& m, CTimertaskInfo task) {
    CTimerDate date = task.date;
    return m.AddTask(date, task);
  }
  std::wstring Log() { return ReadUtf16File(GetTimerLogPath()); }

  // Shared with the manager, so a test can step, freeze or jump the time that the manager's engine
  // goes by.
  std::shared_ptr<FakeTimerClock> m_clock;
};

TEST_F(TimertaskManagerTest, TheTaskFileIsWrittenInItsLayoutAndReadBack) {
  {
    auto m = NewManager();
    CTimertaskInfo once = Task(L"早会 <A&B>", MakeDate(MakeTime(2026, 12, 11, 9, 30), 60 * kMinute));
    once.output.output_device = 0;
    once.output.output_format = 3;
    once.output.output_samplerate = 48000;
    once.output.output_channel = 1;
    ASSERT_TRUE(Add(*m, once));
    // 5000000000 does not fit in 32 bits (the limit is 4294967295), so a duration cut short in
    // writing or reading would show.
    CTimertaskInfo daily = Task(L"daily", MakeDate(MakeTime(2026, 12, 12, 8, 0), 5000000000LL, true));
    daily.output.output_quality = 0.6;
    ASSERT_TRUE(Add(*m, daily));
    EXPECT_EQ(m->GetCount(), 2u);
  }
  // Read once the first manager is destroyed. In the name, < and & are escaped while > stays as it
  // is, and a quality is written without padding: 320 and 0.6.
  EXPECT_EQ(ReadFileBytes(GetTimerXmlPath()),
            "<?xml version=\"1.0\"?>\n"
            "<content>\n"
            "\t<dataRec name=\"早会 &lt;A&amp;B>\">\n"
            "\t\t<date year=\"2026\" month=\"12\" day=\"11\" hour=\"9\" minute=\"30\" second=\"0\" "
            "duration=\"3600000\" everyday=\"false\" />\n"
            "\t\t<outputArgument type=\"0\" format=\"3\" quality=\"320\" samplerate=\"48000\" channelNum=\"1\" />\n"
            "\t</dataRec>\n"
            "\t<dataRec name=\"daily\">\n"
            "\t\t<date year=\"2026\" month=\"12\" day=\"12\" hour=\"8\" minute=\"0\" second=\"0\" "
            "duration=\"5000000000\" everyday=\"true\" />\n"
            "\t\t<outputArgument type=\"2\" format=\"0\" quality=\"0.6\" samplerate=\"44100\" channelNum=\"2\" />\n"
            "\t</dataRec>\n"
            "</content>\n");
  auto m = NewManager();
  ASSERT_EQ(m->GetCount(), 2u);
  CTimertaskInfo first = m->GetTaskAt(0), second = m->GetTaskAt(1);
  EXPECT_EQ(std::wstring(first.name.c_str()), L"早会 <A&B>");
  // The file holds no status and no semaphore; loading has to supply both, or a loaded task could
  // be neither shown as waiting nor released.
  EXPECT_EQ(std::wstring(first.status.c_str()), L"等待");
  EXPECT_EQ(first.output.output_format, 3);
  EXPECT_EQ(first.output.output_samplerate, 48000);
  EXPECT_EQ(first.output.output_channel, 1);
  EXPECT_EQ(first.output.output_device, 0);
  EXPECT_NE(first.semaphore, nullptr);
  EXPECT_EQ(second.date.duration, 5000000000LL);
  EXPECT_TRUE(second.date.IsEveryDay());
  EXPECT_DOUBLE_EQ(second.output.output_quality, 0.6);
  // An index past the end gives an empty task, which callers can tell by its name of length 0.
  EXPECT_EQ(m->GetTaskAt(2).name.GetLength(), 0);
}

TEST_F(TimertaskManagerTest, LoadingFillsDefaultsAndRejectsWhatCannotRun) {
  // Of the five records only "plain" can run. "bad" has month 13, "empty" has no date, "forever"
  // lasts 10^18 ms, some 30 million years, and "late" ended at 09:01, before the clock's 10:00.
  WriteFileBytes(GetTimerXmlPath(),
                 "<?xml version=\"1.0\"?>\n<content>\n"
                 "<dataRec name=\"plain\"><date year=\"2026\" month=\"12\" day=\"11\" hour=\"8\" minute=\"0\" "
                 "second=\"0\" duration=\"60000\" everyday=\"false\"/></dataRec>\n"
                 "<dataRec name=\"bad\"><date year=\"2026\" month=\"13\" day=\"11\" hour=\"8\" minute=\"0\" "
                 "second=\"0\" duration=\"60000\" everyday=\"false\"/></dataRec>\n"
                 "<dataRec name=\"empty\"/>\n"
                 "<dataRec name=\"forever\"><date year=\"2026\" month=\"12\" day=\"12\" hour=\"8\" minute=\"0\" "
                 "second=\"0\" duration=\"1000000000000000000\" everyday=\"false\"/></dataRec>\n"
                 "<dataRec name=\"late\"><date year=\"2026\" month=\"12\" day=\"10\" hour=\"9\" minute=\"0\" "
                 "second=\"0\" duration=\"60000\" everyday=\"false\"/>"
                 "<outputArgument type=\"1\" format=\"2\"/></dataRec>\n"
                 "</content>\n");
  auto m = NewManager();
  ASSERT_EQ(m->GetCount(), 1u);
  CTimertaskInfo plain = m->GetTaskAt(0);
  EXPECT_EQ(std::wstring(plain.name.c_str()), L"plain");
  // The record has no outputArgument, so these are the same defaults a newly made task has.
  EXPECT_EQ(plain.output.output_device, 2);
  EXPECT_EQ(plain.output.output_format, 0);
  EXPECT_EQ(plain.output.output_samplerate, 44100);
  EXPECT_EQ(plain.output.output_channel, 2);
  EXPECT_DOUBLE_EQ(plain.output.output_quality, 320.0);
  std::wstring log = Log();
  // The log shows the date as the file gave it, month 13 included, so the user can find the record
  // in question.
  EXPECT_NE(
      log.find(L"任务名称：“bad”\r\n开始时间：“2026-13-11 08：00：00”\r\n失败原因：“任务时间无效，该任务已忽略。”"),
      std::wstring::npos)
      << WStringToUtf8Ret(log);
  EXPECT_NE(log.find(L"\r\n2026-12-10 10：00：00\r\n任务名称：“late”\r\n开始时间：“2026-12-10 09：00：00”\r\n"
                     L"失败原因：“客户端未启动，导致任务过期。”\r\n"),
            std::wstring::npos)
      << WStringToUtf8Ret(log);
  EXPECT_NE(
      log.find(L"任务名称：“forever”\r\n开始时间：“2026-12-12 08：00：00”\r\n失败原因：“任务时间无效，该任务已忽略。”"),
      std::wstring::npos)
      << WStringToUtf8Ret(log);
  // A record without a date is dropped without a log entry, unlike one whose date is wrong.
  EXPECT_EQ(log.find(L"empty"), std::wstring::npos);
}

TEST_F(TimertaskManagerTest, AQualityThatIsNoNumberKeepsTheDefault) {
  // The first three are texts that C number parsing accepts, 1e400 is beyond the largest double
  // (about 1.8e308), and 12x has a rest after its number. None may become the quality.
  for (const char* quality : {"inf", "-inf", "nan", "1e400", "12x"}) {
    SCOPED_TRACE(quality);
    // The date leaves out minute, second and everyday, and the record must load all the same.
    WriteFileBytes(GetTimerXmlPath(),
                   std::string("<content><dataRec name=\"q\"><date year=\"2026\" month=\"12\" day=\"11\" hour=\"8\" "
                               "duration=\"60000\"/><outputArgument format=\"1\" quality=\"") +
                       quality + "\"/></dataRec></content>");
    auto m = NewManager();
    ASSERT_EQ(m->GetCount(), 1u);
    // Only the quality falls back; the format beside it in the same element is still taken.
    EXPECT_EQ(m->GetTaskAt(0).output.output_format, 1);
    EXPECT_DOUBLE_EQ(m->GetTaskAt(0).output.output_quality, 320.0);
  }
}

TEST_F(TimertaskManagerTest, AnUnreadableTaskFileIsSetAsideNotOverwritten) {
  WriteFileBytes(GetTimerXmlPath(), "<content><dataRec name=\"x\"><date year=");
  {
    auto m = NewManager();
    EXPECT_EQ(m->GetCount(), 0u);
    EXPECT_FALSE(m->GetLastErrorText().empty());
  }
  EXPECT_EQ(ReadFileBytes(GetTimerXmlPath() + L".damaged"), "<content><dataRec name=\"x\"><date year=");
  // With the damaged text moved away, an empty list takes its place in the task file.
  EXPECT_EQ(ReadFileBytes(GetTimerXmlPath()), "<?xml version=\"1.0\"?>\n<content />\n");

  // Damaged again: the first copy stays, the second is named as the other
  // data files' second copies are.
  WriteFileBytes(GetTimerXmlPath(), "<content>again");
  {
    auto m = NewManager();
    EXPECT_NE(m->GetLastErrorText().find(GetTimerXmlPath() + L".damaged-2"), std::wstring::npos)
        << WStringToUtf8Ret(m->GetLastErrorText());
  }
  EXPECT_EQ(ReadFileBytes(GetTimerXmlPath() + L".damaged"), "<content><dataRec name=\"x\"><date year=");
  EXPECT_EQ(ReadFileBytes(GetTimerXmlPath() + L".damaged-2"), "<content>again");
  RemoveDataFile(GetTimerXmlPath());
}

TEST_F(TimertaskManagerTest, AnUnreadableTaskFileThatCannotBeSetAsideIsLeftAsItIs) {
  const std::string unreadable = "<content><dataRec name=\"x\"><date year=";
  WriteFileBytes(GetTimerXmlPath(), unreadable);
  // Every name a set-aside copy could take is taken.
  WriteFileBytes(GetTimerXmlPath() + L".damaged", "older");
  // The copies are named .damaged, then .damaged-2 up to .damaged-999, which is where the search
  // for a free name gives up.
  for (int n = 2; n < 1000; ++n) WriteFileBytes(GetTimerXmlPath() + L".damaged-" + std::to_wstring(n), "older");
  {
    auto m = NewManager();
    EXPECT_NE(m->GetLastErrorText().find(L"left where it is"), std::wstring::npos);
    EXPECT_NE(m->GetLastErrorText().find(L"too many damaged copies"), std::wstring::npos)
        << WStringToUtf8Ret(m->GetLastErrorText());
    // The task is accepted for this session even though the file may not be written; the check
    // after the block shows that neither this change nor the manager's end touched the file.
    EXPECT_TRUE(Add(*m, Task(L"new", MakeDate(MakeTime(2026, 12, 11, 9, 0), kMinute))));
  }
  EXPECT_EQ(ReadFileBytes(GetTimerXmlPath()), unreadable);
  RemoveDataFile(GetTimerXmlPath());
}

TEST_F(TimertaskManagerTest, FilingRules) {
  auto m = NewManager();
  ASSERT_TRUE(Add(*m, Task(L"a", MakeDate(MakeTime(2026, 12, 10, 11, 0), 5 * kMinute))));
  // "a" ends at 11:05, the very moment "b" would start. Equal ends count as a conflict.
  EXPECT_FALSE(Add(*m, Task(L"b", MakeDate(MakeTime(2026, 12, 10, 11, 5), 5 * kMinute))));  // touches

  // An every-day task whose time has passed today comes tomorrow, and the
  // caller sees tomorrow's date.
  CTimerDate date = MakeDate(MakeTime(2026, 12, 10, 8, 0), 60 * kMinute, true);
  CTimertaskInfo daily = Task(L"daily", date);
  // Both arguments are changed by the call: 08:00 has passed at 10:00, so the date moves from the
  // 10th to the 11th. Later steps look the task up by this moved date.
  ASSERT_TRUE(m->AddTask(date, daily));
  EXPECT_EQ(date.start.wDay, 11);
  EXPECT_EQ(daily.date.start.wDay, 11);
  EXPECT_NE(daily.semaphore, nullptr);

  // Moved to tomorrow it would meet a filed task: refused.
  ASSERT_TRUE(Add(*m, Task(L"c", MakeDate(MakeTime(2026, 12, 11, 9, 30), 60 * kMinute))));
  // 09:45 has passed today, so it would first run on the 11th from 09:45 to 09:55, inside "c"
  // (09:30 to 10:30).
  EXPECT_FALSE(Add(*m, Task(L"d", MakeDate(MakeTime(2026, 12, 10, 9, 45), 10 * kMinute, true))));
  EXPECT_EQ(m->GetCount(), 3u);

  // A once task whose time has come is refused and logged.
  EXPECT_FALSE(Add(*m, Task(L"gone", MakeDate(MakeTime(2026, 12, 10, 9, 0), 30 * kMinute))));
  // The whole log is compared, which also shows that the refusals of "b" and "d" for conflicts
  // wrote nothing.
  EXPECT_EQ(Log(),
            L"\r\n2026-12-10 10：00：00\r\n任务名称：“gone”\r\n开始时间：“2026-12-10 09：00：00”\r\n"
            L"失败原因：“客户端未启动，导致任务过期。”\r\n");

  // Removing an every-day task brings it back a day later, waiting.
  m->SetTaskStatus(date, L"执行中...");
  // The returned task keeps the status it had when removed; only the one filed for the next day
  // goes back to waiting.
  CTimertaskInfo removed = m->RemoveTask(date);
  EXPECT_EQ(std::wstring(removed.status.c_str()), L"执行中...");
  // This date is made without the every-day mark and still finds the every-day task.
  CTimertaskInfo next = m->GetTask(MakeDate(MakeTime(2026, 12, 12, 8, 0), 60 * kMinute));
  EXPECT_EQ(std::wstring(next.name.c_str()), L"daily");
  EXPECT_EQ(std::wstring(next.status.c_str()), L"等待");
  EXPECT_EQ(m->RemoveTask(MakeDate(MakeTime(2027, 1, 1, 0, 0), 1)).name.GetLength(), 0);
}

TEST_F(TimertaskManagerTest, ConflictsOfOnceAndEveryDayTasks) {
  auto m = NewManager();
  // The three filed tasks take 08:30 to 09:30 daily from the 11th, 20:30 to 21:30 daily from the
  // 15th, and 12:00 to 12:10 on the 20th alone.
  ASSERT_TRUE(Add(*m, Task(L"from1st", MakeDate(MakeTime(2026, 12, 11, 8, 30), 60 * kMinute, true))));
  ASSERT_TRUE(Add(*m, Task(L"from5th", MakeDate(MakeTime(2026, 12, 15, 20, 30), 60 * kMinute, true))));
  ASSERT_TRUE(Add(*m, Task(L"same", MakeDate(MakeTime(2026, 12, 20, 12, 0), 10 * kMinute))));
  struct Case {
    CTimerDate candidate;
    const wchar_t* name;
    size_t sameName, conflicts;
  };
  // The fourth case shares 12:05 to 12:10 with "same", but starts on the 25th, after that task's
  // only day. The last starts on the 11th and meets the 20:30 task once that begins on the 15th.
  const Case cases[] = {
      // A once task on the 12th at 08:00 meets the daily 08:30 task.
      {MakeDate(MakeTime(2026, 12, 12, 8, 0), 60 * kMinute), L"x", 0, 1},
      // Ending before the daily 20:30 task first runs: no conflict.
      {MakeDate(MakeTime(2026, 12, 14, 20, 0), 60 * kMinute), L"x", 0, 0},
      // Same name, other time.
      {MakeDate(MakeTime(2026, 12, 21, 12, 0), 10 * kMinute), L"same", 1, 0},
      // An every-day candidate is compared by time of day.
      {MakeDate(MakeTime(2026, 12, 25, 12, 5), 10 * kMinute, true), L"y", 0, 0},
      {MakeDate(MakeTime(2026, 12, 11, 21, 0), 10 * kMinute, true), L"y", 0, 1},
  };
  for (const Case& c : cases) {
    std::vector<CTimerDate> sameName, conflicts;
    bool any = m->FindConflicts(c.candidate, Task(c.name, c.candidate), sameName, conflicts);
    EXPECT_EQ(sameName.size(), c.sameName) << c.candidate.start.wDay;
    EXPECT_EQ(conflicts.size(), c.conflicts) << c.candidate.start.wDay;
    EXPECT_EQ(any, c.sameName + c.conflicts > 0);
  }
}

TEST_F(TimertaskManagerTest, ATaskDueWithNoWindowIsRefusedAndLoggedNotLeftWaiting) {
  auto m = NewManager();
  // Time stands still while a run is on: on a loaded machine its thread
  // could otherwise come up only after the run's five minutes had passed.
  HoldWhileRunning hold(*m_clock, *m);
  ASSERT_TRUE(Add(*m, Task(L"orphan", MakeDate(MakeTime(2026, 12, 10, 10, 2), 5 * kMinute))));
  TestWindow gone([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  // Filed along with "orphan" while the clock is frozen, so both starting times are still ahead.
  ASSERT_TRUE(Add(*m, Task(L"closed", MakeDate(MakeTime(2026, 12, 10, 10, 20), 5 * kMinute))));
  m_clock->SetStep(kMinute);
  // Still at 10:10 while the window comes and goes: the second task must
  // not fall due in between and send to a window this thread then destroys.
  m_clock->SetStopAt(TimerUnits(MakeTime(2026, 12, 10, 10, 10)));
  m_clock->SetFrozen(false);
  ASSERT_TRUE(m_clock->WaitUntil(TimerUnits(MakeTime(2026, 12, 10, 10, 10))));
  m->SetTargetWindow(gone.hwnd());
  gone.Destroy();
  // Zero lifts the stop, so time can go on to 10:20 with the target window already destroyed.
  m_clock->SetStopAt(0);
  // Both refused, nothing is left filed: the engine sleeps, and its clock
  // with it, before 10:40.
  ASSERT_TRUE(
      m_clock->WaitUntil(TimerUnits(MakeTime(2026, 12, 10, 10, 40)), 60, [&] { return m->Engine().Count() == 0; }));
  EXPECT_TRUE(TestWindow::PumpUntil([&] { return m->GetCount() == 0 && m->Engine().Count() == 0; }, 10));
  std::wstring log = Log();
  EXPECT_NE(
      log.find(L"任务名称：“orphan”\r\n开始时间：“2026-12-10 10：02：00”\r\n失败原因：“客户端未启动，导致任务过期。”"),
      std::wstring::npos);
  EXPECT_NE(log.find(L"任务名称：“closed”"), std::wstring::npos);
}

TEST_F(TimertaskManagerTest, ATaskWhoseTimePassedWhileAsleepIsLoggedAsExpired) {
  auto m = NewManager();
  int messages = 0;
  // The comma adds to the count and then returns 0 as the message's result.
  TestWindow window([&](UINT msg, WPARAM, LPARAM) -> LRESULT { return messages += msg == UM_TIMERTASK_EVENT, 0; });
  m->SetTargetWindow(window.hwnd());
  ASSERT_TRUE(Add(*m, Task(L"slept", MakeDate(MakeTime(2026, 12, 10, 10, 2), 5 * kMinute))));
  // Done before the clock is let go: it goes from 10:00 to 11:00 at once, past the whole run of
  // 10:02 to 10:07.
  m_clock->Suspend(60 * kMinute);
  m_clock->SetFrozen(false);
  EXPECT_TRUE(TestWindow::PumpUntil([&] { return m->GetCount() == 0; }, 10));
  EXPECT_NE(
      Log().find(L"任务名称：“slept”\r\n开始时间：“2026-12-10 10：02：00”\r\n失败原因：“客户端未启动，导致任务过期。”"),
      std::wstring::npos);
  EXPECT_EQ(messages, 0);  // never started for a moment
}

TEST_F(TimertaskManagerTest, StoppingARecordingTaskFromTheWindowThreadDoesNotDeadlock) {
  auto m = NewManager();
  std::atomic<int> starts{0}, finishes{0}, cancels{0};
  TestWindow window([&](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg != UM_TIMERTASK_EVENT) return 0;
    auto* task = reinterpret_cast<CTimertaskInfo*>(lParam);
    if (wParam == kTimerTaskStart) ++starts;
    if (wParam == kTimerTaskFinished) ++finishes;
    if (wParam == kTimerTaskCancel) {
      // As the controller does: stopping the recording releases the task.
      ++cancels;
      // The task thread waits on this semaphore; without the release, StopTask would wait for a
      // run that cannot end.
      ReleaseSemaphore(task->semaphore, 1, nullptr);
    }
    return 0;
  });
  m->SetTargetWindow(window.hwnd());
  // Ten hours, to 20:02, so the run is still on when the test stops it.
  CTimerDate date = MakeDate(MakeTime(2026, 12, 10, 10, 2), 600 * kMinute);
  ASSERT_TRUE(Add(*m, Task(L"long", date)));
  m_clock->SetStep(kMinute);
  m_clock->SetFrozen(false);
  ASSERT_TRUE(TestWindow::PumpUntil([&] { return starts.load() == 1; }));
  // The task thread now waits for its recording; this thread stops it and
  // must still take the task thread's "finished" send while it waits.
  EXPECT_TRUE(m->StopTask(date));
  EXPECT_EQ(cancels.load(), 1);
  EXPECT_EQ(finishes.load(), 1);
  EXPECT_EQ(m->GetCount(), 0u);
  EXPECT_EQ(m->Engine().Count(), 0u);
}

// The wall clock set forward an hour at 10:20 into a recording of
// 10:00-11:00: the recording goes on for its hour, to 12:00 on the moved
// clock, and the log says so.
TEST_F(TimertaskManagerTest, AWallClockSetForwardDuringARecordingMovesItsEndAndIsLogged) {
  auto m = NewManager();
  std::atomic<int> starts{0};
  std::atomic<uint64_t> cancelledAt{0};
  TestWindow window([&](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg != UM_TIMERTASK_EVENT) return 0;
    if (wParam == kTimerTaskStart) ++starts;
    if (wParam == kTimerTaskCancel) {
      // Notes the wall time at which the run is told to end, the value the test is about.
      cancelledAt = m_clock->WallUnits();
      ReleaseSemaphore(reinterpret_cast<CTimertaskInfo*>(lParam)->semaphore, 1, nullptr);
    }
    return 0;
  });
  m->SetTargetWindow(window.hwnd());
  ASSERT_TRUE(Add(*m, Task(L"整点新闻", MakeDate(MakeTime(2026, 12, 10, 10, 1), 60 * kMinute))));
  m_clock->SetStep(kMinute);
  // Stops at 10:21, so the jump comes at a known point: 20 minutes recorded and 40 to go.
  m_clock->SetStopAt(TimerUnits(MakeTime(2026, 12, 10, 10, 21)));
  m_clock->SetFrozen(false);
  ASSERT_TRUE(TestWindow::PumpUntil(
      [&] { return starts.load() == 1 && m_clock->WallUnits() >= TimerUnits(MakeTime(2026, 12, 10, 10, 21)); }));
  // The wall clock now reads 11:21, past the planned end of 11:01. With 40 minutes left the end
  // becomes 12:01.
  m_clock->JumpWall(60 * kMinute);
  m_clock->SetStopAt(TimerUnits(MakeTime(2026, 12, 10, 12, 30)));
  ASSERT_TRUE(TestWindow::PumpUntil([&] { return cancelledAt.load() != 0; }, 30));
  EXPECT_GE(cancelledAt.load(), TimerUnits(MakeTime(2026, 12, 10, 12, 1)));
  // The clock moves a minute at a time, so the end may be noticed up to one step late.
  EXPECT_LE(cancelledAt.load(), TimerUnits(MakeTime(2026, 12, 10, 12, 2)));
  EXPECT_NE(Log().find(L"任务名称：“整点新闻”\r\n开始时间：“2026-12-10 10：01：00”\r\n系统时间调快了 60 分 0 秒，"
                       L"任务按原定时长继续录制，结束时间改为“2026-12-10 12：01：00”。"),
            std::wstring::npos)
      << WStringToUtf8Ret(Log());
}

TEST_F(TimertaskManagerTest, StoppingARunningEveryDayTaskTakesOutItsNextDaysToo) {
  auto m = NewManager();
  std::atomic<int> starts{0};
  TestWindow window([&](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg != UM_TIMERTASK_EVENT) return 0;
    if (wParam == kTimerTaskStart) ++starts;
    if (wParam == kTimerTaskCancel) ReleaseSemaphore(reinterpret_cast<CTimertaskInfo*>(lParam)->semaphore, 1, nullptr);
    return 0;
  });
  m->SetTargetWindow(window.hwnd());
  CTimerDate date = MakeDate(MakeTime(2026, 12, 10, 10, 2), 600 * kMinute, true);
  ASSERT_TRUE(Add(*m, Task(L"daily", date)));
  m_clock->SetStep(kMinute);
  m_clock->SetFrozen(false);
  ASSERT_TRUE(TestWindow::PumpUntil([&] { return starts.load() == 1; }));
  // Frozen again so the list and the engine do not move on between the checks below.
  m_clock->SetFrozen(true);
  // The list shows today's run; deleting it must not leave tomorrow's
  // filed in the engine, recording every day for a task nobody lists.
  ASSERT_EQ(m->GetCount(), 1u);
  // Stops by the date the list shows, as a user's choice from the list would.
  EXPECT_TRUE(m->StopTask(m->GetTaskAt(0).date));
  EXPECT_EQ(m->GetCount(), 0u);
  EXPECT_EQ(m->Engine().Count(), 0u);
  EXPECT_TRUE(m->Engine().GetPendingDates().empty());
}

}  // namespace

// Each task added or removed reaches the file at once (a kill loses
// none), written through a link to wherever the user keeps the file.
TEST_F(TimertaskManagerTest, TheListIsSavedAtEachChangeThroughALink) {
  const std::wstring elsewhere = GetTimerXmlPath() + L".kept-elsewhere";
  std::remove(WStringToUtf8Ret(elsewhere).c_str());
  // The link is made before its target exists, so the first save has to create the file at the far
  // end.
  ASSERT_EQ(symlink(WStringToUtf8Ret(elsewhere).c_str(), WStringToUtf8Ret(GetTimerXmlPath()).c_str()), 0);
  auto m = NewManager();
  const CTimerDate date = MakeDate(MakeTime(2026, 12, 11, 9, 0), kMinute);
  ASSERT_TRUE(Add(*m, Task(L"saved at once", date)));
  // Read while the manager is alive: a save made only on its destruction would not be there yet.
  EXPECT_NE(ReadFileBytes(elsewhere).find("saved at once"), std::string::npos) << ReadFileBytes(elsewhere);
  // The task is not running yet, and stopping it takes it out of the list and the file as removing
  // does.
  ASSERT_TRUE(m->StopTask(date));
  EXPECT_EQ(ReadFileBytes(elsewhere).find("saved at once"), std::string::npos) << ReadFileBytes(elsewhere);
  ASSERT_TRUE(Add(*m, Task(L"removed", date)));
  m->RemoveTask(date);
  EXPECT_EQ(ReadFileBytes(elsewhere).find("removed"), std::string::npos) << ReadFileBytes(elsewhere);
  // The manager ends first, so anything it writes on the way out is covered by the link check too.
  m.reset();
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it. A save that renamed a new file
  // over the path would have left a regular file here.
  ASSERT_EQ(lstat(WStringToUtf8Ret(GetTimerXmlPath()).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  std::remove(WStringToUtf8Ret(GetTimerXmlPath()).c_str());
  std::remove(WStringToUtf8Ret(elsewhere).c_str());
}
