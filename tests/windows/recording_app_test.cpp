// Recording through the program's window on the test servers: a 440 Hz
// tone played into the speakers is recorded from the buttons and the hot
// keys, paused and resumed, and the program's exit keeps the choices and
// the last file; closing with "hide" keeps it running in the background.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "base/CodePage.h"
#include "base/Utf16.h"
#include "control/SSliderBar.h"
#include "control/STabCtrl.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/lagging_tap_helper.h"
#include "logic/DataFiles.h"
#include "logic/RecordFileStore.h"
#include "online/UsageEvents.h"
#include "support/audio/pulse_tools_helper.h"
#include "app_fixture.h"
// Last among the program's: it brings Xlib's macros.
#include "support/display/tray_manager.h"

namespace {

using namespace ORIEL;

// The usage events the program hands on, as they arrive.
struct RecordedEvents : IUsageEventSink {
  bool IsEnabled() override { return true; }
  void Send(const wchar_t* eventId, const wchar_t* json) override { events.emplace_back(eventId, json); }
  std::vector<std::pair<std::wstring, std::wstring>> events;
};

// The program's file names: the local time when the file was opened.
const std::regex kTimeName(R"(\d{4}-\d{2}-\d{2}__\d{2}-\d{2}-\d{2}-\d{4}\.mp3)");

class RecordingApp : public AppTest {
 protected:
  // Each test records into a folder of its own.
  void SetUp() override {
    AppTest::SetUp();
    RecordInto(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Pumps for `ms` while recording.
  void Keep(int ms) { pumpFor(ms); }
  audio_test::DecodedFile OnlyFile(std::string* path = nullptr) {
    const std::vector<std::string> files = OutputFiles(".mp3");
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return {};
    if (path) *path = files.back();
    EXPECT_TRUE(std::regex_match(std::filesystem::path(files.back()).filename().string(), kTimeName)) << files.back();
    return audio_test::DecodeFile(files.back());
  }
};

TEST_F(RecordingApp, SystemSoundToMp3FromTheButtons) {
  Bll().GetOutput().output_format = 1;  // wav, so that choosing mp3 changes it
  Main().RefreshVolumeState(Bll().GetOutput());
  ASSERT_TRUE(ChooseInList(L"type_cb", L"mp3"));
  EXPECT_EQ(Bll().GetOutput().output_format, 0);
  // wav's quality is no option of mp3: the panel took mp3's first one.
  EXPECT_EQ(Main().GetOutputPart().QualityBox()->GetCurSel(), 0);
  ASSERT_TRUE(ChooseInList(L"quality_cb", L"320kbps"));
  EXPECT_EQ(Bll().GetOutput().output_quality, 320.0);
  Click(L"rb_speaker", 8);
  EXPECT_EQ(Bll().GetOutput().output_device, 1);
  EXPECT_EQ(Page(), 0);

  RecordedEvents usage;
  SetUsageEventSink(&usage);
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  ASSERT_TRUE(KeptSystemSoundHeard()) << "the tone never reached the kept system sound";
  const auto started = std::chrono::steady_clock::now();
  Click(L"btn_start");
  ASSERT_TRUE(pumpUntil([&] { return Recording(); }));
  Keep(2500);
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(Height(L"wnd_speaker"), 138);
  EXPECT_EQ(Height(L"wnd_mic"), 0);
  EXPECT_EQ(Height(L"wnd_devLine"), 0);
  EXPECT_EQ(TextOf(L"wnd_devDescribe"),
            L"录制声道：双声道     输出格式：MP3      采样率：44100Hz     比特率：320.00kbps");
  EXPECT_EQ(TextOf(L"txt_state"), L"暂停\nCtrl+F3");
  EXPECT_TRUE(HasSkin(L"btn_start", L"md_btn_recordPause"));
  Click(L"btn_stop");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(pumpUntil([&] { return !Recording(); }));
  pumpFor(500);
  EXPECT_EQ(Page(), 0);
  // The end of the recording is one usage event with the recording's own
  // settings and its outcome.
  SetUsageEventSink(nullptr);
  ASSERT_EQ(usage.events.size(), 1u);
  EXPECT_EQ(usage.events[0].first, L"1");
  const std::wstring& record = usage.events[0].second;
  for (const wchar_t* part :
       {L"\"output_format\":\"MP3\"", L"\"output_quality\":\"320.000000\"",
        L"\"output_device\":\"\\u7cfb\\u7edf\\u58f0\\u97f3\\u8bbe\\u5907\"", L"\"output_result\":\"\\u6210\\u529f\""}) {
    EXPECT_NE(record.find(part), std::wstring::npos) << part << " in " << WideToUtf8(record);
  }

  std::string path;
  const audio_test::DecodedFile file = OnlyFile(&path);
  ASSERT_TRUE(file.ok) << file.error;
  EXPECT_EQ(file.codec, "mp3");
  EXPECT_NEAR(audio_test::DominantFrequency(audio_test::LoudPart(file.mono, file.rate), file.rate, 300, 600), 440, 6);
  // The recording lasts from the start click to the stop click.
  EXPECT_GT(file.duration, 2.0);
  EXPECT_LT(file.duration, seconds + 0.5);
  ASSERT_FALSE(Bll().GetStore().m_records.empty());
  EXPECT_EQ(WideToUtf8(Bll().GetStore().m_records.front().FilePath.c_str()), path) << "the new file tops the list";
}

TEST_F(RecordingApp, PauseAndResumeFromTheButtonAndTheHotKeys) {
  Click(L"rb_speaker", 8);
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  ASSERT_TRUE(KeptSystemSoundHeard()) << "the tone never reached the kept system sound";
  CtrlKey(XK_F2);
  ASSERT_TRUE(pumpUntil([&] { return Recording(); })) << "Ctrl+F2 starts";
  Keep(1500);
  Click(L"btn_start");
  ASSERT_TRUE(Paused());
  EXPECT_EQ(TextOf(L"txt_state"), L"继续\nCtrl+F3");
  EXPECT_TRUE(HasSkin(L"btn_start", L"md_btn_recordStart"));
  pumpFor(1200);  // the time text catches up with the pause
  const std::wstring atPause = TextOf(L"txt_time");
  pumpFor(3000);
  EXPECT_EQ(TextOf(L"txt_time"), atPause) << "the time stands still while paused";
  CtrlKey(XK_F3);
  ASSERT_FALSE(Paused()) << "Ctrl+F3 resumes";
  EXPECT_EQ(TextOf(L"txt_state"), L"暂停\nCtrl+F3");
  EXPECT_TRUE(HasSkin(L"btn_start", L"md_btn_recordPause"));
  pumpFor(2200);
  EXPECT_NE(TextOf(L"txt_time"), atPause) << "and runs again";
  CtrlKey(XK_F3);
  ASSERT_TRUE(Paused());
  CtrlKey(XK_F2);
  ASSERT_TRUE(pumpUntil([&] { return !Recording(); })) << "Ctrl+F2 while paused stops";
  pumpFor(500);

  const audio_test::DecodedFile file = OnlyFile();
  ASSERT_TRUE(file.ok) << file.error;
  // About 1.5 + 2.2 s of sound: the pauses are not in the file.
  EXPECT_GT(file.duration, 2.5);
  EXPECT_LT(file.duration, 5.5);
  EXPECT_NEAR(audio_test::DominantFrequency(audio_test::LoudPart(file.mono, file.rate), file.rate, 300, 600), 440, 6);
}

// A pause clicked while a start waits for the last stop's work (the stop
// waiting for a source a second behind) is that start's: the window shows
// it paused, the next click resumes it, and the file keeps everything from
// the resume to the stop.
TEST_F(RecordingApp, APauseClickedWhileAStartWaitsIsResumedByTheNextClick) {
  using Clock = std::chrono::steady_clock;
  Click(L"rb_speaker", 8);
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  ASSERT_TRUE(KeptSystemSoundHeard()) << "the tone never reached the kept system sound";
  Click(L"btn_start");
  ASSERT_TRUE(pumpUntil([&] { return Recording(); }));
  COutputRecorder& recorder = Bll().GetRecorder();
  // In place of the waveform's tap, which the window sets once.
  audio_test::LaggingTap late(recorder, std::chrono::milliseconds(1000));
  recorder.SetCaptureTap(1, &late);
  Keep(1500);
  Click(L"btn_stop");
  Click(L"btn_start");
  Click(L"btn_start");
  ASSERT_TRUE(recorder.StartPending()) << "the last stop's work was done before the pause";
  EXPECT_TRUE(Paused());
  EXPECT_EQ(TextOf(L"txt_state"), L"继续\nCtrl+F3");
  late.LetGo();
  ASSERT_TRUE(pumpUntil([&] { return !recorder.StartPending(); }, 10000)) << "the waiting start did not begin";
  Keep(800);
  EXPECT_TRUE(Paused()) << "the recording began unpaused";
  const Clock::time_point beforeResume = Clock::now();
  Click(L"btn_start");
  const Clock::time_point afterResume = Clock::now();
  EXPECT_FALSE(Paused()) << "the click did not resume";
  Keep(2500);
  const Clock::time_point beforeStop = Clock::now();
  Click(L"btn_stop");
  const Clock::time_point afterStop = Clock::now();
  ASSERT_TRUE(pumpUntil([&] { return !Recording(); }, 10000));
  pumpFor(500);

  const std::vector<std::string> files = OutputFiles(".mp3");
  ASSERT_EQ(files.size(), 2u);
  const audio_test::DecodedFile file = audio_test::DecodeFile(files.back());
  ASSERT_TRUE(file.ok) << file.error;
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  EXPECT_GT(file.duration, seconds(beforeStop - afterResume) - 0.1);
  // An mp3's last frame is filled up: up to 26 ms more.
  EXPECT_LT(file.duration, seconds(afterStop - beforeResume) + 0.15);
  const auto [toneStart, toneEnd] = audio_test::LoudSpan(file.mono, file.rate);
  EXPECT_LE(toneStart, static_cast<size_t>(file.rate / 10)) << "the tone begins late";
  EXPECT_GE(toneEnd + file.rate / 10, file.mono.size()) << "the tone ends early";
}

std::string ReadAll(const std::wstring& path) {
  std::ifstream in(WideToUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::wstring FromUtf16Le(const std::string& bytes) {
  std::wstring out;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    out += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return out;
}

TEST_F(RecordingApp, ClosingWhileRecordingExitsAndKeepsTheChoicesAndTheFile) {
  Bll().GetMoreSetting().common_show_closetip = 0;
  Bll().GetMoreSetting().common_close_hide = 0;
  Click(L"rb_speaker", 8);
  Click(L"rb_channel1", 8);
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  Click(L"btn_start");
  ASSERT_TRUE(pumpUntil([&] { return Recording(); }));
  Keep(1500);
  PostMessageW(Hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(RunLoop(), 0);
  const std::vector<std::string> files = OutputFiles(".mp3");
  program.ShutDown(0);
  shutDown = true;

  ASSERT_EQ(files.size(), 1u);
  for (const std::wstring& ini : {GetOutputIniPath(), GetMoreIniPath()}) {
    const std::string bytes = ReadAll(ini);
    ASSERT_GE(bytes.size(), 2u) << WideToUtf8(ini);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE")) << "UTF-16LE: " << WideToUtf8(ini);
  }
  const std::wstring output = FromUtf16Le(ReadAll(GetOutputIniPath()));
  EXPECT_NE(output.find(L"output_device=1"), std::wstring::npos);
  EXPECT_NE(output.find(L"output_channel=1"), std::wstring::npos);
  CRecordFileStore store;
  ASSERT_FALSE(store.m_records.empty()) << "the last file reached data-file-list.db";
  EXPECT_EQ(WideToUtf8(store.m_records.front().FilePath.c_str()), files.back());
}

TEST_F(RecordingApp, ClosingToHideKeepsItRunningAndCtrlF1BringsItBack) {
  // Hidden only with a tray to bring it back from (without one it goes to
  // the taskbar): the icon docks once the tray announces itself.
  TrayManager tray;
  ASSERT_TRUE(pumpUntil([&] { return tray.docked() > 0; })) << "the tray icon docks";
  Bll().GetMoreSetting().common_show_closetip = 0;
  Bll().GetMoreSetting().common_close_hide = 1;
  PostMessageW(Hwnd(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(pumpUntil([&] { return !IsWindowVisible(Hwnd()); }));
  EXPECT_TRUE(IsWindow(Hwnd()));
  CtrlKey(XK_F1);
  EXPECT_TRUE(pumpUntil([&] { return IsWindowVisible(Hwnd()) != FALSE; })) << "Ctrl+F1 shows the window again";
}

}  // namespace
