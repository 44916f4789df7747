// Special folders from the XDG folders, operating-system facts, the
// processor signature, disk identities, the screen hook and WM_COPYDATA.
#include <stdlib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "base/SysInfo.h"
#include "support/Process.h"
#include "win32/windows.h"

namespace {

// The test runs in a fresh home: point the XDG variables at known folders.
class SpecialFolders : public ::testing::Test {
 protected:
  // HOME must be set, as a std::string cannot be built from a null pointer. Both XDG variables are
  // set anew before each test, which also restores the one that a test below removes. The cfg
  // folder has to exist because a test writes user-dirs.dirs into it.
  void SetUp() override {
    home_ = std::string(getenv("HOME"));
    setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ + "/cfg").c_str(), 1);
    std::filesystem::create_directories(home_ + "/cfg");
  }
  // A file left behind would redirect the folders of the next test, which expects the defaults.
  void TearDown() override { std::filesystem::remove(home_ + "/cfg/user-dirs.dirs"); }
  std::wstring W(const std::string& s) { return Utf8ToWStringRet(s); }
  std::string home_;
};

TEST_F(SpecialFolders, FolderTable) {
  const struct {
    int csidl;
    // Paths from GetPath end in a slash, so the profile folder is the home folder plus "/" and not
    // an empty addition.
    std::string expected;  // relative to the home folder; "" for none
  } cases[] = {
      {CSIDL_COMMON_APPDATA, "/data/"},
      {CSIDL_APPDATA, "/data/"},
      {CSIDL_DESKTOP, "/Desktop/"},
      {CSIDL_DESKTOPDIRECTORY, "/Desktop/"},
      {CSIDL_MYMUSIC, "/Music/"},
      {CSIDL_MYPICTURES, "/Pictures/"},
      {CSIDL_MYVIDEO, "/Videos/"},
      {CSIDL_PERSONAL, "/Documents/"},
      {CSIDL_PROGRAMS, "/data/applications/"},
      {CSIDL_FONTS, "/data/fonts/"},
      {CSIDL_STARTUP, "/cfg/autostart/"},
      {CSIDL_PROFILE, "/"},
  };
  for (const auto& c : cases) {
    std::wstring path;
    CSysSpecialFolder::GetPath(path, c.csidl);
    EXPECT_EQ(path, W(home_ + c.expected)) << c.csidl;
    EXPECT_EQ(path.find(L'\\'), std::wstring::npos);
  }
  for (int none : {CSIDL_FAVORITES, CSIDL_RECENT, CSIDL_WINDOWS, CSIDL_PROGRAM_FILES, 9999}) {
    // The old text shows that an unknown or unsupported folder clears the output instead of
    // leaving it alone.
    std::wstring path = L"stale";
    CSysSpecialFolder::GetPath(path, none);
    EXPECT_EQ(path, L"") << none;
  }
  EXPECT_EQ(CSysSpecialFolder::GetCommonAppData(), W(home_ + "/data/"));
  // Unlike the other folders, the downloads folder comes without a slash at its end.
  EXPECT_EQ(CSysSpecialFolder::GetDownloadsFolder(), W(home_ + "/Downloads"));
}

