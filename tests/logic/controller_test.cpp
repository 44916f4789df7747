// The controller without sound: the start-at-logon value and its desktop
// entry, the sibling editor, the recorder's events on their way to the
// main window, the more-settings applied, and the store across runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/AppFolders.h"
#include "base/FolderOps.h"
#include "support/logic/data_files.h"
#include "support/logic/fake_timer_clock.h"
#include "logic/BllMain.h"
#include "logic/DataFiles.h"
#include "registry/registry.h"
#include "support/logic/test_main_window.h"
#include "support/Process.h"

namespace {

// Reads in two calls: the first, with no buffer, yields the size in bytes, the second the data.
// `result` carries the status of the last open or query, so a caller can tell a value that is not
// there from one that is empty.
std::wstring RunValue(LONG* result) {
  HKEY key = nullptr;
  *result = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ, &key);
  // No key was opened on this path, so there is nothing to close.
  if (*result != ERROR_SUCCESS) return L"";
  DWORD type = 0, size = 0;
  *result = RegQueryValueExW(key, L"Quorvale", nullptr, &type, nullptr, &size);
  std::wstring text;
  if (*result == ERROR_SUCCESS) {
    // Filled with '#' and not with zeros, so that a terminator in the returned text can only have
    // come from the stored data.
    std::vector<wchar_t> buffer(size / 2 + 1, L'#');
    *result = RegQueryValueExW(key, L"Quorvale", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    // The stored data ends with its zero: size counts it.
    text.assign(buffer.data(), size / 2);
  }
  RegCloseKey(key);
  return text;
}

// Gives each test a controller of its own. The pointer is plain because a test may delete the
// controller and put a new one in its place; TearDown deletes whichever is there, or nothing when
// SetUp stopped before making one.
class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from no list of recordings and no tasks.
    ASSERT_TRUE(EnsureDataFolder());
    // This has to come before the controller is built, because a new controller takes up the list
    // an earlier one left behind.
    for (const std::wstring& p : {GetFileListDbPath(), GetTimerXmlPath()}) RemoveDataFile(p);
    m_controller = new CBllMain();
  }
  void TearDown() override { delete m_controller; }
  CBllMain* m_controller = nullptr;
};

