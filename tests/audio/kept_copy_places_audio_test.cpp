// A recording in a folder shared with another user who takes its name
// away is kept as a copy of the user's own. Where the usual place for that
// copy cannot take it, the copy goes elsewhere rather than the recording
// being lost: another user's folder standing at the kept folder's name in
// the data folder (left there while it was open to him) is set aside, and
// a data folder on a full volume sends the copy to a private folder of
// the user's above the output folder. Either way the recording is reported
// closed well, under the copy's path, with the note in the program's
// language that says where it is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/OutputFile.h"
#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "recorder_events_helper.h"
#include "support/OtherUser.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

class KeptCopyPlaces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    char pattern[] = "/tmp/kept-places-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    ASSERT_EQ(chmod(home.c_str(), 0711), 0);  // the other user passes, sees nothing
    shared = home + "/shared";
    ASSERT_TRUE(test_support::MakeSharedFolder(shared, test_support::kSharedFolderKinds[0]));  // the group's
    data = home + "/data";
    ASSERT_EQ(mkdir(data.c_str(), 0711), 0);
    ASSERT_EQ(chmod(data.c_str(), 0711), 0);
    quorvale = data + "/Quorvale";
    ASSERT_EQ(mkdir(quorvale.c_str(), 0700), 0);
    const char* before = std::getenv("XDG_DATA_HOME");
    if (before) previousData = before;
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    recorder.settings.output_dir = Utf8ToWide(shared);
    recorder.settings.output_device = 1;
    recorder.settings.output_call = &events;
  }
  void TearDown() override {
    recorder.Stop();
    if (!previousData.empty()) setenv("XDG_DATA_HOME", previousData.c_str(), 1);
    if (mounted) umount2(data.c_str(), MNT_DETACH);
    if (!home.empty()) fs::remove_all(home);
  }

  // One recording of a second or so, its name taken by him as soon as it
  // is made; the event of its file's close.
  COutputCallInfo RecordWithNameTaken(const std::string& suffix) {
    const std::string decoy = home + "/decoy.txt";
    std::ofstream(decoy) << "decoy";
    test_support::NameTakingUser other(test_support::kOtherUser, shared, suffix, decoy);
    EXPECT_TRUE(other.Start());
    audio_test::TonePlayer tone("speakers", 1000, 0.4);
    const size_t before = events.OpenedPaths().size();
    recorder.Start();
    EXPECT_TRUE(audio_test::WaitUntil([&] { return events.OpenedPaths().size() > before; }, 10s));
    const std::vector<std::string> opened = events.OpenedPaths();
    if (opened.size() <= before) return {};
    EXPECT_EQ(other.AwaitTurnOn(NameOf(opened.back()), 15s), 1) << "he did not take the name";
    EXPECT_TRUE(audio_test::WaitUntil(
        [&] { return recorder.GetElapsedMs() >= 1000 || !(recorder.GetState() & kRecorderRecording); }, 10s));
    recorder.Stop();
    EXPECT_TRUE(other.Settle(15s));
    COutputCallInfo last;
    for (const COutputCallInfo& e : events.Events())
      if (e.type == COutputCallInfo::kFileClosed) last = e;
    if (last.type != COutputCallInfo::kFileClosed) ADD_FAILURE() << "no file was reported closed";
    return last;
  }

  // The recording was kept whole in `folder`: reported closed well with
  // the note of where it is, a regular file of the user's own, the very
  // one written, holding the recording; the recording ended well.
  void ExpectKeptIn(const COutputCallInfo& closed, const std::string& folder) {
    const std::string path = WideToUtf8(closed.path);
    EXPECT_EQ(closed.code, 0) << WideToUtf8(closed.text);
    EXPECT_EQ(path.rfind(folder, 0), 0u) << path << " is not in " << folder;
    EXPECT_EQ(WideToUtf8(closed.text), WideToUtf8(kTextKeptElsewhere) + path);
    for (const COutputCallInfo& e : events.Events())
      if (e.type == COutputCallInfo::kRecordingEnded) {
        EXPECT_EQ(e.code, 0) << WideToUtf8(e.text);
      }
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(closed.fileDevice, static_cast<uint64_t>(st.st_dev));
    EXPECT_EQ(closed.fileInode, static_cast<uint64_t>(st.st_ino));
    struct stat dir {};
    ASSERT_EQ(lstat(folder.c_str(), &dir), 0);
    EXPECT_TRUE(S_ISDIR(dir.st_mode));
    EXPECT_EQ(dir.st_uid, geteuid());
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    const audio_test::DecodedFile d = audio_test::DecodeFile(path);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_GT(d.duration, 0.5);
  }

  std::string home, shared, data, quorvale, previousData;
  bool mounted = false;
  audio_test::EventLog events;
  COutputRecorder recorder;
};

