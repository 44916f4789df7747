// The program as the desktop sees it, as its own process: a start without
// a display says so and leaves the next start free; its windows name the
// program (WM_CLASS, WM_CLIENT_MACHINE) and offer every size of its icon;
// its tray tip is the framework's own, on the screen above a tray at the
// bottom edge, with the Chinese of its text drawn outside a Chinese locale.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <utility>

#include "desktop_session.h"
#include "program_process.h"
#include "gdi/gdi.h"
#include "win32/windows.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include <X11/Xutil.h>

namespace {

using namespace program_process;

std::string ProgramPath() { return WideToUtf8(std::wstring(GetExeDir().c_str())) + "/quorvale"; }

std::string Xprop(::Window xid, const std::vector<std::string>& properties) {
  // -len: xprop otherwise shows only the first 256 KiB of a property.
  test_support::Command command;
  command.args = {"xprop", "-len", "4000000", "-id", std::to_string(xid)};
  command.args.insert(command.args.end(), properties.begin(), properties.end());
  command.err = test_support::Stream::ToOutput();
  return test_support::Run(command).out;
}

// The picture sizes of an .ico file, from its directory (0 stands for 256).
std::set<int> IcoSizes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<int> sizes;
  if (file.size() < 6) return sizes;
  const int count = static_cast<unsigned char>(file[4]) | static_cast<unsigned char>(file[5]) << 8;
  for (int i = 0; i < count && 6 + 16 * i + 16 <= static_cast<int>(file.size()); ++i) {
    const int width = static_cast<unsigned char>(file[6 + 16 * i]);
    sizes.insert(width == 0 ? 256 : width);
  }
  return sizes;
}

class DesktopCitizen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(userDisplay(), nullptr) << "these tests need an X display";
    vanishingWindowsAllowed_.emplace();
  }
  void TearDown() override { vanishingWindowsAllowed_.reset(); }
  std::optional<VanishingWindowsAllowed> vanishingWindowsAllowed_;
};

