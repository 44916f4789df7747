// The program installed as a user installs it: `cmake --install` of this
// build into a fresh prefix, the launcher valid for desktop-file-validate,
// its icons at every size, and the installed program started from the
// prefix, loading its modules and resources from there, with an autostart
// entry that names it and its icon.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "app_fixture.h"
#include "base/FileIni.h"
#include "logic/DataFiles.h"
#include "program_process.h"

namespace {

using namespace program_process;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A PNG's width and height from its header, or (0, 0).
std::pair<int, int> PngSize(const std::string& path) {
  const std::string png = ReadFile(path);
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be = [&](size_t at) {
    return static_cast<unsigned char>(png[at]) << 24 | static_cast<unsigned char>(png[at + 1]) << 16 |
           static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]);
  };
  return {be(16), be(20)};
}

TEST(Install, TheInstalledProgramStartsFromItsPrefixWithItsLauncherIconsAndAutostart) {
  ASSERT_NE(userDisplay(), nullptr) << "this test needs an X display";
  const VanishingWindowsAllowed vanishingWindowsAllowed;
  const std::string prefix = std::string(std::getenv("HOME")) + "/prefix with space";
  int status = -1;
  const std::string installed = RunCommand({"cmake", "--install", QUORVALE_BUILD_DIR, "--prefix", prefix}, &status);
  ASSERT_EQ(status, 0) << installed;

  // The launcher: valid, naming the installed program and its icon.
  const std::string launcher = prefix + "/share/applications/quorvale.desktop";
  EXPECT_EQ(RunCommand({"desktop-file-validate", launcher}, &status), "");
  EXPECT_EQ(status, 0);
  const std::string entry = ReadFile(launcher);
  EXPECT_NE(entry.find("\nExec=\"" + prefix + "/bin/quorvale\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=quorvale\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nStartupWMClass=Quorvale\n"), std::string::npos) << entry;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string icon =
        prefix + "/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/quorvale.png";
    EXPECT_EQ(PngSize(icon), std::make_pair(size, size)) << icon;
  }
  EXPECT_TRUE(std::filesystem::exists(prefix + "/share/icons/hicolor/scalable/apps/quorvale.svg"));

  // Start at logon on: the installed program writes its autostart entry.
  {
    std::filesystem::create_directories(std::filesystem::path(WideToUtf8(GetMoreIniPath())).parent_path());
    CFileIni ini;
    ini.SetFile(GetMoreIniPath().c_str());
    ini.SetSection(L"Common");
    ASSERT_TRUE(ini.WriteInt(L"common_auto_open", 1));
  }
  Program program(prefix + "/bin/quorvale", {}, {});
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(MainWindowUp(program));
  // The process is the installed program, with its modules from the prefix.
  const std::string props = RunCommand({"xprop", "-id", std::to_string(Find(kMainTitle).xid), "_NET_WM_PID"});
  std::smatch pid;
  ASSERT_TRUE(std::regex_search(props, pid, std::regex("= ([0-9]+)"))) << props;
  const std::string folder = prefix + "/lib/quorvale";
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + pid[1].str() + "/exe").string(), folder + "/quorvale");
  const std::string maps = ReadFile("/proc/" + pid[1].str() + "/maps");
  for (const char* module : {"/render-cairo.so", "/imgdecoder-pixbuf.so", "/libquorvale-gdi.so", "/libTrevalin.so"})
    EXPECT_NE(maps.find(folder + module), std::string::npos) << module << " from the prefix";
  EXPECT_EQ(maps.find(QUORVALE_BUILD_DIR "/bin/"), std::string::npos) << "nothing from the build folder";

  const std::string autostart = std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/Quorvale.desktop";
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(autostart); }, 5000));
  const std::string started = ReadFile(autostart);
  EXPECT_NE(started.find("\nExec=\"" + folder + "/quorvale\"\n"), std::string::npos) << started;
  EXPECT_NE(started.find("\nIcon=quorvale\n"), std::string::npos) << started;
  EXPECT_EQ(RunCommand({"desktop-file-validate", autostart}, &status), "");

  program.Signal(SIGTERM);
  EXPECT_TRUE(program.EndsCleanly(20000)) << program.HowItEnded();
}

}  // namespace
