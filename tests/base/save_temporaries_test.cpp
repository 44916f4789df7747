// The temporaries of saves cut short: removed only when their name, their
// owner and their process prove them left; every other file stays.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ExclusiveFile.h"
#include "base/SaveTemporaries.h"
#include "support/OtherUser.h"

namespace {

namespace fs = std::filesystem;
using base::datafile::RemoveLeftSaveTemporaries;

// A pid no process has now.
pid_t EndedProcess() {
  // The child leaves through _exit, so it runs none of the test program's exit handlers. The
  // waitpid matters as much as the exit: until it is reaped, an ended child still holds its pid
  // and would look alive to a probe.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

class SaveTemporaries : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/save-temporaries-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The guard keeps -1 away from kill, where it would mean every process this user may signal.
    // That is the value when a test started no child or its fork failed.
    if (live_ > 0) {
      kill(live_, SIGKILL);
      waitpid(live_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path) << "half a save";
    return path;
  }
  std::string dir_;
  pid_t live_ = -1;
};

TEST_F(SaveTemporaries, OnlyTheLeftOnesOfThisUserAreRemoved) {
  const std::string ended = std::to_string(EndedProcess());
  // The pid goes into the fixture's field, so TearDown ends the child even when an ASSERT leaves
  // the test early. The child loops because pause returns after a handled signal.
  live_ = fork();
  if (live_ == 0) {
    for (;;) pause();
  }
  const std::string alive = std::to_string(live_);
  const std::string self = std::to_string(getpid());
  const std::vector<std::string> left = {
      Write("timer.xml.tmp-" + ended + "-Ab3xY9"),  // this version's form
      Write("journal.tmp-" + ended + "-12"),        // an earlier version's
  };
  // Apart from the two live pids and the plain target, each name breaks the form in one place: a
  // four-character ending, text after the ending, a letter before the pid, or no file name before
  // ".tmp-".
  const std::vector<std::string> kept = {
      Write("timer.xml.tmp-" + alive + "-Ab3xY9"),  // a save still running
      Write("timer.xml.tmp-" + self + "-Ab3xY9"),   // this process's own
      Write("timer.xml.tmp-" + ended + "-Ab3x"),    // not the form
      Write("notes.tmp-" + ended + "-Ab3xY9.txt"),
      Write("timer.xml.tmp-x" + ended + "-12"),
      Write(".tmp-" + ended + "-12"),
      Write("timer.xml"),
  };
  const std::string link = dir_ + "/timer.xml.tmp-" + ended + "-Zz0000";
  ASSERT_EQ(symlink((dir_ + "/timer.xml").c_str(), link.c_str()), 0);
  std::string others;
  // Giving a file away needs root. For other users the case is left out, and the empty path tells
  // the check at the end to skip it.
  if (geteuid() == 0) {
    others = Write("other.ini.tmp-" + ended + "-Qq1111");
    ASSERT_EQ(chown(others.c_str(), test_support::kOtherUser, test_support::kOtherUser), 0);
  }

  // A folder is listed in no promised order, so both lists are sorted before they are compared.
  std::vector<std::string> removed = RemoveLeftSaveTemporaries(dir_);
  std::sort(removed.begin(), removed.end());
  std::vector<std::string> expected = left;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
  for (const std::string& path : left) EXPECT_FALSE(fs::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::is_symlink(link));
  if (!others.empty()) {
    EXPECT_TRUE(fs::exists(others));
  }
}

TEST_F(SaveTemporaries, OneFilesOnlyWhenItIsNamed) {
  const std::string ended = std::to_string(EndedProcess());
  const std::string mine = Write("Quorvale.desktop.tmp-" + ended + "-Ab3xY9");
  // Differs from the first only in the file name, so nothing but the second argument can spare it.
  const std::string another = Write("other.desktop.tmp-" + ended + "-Ab3xY9");
  EXPECT_EQ(RemoveLeftSaveTemporaries(dir_, "Quorvale.desktop"), std::vector<std::string>{mine});
  EXPECT_TRUE(fs::exists(another));
}

// What a save makes carries the form the removal knows, under its own pid.
TEST_F(SaveTemporaries, ASavesTemporaryIsMadeExclusivelyInTheFormTheRemovalKnows) {
  const std::string target = dir_ + "/settings.ini";
  std::string made = base::datafile::SaveTemporaryPattern(target);
  const int fd = base::CreateExclusiveFile(made, 0);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(fstat(fd, &st), 0);
  close(fd);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(made.rfind(target + ".tmp-" + std::to_string(getpid()) + "-", 0), 0u) << made;
  // The added length is 5 for ".tmp-", the digits of the pid, 1 for the dash and 6 for the ending:
  // with pid 4321, 5 + 4 + 1 + 6 = 16.
  EXPECT_EQ(made.size(), target.size() + 5 + std::to_string(getpid()).size() + 1 + 6);
  EXPECT_TRUE(RemoveLeftSaveTemporaries(dir_).empty());  // this process is alive
}

}  // namespace
