#include "base/AppFolders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "base/PathHelpers.h"
#include "base/SingleInstance.h"
#include "support/OtherUser.h"
#include "support/Process.h"

namespace fs = std::filesystem;

namespace {

std::wstring Text(const SStringW& s) { return std::wstring(s.c_str(), s.GetLength()); }
std::wstring Env(const char* name) { return Utf8ToWStringRet(getenv(name)); }

// Every test runs with a fresh HOME and XDG folders; these tests change
// them further and put them back.
class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* value = getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(EnvironmentTest, DataFolderLiesInTheXdgDataFolder) {
  const std::wstring expected = Env("XDG_DATA_HOME") + L"/Quorvale/";
  EXPECT_EQ(Text(GetCommonAppDataPath()), Env("XDG_DATA_HOME"));
  EXPECT_EQ(Text(GetDataDir()), expected);
  EXPECT_EQ(Text(GetConfigIniPath()), expected + L"config.ini");
  EXPECT_EQ(Text(GetUserSettingIniPath()), expected + L"usersetting.ini");
  EXPECT_EQ(Text(GetDataHistoryIniPath()), expected + L"history.ini");
  EXPECT_EQ(Text(GetCookieDir()), expected + L"cookie/");
  EXPECT_EQ(Text(GetCookieFilePath()), expected + L"cookie/cookie.dat");
  // Asking creates nothing.
  EXPECT_FALSE(IsDirectory(expected));

  SStringW dataDir;
  std::wstring error;
  ASSERT_TRUE(PrepareDataDir(dataDir, error)) << WStringToUtf8Ret(error);
  EXPECT_EQ(Text(dataDir), expected);
  EXPECT_TRUE(IsDirectory(expected));
  ASSERT_TRUE(PrepareDataDir(dataDir, error));  // an existing folder is fine
}

int ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Under the usual umask the data folder, and the folders of its chain that
// were missing, are made private; one an older version left open is closed
// at the next preparation, which logs it once, and so are the program's
// settings and cache folders.
TEST_F(EnvironmentTest, DataFolderIsPrivate) {
  const mode_t umaskBefore = ::umask(022);
  std::vector<std::wstring> said;
  base::SetDebugSink([&](const std::wstring& text) { said.push_back(text); });
  const std::string home = getenv("HOME");
  const std::string share = home + "/new/share";
  setenv("XDG_DATA_HOME", share.c_str(), 1);
  SStringW dataDir;
  std::wstring error;
  ASSERT_TRUE(PrepareDataDir(dataDir, error)) << WStringToUtf8Ret(error);
  EXPECT_EQ(ModeOf(home + "/new"), 0700);
  EXPECT_EQ(ModeOf(share), 0700);
  EXPECT_EQ(ModeOf(share + "/Quorvale"), 0700);
  EXPECT_TRUE(said.empty());

  const struct {
    const char* what;
    std::string folder;
  } folders[] = {{"data folder", share + "/Quorvale"},
                 {"settings folder", std::string(getenv("XDG_CONFIG_HOME")) + "/Quorvale"},
                 {"cache folder", std::string(getenv("XDG_CACHE_HOME")) + "/Quorvale"}};
  for (const auto& f : folders) {
    fs::create_directories(f.folder);
    ASSERT_EQ(::chmod(f.folder.c_str(), 0755), 0);
  }
  ASSERT_TRUE(PrepareDataDir(dataDir, error));
  ASSERT_TRUE(PrepareDataDir(dataDir, error));
  base::SetDebugSink(nullptr);
  ::umask(umaskBefore);
  for (const auto& f : folders) {
    SCOPED_TRACE(f.what);
    EXPECT_EQ(ModeOf(f.folder), 0700);
    const std::wstring line =
        Utf8ToWStringRet(std::string(f.what) + " " + f.folder + " was open to other users (mode 755)");
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [&](const std::wstring& text) { return text.find(line) != std::wstring::npos; }),
              1)
        << "logged once";
  }
  EXPECT_EQ(said.size(), 3u);
}

TEST_F(EnvironmentTest, DataFolderFallsBackToTheHomeFolder) {
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(Text(GetDataDir()), Env("HOME") + L"/.local/share/Quorvale/");
  setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
  EXPECT_EQ(Text(GetDataDir()), Env("HOME") + L"/.local/share/Quorvale/");
}

