// The system sound kept open for the start key: while the main window or
// the floating window shows and the settings record system sound, the
// program holds a capture stream of the speakers' monitor, seen from the
// sound server's side; minimised, hidden to the tray, with the microphone
// alone chosen, or at the exit, it holds none.
#include <sstream>
#include <string>

#include "base/FileIni.h"
#include "logic/DataFiles.h"
#include "support/audio/pulse_tools_helper.h"
#include "app_fixture.h"

namespace {

// The test server's speakers, whose monitor the system sound records.
constexpr const char* kMonitor = "speakers.monitor";
// A stream opens or closes within this, even on a loaded machine, where
// each look at the server's streams may take a second.
constexpr int kStreamWaitMs = 60000;

// The server's index of the speakers' monitor, looked up once: the sink
// stays for the whole run.
int MonitorIndex() {
  static int index = -1;
  if (index >= 0) return index;
  std::istringstream lines(audio_test::Pactl({"list", "short", "sources"}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    int at = -1;
    std::string name;
    if (fields >> at >> name && name == kMonitor) index = at;
  }
  return index;
}

// The capture streams of the speakers' monitor: one call of the server's
// tool a look, which a loaded machine makes slow enough.
int MonitorStreams() {
  int streams = 0;
  std::istringstream lines(audio_test::Pactl({"list", "short", "source-outputs"}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    int index = -1, source = -1;
    if (fields >> index >> source && source >= 0 && source == MonitorIndex()) ++streams;
  }
  return streams;
}

// Pumps the program's loop until the speakers' monitor has `streams`
// capture streams.
::testing::AssertionResult MonitorStreamsBecome(int streams) {
  if (pumpUntil([streams] { return MonitorStreams() == streams; }, kStreamWaitMs)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << MonitorStreams() << " capture streams of " << kMonitor << ", not " << streams;
}

// Pumps the loop for a while, and fails at the first look at the speakers'
// monitor that finds other than `streams`: that a stream does not come or
// go is seen only over time. A stream the program opens or closes by
// mistake shows within it on a machine that is not loaded.
::testing::AssertionResult MonitorStreamsStay(int streams) {
  if (!pumpUntil([streams] { return MonitorStreams() != streams; }, 1500)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << MonitorStreams() << " capture streams of " << kMonitor << ", not " << streams;
}

// The speaker the settings name: the default output's placeholder, as a
// new user's settings have it, or the test server's sink by its id.
struct Speaker {
  const char* label;
  const wchar_t* name;
  const wchar_t* id;
};

class KeptSystemSound : public AppTest, public ::testing::WithParamInterface<Speaker> {
 protected:
  // Settings of system sound and microphone (the default), on the
  // parameter's speaker, written before the program starts.
  void SetUp() override {
    {
      CFileIni ini;
      ini.SetFile(GetOutputIniPath().c_str());
      ini.SetSection(L"OUTPUT");
      ini.WriteInt(L"output_device", 2);
      ini.WriteString(L"output_speaker_name", GetParam().name);
      ini.WriteString(L"output_speaker_id", GetParam().id);
    }
    AppTest::SetUp();
  }
  HWND Flow() { return Main().GetFlowWindow()->GetHwnd(); }
};

TEST_P(KeptSystemSound, WhileAWindowShowsAndNoLongerOnceNoneDoes) {
  ASSERT_TRUE(IsWindowVisible(Flow())) << "the floating window shows from the start";
  ASSERT_TRUE(MonitorStreamsBecome(1)) << "both windows show";

  // Either window alone keeps it.
  Main().ShowFloatingWindow(false);
  EXPECT_TRUE(MonitorStreamsStay(1)) << "the main window shows";
  SendMessageW(Hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(IsIconic(Hwnd()));
  EXPECT_TRUE(MonitorStreamsBecome(0)) << "minimised, with the floating window hidden";
  Main().ShowFloatingWindow(true);
  EXPECT_TRUE(MonitorStreamsBecome(1)) << "the floating window shows";
  Main().ShowFloatingWindow(false);
  EXPECT_TRUE(MonitorStreamsBecome(0)) << "the floating window hidden again";

  // Restored, then hidden as the tray icon hides it.
  ShowWindow(Hwnd(), SW_RESTORE);
  ASSERT_FALSE(IsIconic(Hwnd()));
  EXPECT_TRUE(MonitorStreamsBecome(1)) << "restored";
  ShowWindow(Hwnd(), SW_HIDE);
  EXPECT_TRUE(MonitorStreamsBecome(0)) << "hidden to the tray";
  ShowWindow(Hwnd(), SW_SHOW);
  EXPECT_TRUE(MonitorStreamsBecome(1)) << "shown from the tray";

  // The exit lets it go before anything is taken down.
  Main().ExitApp();
  EXPECT_TRUE(MonitorStreamsBecome(0)) << "the program exits";
}

// The source chosen in the window decides while it shows: the microphone
// alone keeps nothing, the system sound alone or with the microphone keeps
// its device.
TEST_P(KeptSystemSound, FollowsTheSourcesChosenInTheWindow) {
  ASSERT_TRUE(MonitorStreamsBecome(1));
  Click(L"rb_mic", 8);
  ASSERT_EQ(Bll().GetOutput().output_device, 0);
  EXPECT_TRUE(MonitorStreamsBecome(0)) << "the microphone alone";
  // Both windows hidden, then one shown anew: still nothing.
  Main().ShowFloatingWindow(false);
  ShowWindow(Hwnd(), SW_HIDE);
  ShowWindow(Hwnd(), SW_SHOW);
  ASSERT_TRUE(waitViewable(Hwnd()));
  EXPECT_TRUE(MonitorStreamsStay(0)) << "shown again with the microphone alone";
  Click(L"rb_speaker", 8);
  ASSERT_EQ(Bll().GetOutput().output_device, 1);
  EXPECT_TRUE(MonitorStreamsBecome(1)) << "the system sound alone";
  Click(L"rb_mix", 8);
  ASSERT_EQ(Bll().GetOutput().output_device, 2);
  EXPECT_TRUE(MonitorStreamsStay(1)) << "both sources";
}

INSTANTIATE_TEST_SUITE_P(Speakers, KeptSystemSound,
                         ::testing::Values(Speaker{"DefaultOutput", L"__device_out_default", L""},
                                           Speaker{"NamedSink", L"speakers", L"speakers"}),
                         [](const ::testing::TestParamInfo<Speaker>& info) { return std::string(info.param.label); });

}  // namespace