TEST_F(SpecialFolders, UserDirsFileIsFollowed) {
  // The stream is a temporary that is destroyed at the end of this statement, so the file is
  // flushed and closed before the first folder is asked for.
  std::ofstream(home_ + "/cfg/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                               << "XDG_MUSIC_DIR=\"$HOME/音乐\"\n"
                                               << "XDG_DOWNLOAD_DIR=\"/srv/dl/\"\n"
                                               << "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n";
  EXPECT_EQ(CSysSpecialFolder::GetMyMusic(), W(home_ + "/音乐/"));
  EXPECT_EQ(CSysSpecialFolder::GetDesktop(), W(home_ + "/桌面/"));
  // The slash at the end of the entry is removed here, while the music and desktop entries above
  // gain one.
  EXPECT_EQ(CSysSpecialFolder::GetDownloadsFolder(), L"/srv/dl");
  EXPECT_EQ(CSysSpecialFolder::GetMyPictures(), W(home_ + "/Pictures/"));  // not listed
}

// The special folders and the program's own folder helpers name the same
// folders whatever the environment holds: a home with a trailing slash, a
// relative home (ignored, as the passwd entry then counts) or none at all.
TEST_F(SpecialFolders, AgreeWithTheProgramsFolders) {
  std::filesystem::create_directories(home_ + "/cfg");
  // With XDG_DATA_HOME set, the data folder would not depend on HOME, and the loop would prove
  // nothing about it.
  unsetenv("XDG_DATA_HOME");
  // The element type is spelled out because a list that mixes string literals and nullptr has no
  // single type to deduce.
  for (const char* home : std::initializer_list<const char*>{"<home>/", "relative/home", nullptr}) {
    if (!home) {
      unsetenv("HOME");
    } else {
      std::string value = home;
      // The marker "<home>" is six characters long, so substr(6) leaves the "/" that follows it,
      // and the value becomes the real home with a slash at its end.
      if (value.rfind("<home>", 0) == 0) value = home_ + value.substr(6);
      setenv("HOME", value.c_str(), 1);
    }
    const std::wstring data = std::wstring(GetCommonAppDataPath().c_str()) + L"/";
    // Two empty answers would agree with each other, so the reference value is checked first.
    ASSERT_NE(data, L"/") << (home ? home : "no HOME");
    EXPECT_EQ(CSysSpecialFolder::GetCommonAppData(), data) << (home ? home : "no HOME");
    EXPECT_EQ(CSysSpecialFolder::GetAppData(), data) << (home ? home : "no HOME");
    EXPECT_EQ(CSysSpecialFolder::GetMyMusic(), std::wstring(GetCommonMusicPath().c_str()) + L"/")
        << (home ? home : "no HOME");
    EXPECT_EQ(CSysSpecialFolder::GetDesktop(), GetDesktopDir() + L"/") << (home ? home : "no HOME");
  }
  // The next SetUp reads HOME again and would build its folders on whatever the loop left there.
  setenv("HOME", home_.c_str(), 1);
}

TEST(SysInfo, OperatingSystemFromUname) {
  struct utsname info {};
  ASSERT_EQ(uname(&info), 0);
  EXPECT_EQ(CSysInfo::GetOSName(), Utf8ToWStringRet(std::string(info.sysname) + " " + info.release));
  EXPECT_EQ(CSysInfo::GetOSBits(), 64);  // the project builds for x86-64 only
  EXPECT_TRUE(CSysInfo::Is64BitOS());
  EXPECT_EQ(CSysInfo::GetProcessBits(), 64);
}

// What a command prints, its last newline removed.
std::string CommandOutput(const std::vector<std::string>& args) {
  std::string out = test_support::Run(args).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST(SysInfo, VersionAndMachineRecordsAreTheKernels) {
  struct utsname info {};
  ASSERT_EQ(uname(&info), 0);
  unsigned major = 0, minor = 0, build = 0;
  // Two numbers are enough, as a release such as 6.9-rc1 has no third one; build then keeps its
  // initial 0. A release such as 6.8.0-45 gives 6, 8 and 0.
  ASSERT_GE(std::sscanf(info.release, "%u.%u.%u", &major, &minor, &build), 2) << info.release;

  OSVERSIONINFOEXW version;
  // The filler makes any field that the call leaves unwritten stand out, and it also means that
  // the call must set the size field itself.
  std::memset(&version, 0xAB, sizeof version);
  ASSERT_TRUE(CSysInfo::GetVersionInfo(version));
  EXPECT_EQ(version.dwOSVersionInfoSize, sizeof(OSVERSIONINFOEXW));
  EXPECT_EQ(version.dwMajorVersion, major);
  EXPECT_EQ(version.dwMinorVersion, minor);
  EXPECT_EQ(version.dwBuildNumber, build);
  EXPECT_EQ(version.dwPlatformId, 0u);  // not Windows
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // More text may follow the system name and release.
  EXPECT_EQ(
      std::wstring(version.szCSDVersion).rfind(Utf8ToWStringRet(std::string(info.sysname) + " " + info.release), 0),
      0u);

  OSVERSIONINFOEXW wrongSize{};
  // A size that does not fit the structure must be refused with a status other than 0.
  wrongSize.dwOSVersionInfoSize = 12;
  EXPECT_NE(RtlGetVersion(&wrongSize), 0);

  SYSTEM_INFO machine;
  std::memset(&machine, 0xAB, sizeof machine);
  CSysInfo::GetNativeInfo(machine);
  EXPECT_EQ(std::string(info.machine), "x86_64");  // the project builds for x86-64 only
  EXPECT_EQ(machine.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  EXPECT_EQ(std::to_string(machine.dwNumberOfProcessors),
            CommandOutput({"nproc", "--all"}));  // the machine's, not this process's share
  EXPECT_EQ(std::to_string(machine.dwPageSize), CommandOutput({"getconf", "PAGESIZE"}));
  EXPECT_LT(machine.lpMinimumApplicationAddress, machine.lpMaximumApplicationAddress);
}

TEST(SysInfo, NoWindowsReleaseCheckSaysYes) {
  const struct {
    const char* name;
    bool (*check)();
  } checks[] = {{"IsWin10", CSysInfo::IsWin10},           {"IsWin8", CSysInfo::IsWin8},
                {"IsWin81", CSysInfo::IsWin81},           {"IsWin7", CSysInfo::IsWin7},
                {"IsWinXP", CSysInfo::IsWinXP},           {"IsWinXPx64", CSysInfo::IsWinXPx64},
                {"IsServer2003", CSysInfo::IsServer2003}, {"IsServer2003R2", CSysInfo::IsServer2003R2},
                {"IsServer2008", CSysInfo::IsServer2008}, {"IsServer2008R2", CSysInfo::IsServer2008R2}};
  // The table carries each function's name because the pointers alone would not tell which check
  // failed.
  for (const auto& c : checks) EXPECT_FALSE(c.check()) << c.name;
}

// The disk lsblk names under the file system mounted at `path`, or "" when
// that file system is not on a disk.
std::string DiskUnder(const std::string& path) {
  // findmnt looks up the file system that holds the path, so the path need not be a mount point.
  // Sources such as proc have no /dev/ prefix and give the empty answer.
  const std::string source = CommandOutput({"findmnt", "-no", "SOURCE", "--target", path});
  if (source.rfind("/dev/", 0) != 0) return "";
  // A partition names its disk; a whole disk names nothing.
  const std::string parent = CommandOutput({"lsblk", "-ndo", "PKNAME", source});
  // For /dev/sda2 the parent is sda; /dev/sda itself has no parent, so its own name is asked for
  // instead.
  return parent.empty() ? CommandOutput({"lsblk", "-ndo", "NAME", source}) : parent;
}

TEST(HardDisks, MountPointsMapToTheDiskLsblkNames) {
  const std::vector<std::string> disks = CHardDiskInfo::PhysicalDisks();
  // The error text carries the source line at which the call failed, so an edit that moves those
  // lines in getPhysicalDriveFromPartitionLetter means changing 216 and 199 here too.
  const struct {
    std::string path;
    std::string line;  // the failure's line number in the last error, for -1
  } cases[] = {{"/", ""}, {"/usr/bin", ""}, {"/proc", "216"}, {"/no/such/folder", "199"}};
  for (const auto& c : cases) {
    CHardDiskInfo info;
    const int index = info.getPhysicalDriveFromPartitionLetter(c.path);
    // An empty name is not expected among the disks, so the search ends at disks.end() and -1 is
    // wanted. The same happens when lsblk names a device that PhysicalDisks does not list.
    std::string want = c.line.empty() ? DiskUnder(c.path) : "";
    const auto at = std::find(disks.begin(), disks.end(), want);
    if (at == disks.end()) {
      EXPECT_EQ(index, -1) << c.path;
      const std::wstring error = info.getLastError();
      EXPECT_EQ(error.rfind(L"Err:CreateFile,CHardDiskInfo::getPhysicalDriveFromPartitionLetter,", 0), 0u) << c.path;
      if (!c.line.empty()) {
        EXPECT_NE(error.find(L"," + Utf8ToWStringRet(c.line) + L","), std::wstring::npos) << c.path;
      }
    } else {
      // The result is a position in PhysicalDisks, counted from 0.
      EXPECT_EQ(index, at - disks.begin()) << c.path << " on " << want;
      // The overload for wide strings must agree with the narrow one.
      EXPECT_EQ(info.getPhysicalDriveFromPartitionLetter(Utf8ToWStringRet(c.path)), index) << c.path;
    }
  }
  CHardDiskInfo info;
  EXPECT_EQ(info.getPhysicalDriveFromPartitionLetter(std::string()), -1);

  // The system disk is the root's.
  const int root = info.getPhysicalDriveFromPartitionLetter(std::string("/"));
  CHardDiskRecord system, byIndex;
  // The root may lie on no disk at all, as in some containers; the call must then fail, and there
  // is no record to compare.
  EXPECT_EQ(info.getSystemHDInfo(system), root >= 0);
  if (root >= 0) {
    ASSERT_TRUE(info.getHDInfoByIndex(root, byIndex));
    EXPECT_EQ(system.product, byIndex.product);
    EXPECT_EQ(system.serial, byIndex.serial);
  }
}

TEST(SysInfo, ScreenSizeComesFromTheDisplayHook) {
  // The start values of -1 show that a failed call sets both sizes to 0, here because no provider
  // is installed yet.
  int w = -1, h = -1;
  EXPECT_FALSE(CSysInfo::GetScreenSize(w, h));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  base::SetScreenSizeProvider([](int& width, int& height) {
    width = 1920;
    height = 1080;
    return true;
  });
  EXPECT_TRUE(CSysInfo::GetScreenSize(w, h));
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
  // This provider writes a width and then reports failure; the 5 must not reach the caller.
  base::SetScreenSizeProvider([](int& width, int&) {
    width = 5;
    return false;
  });
  EXPECT_FALSE(CSysInfo::GetScreenSize(w, h));
  EXPECT_EQ(w, 0);
  // The provider is global to the process, so it is removed before later tests run.
  base::SetScreenSizeProvider(nullptr);
}

TEST(Cpuid, SignatureIsEdxThenEaxOfLeafOne) {
  uint32_t regs[4];
  CCPUID::cpuid1(regs);
  std::wstring id = CCPUID::getCpuId();
  ASSERT_EQ(id.size(), 16u);
  for (wchar_t c : id) EXPECT_TRUE(std::iswxdigit(c) && !std::iswlower(c)) << int(c);
  // The registers are stored in the order EAX, EBX, ECX, EDX. The first eight digits are therefore
  // regs[3] and the last eight regs[0], each padded with zeros to reach 16 digits in total.
  EXPECT_EQ(std::stoul(id.substr(0, 8), nullptr, 16), regs[3]);
  EXPECT_EQ(std::stoul(id.substr(8), nullptr, 16), regs[0]);
  uint32_t leaf0[4] = {};
  CCPUID::cpuidEx(0, 0, leaf0);
  EXPECT_GE(leaf0[0], 1u);  // the highest leaf, so leaf 1 exists
  // Without an output array the call has nowhere to write, and the test passes if it simply
  // returns.
  CCPUID::cpuidEx(0, 0, nullptr);
}

TEST(HardDisks, ListingMatchesSysfs) {
  CHardDiskInfo info;
  std::vector<std::string> disks = CHardDiskInfo::PhysicalDisks();
  EXPECT_EQ(info.getAllHDInfo(), !disks.empty());
  // The kept list stops at 16 records: with 20 disks it holds 16, although PhysicalDisks still
  // names 20.
  EXPECT_EQ(info.disks().size(), std::min<size_t>(disks.size(), 16));
  for (size_t i = 0; i < info.disks().size(); ++i) {
    CHardDiskRecord direct;
    // The kept records follow the order of PhysicalDisks, so the same index names the same disk in
    // both.
    ASSERT_TRUE(info.getHDInfo(L"/dev/" + Utf8ToWStringRet(disks[i]), direct));
    EXPECT_EQ(direct.product, info.disks()[i].product);
    EXPECT_EQ(direct.serial, info.disks()[i].serial);
  }
  CHardDiskRecord none;
  // A failed lookup must clear the record, or a caller could take an earlier disk's data for this
  // one.
  none.vendor = L"stale";
  EXPECT_FALSE(info.getHDInfo(L"/dev/no-such-disk", none));
  EXPECT_EQ(none.vendor, L"");
  EXPECT_EQ(std::wstring(info.getLastError()).rfind(L"Err:CreateFile,CHardDiskInfo::getHDInfo", 0), 0u);
  EXPECT_FALSE(info.getHDInfo(L"../../etc", none));
  // The number of disks is one past the last valid index.
  EXPECT_FALSE(info.getHDInfoByIndex(static_cast<int>(disks.size()), none));
}

LRESULT CALLBACK CopyDataReceiver(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    auto* record = reinterpret_cast<COPYDATASTRUCT*>(lp);
    auto* seen = reinterpret_cast<std::string*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The bytes are copied at once because lpData is valid only while the message is being
    // handled. The explicit length keeps zeros inside the data and needs none at the end.
    seen->assign(static_cast<const char*>(record->lpData), record->cbData);
    // This answer decides whether the sender reports success, so a dwData other than 0 would make
    // the test fail.
    return record->dwData == 0 ? 1 : 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(CopyData, SendsTheRealSizeOfTheData) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CopyDataReceiver;
  wc.lpszClassName = L"SysInfoCopyDataReceiver";
  RegisterClassW(&wc);
  // HWND_MESSAGE makes a message-only window, which is never shown but still receives messages
  // sent to it.
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  std::string seen;
  // The receiver writes through this pointer, so it must be set before the first send, and seen
  // must outlive the window.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&seen));

  const char payload[] = "twelve bytes";
  // The count of 12 leaves out the terminating zero; sizeof payload would be 13.
  EXPECT_TRUE(CSysSpecialFolder::SendCopyData(payload, 12, window));
  EXPECT_EQ(seen, "twelve bytes");
  // The overload that takes the window first must send just the three bytes asked for, not the
  // whole string.
  EXPECT_TRUE(CSysSpecialFolder::SendCopyData(window, payload, 3));
  EXPECT_EQ(seen, "twe");
  EXPECT_FALSE(CSysSpecialFolder::SendCopyData(payload, 12, nullptr));
  DestroyWindow(window);
}

}  // namespace
