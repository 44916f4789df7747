// The program as its own process, started over a data folder that works
// against it: a named pipe in every data file's place, a journal of
// recordings being written that names what no recording of the program is
// (or is far too large), another user's folder where the single-instance
// lock would live. Each start shows the main window; the log says what was
// set aside or refused; nothing of the user's is changed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "base/FileIni.h"
#include "logic/DataFiles.h"
#include "logic/RecordFileStore.h"
#include "registry/registry.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "program_process.h"

namespace {

namespace fs = std::filesystem;
using namespace program_process;
using Clock = std::chrono::steady_clock;

std::string Native(const std::wstring& path) { return WideToUtf8(path); }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool MainWindowUp() { return !viewableWindowsTitled(kMainTitle).empty(); }

class HostileDataApp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(userDisplay(), nullptr) << "these tests need an X display";
    ASSERT_TRUE(EnsureDataFolder());
  }
  std::string Log() const { return (fs::path(getenv("HOME")) / "quorvale-stderr.log").string(); }
};

TEST_F(HostileDataApp, ANamedPipeInEveryDataFilesPlaceHoldsUpNothing) {
  const std::vector<std::wstring> paths = {GetOutputIniPath(),       GetMoreIniPath(),
                                           GetTimerIniPath(),        GetTimerXmlPath(),
                                           GetTimerLogPath(),        GetFileListDbPath(),
                                           GetFileListUnsavedPath(), GetHistoryIniPath(),
                                           GetOpenRecordingsPath(),  registry::HiveFilePath(HKEY_CURRENT_USER)};
  for (const std::wstring& path : paths) {
    fs::create_directories(fs::path(Native(path)).parent_path());
    fs::remove_all(Native(path));
    ASSERT_EQ(mkfifo(Native(path).c_str(), 0600), 0) << Native(path);
  }
  Program program(Log());
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitOnProgress(program, MainWindowUp, "the main window to show")) << "no main window; the log:\n"
                                                                                << program.Log();
  // Each pipe a reader met is kept aside and named once in the log. The
  // list of recordings is read after the window is up, so wait for it.
  for (const std::wstring& path : paths) {
    if (path == GetTimerLogPath()) continue;  // only ever written to: refused
    SCOPED_TRACE(Native(path));
    const std::string aside = Native(path) + ".damaged";
    EXPECT_TRUE(WaitFor([&] { return fs::is_fifo(aside); }, 30000)) << program.Log();
  }
}

// Saves killed before their rename leave "<file>.tmp-<pid>-<random>"
// beside the file. The next start removes those of processes that are
// gone, in the data folder and the registry's store, and names each in
// the log; another live process's and anything else stay.
TEST_F(HostileDataApp, TemporariesOfSavesCutShortAreRemovedAtTheNextStart) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string ended = std::to_string(gone);
  const std::string data = Native(std::wstring(GetDataDir().c_str()));
  const std::string registryFolder = fs::path(Native(registry::HiveFilePath(HKEY_CURRENT_USER))).parent_path();
  fs::create_directories(registryFolder);
  const std::vector<std::string> left = {data + "timer.xml.tmp-" + ended + "-Ab3xY9",
                                         data + "recording-journal.tmp-" + ended + "-7",
                                         registryFolder + "/HKEY_CURRENT_USER.reg.tmp-" + ended + "-Zq81Lm"};
  // This test's own process stands for a save still running.
  const std::vector<std::string> kept = {data + "timer.xml.tmp-" + std::to_string(getpid()) + "-Ab3xY9",
                                         data + "notes.tmp-" + ended + "-Ab3xY9.txt"};
  for (const std::string& path : left) std::ofstream(path) << "half a save";
  for (const std::string& path : kept) std::ofstream(path) << "half a save";

  Program program(Log());
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitOnProgress(program, MainWindowUp, "the main window to show")) << program.Log();
  for (const std::string& path : left) {
    EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_NE(program.Log().find("removed " + path + ", left by a save"), std::string::npos) << path << "\n"
                                                                                             << program.Log();
  }
  for (const std::string& path : kept) {
    EXPECT_TRUE(fs::exists(path)) << path;
    fs::remove(path);
  }
}

