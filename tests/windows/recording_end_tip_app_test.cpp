// The program as its own process telling the user, at a recording's end,
// what became of its files: one tip, within the screen with its buttons,
// over the list of recordings, taking the lines of the recordings that end
// while it is up rather than opening another; and, for an output folder
// removed under a recording, where the recording is now.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "base/FileIni.h"
#include "logic/DataFiles.h"
#include "support/OtherUser.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/windows/program_recordings.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "recording_start.h"
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace program_process;
using namespace program_recordings;
using namespace recording_start;

constexpr char kTipTitle[] = "提示";
constexpr char kListTitle[] = "文件列表";
constexpr char kTipSays[] = "the tip about a recording says:";

std::string DataDir() { return WideToUtf8(std::wstring(GetDataDir().c_str())); }

// The lines of the last tip the log tells of; empty when none was told.
std::vector<std::string> LastTipLines(const std::string& log) {
  std::vector<std::string> lines;
  const size_t at = log.rfind(kTipSays);
  if (at == std::string::npos) return lines;
  std::istringstream in(log.substr(at + sizeof kTipSays - 1));
  std::string line;
  std::getline(in, line);  // the rest of the heading's line
  while (std::getline(in, line) && line.rfind("  ", 0) == 0) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.substr(2));
  }
  return lines;
}

size_t TipsTold(const std::string& log) {
  size_t count = 0;
  for (size_t at = log.find(kTipSays); at != std::string::npos; at = log.find(kTipSays, at + 1)) ++count;
  return count;
}

// The viewable top-levels titled `title` on `d`, under a frame or not.
std::vector<::Window> Viewable(Display* d, const std::string& title) {
  std::vector<::Window> found;
  std::function<void(::Window, int)> walk = [&](::Window parent, int depth) {
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (test_support::WindowTitle(d, children[i]) == title && XGetWindowAttributes(d, children[i], &a) &&
          a.map_state == IsViewable)
        found.push_back(children[i]);
      if (depth > 0) walk(children[i], depth - 1);
    }
    if (children) XFree(children);
  };
  XSync(d, False);
  walk(DefaultRootWindow(d), 3);
  return found;
}

// Where `xid`'s top-level (its frame, under a window manager) stands among
// the root's children, bottom first; -1 when it is not found.
int StackingIndex(Display* d, ::Window xid) {
  ::Window top = xid;
  for (;;) {
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, top, &root, &up, &children, &count)) return -1;
    if (children) XFree(children);
    if (up == root || up == 0) break;
    top = up;
  }
  ::Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &up, &children, &count)) return -1;
  int index = -1;
  for (unsigned i = 0; i < count; ++i)
    if (children[i] == top) index = static_cast<int>(i);
  if (children) XFree(children);
  return index;
}

