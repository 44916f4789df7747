// Both waveforms of a recording on the test servers: the system sound
// hears 440 Hz, a microphone of the test's own 660 Hz; the pictures move,
// and the system-sound slider dragged to its end silences that source in
// the file until the mute button brings it back. Under a window manager, a
// main window minimised or fully covered while recording draws and paints
// no waveform, and shows the current one when it is restored or uncovered.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "base/CodePage.h"
#include "base/Utf16.h"
#include "control/SSliderBar.h"
#include "control/STabCtrl.h"
#include "support/audio/decoded_file_helper.h"
#include "logic/DataFiles.h"
#include "logic/RecordFileStore.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/logic/locking_process.h"
#include "app_fixture.h"
#include "audio/SCtrlAudio.h"
#include "desktop_session.h"
#include "win32/backend.h"
#include "win32/covered.h"
#include "windows/CAdpaterFilelist.h"

namespace {

using namespace ORIEL;

// The sources' audio reaches the window within this, however loaded the
// machine.
constexpr int kAudioWaitMs = 30000;

// The microphone exists before the program starts: the device list is the
// one the capture host takes when it first starts.
class Waveforms : public AppTest {
 protected:
  void SetUp() override {
    sink = std::make_unique<audio_test::ScopedModule>("module-null-sink sink_name=appmicsink");
    mic = std::make_unique<audio_test::ScopedModule>(
        "module-remap-source master=appmicsink.monitor source_name=appmic source_properties=device.description=appmic");
    AppTest::SetUp();
    const std::string folder = std::string(getenv("HOME")) + "/录音/waveforms";
    if (program.MainWindow()) Bll().GetOutput().output_dir = Utf8ToWide(folder);
  }
  void TearDown() override {
    AppTest::TearDown();
    mic.reset();
    sink.reset();
  }
  audio_test::DecodedFile OnlyFile() {
    const std::vector<std::string> files = OutputFiles(".mp3");
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? audio_test::DecodedFile{} : audio_test::DecodedFile(audio_test::DecodeFile(files.back()));
  }
  std::unique_ptr<audio_test::ScopedModule> sink, mic;
};

TEST_F(Waveforms, BothMoveAndTheSpeakerSliderSilencesItsSource) {
  ASSERT_TRUE(sink->Loaded() && mic->Loaded());
  Bll().GetOutput().output_mic_name = L"appmic";
  Bll().GetOutput().output_mic_id = L"appmic";
  Bll().GetOutput().output_device = 2;
  Main().RefreshVolumeState(Bll().GetOutput());
  audio_test::TonePlayer speakerTone("speakers", 440, 0.5);
  audio_test::TonePlayer micTone("appmicsink", 660, 0.5);
  ASSERT_TRUE(speakerTone.Started() && micTone.Started());

  EXPECT_EQ(Page(), 0);
  ASSERT_TRUE(KeptSystemSoundHeard()) << "the tone never reached the kept system sound";
  Click(L"btn_start");
  ASSERT_TRUE(pumpUntil([&] { return Recording(); }));
  EXPECT_EQ(Height(L"wnd_speaker"), 138);
  EXPECT_EQ(Height(L"wnd_mic"), 138);
  EXPECT_EQ(Height(L"wnd_devLine"), 2);
  // The waveforms draw the sources' audio as it comes, which a loaded
  // machine brings late: the pictures are taken once both show some of it,
  // and looked at again until they move.
  const auto drawn = [](const std::vector<unsigned long>& area) {
    return std::any_of(area.begin(), area.end(), [&](unsigned long pixel) { return pixel != area.front(); });
  };
  std::vector<unsigned long> speaker1, mic1;
  ASSERT_TRUE(pumpUntil(
      [&] {
        speaker1 = ScreenArea(L"wave_speaker");
        mic1 = ScreenArea(L"wave_mic");
        return drawn(speaker1) && drawn(mic1);
      },
      kAudioWaitMs))
      << "the waveforms show none of the sources' audio";
  EXPECT_TRUE(pumpUntil([&] { return ScreenArea(L"wave_speaker") != speaker1; }, kAudioWaitMs))
      << "the system sound's waveform moves";
  EXPECT_TRUE(pumpUntil([&] { return ScreenArea(L"wave_mic") != mic1; }, kAudioWaitMs))
      << "the microphone's waveform moves";
  // A second more of both tones in the file before the drag.
  pumpFor(1000);

  // The system-sound slider dragged to its left end mutes that source.
  auto* bar = static_cast<SSliderBar*>(Element(L"bar_speak"));
  ASSERT_NE(bar, nullptr);
  const RECT rc = bar->GetWindowRect();
  POINT thumb = ScreenPoint(L"bar_speak", (rc.right - rc.left) / 2);
  Drag(thumb, {thumb.x - (rc.right - rc.left), thumb.y});
  // Where the mute and the unmute fall in the file, by the recording's
  // own clock, which the file follows: a loaded machine brings the
  // sources' audio some time after the click.
  const double mutedAt = Bll().GetRecorder().GetElapsedMs() / 1000.0;
  EXPECT_EQ(bar->GetValue(), 0);
  EXPECT_EQ(Bll().GetOutput().output_speaker_volume, 0.0);
  EXPECT_TRUE(HasSkin(L"btn_speak", L"md_btn_volume_speakerMuted"));
  pumpFor(2000);
  const double unmutedAt = Bll().GetRecorder().GetElapsedMs() / 1000.0;
  Click(L"btn_speak");
  EXPECT_EQ(bar->GetValue(), 100) << "the mute button brings it back at 100";
  EXPECT_TRUE(HasSkin(L"btn_speak", L"md_btn_volume_speakerNormal"));
  pumpFor(1500);
  Click(L"btn_stop");
  ASSERT_TRUE(pumpUntil([&] { return !Recording(); }));
  pumpFor(500);
  EXPECT_EQ(Page(), 0);

  const audio_test::DecodedFile file = OnlyFile();
  ASSERT_TRUE(file.ok) << file.error;
  const int rate = file.rate;
  auto window = [&](double from, double to) {
    return std::vector<short>(file.mono.begin() + static_cast<long>(from * rate),
                              file.mono.begin() + static_cast<long>(to * rate));
  };
  ASSERT_GT(file.duration, 5.0);
  // Before the drag both tones, while muted only the microphone's, each
  // taken 0.3 s clear of the commands' moments.
  std::printf("[ figures ] muted from %.3f s to %.3f s of a %.3f-s file\n", mutedAt, unmutedAt, file.duration);
  ASSERT_GT(mutedAt, 0.6);
  ASSERT_LT(mutedAt + 0.9, unmutedAt);
  const auto before = window(0.2, mutedAt - 0.3), muted = window(mutedAt + 0.3, unmutedAt - 0.3);
  EXPECT_GT(audio_test::ToneAmplitude(before, rate, 440), 1000);
  EXPECT_GT(audio_test::ToneAmplitude(before, rate, 660), 1000);
  // Where the file has the system sound silent, by 100-ms windows: what a
  // failure below is measured against.
  const auto silentFrom = [&](double from, double step) {
    double t = from;
    while (t > 0.1 && t + 0.1 < file.duration && audio_test::ToneAmplitude(window(t, t + 0.1), rate, 440) < 300)
      t += step;
    return t;
  };
  const double middle = (mutedAt + unmutedAt) / 2;
  EXPECT_LT(audio_test::ToneAmplitude(muted, rate, 440), 300)
      << "the system sound is silenced; the file has it silent from about " << silentFrom(middle, -0.1) << " s to "
      << silentFrom(middle, 0.1) << " s";
  EXPECT_GT(audio_test::ToneAmplitude(muted, rate, 660), 1000);
}

// The window manager runs before the program's windows come, as on a
// user's desktop.
class WaveformsOnDesktop : public Waveforms {
 protected:
  void SetUp() override {
    desktop = std::make_unique<ScopedDesktop>(false);
    Waveforms::SetUp();
  }
  void TearDown() override {
    speakerTone.reset();
    micTone.reset();
    Waveforms::TearDown();
    desktop.reset();
  }
  SCtrlAudio* Wave(const wchar_t* name) { return dynamic_cast<SCtrlAudio*>(Element(name)); }
  // The floating window's elapsed time; empty without the window.
  std::wstring FlowTime() {
    SDlgFlow* flow = Main().GetFlowWindow();
    SStatic* time = flow ? flow->FindChildByName2<SStatic>(L"flow_time") : nullptr;
    return time ? std::wstring(time->GetText(true).c_str()) : std::wstring();
  }
  // Pixels of the element's screen area that differ from its top-left
  // corner (the background): the waveform's drawn part.
  size_t LitPixels(const wchar_t* name) {
    const std::vector<unsigned long> area = ScreenArea(name);
    size_t lit = 0;
    for (unsigned long pixel : area) lit += pixel != area.front();
    return lit;
  }
  // Both tones playing and a recording running, its waveforms drawn.
  void RecordWithBothWaveformsShown() {
    ASSERT_TRUE(desktop->running()) << "openbox runs";
    ASSERT_TRUE(sink->Loaded() && mic->Loaded());
    Bll().GetOutput().output_mic_name = L"appmic";
    Bll().GetOutput().output_mic_id = L"appmic";
    Bll().GetOutput().output_device = 2;
    Main().RefreshVolumeState(Bll().GetOutput());
    speakerTone = std::make_unique<audio_test::TonePlayer>("speakers", 440, 0.5);
    micTone = std::make_unique<audio_test::TonePlayer>("appmicsink", 660, 0.5);
    ASSERT_TRUE(speakerTone->Started() && micTone->Started());
    speaker = Wave(L"wave_speaker");
    microphone = Wave(L"wave_mic");
    ASSERT_TRUE(speaker && microphone);
    ASSERT_TRUE(KeptSystemSoundHeard()) << "the tone never reached the kept system sound";
    Click(L"btn_start");
    ASSERT_TRUE(pumpUntil([&] { return Recording(); }));
    // The history fills from the right, a column every 50 ms: shown early,
    // only a part of the width is drawn.
    ASSERT_TRUE(pumpUntil([&] { return speaker->GetConvertCount() > 3 && microphone->GetConvertCount() > 3; }));
    pumpFor(300);
  }
  std::unique_ptr<ScopedDesktop> desktop;
  std::unique_ptr<audio_test::TonePlayer> speakerTone, micTone;
  SCtrlAudio* speaker = nullptr;
  SCtrlAudio* microphone = nullptr;
};

TEST_F(WaveformsOnDesktop, AMinimisedWindowPaintsNoWaveformAndShowsTheCurrentOneWhenRestored) {
  ASSERT_NO_FATAL_FAILURE(RecordWithBothWaveformsShown());
  const size_t litBefore = LitPixels(L"wave_speaker");
  ASSERT_GT(litBefore, 0u) << "the waveform shows while the window is up";

  // Minimised by the window manager, as its button or a task bar does.
  Display* d = userDisplay();
  const ::Window xid = Win32XWindowOf(Hwnd());
  XIconifyWindow(d, xid, DefaultScreen(d));
  XSync(d, False);
  ASSERT_TRUE(pumpUntil([&] { return IsIconic(Hwnd()) != FALSE; }));
  pumpFor(200);
  const int speakerShown = speaker->GetConvertCount(), micShown = microphone->GetConvertCount();
  const auto speakerPicture = speaker->Wave().GetImage(), micPicture = microphone->Wave().GetImage();
  const std::wstring timeAway = TextOf(L"txt_time");
  const int ticksAway = Main().TimerTicks();
  ASSERT_TRUE(Main().GetFlowWindow() && IsWindowVisible(Main().GetFlowWindow()->GetHwnd()))
      << "the floating window shows while recording";
  const std::wstring flowAway = FlowTime();
  pumpFor(2000);
  EXPECT_TRUE(Recording());
  EXPECT_EQ(TextOf(L"txt_time"), timeAway) << "the elapsed time is not laid out while minimised";
  EXPECT_EQ(Main().TimerTicks(), ticksAway) << "a timer of the main window fired while minimised";
  EXPECT_FALSE(Main().ElapsedTimerRunning());
  EXPECT_GT(FlowTime(), flowAway) << "the floating window's time goes on, on its own clock";
  EXPECT_EQ(speaker->GetConvertCount(), speakerShown) << "no picture is painted while minimised";
  EXPECT_EQ(microphone->GetConvertCount(), micShown);
  EXPECT_TRUE(speaker->Wave().GetImage() == speakerPicture) << "no picture is drawn while minimised";
  EXPECT_TRUE(microphone->Wave().GetImage() == micPicture);
  EXPECT_FALSE(speaker->IsRepainting());
  EXPECT_FALSE(Main().IsWavePaceRunning()) << "no repaint tick runs while minimised";

  // Restored: the history went on while minimised, and the picture painted
  // holds it (two seconds more of columns than before).
  XMapWindow(d, xid);
  XSync(d, False);
  ASSERT_TRUE(pumpUntil([&] { return !IsIconic(Hwnd()) && IsWindowVisible(Hwnd()); }));
  ASSERT_TRUE(pumpUntil([&] { return speaker->GetConvertCount() > speakerShown; }));
  ASSERT_TRUE(waitViewable(Hwnd()));
  pumpFor(300);
  EXPECT_TRUE(speaker->IsRepainting());
  EXPECT_TRUE(Main().IsWavePaceRunning()) << "the repaint tick runs again once restored";
  EXPECT_TRUE(Main().ElapsedTimerRunning()) << "the elapsed-time timer runs again once restored";
  EXPECT_GT(TextOf(L"txt_time"), timeAway) << "the elapsed time is current once restored";
  EXPECT_TRUE(microphone->Wave().GetImage() != micPicture) << "drawn again once restored";
  const size_t litAfter = LitPixels(L"wave_speaker");
  EXPECT_GT(litAfter, litBefore + litBefore / 4) << "the restored window shows the waveform of the time it was away";
  Click(L"btn_stop");
  ASSERT_TRUE(pumpUntil([&] { return !Recording(); }));
  EXPECT_TRUE(pumpUntil([&] { return !Main().IsWavePaceRunning(); })) << "no repaint tick runs once the waveforms stop";
}

// Minimised, the main window's timer runs only while the list of
// recordings waits to be saved: a recording that ends while another
// program holds the database is saved once it is free, the window still
// minimised, and the timer stops then.
TEST_F(WaveformsOnDesktop, AListSaveThatMeetsALockWhileMinimisedIsRetriedOnceFree) {
  ASSERT_NO_FATAL_FAILURE(RecordWithBothWaveformsShown());
  LockingProcess other(WideToUtf8(GetFileListDbPath()));
  ASSERT_TRUE(other.Locked());
  Display* d = userDisplay();
  XIconifyWindow(d, Win32XWindowOf(Hwnd()), DefaultScreen(d));
  XSync(d, False);
  ASSERT_TRUE(pumpUntil([&] { return IsIconic(Hwnd()) != FALSE; }));
  EXPECT_TRUE(pumpUntil([&] { return !Main().ElapsedTimerRunning(); })) << "minimised, nothing waits to be saved";

  Main().OnStop();
  ASSERT_TRUE(pumpUntil([&] { return !Recording(); }, 15000));
  CAdpaterFilelist& list = CAdpaterFilelist::Instance();
  auto waits = [&] { return !list.StoreIdle() || (list.GetStore() && list.GetStore()->HasPendingWork()); };
  ASSERT_TRUE(pumpUntil([&] { return list.StoreIdle() && waits(); }, 15000)) << "the save met the lock";
  EXPECT_TRUE(Main().ElapsedTimerRunning()) << "the timer retries the save";
  other.Release();
  EXPECT_TRUE(pumpUntil([&] { return !waits(); }, 15000)) << "saved once free";
  EXPECT_TRUE(IsIconic(Hwnd()));
  EXPECT_TRUE(pumpUntil([&] { return !Main().ElapsedTimerRunning(); })) << "nothing waits any more";
  XMapWindow(d, Win32XWindowOf(Hwnd()));
  XSync(d, False);
}

// The waveforms take the recorder's own audio: while both sources record
// and both waveforms move, the sound server serves the recorder's two
// capture streams and no more.
TEST_F(WaveformsOnDesktop, TheWaveformsShowTheRecordersOwnAudioWithoutStreamsOfTheirOwn) {
  // Counted by device: the test's microphone is a remapped source, which
  // reads its master through a capture stream of the server's own, and the
  // system sound's stream may be open before the start, kept for it.
  ASSERT_NO_FATAL_FAILURE(RecordWithBothWaveformsShown());
  const auto streamsOf = [](const std::string& source) {
    int streams = 0;
    for (const auto& [index, of] : audio_test::SourceOutputs()) streams += of == source ? 1 : 0;
    return streams;
  };
  EXPECT_EQ(streamsOf("speakers.monitor"), 1) << "the system sound is captured once, by the recorder";
  EXPECT_EQ(streamsOf("appmic"), 1) << "the microphone is captured once, by the recorder";
  EXPECT_GT(LitPixels(L"wave_speaker"), 0u);
  EXPECT_GT(LitPixels(L"wave_mic"), 0u);
  Click(L"btn_stop");
  ASSERT_TRUE(pumpUntil([&] { return !Recording(); }));
}

// Each new picture is shown by moving the pixels shown and painting the
// new columns: what the screen then shows is what a repaint of the whole
// waveform shows.
TEST_F(WaveformsOnDesktop, MovedWaveformsShowWhatAWholeRepaintShows) {
  ASSERT_NO_FATAL_FAILURE(RecordWithBothWaveformsShown());
  const int scrolled = speaker->GetScrollCount();
  // A steady tone draws every column alike, and any column shows right
  // wherever it lands: the system sound's level steps up and down instead.
  for (int i = 0; i < 6; ++i) {
    speakerTone.reset();
    speakerTone = std::make_unique<audio_test::TonePlayer>("speakers", 440, i % 2 ? 0.5 : 0.12);
    ASSERT_TRUE(speakerTone->Started());
    pumpFor(300);
  }
  EXPECT_GT(speaker->GetScrollCount(), scrolled) << "new pictures are shown by moving the pixels";
  EXPECT_GT(microphone->GetScrollCount(), 0);
  // A tick that moves a picture paints its new columns within it: the move
  // and the paint reach the server together, with no pass of the loop
  // between them.
  ASSERT_TRUE(pumpUntil([&] {
    const int before = speaker->GetScrollCount();
    Main().OnWavePaceTick();
    if (speaker->GetScrollCount() == before) return false;
    RECT waiting{};
    EXPECT_FALSE(GetUpdateRect(Hwnd(), &waiting, FALSE)) << "the new columns wait for a paint of their own";
    return true;
  }));

  // Held, the pictures stand still once the last moved one is painted.
  speaker->SetHold(true);
  microphone->SetHold(true);
  int converted = -1;
  ASSERT_TRUE(pumpUntil([&] {
    const int now = speaker->GetConvertCount() + microphone->GetConvertCount();
    const bool still = now == converted;
    converted = now;
    pumpFor(300);
    return still;
  }));
  ASSERT_TRUE(waitViewable(Hwnd()));
  const std::vector<unsigned long> speakerMoved = ScreenArea(L"wave_speaker"), micMoved = ScreenArea(L"wave_mic");
  ASSERT_GT(LitPixels(L"wave_speaker"), 0u);
  speaker->Invalidate();
  microphone->Invalidate();
  pumpFor(300);
  ASSERT_TRUE(waitViewable(Hwnd()));
  EXPECT_TRUE(ScreenArea(L"wave_speaker") == speakerMoved) << "the moved picture differs from the whole one";
  EXPECT_TRUE(ScreenArea(L"wave_mic") == micMoved) << "the moved picture differs from the whole one";
  speaker->SetHold(false);
  microphone->SetHold(false);
  Click(L"btn_stop");
  ASSERT_TRUE(pumpUntil([&] { return !Recording(); }));
}

// Another program's window laid over the whole main window: nothing of
// it shows, so nothing is drawn or painted, as when minimised; uncovered,
// it shows the waveform of the time it was covered at once.
TEST_F(WaveformsOnDesktop, AFullyCoveredWindowPaintsNoWaveformAndShowsTheCurrentOneWhenUncovered) {
  ASSERT_NO_FATAL_FAILURE(RecordWithBothWaveformsShown());
  const size_t litBefore = LitPixels(L"wave_speaker");
  ASSERT_GT(litBefore, 0u) << "the waveform shows while the window is up";

  RECT screen{};
  GetWindowRect(Hwnd(), &screen);
  InflateRect(&screen, 30, 30);
  CoveringWindow cover;
  cover.Place(screen);
  ASSERT_TRUE(pumpUntil([&] { return Win32IsWindowCovered(Hwnd()) != FALSE; }));
  pumpFor(200);
  const int speakerShown = speaker->GetConvertCount(), micShown = microphone->GetConvertCount();
  const auto speakerPicture = speaker->Wave().GetImage(), micPicture = microphone->Wave().GetImage();
  const std::wstring timeAway = TextOf(L"txt_time");
  const int ticksAway = Main().TimerTicks();
  pumpFor(2000);
  EXPECT_TRUE(Recording());
  EXPECT_FALSE(IsIconic(Hwnd()));
  EXPECT_EQ(Main().TimerTicks(), ticksAway) << "a timer of the main window fired while covered";
  EXPECT_FALSE(Main().ElapsedTimerRunning());
  EXPECT_EQ(speaker->GetConvertCount(), speakerShown) << "no picture is painted while covered";
  EXPECT_EQ(microphone->GetConvertCount(), micShown);
  EXPECT_TRUE(speaker->Wave().GetImage() == speakerPicture) << "no picture is drawn while covered";
  EXPECT_TRUE(microphone->Wave().GetImage() == micPicture);
  EXPECT_FALSE(speaker->IsRepainting());
  EXPECT_FALSE(microphone->IsRepainting());
  EXPECT_FALSE(Main().IsWavePaceRunning()) << "no repaint tick runs while covered";

  // Uncovered: drawn and painted again, with the two seconds of levels
  // that came while covered.
  cover.Remove();
  ASSERT_TRUE(pumpUntil([&] { return !Win32IsWindowCovered(Hwnd()); }));
  ASSERT_TRUE(pumpUntil([&] { return speaker->GetConvertCount() > speakerShown; }, 1000)) << "painted at once";
  pumpFor(300);
  EXPECT_TRUE(speaker->IsRepainting());
  EXPECT_TRUE(Main().IsWavePaceRunning()) << "the repaint tick runs again once uncovered";
  EXPECT_TRUE(Main().ElapsedTimerRunning()) << "the elapsed-time timer runs again once uncovered";
  EXPECT_GT(TextOf(L"txt_time"), timeAway) << "the elapsed time is current once uncovered";
  EXPECT_TRUE(microphone->Wave().GetImage() != micPicture) << "drawn again once uncovered";
  const size_t litAfter = LitPixels(L"wave_speaker");
  EXPECT_GT(litAfter, litBefore + litBefore / 4)
      << "the uncovered window shows the waveform of the time it was covered";
  Click(L"btn_stop");
  ASSERT_TRUE(pumpUntil([&] { return !Recording(); }));
}

}  // namespace
