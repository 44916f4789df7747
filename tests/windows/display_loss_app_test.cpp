// The program as its own process on an X server of its own, with a page
// shown in its web engine (whose toolkit holds an X connection of its own)
// and a recording running, when that server dies: it finishes the
// recording (a whole file, listed), saves its settings, its timer tasks and
// its list, says why in its log and ends with code 0.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/online/local_server.h"
#include "base/CodePage.h"
#include "base/UrlCoding.h"
#include "support/audio/decoded_file_helper.h"
#include "logic/DataFiles.h"
#include "engine_footprint.h"
#include "support/windows/program_recordings.h"
#include "support/audio/pulse_tools_helper.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "recording_start.h"

namespace {

namespace fs = std::filesystem;
using namespace program_process;
using namespace program_recordings;

std::vector<std::string> ListedPaths() {
  std::vector<std::string> paths;
  for (const auto& row : ListedRecordings()) paths.push_back(row.first);
  return paths;
}

bool MapsHold(pid_t pid, const std::string& name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  return text.find(name) != std::string::npos;
}

TEST(DisplayLoss, TheProgramFinishesTheRecordingSavesAndEndsCleanly) {
  auto server = std::make_unique<PrivateXServer>(96, 1280, 1024);
  ASSERT_FALSE(server->name().empty()) << "Xvfb did not start";
  const std::string dir = WideToUtf8(std::wstring(GetDataDir().c_str())) + "display-loss";
  fs::create_directories(dir);
  recording_start::SeedOutput(5, recording_start::kSystemSound, dir);  // m4a: fragmented until it is finished
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());

  // The advertisement on, from a local server: its page starts the engine.
  online_test::LocalServer pages;
  ASSERT_TRUE(pages.running());
  const std::string page = "<html><body onload=\"fetch('/echo?ad=loaded')\"></body></html>";
  std::ofstream(dir + "-product.ini") << "[product]\nad_enabled=1\nservice_url="
                                      << pages.url("/html/" + UrlEncode(page, false) + "/") << "\n";

  const std::string log = dir + "-stderr.log";
  Program program(WideToUtf8(std::wstring(GetExeDir().c_str())) + "/quorvale", {},
                  {{"DISPLAY", server->name()}, {"QUORVALE_PRODUCT_INI", dir + "-product.ini"}}, log);
  ASSERT_TRUE(program.Started());
  Display* d = XOpenDisplay(server->name().c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_FALSE(recording_start::StartRecordingInto(program, dir, d).empty()) << "no recording started";
  XCloseDisplay(d);
  ASSERT_TRUE(MapsHold(program.Pid(), "webengine-webkitgtk")) << "the web engine is not loaded";
  ASSERT_TRUE(WaitFor([&] {
    for (const online_test::RecordedRequest& r : pages.requests())
      if (r.path.find("/echo?ad=loaded") != std::string::npos) return true;
    return false;
  })) << "the page did not load\n"
      << program.Log();
  // Both connections are there to lose: the program's and the toolkit's.
  ASSERT_EQ(engine_footprint::XConnectionsOf(program.Pid()), 2);
  Sleep(3000);
  // Saved only at the end: gone now, back after it.
  for (const std::wstring& file : {GetOutputIniPath(), GetMoreIniPath(), GetTimerXmlPath()})
    fs::remove(WideToUtf8(file));

  server.reset();  // the X server dies
  EXPECT_TRUE(program.EndsCleanly(30000)) << program.HowItEnded() << "\n" << program.Log();
  const std::string text = program.Log();
  EXPECT_NE(text.find("lost the X connection"), std::string::npos) << text;
  EXPECT_NE(text.find("the session ends"), std::string::npos) << text;

  for (const std::wstring& file : {GetOutputIniPath(), GetMoreIniPath(), GetTimerXmlPath()})
    EXPECT_TRUE(fs::exists(WideToUtf8(file))) << WideToUtf8(file) << " was not saved";
  std::vector<std::string> recordings;
  for (const std::string& file : FilesIn(dir))
    if (file.size() > 4 && file.substr(file.size() - 4) == ".m4a") recordings.push_back(file);
  ASSERT_EQ(recordings.size(), 1u);
  const std::vector<std::string> listed = ListedPaths();
  EXPECT_NE(std::find(listed.begin(), listed.end(), recordings[0]), listed.end()) << recordings[0] << " not listed";
  // Whole for an independent reader: no decoder error, and the three
  // seconds and more it recorded.
  const test_support::Result check =
      test_support::Run({"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", recordings[0], "-f", "null", "-"});
  ASSERT_TRUE(check.started) << check.Explain();
  EXPECT_TRUE(check.Succeeded()) << check.Explain();
  EXPECT_TRUE(check.out.empty() && check.err.empty()) << check.out << check.err;
  const audio_test::DecodedFile decoded = audio_test::DecodeFile(recordings[0]);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_GT(decoded.duration, 2.8);
}

}  // namespace