void ClickOn(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
  Sleep(150);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// The output folder removed under a recording: the recording is put back
// where it was, and the tip says so, with the path where it is.
TEST(RecordingEndTip, AnOutputFolderRemovedTipNamesWhereTheRecordingIs) {
  ASSERT_NE(userDisplay(), nullptr) << "this test needs an X display";
  fs::remove(WideToUtf8(GetFileListDbPath()));
  const std::string dir = DataDir() + "tip-removed-folder";
  fs::remove_all(dir);
  fs::create_directories(dir);
  SeedOutput(1, kSystemSound, dir);  // wav
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  Program program(DataDir() + "tip-removed-folder.log");
  ASSERT_TRUE(program.Started());
  const std::string file = StartRecordingInto(program, dir);
  ASSERT_FALSE(file.empty()) << "no recording started";
  Sleep(2000);
  fs::remove_all(dir);
  ASSERT_TRUE(WaitFor([] { return Find(kTipTitle).viewable; }, 20000)) << "no tip\n" << program.Log();
  ASSERT_TRUE(WaitFor([&] { return TipsTold(program.Log()) > 0; }, 5000)) << program.Log();

  const std::vector<std::string> lines = LastTipLines(program.Log());
  const std::string said = "输出目录已被删除，录音已保存回原处：";
  std::string where;
  for (const std::string& line : lines)
    if (line.rfind(said, 0) == 0) where = line.substr(said.size());
  ASSERT_FALSE(where.empty()) << "the tip does not say where the recording is:" << Lines(lines);
  EXPECT_TRUE(fs::exists(where) && fs::equivalent(where, file)) << where << " against " << file;
  const audio_test::DecodedFile decoded = audio_test::DecodeFile(where);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_GT(decoded.duration, 1.5);
  program.Kill();
  fs::remove_all(dir);
}

// A recording split every second into a folder where another user takes
// every new name away: each of its 25 parts is kept in the data folder and
// told of. On a screen too low for 25 lines the tip stays inside it, its
// buttons too, over the list of recordings; two more recordings ending
// while it is up add to it, and it is still one tip. OK ends it.
TEST(RecordingEndTip, TwentyFivePartsKeptElsewhereMakeOneTipOnTheScreenOverTheList) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  constexpr int kWidth = 1024, kHeight = 640;
  PrivateXServer server(96, kWidth, kHeight);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  Display* d = XOpenDisplay(server.name().c_str());
  ASSERT_NE(d, nullptr);
  struct Close {
    Display* d;
    ~Close() { XCloseDisplay(d); }
  } close{d};
  // The program's windows come and go while the tree is read.
  VanishingWindowsAllowed vanishing(d);
  fs::remove(WideToUtf8(GetFileListDbPath()));
  char pattern[] = "/tmp/tip-parts-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string home = pattern;
  struct Remove {
    std::string path;
    ~Remove() { fs::remove_all(path); }
  } remove{home};
  ASSERT_EQ(chmod(home.c_str(), 0711), 0);
  const std::string shared = home + "/shared";
  ASSERT_TRUE(test_support::MakeSharedFolder(shared, test_support::kSharedFolderKinds[0]));
  const std::string his = home + "/his.txt";
  std::ofstream(his) << "his";
  const std::string kept = DataDir() + "kept-recordings/";
  fs::remove_all(kept);
  const auto keptCount = [&] { return fs::exists(kept) ? FilesIn(kept).size() : 0u; };

  SStringW data;
  std::wstring why;
  ASSERT_TRUE(PrepareDataDir(data, why)) << WideToUtf8(why);
  SeedOutput(0, kSystemSound, shared);  // mp3
  {
    CFileIni ini;
    ini.SetFile(GetOutputIniPath().c_str());
    ini.SetSection(L"OUTPUT");
    ini.WriteInt(L"output_open_split", 1);
    ini.WriteInt(L"output_split_time", 1000);
  }
  test_support::NameTakingUser other(test_support::kOtherUser, shared, ".mp3", his);
  ASSERT_TRUE(other.Start());
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  Program program(WideToUtf8(std::wstring(GetExeDir().c_str())) + "/quorvale", {}, {{"DISPLAY", server.name()}},
                  home + "/stderr.log");
  ASSERT_TRUE(program.Started());
  ASSERT_FALSE(StartRecordingInto(program, shared, d).empty()) << "no recording started";
  // 25 parts closed and kept (he races the program for each name, and may
  // lose one now and then: the count is of the parts he took); the stop
  // closes one more.
  ASSERT_TRUE(WaitFor([&] { return keptCount() >= 25; }, 60000)) << keptCount() << " parts kept\n" << program.Log();
  PressStartStop(d);
  ASSERT_TRUE(WaitFor([&] { return !Viewable(d, kTipTitle).empty(); }, 20000)) << "no tip\n" << program.Log();
  ASSERT_TRUE(WaitFor([&] { return !Viewable(d, kListTitle).empty(); }, 20000)) << "no list of recordings";
  const std::vector<std::string> first = LastTipLines(program.Log());
  EXPECT_GE(first.size(), 25u) << Lines(first);

  // On the screen whole, and over the list: judged once the list is up.
  const auto tipAsShown = [&](const char* when) {
    SCOPED_TRACE(when);
    const std::vector<::Window> tips = Viewable(d, kTipTitle);
    ASSERT_EQ(tips.size(), 1u) << "tips stacked";
    const std::vector<::Window> lists = Viewable(d, kListTitle);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_TRUE(WaitFor([&] { return StackingIndex(d, tips[0]) > StackingIndex(d, lists[0]); }, 5000))
        << "the list of recordings covers the tip";
    const test_support::TitledWindow tip = test_support::FindTitled(d, kTipTitle);
    EXPECT_GE(tip.x, 0);
    EXPECT_GE(tip.y, 0);
    EXPECT_LE(tip.x + tip.width, kWidth);
    EXPECT_LE(tip.y + tip.height, kHeight) << "the tip and its buttons run below the screen";
  };
  tipAsShown("after the split recording");

  // Two more recordings while the tip is up, each with a part kept.
  for (int round = 1; round <= 2; ++round) {
    const size_t told = TipsTold(program.Log());
    const size_t before = keptCount();
    PressStartStop(d);
    ASSERT_TRUE(WaitFor([&] { return keptCount() > before; }, 20000)) << "round " << round << "\n" << program.Log();
    PressStartStop(d);
    ASSERT_TRUE(WaitFor([&] { return TipsTold(program.Log()) > told; }, 20000))
        << "round " << round << " told nothing\n"
        << program.Log();
    ASSERT_TRUE(WaitFor([&] { return Viewable(d, kTipTitle).size() >= 1; }, 5000));
    tipAsShown(round == 1 ? "after one more recording" : "after two more recordings");
  }
  const std::vector<std::string> last = LastTipLines(program.Log());
  EXPECT_GT(last.size(), first.size()) << "the later recordings' lines did not join the tip";

  // OK, where the layout puts it at the left of the button row (53 high,
  // inside the window's 10 and the row's 30 of padding): a click ends it.
  const test_support::TitledWindow tip = test_support::FindTitled(d, kTipTitle);
  ClickOn(d, tip.x + 10 + 30 + 20, tip.y + tip.height - 10 - 53 / 2);
  EXPECT_TRUE(WaitFor([&] { return Viewable(d, kTipTitle).empty(); }, 10000)) << "OK cannot be reached";
  EXPECT_FALSE(Viewable(d, kListTitle).empty()) << "the list of recordings is gone";
  ASSERT_TRUE(other.Settle(15s));
  program.Kill();
}

}  // namespace