TEST_F(HostileDataApp, TheJournalNamesNothingTheProgramListsOrChangesButItsOwnRecordings) {
  const std::string out = Native(std::wstring(GetDataDir().c_str())) + "journal-out";
  const std::string elsewhere = Native(std::wstring(GetDataDir().c_str())) + "journal-elsewhere";
  fs::remove_all(out);
  fs::remove_all(elsewhere);
  fs::create_directories(out);
  fs::create_directories(elsewhere);
  fs::remove(Native(GetFileListDbPath()));
  {
    CFileIni ini;
    ini.SetFile(GetOutputIniPath().c_str());
    ini.SetSection(L"OUTPUT");
    ini.WriteString(L"output_dir", Utf8ToWide(out + "/").c_str());
  }
  // A user's own WAV, whole, with chunks after its sound.
  const std::string users = elsewhere + "/2026-12-12__10-00-00-0001.wav";
  const test_support::Result made = test_support::Run(
      {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=d=1", "-metadata", "title=mine", "-y", users});
  ASSERT_TRUE(made.Succeeded()) << made.Explain();
  const std::string usersBytes = ReadBytes(users);
  const std::string usersInOut = out + "/my song.wav";
  fs::copy_file(users, usersInOut);
  const std::string folder = out + "/2026-12-12__10-00-00-0002.mp3";
  fs::create_directories(folder);
  const std::string text = out + "/notes.txt";
  std::ofstream(text) << "notes";
  // A recording of the program that a kill cut short: still listed.
  const std::string own = out + "/2026-12-12__10-00-00-0003.wav";
  const test_support::Result cut =
      test_support::Run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=d=2", "-y", own});
  ASSERT_TRUE(cut.Succeeded()) << cut.Explain();
  {
    std::fstream f(own, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    f.write("\xFF\xFF\xFF\xFF", 4);  // the sizes a kill leaves
  }
  {
    // Paths the recorder never opened, planted: with no note of the file
    // each was, as the recorder's own entries carry.
    std::string planted;
    for (const std::string& path : {users, usersInOut, folder, text, std::string("/dev/zero")}) planted += path + '\0';
    std::ofstream(Native(GetOpenRecordingsPath()), std::ios::binary) << planted;
    CRecordFileStore store;
    store.Journal().Add(Utf8ToWide(own));
  }
  Program program(Log());
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitOnProgress(program, MainWindowUp, "the main window to show")) << program.Log();
  std::vector<std::string> listed;
  WaitFor([&] {
    listed.clear();
    CRecordFileStore reader;
    for (const CRecordFileInfo& r : reader.m_records) listed.push_back(WideToUtf8(r.FilePath.c_str()));
    return !listed.empty();
  });
  EXPECT_EQ(listed, std::vector<std::string>{own}) << program.Log();
  EXPECT_EQ(ReadBytes(users), usersBytes);
  EXPECT_EQ(ReadBytes(usersInOut), usersBytes);
  for (const std::string& path : {users, usersInOut, folder, text, std::string("/dev/zero")})
    EXPECT_NE(program.Log().find("names " + path + ", which is"), std::string::npos) << path << "\n" << program.Log();
  fs::remove_all(out);
  fs::remove_all(elsewhere);
}

TEST_F(HostileDataApp, AJournalFarTooLargeIsSetAsideWithoutHoldingUpTheWindow) {
  const std::string journal = Native(GetOpenRecordingsPath());
  fs::remove_all(journal + ".damaged");
  {
    // 64 MiB of entries that each name a file (the data folder's list).
    std::ofstream out(journal, std::ios::binary | std::ios::trunc);
    const std::string entry = Native(GetFileListDbPath()) + std::string(1, '\0');
    for (size_t written = 0; written < (64u << 20); written += entry.size()) out << entry;
  }
  const auto start = Clock::now();
  Program program(Log());
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitOnProgress(program, MainWindowUp, "the main window to show")) << program.Log();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("[ figures ] main window after %.1f s with a 64 MiB journal\n", seconds);
  // Its whole reading took over 37 s; a start on a loaded machine a few.
  EXPECT_LT(seconds, 20.0);
  EXPECT_GE(fs::file_size(journal + ".damaged"), 64u << 20);
  EXPECT_NE(program.Log().find("damaged data file " + journal + ": "), std::string::npos) << program.Log();
  fs::remove(journal + ".damaged");
}

// Without a runtime folder the single-instance lock lives in
// /tmp/quorvale-<uid>. Another user who made that folder first, open to
// all, and holds the lock file there must not keep the program from
// starting: the folder is refused for a private one, and the log says so.
TEST_F(HostileDataApp, AnotherUsersLockFolderKeepsNothingFromStarting) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const uid_t user = 54321, squatter = 65534;
  const std::string squatted = "/tmp/quorvale-" + std::to_string(user);
  fs::remove_all(squatted);
  ASSERT_EQ(mkdir(squatted.c_str(), 0777), 0);
  ASSERT_EQ(chmod(squatted.c_str(), 0777), 0);
  ASSERT_EQ(chown(squatted.c_str(), squatter, squatter), 0);
  const std::string lock = squatted + "/MUTEX_QuorvalePROJECT.lock";
  const int held = open(lock.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(fchmod(held, 0666), 0);
  ASSERT_EQ(fchown(held, squatter, squatter), 0);
  ASSERT_EQ(flock(held, LOCK_SH), 0);  // the squatter "runs"

  // The user's own home (outside the test's, which only root may enter),
  // and the program as that user.
  const std::string home = "/tmp/quorvale-test-user-" + std::to_string(getpid());
  fs::remove_all(home);
  for (const char* dir : {"", "/.config/pulse", "/.local/share", "/.cache"}) fs::create_directories(home + dir);
  std::ofstream(home + "/.config/pulse/client.conf") << "autospawn = no\n";
  for (const auto& entry : fs::recursive_directory_iterator(home)) lchown(entry.path().c_str(), user, user);
  ASSERT_EQ(chown(home.c_str(), user, user), 0);
  const std::string log = home + "/stderr.log";
  const std::string program = Native(std::wstring(GetExeDir().c_str())) + "/quorvale";
  // setpriv drops to the user and then becomes the program.
  const std::string id = std::to_string(user);
  test_support::Command command;
  command.args = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", program};
  command.environment = {{"HOME", home},
                         {"XDG_DATA_HOME", home + "/.local/share"},
                         {"XDG_CONFIG_HOME", home + "/.config"},
                         {"XDG_CACHE_HOME", home + "/.cache"},
                         {"XDG_STATE_HOME", home + "/.local/state"}};
  command.unset = {"XDG_RUNTIME_DIR"};
  command.err = test_support::Stream::File(log);
  test_support::Process child(command);
  ASSERT_TRUE(child.Started()) << child.Error();
  const bool up = WaitFor(MainWindowUp, 40000);
  const bool ended = !child.Alive();
  const std::string said = ReadBytes(log);
  child.Kill();
  close(held);
  fs::remove_all(squatted);
  fs::remove_all(home);
  EXPECT_TRUE(up) << (ended ? "the start ended at once; " : "") << "its log:\n" << said;
  EXPECT_NE(said.find("lock folder " + squatted + " is not used: it belongs to user " + std::to_string(squatter)),
            std::string::npos)
      << said;
}

}  // namespace

namespace {

// A data folder that can keep no list of recordings (here a file stands in
// its place): the user is told once, not at every attempt to save.
TEST_F(HostileDataApp, ADataFolderThatCannotKeepTheListIsToldOnce) {
  const std::string data = Native(std::wstring(GetDataDir().c_str()));
  const std::string folder = data.substr(0, data.size() - 1);
  fs::remove_all(folder);
  std::ofstream(folder) << "not a folder";
  Program program(Log());
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitOnProgress(program, MainWindowUp, "the main window to show")) << program.Log();
  EXPECT_TRUE(WaitFor([] { return !viewableWindowsTitled("提示").empty(); }, 15000)) << program.Log();
  Sleep(3000);  // the once-a-second retries that follow
  EXPECT_EQ(viewableWindowsTitled("提示").size(), 1u);
  EXPECT_NE(program.Log().find("the list of recordings cannot be saved"), std::string::npos) << program.Log();
  program.Kill();
  fs::remove(folder);
  EnsureDataFolder();
}

}  // namespace