// What he made at "kept-recordings" in the data folder while it was open
// to him: a folder with a file of his in it, a link to a folder of the
// user's that others may write, a file.
struct HisThing {
  const char* name;
  mode_t type;
};
const HisThing kHisThings[] = {{"Folder", S_IFDIR}, {"LinkToAnOpenFolder", S_IFLNK}, {"File", S_IFREG}};

// Whatever it is, it is set aside whole under a name of its own, and the
// user's own private folder takes the recording.
TEST_F(KeptCopyPlaces, WhatAnotherUserMadeAtTheKeptFoldersNameIsSetAside) {
  const std::string kept = quorvale + "/kept-recordings";
  const std::string open = home + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  recorder.settings.output_format = 0;  // mp3
  recorder.settings.output_quality = 128;
  for (const HisThing& thing : kHisThings) {
    SCOPED_TRACE(thing.name);
    fs::remove_all(kept);
    for (const auto& entry : fs::directory_iterator(quorvale)) fs::remove_all(entry.path());
    ASSERT_EQ(chmod(quorvale.c_str(), 0777), 0);
    ASSERT_EQ(test_support::RunAsUser(test_support::kOtherUser,
                                      [&] {
                                        if (thing.type == S_IFLNK) return symlink(open.c_str(), kept.c_str());
                                        const std::string his = thing.type == S_IFDIR ? kept + "/his.txt" : kept;
                                        if (thing.type == S_IFDIR && mkdir(kept.c_str(), 0755) != 0) return 1;
                                        const int fd =
                                            ::open(his.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                                        if (fd < 0 || write(fd, "his", 3) != 3) return 2;
                                        return close(fd);
                                      }),
              0);
    ASSERT_EQ(chmod(quorvale.c_str(), 0700), 0);

    const COutputCallInfo closed = RecordWithNameTaken(".mp3");
    ASSERT_NO_FATAL_FAILURE(ExpectKeptIn(closed, kept + "/"));
    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(quorvale))
      if (entry.path().filename().string().rfind("kept-recordings.set-aside-", 0) == 0)
        aside.push_back(entry.path().string());
    ASSERT_EQ(aside.size(), 1u);
    struct stat st {};
    ASSERT_EQ(lstat(aside[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, test_support::kOtherUser);
    EXPECT_EQ(st.st_mode & S_IFMT, thing.type);
    if (thing.type != S_IFLNK) {
      std::ifstream his(thing.type == S_IFDIR ? aside[0] + "/his.txt" : aside[0]);
      std::string text;
      his >> text;
      EXPECT_EQ(text, "his");
    }
    EXPECT_TRUE(fs::is_empty(open)) << "the recording went through his link";
    fs::remove(WideToUtf8(closed.path));
  }
}

// The data folder on a small volume that another program has filled: no
// copy fits there, and the recording is kept in a private folder of the
// user's own above the output folder (on the output's volume, which has
// room), with nothing half-copied left in the data folder.
TEST_F(KeptCopyPlaces, AFullDataVolumeSendsTheCopyToAPrivateFolderOnTheOutputsVolume) {
  if (mount("tmpfs", data.c_str(), "tmpfs", 0, "size=6m,mode=0711") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
  mounted = true;
  ASSERT_EQ(mkdir(quorvale.c_str(), 0700), 0);
  {
    std::ofstream filler(data + "/filler", std::ios::binary);
    const std::vector<char> block(64 * 1024, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  recorder.settings.output_format = 1;  // wav: far more than any byte left there
  const COutputCallInfo closed = RecordWithNameTaken(".wav");
  ASSERT_NO_FATAL_FAILURE(ExpectKeptIn(closed, home + "/kept-recordings/"));
  std::error_code ignored;
  const fs::path dataKept = quorvale + "/kept-recordings";
  if (fs::exists(dataKept, ignored)) {
    EXPECT_TRUE(fs::is_empty(dataKept)) << "a copy cut short was left there";
  }
}

}  // namespace
