// The program as its own process over a list of 10,000 recordings: its
// main window comes up and is painted while the rows are still being read
// (the test holds the reading at the store's gate), a recording made and
// stopped meanwhile waits for the rows instead of saving a list without
// them, and once the rows have come the list shows them, and keeps them
// all, in order and with their texts, after the recording that tops it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "base/FileIni.h"
#include "logic/DataFiles.h"
#include "logic/RecordFileStore.h"
#include "support/windows/program_recordings.h"
#include "support/audio/pulse_tools_helper.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "recording_start.h"
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace program_process;
using namespace program_recordings;
using namespace recording_start;

constexpr int kRecordings = 10000;
const char kListTitle[] = "文件列表";

// The distinct colours of a screen area, counted up to `enough`.
size_t ColoursIn(int x, int y, int width, int height, size_t enough = 64) {
  Display* d = userDisplay();
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return 0;
  std::set<unsigned long> colours;
  for (int j = 0; j < height && colours.size() < enough; ++j)
    for (int i = 0; i < width && colours.size() < enough; ++i) colours.insert(XGetPixel(image, i, j));
  XDestroyImage(image);
  return colours.size();
}

// A window that drew its layout shows its texts' and pictures' shades.
bool MainWindowPainted() {
  const Geometry main = Find(kMainTitle);
  return main.viewable && ColoursIn(main.x, main.y, main.width, main.height, 16) >= 16;
}

// Colours along the middle of the list's first row, left of the row's
// buttons: one or two (the background, a hover shade) while it holds no
// row; a recording's play button and name give many.
size_t FirstRowColours() {
  const Geometry list = Find(kListTitle);
  return list.viewable ? ColoursIn(list.x + 20, list.y + 78, 400, 1) : 0;
}

bool SameTexts(const CRecordFileInfo& a, const CRecordFileInfo& b) {
  return a.FileName == b.FileName && a.FilePath == b.FilePath && a.Duration == b.Duration && a.Size == b.Size &&
         a.Date == b.Date;
}

TEST(LongListStartup, TheWindowIsPaintedBeforeTheRowsAndTheListEndsWholeWithTheRecordingMadeMeanwhile) {
  ASSERT_NE(userDisplay(), nullptr) << "this test needs an X display";
  const VanishingWindowsAllowed vanishingWindowsAllowed;
  const std::string home = getenv("HOME");
  SeedListedRecordings(home + "/seeded", kRecordings);
  std::vector<CRecordFileInfo> seeded;
  {
    CRecordFileStore store;
    seeded = store.m_records;
  }
  ASSERT_EQ(seeded.size(), static_cast<size_t>(kRecordings));
  const std::string out = home + "/made-meanwhile";
  fs::create_directories(out);
  {
    CFileIni ini;
    ini.SetFile(GetOutputIniPath().c_str());
    ini.SetSection(L"OUTPUT");
    ini.WriteInt(L"output_device", 1);  // the system sound, where the tone plays
    ini.WriteString(L"output_dir", Utf8ToWide(out + "/").c_str());
  }
  const std::string gate = home + "/list-read-gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());

  Program program(WideToUtf8(std::wstring(GetExeDir().c_str())) + "/quorvale", {}, {{"QUORVALE_LIST_READ_GATE", gate}},
                  home + "/quorvale-stderr.log");
  ASSERT_TRUE(program.Started());
  moveMouse(5, 5);
  ASSERT_TRUE(WaitFor(MainWindowPainted, 30000)) << "no painted main window while the rows are held\n" << program.Log();

  // The list, opened by a real click on "录音列表", holds no row yet.
  const Geometry main = Find(kMainTitle);
  ClickAt(main.x + 698, main.y + 555);
  ASSERT_TRUE(WaitFor([] { return Find(kListTitle).viewable; }, 8000)) << "the list of recordings shows";
  moveMouse(5, 5);
  Sleep(500);
  EXPECT_LE(FirstRowColours(), 2u) << "the list was filled before its rows were read";

  // A recording stopped now waits for the rows: the saved list keeps them.
  const std::string made = StartRecordingInto(program, out);
  ASSERT_FALSE(made.empty()) << "no recording started";
  Sleep(1500);
  PressStartStop();
  Sleep(2000);  // its file closes, and its row waits
  EXPECT_EQ(ListedRecordings().size(), static_cast<size_t>(kRecordings))
      << "the store was written while its rows were still being read";

  // The test lets the reading go on: it must be waiting at the gate.
  const int writer = open(gate.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0) << "the rows were not read in the background";
  close(writer);
  EXPECT_TRUE(WaitFor([] { return FirstRowColours() > 8; }, 30000)) << "the rows never showed";

  program.Signal(SIGTERM);
  ASSERT_TRUE(program.EndsCleanly(60000)) << program.HowItEnded() << "\n" << program.Log();
  CRecordFileStore saved;
  ASSERT_EQ(saved.m_records.size(), seeded.size() + 1);
  EXPECT_EQ(WideToUtf8(saved.m_records[0].FilePath.c_str()), made) << "the recording made meanwhile tops the list";
  size_t differing = 0;
  for (size_t i = 0; i < seeded.size(); ++i)
    if (!SameTexts(saved.m_records[i + 1], seeded[i]) && differing++ < 3)
      ADD_FAILURE() << "row " << i + 1 << " is " << WideToUtf8(saved.m_records[i + 1].FilePath.c_str()) << ", was "
                    << WideToUtf8(seeded[i].FilePath.c_str());
  EXPECT_EQ(differing, 0u);
  fs::remove(gate);
}

}  // namespace