TEST_F(ControllerTest, AutoStartWritesAQuotedTerminatedValueAndAValidDesktopEntry) {
  std::wstring exe;
  ASSERT_TRUE(GetModuleFilePath(exe));
  std::wstring entry = registry::AutostartEntryPath(L"Quorvale");
  // Switching off what was never on must succeed too, not report a missing value.
  EXPECT_EQ(SetAutoStart(false), 0);  // nothing there: nothing changes
  ASSERT_EQ(SetAutoStart(true), 0);
  LONG result = 0;
  // The zero is built as a string of length one, since a literal holding only a zero would append
  // nothing. The value must thus be quote, path, quote and exactly one terminator.
  EXPECT_EQ(RunValue(&result), L"\"" + exe + L"\"" + std::wstring(1, L'\0'));
  EXPECT_EQ(result, ERROR_SUCCESS);
  std::string text = ReadFileBytes(entry);
  // The program alone on the Exec line, quoted only where its path needs it
  // (the quoting itself is the registry layer's to test).
  const std::string path = WStringToUtf8Ret(exe);
  // The line breaks on both sides tie the match to the whole line: an argument after the path, as
  // in "Exec=/x/prog -h", would not match.
  const bool plain = text.find("\nExec=" + path + "\n") != std::string::npos;
  const bool quoted = text.find("\nExec=\"" + path + "\"\n") != std::string::npos;
  EXPECT_TRUE(plain || quoted) << text;
  const test_support::Result validate = test_support::Run({"desktop-file-validate", WStringToUtf8Ret(entry)});
  EXPECT_TRUE(validate.Succeeded()) << validate.Explain() << "\n" << text;

  ASSERT_EQ(SetAutoStart(false), 0);
  // Only the status matters here: the value itself has to be gone, not just emptied.
  RunValue(&result);
  EXPECT_EQ(result, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(FileExists(entry));
}

TEST_F(ControllerTest, ApplyingMoreSettingsFollowsTheFlags) {
  TestMainWindow main(m_controller);
  // The controller keeps using this window until told otherwise, and it outlives the test body,
  // being deleted in TearDown. Hence the tests that set a local window set nullptr again before
  // they end.
  m_controller->SetMainWindow(&main);
  m_controller->GetMoreSetting().common_auto_open = 1;
  m_controller->GetMoreSetting().common_showflow_desktop = 0;
  m_controller->ApplyMoreSettings();
  EXPECT_TRUE(FileExists(registry::AutostartEntryPath(L"Quorvale")));
  ASSERT_EQ(main.hotKeyCalls.size(), 1u);
  EXPECT_EQ(main.hotKeyCalls[0], std::make_pair(true, size_t{4}));
  EXPECT_EQ(main.flow.calls, 1);
  EXPECT_FALSE(main.flow.visible);
  // Registering again is a release followed by a new registration, so the one call made so far
  // becomes three: true, then false, then true.
  m_controller->ReRegisterHotKeys();
  ASSERT_EQ(main.hotKeyCalls.size(), 3u);
  EXPECT_FALSE(main.hotKeyCalls[1].first);
  EXPECT_TRUE(main.hotKeyCalls[2].first);
  // Applying works both ways: with the flag cleared, the entry written by the first call must go.
  m_controller->GetMoreSetting().common_auto_open = 0;
  m_controller->ApplyMoreSettings();
  EXPECT_FALSE(FileExists(registry::AutostartEntryPath(L"Quorvale")));
  EXPECT_EQ(m_controller->ShowFloatingWindow(true), 0);
  EXPECT_TRUE(m_controller->IsFloatingWindowVisible());
  EXPECT_EQ(m_controller->ShowFloatingWindow(false), 0);
  EXPECT_FALSE(m_controller->IsFloatingWindowVisible());
  m_controller->ShowFloatingWindow(true);
  // From here the main window has no floating window to offer. Showing it still returns 0, and
  // only the visibility query tells the difference.
  main.withFlow = false;
  EXPECT_EQ(m_controller->ShowFloatingWindow(true), 0);
  EXPECT_FALSE(m_controller->IsFloatingWindowVisible()) << "no floating window counts as hidden";
  m_controller->SetMainWindow(nullptr);
  EXPECT_FALSE(m_controller->IsFloatingWindowVisible()) << "no main window counts as hidden";
}

// The events are built on the worker's stack and are gone once it is joined, while the main thread
// looks at them only afterwards. What arrives must therefore be copies.
TEST_F(ControllerTest, RecorderEventsArePostedAsCopiesAndEndingsReleaseTheirTask) {
  TestMainWindow main(m_controller);
  m_controller->SetMainWindow(&main);
  // Starts at zero, so a wait with no timeout shows at once whether somebody has released it.
  HANDLE done = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  std::thread worker([&] {
    COutputCallInfo opened;
    opened.type = COutputCallInfo::kFileOpened;
    opened.path = L"/music/a.mp3";
    opened.semaphore = done;
    m_controller->OnOutput(&opened);
    // An opened file is no ending: the task waiting on the semaphore must go on waiting.
    EXPECT_EQ(WaitForSingleObject(done, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    COutputCallInfo ended;
    ended.type = COutputCallInfo::kRecordingEnded;
    ended.code = 2;
    ended.text = L"磁盘空间不足";
    ended.semaphore = done;
    m_controller->OnOutput(&ended);
    // The main thread is still blocked in join and has handled no message, so the release must
    // come from OnOutput itself and not from the window's handling of the event.
    EXPECT_EQ(WaitForSingleObject(done, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // An ending without a semaphore, as for a recording no task waits for, must still be posted.
    COutputCallInfo bare;
    bare.type = COutputCallInfo::kRecordingEnded;
    m_controller->OnOutput(&bare);
  });
  worker.join();
  // Posted events reach the window only while this thread pumps its messages.
  ASSERT_TRUE(TestWindow::PumpUntil([&] { return main.events.size() == 3; }, 10));
  EXPECT_EQ(main.events[0].type, 16);
  EXPECT_EQ(main.events[0].path, L"/music/a.mp3");
  EXPECT_EQ(main.events[0].value, 1);
  EXPECT_EQ(main.events[1].type, 2);
  EXPECT_EQ(main.events[1].code, 2);
  EXPECT_EQ(main.events[1].text, L"磁盘空间不足");
  EXPECT_EQ(main.events[1].semaphore, done);
  EXPECT_EQ(main.events[2].semaphore, nullptr);
  m_controller->SetMainWindow(nullptr);
  CloseHandle(done);
}

// No recording was started by this task, so its end must leave the recorder alone, return 0 and
// still notify the list once.
TEST_F(ControllerTest, ATasksEndStopsOnlyTheRecordingThatTaskStarted) {
  TestMainWindow main(m_controller);
  TestTimerList list;
  m_controller->SetMainWindow(&main);
  m_controller->AttachAdapters(nullptr, &list);
  EXPECT_EQ(list.manager, &m_controller->GetTimerManager());
  CTimertaskInfo other;
  other.name = L"other";
  other.semaphore = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  other.date.start.wYear = 2026;
  other.date.start.wMonth = 12;
  other.date.start.wDay = 31;
  other.date.duration = 1000;
  EXPECT_EQ(m_controller->StartTimerTask(false, other), 0);
  // A stop asked of the recorder would have set its stop bit.
  EXPECT_EQ(m_controller->GetRecorder().state.load() & kRecorderStopRequested, 0u);
  EXPECT_EQ(list.notices, 1);
  // Both adapters are locals of the test, so they are detached before they go out of scope.
  m_controller->AttachAdapters(nullptr, nullptr);
  m_controller->SetMainWindow(nullptr);
  CloseHandle(other.semaphore);
}

TEST_F(ControllerTest, PauseBitAndTaskBookkeeping) {
  TestMainWindow main(m_controller);
  TestTimerList list;
  m_controller->SetMainWindow(&main);
  m_controller->AttachAdapters(nullptr, &list);
  EXPECT_EQ(m_controller->SetRecordFlag(true), 0);
  EXPECT_EQ(m_controller->GetRecorder().state.load() & kRecorderPaused, static_cast<uint32_t>(kRecorderPaused));
  EXPECT_EQ(m_controller->SetRecordFlag(false), 0);
  EXPECT_EQ(m_controller->GetRecorder().state.load() & kRecorderPaused, 0u);
  // One refresh for each change of the flag: pausing and resuming.
  EXPECT_EQ(main.refreshes, 2);

  CTimertaskManager& timers = m_controller->GetTimerManager();
  CTimertaskInfo task;
  task.name = L"bookkept";
  // The third field is the day of the week, so this is 2099-01-02 08:00:00, too far ahead for the
  // engine to start the task during the test.
  task.date.start = {2099, 1, 0, 2, 8, 0, 0, 0};
  task.date.duration = 60000;
  CTimerDate date = task.date;
  ASSERT_TRUE(timers.AddTask(date, task));
  // The three reports below differ in their first two arguments: (0, 0) marks the task as running,
  // (0, kTaskBusy) removes it and logs the failure, and (1, 0) removes it as well. Each notifies
  // the list, which makes the three notices counted at the end.
  m_controller->OnTimerTaskStatus(0, 0, task);
  EXPECT_EQ(std::wstring(timers.GetTask(date).status.c_str()), L"执行中...");
  m_controller->OnTimerTaskStatus(0, kTaskBusy, task);
  EXPECT_EQ(timers.GetCount(), 0u);
  // Searched for and not compared whole, because SetUp does not clear this log and earlier entries
  // may precede it. The time is written with full-width colons.
  EXPECT_NE(ReadUtf16File(GetTimerLogPath())
                .find(L"任务名称：“bookkept”\r\n开始时间：“2099-01-02 08：00：00”\r\n"
                      L"失败原因：“当前有任务正在执行，导致该任务启动失败。”"),
            std::wstring::npos);
  task.date.start.wDay = 3;  // the engine still holds the first, never started
  date = task.date;
  ASSERT_TRUE(timers.AddTask(date, task));
  m_controller->OnTimerTaskStatus(1, 0, task);
  EXPECT_EQ(timers.GetCount(), 0u);
  EXPECT_EQ(list.notices, 3);
  m_controller->AttachAdapters(nullptr, nullptr);
  m_controller->SetMainWindow(nullptr);
}

// The editor is looked for beside the program, so the test runs from a copy
// of itself in a folder of its own (with a home of its own): no other run
// of the test program shares the editor's place.
constexpr char kPrivateCopyVariable[] = "QUORVALE_TEST_PRIVATE_COPY";

// Runs in two passes: without the variable the test copies the program and starts the copy; with
// it, inside the copy, it does the checks.
TEST_F(ControllerTest, TheSiblingEditorStartsWithTheRecordingOrIsReportedMissing) {
  if (!std::getenv(kPrivateCopyVariable)) {
    std::wstring exe;
    ASSERT_TRUE(GetModuleFilePath(exe));
    // mkdtemp replaces the six X in place, so `own` holds the real folder name only after the
    // call.
    std::string own = WStringToUtf8Ret(std::wstring(GetDataDir().c_str())) + "own-folder-XXXXXX";
    ASSERT_NE(mkdtemp(own.data()), nullptr) << own;
    const std::string copy = own + "/controller_test", home = own + "/home", output = own + "/output.txt";
    std::error_code error;
    std::filesystem::copy_file(WStringToUtf8Ret(exe), copy, error);
    ASSERT_FALSE(error) << error.message();
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all, error);
    // The program's own library lies beside it, as the program finds it.
    const auto bin = std::filesystem::path(WStringToUtf8Ret(exe)).parent_path();
    std::filesystem::copy_file(bin / "libquorvale-gdi.so", own + "/libquorvale-gdi.so", error);
    ASSERT_FALSE(error) << error.message();
    test_support::Command command;
    // The filter repeats this test's name and must be changed along with it.
    command.args = {copy, "--gtest_filter=ControllerTest.TheSiblingEditorStartsWithTheRecordingOrIsReportedMissing"};
    command.environment = {{kPrivateCopyVariable, "1"},
                           {"HOME", home},
                           {"XDG_DATA_HOME", home + "/.local/share"},
                           {"XDG_CONFIG_HOME", home + "/.config"}};
    command.out = test_support::Stream::File(output);
    command.err = test_support::Stream::ToOutput();
    const test_support::Result run = test_support::Run(command);
    EXPECT_TRUE(run.Succeeded()) << run.Explain() << "\n" << ReadFileBytes(Utf8ToWStringRet(output));
    // A filter that matches nothing can also end in success, so the output must show that one test
    // really ran.
    EXPECT_NE(ReadFileBytes(Utf8ToWStringRet(output)).find("[  PASSED  ] 1 test"), std::string::npos);
    std::filesystem::remove_all(own, error);
    return;
  }
  std::wstring dir;
  ASSERT_TRUE(GetModuleDir(dir));
  std::wstring editor = dir + L"Tarnwell/Tarnwell";
  // Nothing lies beside the copy yet, so the call must return 2 and name the editor's place in the
  // error text.
  EXPECT_EQ(m_controller->RunAudioMontage(L"/music/a b.mp3"), 2);
  EXPECT_NE(m_controller->GetLastErrorText().find(L"Tarnwell/Tarnwell"), std::wstring::npos);

  std::wstring out = std::wstring(GetDataDir().c_str()) + L"editor-args.txt";
  CreateFolderChain(dir + L"Tarnwell");
  WriteFileBytes(editor, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + WStringToUtf8Ret(out) + "'\n");
  chmod(WStringToUtf8Ret(editor).c_str(), 0755);
  EXPECT_EQ(m_controller->RunAudioMontage(L"/music/a b.mp3"), 0);
  // The editor is a process of its own and may finish after the call returns: wait up to 500 times
  // 10 ms, about 5 s.
  for (int i = 0; i < 500 && ReadFileBytes(out).empty(); ++i) Sleep(10);
  EXPECT_EQ(ReadFileBytes(out), "1|/music/a b.mp3");
}

TEST_F(ControllerTest, TheStoreAndSettingsOutliveTheController) {
  std::wstring rec = std::wstring(GetDataDir().c_str()) + L"kept.wav";
  WriteFileBytes(rec, "RIFF");
  CRecordFileInfo info;
  info.FilePath = rec.c_str();
  info.FileName = L"kept.wav";
  m_controller->GetStore().m_records.push_back(info);
  m_controller->GetOutput().output_format = 3;
  m_controller->GetTimerOption().option_everyday = 1;
  m_controller->GetMoreSetting().common_close_hide = 1;
  // Nothing above asks for a save, so the row and the three settings must be on disk by the time
  // the destructor returns.
  delete m_controller;
  m_controller = new CBllMain();
  // The rows are read in the background.
  ASSERT_TRUE(m_controller->GetStore().FinishLoading(true));
  ASSERT_EQ(m_controller->GetStore().m_records.size(), 1u);
  EXPECT_EQ(std::wstring(m_controller->GetStore().m_records[0].FilePath.c_str()), rec);
  EXPECT_EQ(m_controller->GetOutput().output_format, 3);
  EXPECT_EQ(m_controller->GetTimerOption().option_everyday, 1);
  EXPECT_EQ(m_controller->GetMoreSetting().common_close_hide, 1);
}

TEST(ControllerClock, TheWindowsReadNowFromTheClockTheTasksRunOn) {
  ASSERT_TRUE(EnsureDataFolder());
  RemoveDataFile(GetTimerXmlPath());
  auto fake = std::make_shared<FakeTimerClock>(SYSTEMTIME{2031, 3, 0, 14, 9, 26, 53, 0});
  // Frozen, so that the seconds compared below cannot move on between setting and reading.
  fake->SetFrozen(true);
  {
    CBllMain controller(fake);
    const SYSTEMTIME now = controller.GetClock().LocalNow();
    EXPECT_EQ(now.wYear, 2031);
    EXPECT_EQ(now.wHour, 9);
    EXPECT_EQ(now.wSecond, 53);
  }
  // Without a clock of its own the controller reads the system's.
  CBllMain controller;
  SYSTEMTIME local{};
  GetLocalTime(&local);
  const SYSTEMTIME now = controller.GetClock().LocalNow();
  // The system's time was read first, so the controller's reading normally lies at or just after
  // it; up to a minute, 60 * 1000 ms in timer units, is allowed for a slow run.
  EXPECT_LE(TimerUnits(now) - TimerUnits(local), 60 * 1000 * kTimerMsUnits);
}

}  // namespace