TEST_F(EnvironmentTest, DataFolderThatCannotBeMadeIsReported) {
  const std::string blocker = std::string(getenv("HOME")) + "/blocker";
  std::ofstream(blocker) << "a file where a folder should be";
  setenv("XDG_DATA_HOME", blocker.c_str(), 1);
  SStringW dataDir = L"unchanged";
  std::wstring error;
  EXPECT_FALSE(PrepareDataDir(dataDir, error));
  EXPECT_EQ(Text(dataDir), L"unchanged");
  EXPECT_NE(error.find(Utf8ToWStringRet(blocker) + L"/Quorvale/"), std::wstring::npos) << WStringToUtf8Ret(error);
}

TEST_F(EnvironmentTest, ProgramFolderIsTheExecutablesFolder) {
  std::wstring exe;
  ASSERT_TRUE(GetModuleFilePath(exe));
  const std::wstring dir = exe.substr(0, exe.rfind(L'/'));
  EXPECT_EQ(Text(GetExeDir()), dir);
  EXPECT_EQ(Text(GetExeConfigIniPath()), dir + L"/config.ini");
  wchar_t buffer[MAX_PATH];
  ASSERT_TRUE(GetExeDirBuf(buffer));
  EXPECT_EQ(std::wstring(buffer), dir);

  const fs::path before = fs::current_path();
  ASSERT_TRUE(SetCurrentDirToExeDir());
  EXPECT_EQ(Utf8ToWStringRet(fs::current_path().string()), dir);
  SStringW made;
  std::wstring error;
  ASSERT_TRUE(PrepareDataDir(made, error));
  ASSERT_TRUE(SetCurrentDirToDataDir());
  EXPECT_EQ(Utf8ToWStringRet(fs::current_path().string()) + L"/", Text(made));
  fs::current_path(before);
}

TEST_F(EnvironmentTest, UserFoldersFollowUserDirs) {
  EXPECT_EQ(GetDesktopDir(), Env("HOME") + L"/Desktop");
  EXPECT_EQ(Text(GetCommonMusicPath()), Env("HOME") + L"/Music");

  const std::string config = getenv("XDG_CONFIG_HOME");
  fs::create_directories(config);
  std::ofstream(config + "/user-dirs.dirs")
      << "# written by a test\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\nXDG_MUSIC_DIR=\"/srv/音乐\"\n";
  EXPECT_EQ(GetDesktopDir(), Env("HOME") + L"/桌面");
  EXPECT_EQ(Text(GetCommonMusicPath()), L"/srv/音乐");

  wchar_t buffer[MAX_PATH] = L"kept";
  GetDesktopDirBuf(buffer);
  EXPECT_EQ(std::wstring(buffer), Env("HOME") + L"/桌面");
  EXPECT_EQ(Text(GetGlobalText()), L"");
}

// --- single instance -----------------------------------------------------

std::string ProbePath() {
  std::wstring dir;
  if (!GetModuleDir(dir)) return std::string();
  return WStringToUtf8Ret(dir) + "base_instance_probe";
}

// Runs the probe and returns its exit code, or -1 when it did not run;
// with the environment changed as given.
int RunProbe(const char* mode, const test_support::Environment& environment = {},
             const std::vector<std::string>& unset = {}) {
  test_support::Command command({ProbePath(), mode});
  command.environment = environment;
  command.unset = unset;
  return test_support::Run(command).ExitCode();
}

constexpr int kSeesRunning = 10;
constexpr int kSeesFirst = 11;
constexpr int kSeesEndingOutlast = 12;

// A probe in "hold" mode (or "end": the instance ending), whose instance
// lasts until its input closes.
class HeldInstance {
 public:
  explicit HeldInstance(const test_support::Environment& environment = {}, const char* mode = "hold",
                        const std::vector<std::string>& unset = {}) {
    test_support::Command command;
    command.args = {ProbePath(), mode};
    command.environment = environment;
    command.unset = unset;
    command.in = test_support::Stream::Pipe();
    command.out = test_support::Stream::Pipe();
    probe_ = test_support::Process(command);
    std::string line;
    if (probe_.ReadLine(line)) answer_ = line + "\n";
  }
  ~HeldInstance() { Release(); }
  const std::string& answer() const { return answer_; }
  // Ends the instance and waits for its process; its wait status.
  int Release() {
    if (!probe_.Started()) return -1;
    probe_.CloseInput();
    return probe_.Wait().status;
  }

 private:
  test_support::Process probe_;
  std::string answer_;
};