TEST_F(DesktopCitizen, AStartWithoutADisplaySaysSoEndsAndLeavesTheNextStartFree) {
  const std::string log = std::string(std::getenv("HOME")) + "/no-display.log";
  struct Case {
    const char* what;
    std::vector<std::string> env;  // arguments of env(1) before the program
  };
  const Case cases[] = {
      {"DISPLAY unset", {"-u", "DISPLAY"}},
      {"a display nobody serves", {"DISPLAY=:987"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.env;
    args.push_back(ProgramPath());
    Program headless("/usr/bin/env", args, {}, log);
    ASSERT_TRUE(headless.Started());
    // It must end by itself, soon, and not as a success.
    ASSERT_TRUE(WaitFor([&] { return !headless.Alive(); }, 20000)) << "it runs on without windows";
    EXPECT_FALSE(headless.EndedCleanly()) << headless.HowItEnded();
    EXPECT_NE(headless.HowItEnded().find("exit code"), std::string::npos) << headless.HowItEnded();
    // Said first and alone: no other part's complaint before it or after.
    const std::string said = headless.Log();
    EXPECT_NE(said.find("no display"), std::string::npos) << said;
    EXPECT_EQ(said.rfind("quorvale: ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  // The instance lock was never taken: the next start shows its window.
  Program program;
  ASSERT_TRUE(program.Started());
  EXPECT_TRUE(MainWindowUp(program));
  EXPECT_TRUE(program.Alive());
}

TEST_F(DesktopCitizen, WindowsNameTheProgramTheirMachineAndEverySizeOfTheIcon) {
  Program program;
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(MainWindowUp(program));
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  for (const char* title : {kMainTitle, kFlowTitle}) {
    SCOPED_TRACE(title);
    const Geometry window = Find(title, 1);
    ASSERT_TRUE(window.found);
    const std::string props = Xprop(window.xid, {"WM_CLASS", "WM_CLIENT_MACHINE", "_NET_WM_PID"});
    EXPECT_NE(props.find("WM_CLASS(STRING) = \"quorvale\", \"Quorvale\""), std::string::npos) << props;
    EXPECT_NE(props.find("WM_CLIENT_MACHINE(STRING) = \"" + std::string(host) + "\""), std::string::npos) << props;
    EXPECT_TRUE(std::regex_search(props, std::regex("_NET_WM_PID\\(CARDINAL\\) = [0-9]+"))) << props;
  }
  // Every picture of the logo's icon file, 256 px included.
  const std::set<int> expected = IcoSizes(WideToUtf8(std::wstring(GetExeDir().c_str())) + "/res/ICON/ICON_LOGO.ico");
  ASSERT_TRUE(expected.count(256) && expected.count(16)) << "the icon file holds 16 to 256 px";
  const std::string icons = Xprop(Find(kMainTitle).xid, {"_NET_WM_ICON"});
  std::set<int> offered;
  const std::regex size("Icon \\(([0-9]+) x ([0-9]+)\\)");
  for (auto it = std::sregex_iterator(icons.begin(), icons.end(), size); it != std::sregex_iterator(); ++it) {
    EXPECT_EQ((*it)[1], (*it)[2]);
    offered.insert(std::stoi((*it)[1]));
  }
  EXPECT_EQ(offered, expected);

  // A second start still finds this one by its window class and title (the
  // class now lives beside WM_CLASS), brings it up and ends with 0.
  Program second;
  EXPECT_TRUE(second.EndsCleanly(20000)) << second.HowItEnded();
  EXPECT_TRUE(program.Alive());
}

// Entries of a folder whose names are "quorvale" in any case.
std::vector<std::string> ProgramFoldersIn(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "quorvale" || lower == "webkitgtk") found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST_F(DesktopCitizen, TheWebEngineKeepsItsFilesInTheProgramsOwnFolders) {
  const std::string data = std::getenv("XDG_DATA_HOME"), cache = std::getenv("XDG_CACHE_HOME");
  {
    Program program;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(MainWindowUp(program));
    // The web engine is up with the main window (its advertising view).
    Sleep(2000);
    program.Signal(SIGTERM);
    EXPECT_TRUE(program.EndsCleanly(20000)) << program.HowItEnded();
  }
  // One data folder and one cache folder, both "Quorvale": no second one
  // that differs only in case, and none named after the engine.
  EXPECT_EQ(ProgramFoldersIn(data), std::vector<std::string>{"Quorvale"});
  const std::vector<std::string> cached = ProgramFoldersIn(cache);
  EXPECT_TRUE(cached.empty() || cached == std::vector<std::string>{"Quorvale"}) << cached.front();
}

// Every folder and file below `folder`, itself included, with its
// permission bits: "0700 d <path>" lines.
std::vector<std::pair<int, std::string>> ModesBelow(const std::string& folder) {
  std::vector<std::pair<int, std::string>> found;
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) return found;
  auto add = [&](const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
      found.emplace_back(static_cast<int>(st.st_mode & 07777), (S_ISDIR(st.st_mode) ? "d " : "f ") + path.string());
  };
  add(folder);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) add(entry.path());
  return found;
}

// Under the usual umask of 022, what the program makes of its own (data,
// settings, logs, the registry's store) is private: folders 0700, files
// 0600. Data, settings and cache folders an older version left open to
// others are closed at the start, and the log says so.
TEST_F(DesktopCitizen, TheProgramsOwnFoldersAndFilesArePrivate) {
  const std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/Quorvale";
  const std::string config = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Quorvale";
  const std::string cache = std::string(std::getenv("XDG_CACHE_HOME")) + "/Quorvale";
  const std::string log = std::string(std::getenv("HOME")) + "/private-folders.log";
  for (const std::string& folder : {data, config, cache}) {
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  }
  const mode_t before = ::umask(022);
  {
    Program program(log);
    ::umask(before);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(MainWindowUp(program)) << program.Log();
    program.Signal(SIGTERM);
    EXPECT_TRUE(program.EndsCleanly(20000)) << program.HowItEnded();
  }
  std::string listed;
  int files = 0;
  for (const std::string& folder : {data, config, cache})
    for (const auto& [mode, what] : ModesBelow(folder)) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "%04o", mode);
      listed += std::string(octal) + " " + what + "\n";
      const bool isFolder = what[0] == 'd';
      files += isFolder ? 0 : 1;
      EXPECT_EQ(mode, isFolder ? 0700 : 0600) << what;
    }
  std::printf("the program's own folders and files:\n%s", listed.c_str());
  // The settings, the list of recordings, the timer tasks and their log.
  for (const char* name :
       {"config-more.ini", "data-file-list.db", "data-timer-tasks.xml", "logger-timer-exception.log"})
    EXPECT_NE(listed.find("f " + data + "/" + name + "\n"), std::string::npos) << name << " was not made:\n" << listed;
  EXPECT_GE(files, 5) << listed;
  std::ifstream in(log);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::pair<const char*, std::string> closed[] = {{"data", data}, {"settings", config}};
  for (const auto& [what, folder] : closed)
    EXPECT_NE(said.find("the " + std::string(what) + " folder " + folder + " was open to other users (mode 755)"),
              std::string::npos)
        << said;
}

// Dark pixels of a w x h picture given by `pixel` (RGB).
template <class F>
std::vector<bool> Ink(int w, int h, F pixel) {
  std::vector<bool> ink(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned long rgb = pixel(x, y);
      const int luminance = static_cast<int>(((rgb >> 16 & 0xff) * 3 + (rgb >> 8 & 0xff) * 6 + (rgb & 0xff)) / 10);
      ink[static_cast<size_t>(y) * w + x] = luminance < 110;
    }
  return ink;
}

TEST_F(DesktopCitizen, TheTrayTipIsOnTheScreenAboveABottomTrayAndDrawsItsChinese) {
  ScopedDesktop desktop(true, "bottom");
  ASSERT_TRUE(desktop.running()) << "openbox and trayer run";
  // Outside a Chinese locale, where a face chosen by the locale has no
  // Chinese: the tip's font comes from the framework's font aliases.
  Program program(ProgramPath(), {}, {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "en"}});
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(MainWindowUp(program));
  ASSERT_TRUE(WaitFor([] { return FindTrayIcon().viewable; }, 10000)) << "the icon is docked";
  const Geometry icon = FindTrayIcon();
  Display* d = userDisplay();
  const int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
  ASSERT_GT(icon.y, screenH - 40) << "the tray is at the bottom edge";

  moveMouse(icon.x + icon.width / 2, icon.y + icon.height / 2);
  ASSERT_TRUE(WaitFor([] { return Find("oriel tooltip", 1).viewable; }, 5000)) << "the framework's tip shows";
  Sleep(300);
  const Geometry tip = Find("oriel tooltip", 1);
  EXPECT_GE(tip.x, 0);
  EXPECT_GE(tip.y, 0);
  EXPECT_LE(tip.x + tip.width, screenW);
  EXPECT_LE(tip.y + tip.height, icon.y) << "above the tray's panel, not under it or below the screen";

  // The text as the same font draws it, on the tip's background: its ink
  // must lie in the tip (boxes for missing glyphs would not match).
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  LOGFONTW face{};
  face.lfHeight = -12;
  face.lfWeight = FW_NORMAL;
  face.lfCharSet = DEFAULT_CHARSET;
  wcscpy(face.lfFaceName, L"微软雅黑");
  HFONT font = CreateFontIndirectW(&face);
  HGDIOBJ oldFont = SelectObject(memory, font);
  const std::wstring text = L"Velmora电脑录音软件";
  RECT extent{0, 0, 500, 0};
  DrawTextW(memory, text.c_str(), -1, &extent, DT_CALCRECT | DT_WORDBREAK);
  const int refW = extent.right, refH = extent.bottom;
  ASSERT_GT(refW, 40);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = refW;
  info.bmiHeader.biHeight = -refH;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  RECT all{0, 0, refW, refH};
  HBRUSH background = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
  FillRect(memory, &all, background);
  SetBkMode(memory, TRANSPARENT);
  DrawTextW(memory, text.c_str(), -1, &all, DT_WORDBREAK);
  GdiFlush();
  const auto* reference = static_cast<const uint32_t*>(bits);
  const std::vector<bool> refInk = Ink(refW, refH, [&](int x, int y) { return reference[y * refW + x] & 0xFFFFFF; });
  SelectObject(memory, oldBitmap);
  SelectObject(memory, oldFont);
  DeleteObject(bitmap);
  DeleteObject(font);
  DeleteObject(background);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // The Chinese half of the reference has ink of its own: the font covers it.
  int chineseInk = 0;
  for (int y = 0; y < refH; ++y)
    for (int x = refW / 2; x < refW; ++x) chineseInk += refInk[static_cast<size_t>(y) * refW + x];
  ASSERT_GT(chineseInk, 60) << "the reference draws the Chinese";

  const std::vector<bool> tipInk =
      Ink(tip.width, tip.height, [&](int x, int y) { return screenPixel(tip.x + x, tip.y + y); });
  // The best placement of the reference inside the tip (the frame aside).
  double best = 0;
  for (int dy = 0; dy + refH <= tip.height; ++dy)
    for (int dx = 0; dx + refW <= tip.width; ++dx) {
      int both = 0, either = 0;
      for (int y = 0; y < refH; ++y)
        for (int x = 0; x < refW; ++x) {
          const bool r = refInk[static_cast<size_t>(y) * refW + x];
          const bool t = tipInk[static_cast<size_t>(y + dy) * tip.width + x + dx];
          both += r && t;
          either += r || t;
        }
      if (either > 0) best = std::max(best, static_cast<double>(both) / either);
    }
  EXPECT_GT(best, 0.8) << "the tip's text matches the reference drawing (" << tip.width << " x " << tip.height
                       << ", text " << refW << " x " << refH << ")";
}

}  // namespace
