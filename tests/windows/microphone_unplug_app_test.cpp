// A microphone unplugged while recording: its row shows its error mask,
// the time and the system sound go on to the end of the file.
#include <chrono>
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
#include "app_fixture.h"
#include "controls/SDlgTip.h"
#include "modal_script.h"

namespace {

using namespace ORIEL;

class Unplug : public AppTest {
 protected:
  void SetUp() override {
    plugged = std::make_unique<audio_test::ScopedModule>("module-null-source source_name=appplug description=appplug");
    oldDefault = audio_test::Pactl({"get-default-source"});
    audio_test::Pactl({"set-default-source", "appplug"});
    AppTest::SetUp();
    const std::string folder = std::string(getenv("HOME")) + "/录音/unplug";
    if (program.MainWindow()) Bll().GetOutput().output_dir = Utf8ToWide(folder);
  }
  void TearDown() override {
    AppTest::TearDown();
    plugged.reset();
    if (!oldDefault.empty()) audio_test::Pactl({"set-default-source", oldDefault});
  }
  std::unique_ptr<audio_test::ScopedModule> plugged;
  std::string oldDefault;
};

TEST_F(Unplug, TheMicrophonesMaskShowsAndTheRecordingGoesOn) {
  ASSERT_TRUE(plugged->Loaded());
  Bll().GetOutput().output_mic_name = L"appplug";
  Bll().GetOutput().output_mic_id = L"appplug";
  Bll().GetOutput().output_device = 2;
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  Click(L"btn_start");
  ASSERT_TRUE(pumpUntil([&] { return Recording(); }));
  pumpFor(1500);
  ORIEL::SWindow* mask = Element(L"wnd_error_mic");
  ASSERT_NE(mask, nullptr);
  EXPECT_FALSE(mask->IsVisible());
  const std::wstring timeBefore = TextOf(L"txt_time");
  plugged->Unload();
  const auto unplugged = std::chrono::steady_clock::now();
  EXPECT_TRUE(pumpUntil([&] { return mask->IsVisible() != FALSE; }, 8000)) << "the mask appears";
  std::cout << "[ mask ] after " << std::chrono::duration<double>(std::chrono::steady_clock::now() - unplugged).count()
            << " s\n";
  bool maskText = false;
  for (ORIEL::SWindow* c = mask->GetRelative(ORIEL::GSW_FIRSTCHILD); c; c = c->GetRelative(ORIEL::GSW_NEXTSIBLING))
    maskText = maskText || c->GetText() == L"当前使用的麦克风设备存在异常，请检查设备！";
  EXPECT_TRUE(maskText);
  // The recorder stands in for the lost device within its wait; the time
  // moves on after that.
  EXPECT_TRUE(pumpUntil([&] { return TextOf(L"txt_time") != timeBefore; }, 6000)) << "the time goes on";
  EXPECT_TRUE(Recording());
  Click(L"btn_stop");
  ASSERT_TRUE(pumpUntil([&] { return !Recording(); }));
  pumpFor(500);
  const std::vector<std::string> files = OutputFiles(".mp3");
  ASSERT_EQ(files.size(), 1u);
  const audio_test::DecodedFile file = audio_test::DecodeFile(files.back());
  ASSERT_TRUE(file.ok) << file.error;
  const auto tail = std::vector<short>(file.mono.end() - file.rate / 2, file.mono.end() - file.rate / 10);
  EXPECT_GT(audio_test::ToneAmplitude(tail, file.rate, 440), 1000) << "the speaker tone runs to the end";
}

// The default microphone stands for whatever capture device is the
// default: with none behind it the row says so, like a named one's.
class DefaultUnplug : public AppTest {
 protected:
  // Each test records into a folder of its own.
  void SetUp() override {
    AppTest::SetUp();
    RecordInto(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // The settings outlive the test: a system sound chosen for one is put
  // back before they are saved.
  void TearDown() override {
    if (!keptSpeaker_.first.empty()) {
      Bll().GetOutput().output_speaker_name = keptSpeaker_.first;
      Bll().GetOutput().output_speaker_id = keptSpeaker_.second;
    }
    AppTest::TearDown();
  }
  void RecordSpeakers(const std::wstring& name, const std::wstring& id) {
    keptSpeaker_ = {Bll().GetOutput().output_speaker_name, Bll().GetOutput().output_speaker_id};
    Bll().GetOutput().output_speaker_name = name;
    Bll().GetOutput().output_speaker_id = id;
  }
  bool MaskShows() {
    ORIEL::SWindow* mask = Element(L"wnd_error_mic");
    return mask && mask->IsVisible();
  }
  void StartMixedOnTheDefault() {
    Bll().GetOutput().output_mic_name = L"__device_in_default";
    Bll().GetOutput().output_mic_id = L"";
    Bll().GetOutput().output_device = 2;
    Click(L"btn_start");
    ASSERT_TRUE(pumpUntil([&] { return Recording(); }));
  }
  void StopRecording() {
    Click(L"btn_stop");
    ASSERT_TRUE(pumpUntil([&] { return !Recording(); }));
    pumpFor(300);
  }
  // Stops the recording and answers the tip its end brings up: the
  // lines it showed.
  std::vector<std::wstring> StopAndAnswerTheTip() {
    std::vector<std::wstring> lines;
    ModalScript script({[&] {
      ORIEL::SDlgTip* tip = TopDialog<ORIEL::SDlgTip>();
      if (!tip || !Shown(*tip)) return false;
      lines = ShownLines(*tip);
      ClickElement(*tip, L"btn_ok");
      return true;
    }});
    Click(L"btn_stop");
    EXPECT_TRUE(pumpUntil([&] { return script.finished(); }, 20000)) << "no tip at the recording's end";
    EXPECT_FALSE(Recording());
    return lines;
  }

 private:
  std::pair<std::wstring, std::wstring> keptSpeaker_;
};

std::string Listed(const std::vector<std::wstring>& lines) {
  std::string shown;
  for (const std::wstring& line : lines) shown += "\n  " + WideToUtf8(line);
  return shown;
}

// The recording goes on with the system sound alone, and its end says so
// under its name.
TEST_F(DefaultUnplug, NoMicrophoneAtAllShowsTheMaskAsTheRecordingStartsAndItsEndSaysSo) {
  audio_test::MicrophoneUnplugged unplugged;
  ASSERT_TRUE(unplugged.Unplugged());
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  // The window keeps the system sound open: with the tone in what it
  // holds, the recording has the tone from its key, no silence before it.
  ASSERT_TRUE(KeptSystemSoundHeard()) << "no stream kept open that hands the tone on";
  StartMixedOnTheDefault();
  EXPECT_TRUE(pumpUntil([&] { return MaskShows(); }, 3000)) << "the microphone row's mask";
  EXPECT_FALSE(Element(L"wnd_error_spkear")->IsVisible()) << "the system sound is there";
  ASSERT_TRUE(HeardSourceAudio()) << "the tone never reached the recording";
  const std::vector<std::wstring> lines = StopAndAnswerTheTip();
  ASSERT_EQ(lines.size(), 2u) << Listed(lines);
  EXPECT_EQ(lines[0].rfind(L"录音“", 0), 0u) << Listed(lines);
  EXPECT_EQ(lines[1], L"麦克风无法录制，本次录音只有系统声音。") << Listed(lines);
  EXPECT_EQ(OutputFiles(".mp3").size(), 1u) << "the system sound's recording is not kept";
}

// With nothing from the system sound either, no file is left: the end
// says both why the microphone is not in it and that nothing was recorded.
TEST_F(DefaultUnplug, NoMicrophoneAndNothingFromTheSystemSoundLeavesNoFileAndTheEndSaysBoth) {
  if (audio_test::ServerIsPipeWire()) GTEST_SKIP() << audio_test::kNotQuietFromTheStart;
  audio_test::QuietSink quiet("quiet_sink", "quiet");
  ASSERT_TRUE(quiet.Loaded());
  RecordSpeakers(L"quiet", L"quiet_sink");
  audio_test::MicrophoneUnplugged unplugged;
  ASSERT_TRUE(unplugged.Unplugged());
  StartMixedOnTheDefault();
  EXPECT_TRUE(pumpUntil([&] { return MaskShows(); }, 3000)) << "the microphone row's mask";
  pumpFor(1000);
  const std::vector<std::wstring> lines = StopAndAnswerTheTip();
  ASSERT_EQ(lines.size(), 2u) << Listed(lines);
  EXPECT_EQ(lines[1], L"麦克风无法录制，本次录音只有系统声音。 这次录音没有录到任何声音，没有留下文件。")
      << Listed(lines);
  EXPECT_TRUE(OutputFiles(".mp3").empty()) << "a file of silence is left";
}

TEST_F(DefaultUnplug, TheLastMicrophoneUnpluggedMidRecordingShowsTheMask) {
  StartMixedOnTheDefault();
  pumpFor(1500);
  EXPECT_FALSE(MaskShows());
  audio_test::MicrophoneUnplugged unplugged;
  ASSERT_TRUE(unplugged.Unplugged());
  const auto at = std::chrono::steady_clock::now();
  EXPECT_TRUE(pumpUntil([&] { return MaskShows(); }, 8000)) << "the mask appears";
  std::cout << "[ mask ] after " << std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count()
            << " s\n";
  StopRecording();
}

}  // namespace