TEST(SingleInstance, LaterStartsSeeTheFirstInstance) {
  ASSERT_TRUE(fs::exists(ProbePath())) << "build base_instance_probe: " << ProbePath();
  ASSERT_EQ(RunProbe("check"), kSeesFirst) << "nothing runs yet";

  {
    HeldInstance first;
    ASSERT_EQ(first.answer(), "first\n");
    EXPECT_EQ(RunProbe("check"), kSeesRunning);
    EXPECT_EQ(first.Release(), 0);
  }
  // The instance ended with its process.
  EXPECT_EQ(RunProbe("check"), kSeesFirst);

  // This process becomes the first instance and stays it; it has no main
  // window, so later starts report it without touching any window.
  EXPECT_EQ(CheckRunningInstance({}), InstanceCheck::kFirst);
  EXPECT_EQ(RunProbe("check"), kSeesRunning);
  HeldInstance second;
  EXPECT_EQ(second.answer(), "running\n");
}

// The instance is one per user and data folder: a start with another
// runtime folder, or none, still finds the first; a start on another data
// folder is an instance of its own. (The probes have data and runtime
// folders of their own: this process may be an instance itself.)
TEST(SingleInstance, AnotherRuntimeFolderStillFindsTheFirstInstance) {
  ASSERT_TRUE(fs::exists(ProbePath())) << "build base_instance_probe: " << ProbePath();
  const std::string home = getenv("HOME");
  const std::string data = home + "/instance-data", otherData = home + "/other-data";
  const std::string runtime = home + "/instance-run", otherRuntime = home + "/other-run";
  for (const std::string& folder : {runtime, otherRuntime}) {
    ASSERT_TRUE(fs::create_directory(folder));
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  }

  HeldInstance first({{"XDG_DATA_HOME", data}, {"XDG_RUNTIME_DIR", runtime}});
  ASSERT_EQ(first.answer(), "first\n");
  EXPECT_EQ(RunProbe("check", {{"XDG_DATA_HOME", data}, {"XDG_RUNTIME_DIR", runtime}}), kSeesRunning);
  EXPECT_EQ(RunProbe("check", {{"XDG_DATA_HOME", data}, {"XDG_RUNTIME_DIR", otherRuntime}}), kSeesRunning)
      << "another runtime folder";
  EXPECT_EQ(RunProbe("check", {{"XDG_DATA_HOME", data}}, {"XDG_RUNTIME_DIR"}), kSeesRunning) << "no runtime folder";
  EXPECT_EQ(RunProbe("check", {{"XDG_DATA_HOME", otherData}, {"XDG_RUNTIME_DIR", otherRuntime}}), kSeesFirst)
      << "another data folder";
  EXPECT_TRUE(fs::is_regular_file(data + "/Quorvale/instance.lock"));
  EXPECT_EQ(first.Release(), 0);
  EXPECT_EQ(RunProbe("check", {{"XDG_DATA_HOME", data}, {"XDG_RUNTIME_DIR", otherRuntime}}), kSeesFirst)
      << "the first instance ended";
}

// A data folder once left open to others: another user made the lock
// file there and holds it. The start is still the user's first instance:
// his lock is removed, logged, and the user's own taken in its place.
TEST(SingleInstance, AnotherUsersLockDoesNotKeepTheProgramFromStarting) {
  ASSERT_TRUE(fs::exists(ProbePath())) << "build base_instance_probe: " << ProbePath();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  // Under /tmp itself: the other user must reach the data folder.
  char pattern[] = "/tmp/instance-lock-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string data = pattern;
  const struct Removed {
    std::string path;
    ~Removed() { fs::remove_all(path); }
  } removed{data};
  ASSERT_EQ(chmod(data.c_str(), 0711), 0);
  const std::string folder = data + "/Quorvale", lock = folder + "/instance.lock";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  const std::string runtime = std::string(getenv("HOME")) + "/lock-run";
  ASSERT_TRUE(fs::create_directory(runtime));
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);

  test_support::UserProcess other(test_support::kOtherUser, [&](int toTest, int fromTest) {
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || flock(fd, LOCK_SH) != 0 || write(toTest, "h", 1) != 1) return 1;
    char byte;
    while (read(fromTest, &byte, 1) > 0) {
    }
    return 0;
  });
  char held = 0;
  ASSERT_TRUE(other.Read(&held, 1)) << "he could not take the lock";

  test_support::Command command({ProbePath(), "check"});
  command.environment = {{"XDG_DATA_HOME", data}, {"XDG_RUNTIME_DIR", runtime}};
  const test_support::Result start = test_support::Run(command);
  EXPECT_EQ(start.ExitCode(), kSeesFirst) << start.Explain();
  EXPECT_NE(start.err.find("the single-instance lock " + lock + " was another user's (uid " +
                           std::to_string(test_support::kOtherUser) + "): removed"),
            std::string::npos)
      << start.err;
  struct stat st {};
  ASSERT_EQ(lstat(lock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid()) << "his lock is still there";
  EXPECT_EQ(other.Finish(), 0);
}

// A probe in "check" mode in the background: a start, followed as it waits.
class CheckingStart {
 public:
  CheckingStart(const test_support::Environment& environment, const std::vector<std::string>& unset, int longestMs) {
    test_support::Command command({ProbePath(), "check", std::to_string(longestMs)});
    command.environment = environment;
    command.unset = unset;
    command.out = test_support::Stream::Pipe();
    probe_ = test_support::Process(command);
  }
  // Whether it said it waits for the ending instance.
  bool Waits() {
    std::string line;
    return probe_.ReadLine(line, std::chrono::seconds(30)) && line == "waits";
  }
  bool Alive() { return probe_.Alive(); }
  // Its exit code once it has ended by itself (-1 if not within a minute).
  int ExitCode() {
    if (!probe_.Wait(std::chrono::seconds(60))) return -1;
    return probe_.HowItEnded().ExitCode();
  }

 private:
  test_support::Process probe_;
};

// Where a start can read that the instance is ending: the data folder's
// mark, the runtime folder's, or both.
struct EndingMarksCase {
  const char* name;
  bool dataLockUsable;  // false: a folder stands at the lock file's name, as
                        // no lock can be made in a read-only data folder
  bool runtimeFolder;
};

class StartDuringTheEnd : public ::testing::TestWithParam<EndingMarksCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(ProbePath())) << "build base_instance_probe: " << ProbePath();
    // A folder of each test's own: "<test>/<case>".
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '-');
    const std::string home = getenv("HOME");
    const std::string data = home + "/" + test + "-data", runtime = home + "/" + test + "-run";
    ASSERT_TRUE(fs::create_directories(data + "/Quorvale"));
    fs::permissions(data + "/Quorvale", fs::perms::owner_all, fs::perm_options::replace);
    if (!GetParam().dataLockUsable) {
      ASSERT_TRUE(fs::create_directory(data + "/Quorvale/instance.ending"));
    }
    environment_ = {{"XDG_DATA_HOME", data}};
    if (GetParam().runtimeFolder) {
      ASSERT_TRUE(fs::create_directory(runtime));
      fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
      environment_.push_back({"XDG_RUNTIME_DIR", runtime});
    } else {
      unset_ = {"XDG_RUNTIME_DIR"};
    }
  }
  test_support::Environment environment_;
  std::vector<std::string> unset_;
};

// A start made while the instance ends waits for it, saying so, rather than
// raise its window or end as if it ran on; once it has ended, the start is
// the instance.
TEST_P(StartDuringTheEnd, WaitsAndThenIsTheInstance) {
  HeldInstance ending(environment_, "end", unset_);
  ASSERT_EQ(ending.answer(), "ending\n");
  CheckingStart start(environment_, unset_, 60000);
  ASSERT_TRUE(start.Waits()) << "the start did not wait for the ending instance";
  EXPECT_TRUE(start.Alive());
  EXPECT_EQ(ending.Release(), 0);
  EXPECT_EQ(start.ExitCode(), kSeesFirst);
}

// An instance whose end does not come (held up, or hung): the start waits
// no longer than it was told, and says that it gave up.
TEST_P(StartDuringTheEnd, GivesUpAnEndThatDoesNotCome) {
  HeldInstance ending(environment_, "end", unset_);
  ASSERT_EQ(ending.answer(), "ending\n");
  CheckingStart start(environment_, unset_, 300);
  ASSERT_TRUE(start.Waits());
  EXPECT_EQ(start.ExitCode(), kSeesEndingOutlast);
  EXPECT_EQ(ending.Release(), 0);
}

INSTANTIATE_TEST_SUITE_P(Marks, StartDuringTheEnd,
                         ::testing::Values(EndingMarksCase{"BothMarks", true, true},
                                           EndingMarksCase{"RuntimeMarkAlone", false, true},
                                           EndingMarksCase{"DataMarkAlone", true, false}),
                         [](const ::testing::TestParamInfo<EndingMarksCase>& info) { return info.param.name; });

TEST(SingleInstance, BringWindowToFrontRefusesNonWindows) {
  EXPECT_EQ(BringWindowToFront(nullptr), 0);
  EXPECT_EQ(FindWindowByNames(L"NoSuchClass", L"no such title"), nullptr);
  EXPECT_EQ(WaitForWindow(L"no such title", L"NoSuchClass", 0), nullptr);
  EXPECT_EQ(WindowTextW(nullptr), L"");
  EXPECT_EQ(WindowClassOem(nullptr), "");
}

}  // namespace
