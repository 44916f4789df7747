// The program as its own process, killed with SIGKILL while it records:
// the next start lists the cut-short file with the length its audio really
// has, in every format it writes, and puts its headers right so that every
// player and checker reads all of it. And a list of recordings another process holds
// locked at start is shown and saved, with the run's recording, once free.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "base/FileIni.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/file_checkers_helper.h"
#include "logic/DataFiles.h"
#include "logic/RecordFileStore.h"
#include "logic/RecordingJournal.h"
#include "support/logic/locking_process.h"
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

uint32_t Le32At(const std::string& path, std::streamoff offset) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(offset);
  unsigned char b[4] = {};
  in.read(reinterpret_cast<char*>(b), 4);
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

class InterruptedRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(userDisplay(), nullptr) << "these tests need an X display";
    fs::remove(WideToUtf8(GetFileListDbPath()));
  }
};

// The formats the settings number (output_format), each a run of its own:
// two starts of the program and a recording each take a while on a loaded
// machine, and ten of them one after another would not fit in one test's
// time.
struct Format {
  const char* ext;
  int format;
};

class KilledRecording : public InterruptedRecording, public ::testing::WithParamInterface<Format> {};

TEST_P(KilledRecording, AKilledRecordingIsListedAtTheNextStartWithItsRealLength) {
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  const Format& c = GetParam();
  const std::string root = WideToUtf8(std::wstring(GetDataDir().c_str())) + "interrupted";
  const std::string dir = root + "/" + c.ext;
  fs::create_directories(dir);
  SeedOutput(c.format, kSystemSound, dir);
  std::string file;
  double recorded = 0;
  {
    Program first;
    ASSERT_TRUE(first.Started());
    file = StartRecordingInto(first, dir);
    ASSERT_FALSE(file.empty()) << "no recording started";
    const auto opened = std::chrono::steady_clock::now();
    Sleep(3500);
    // Up to the kill itself: the end of a large process may take a while.
    recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    first.Kill();
  }
  ASSERT_EQ(FilesIn(dir).size(), 1u);
  // Nothing listed it: the program never closed the file.
  for (const auto& row : ListedRecordings()) ASSERT_NE(row.first, file);

  {
    Program second;
    ASSERT_TRUE(second.Started());
    ASSERT_TRUE(WaitOnProgress(
        second,
        [&] {
          for (const auto& row : ListedRecordings())
            if (row.first == file) return true;
          return false;
        },
        file + " listed by the next start"));
    second.Kill();
  }
  std::string duration;
  for (const auto& row : ListedRecordings())
    if (row.first == file) duration = row.second;
  const int listed = DurationSeconds(duration);
  const audio_test::DecodedFile decoded = audio_test::DecodeFile(file);
  // Every format is read whole after the start's repair: by FFmpeg, by
  // its format's own checker, and by the headers' length.
  ASSERT_TRUE(decoded.ok) << decoded.error;
  std::printf("[ figures ] %-5s %.2f s kept of %.2f s recorded, listed %s\n", c.ext, decoded.duration, recorded,
              duration.c_str());
  EXPECT_NEAR(decoded.duration, recorded, 1.0);
  EXPECT_NEAR(listed, decoded.duration, 1.01) << duration;
  EXPECT_NEAR(audio_test::MediaInfoSeconds(file), decoded.duration, 0.5) << "what the headers say";
  const audio_test::CheckerVerdict ffmpeg = audio_test::FfmpegDecodesCleanly(file);
  EXPECT_TRUE(ffmpeg.ok) << ffmpeg.said;
  const audio_test::CheckerVerdict own = audio_test::FormatCheckerAccepts(file);
  EXPECT_TRUE(own.ok) << own.said;
  const std::string ext = c.ext;
  if (ext == "wav") {
    EXPECT_EQ(Le32At(file, 4), fs::file_size(file) - 8);
  }
  if (ext == "wav" || ext == "flac") {
    // The header now gives the length a player reads from it.
    const std::string header = audio_test::ProbeEntry(file, "format=duration");
    ASSERT_NE(header.find_first_of("0123456789"), std::string::npos) << header;
    EXPECT_NEAR(std::stod(header), decoded.duration, 0.05);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, KilledRecording,
                         ::testing::Values(Format{"mp3", 0}, Format{"wav", 1}, Format{"ogg", 2}, Format{"flac", 3},
                                           Format{"mp2", 4}, Format{"m4a", 5}, Format{"m4r", 6}, Format{"ac3", 7},
                                           Format{"amr", 8}, Format{"wma", 9}),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.ext); });

// The user chose another output folder before the next start: the
// recording the kill cut short in the folder left is listed all the same.
TEST_F(InterruptedRecording, AKilledRecordingIsListedAfterTheOutputFolderChanged) {
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  const std::string root = WideToUtf8(std::wstring(GetDataDir().c_str()));
  const std::string left = root + "left", chosen = root + "chosen";
  fs::create_directories(left);
  fs::create_directories(chosen);
  SeedOutput(1, kSystemSound, left);
  std::string file;
  {
    Program first;
    ASSERT_TRUE(first.Started());
    file = StartRecordingInto(first, left);
    ASSERT_FALSE(file.empty()) << "no recording started";
    // Killed once a second of sound is in the file.
    ASSERT_TRUE(WaitOnProgress(
        first, [&] { return fs::exists(file) && fs::file_size(file) > 44100 * 4; }, "a second of sound in " + file));
    first.Kill();
  }
  SeedOutput(1, kSystemSound, chosen);
  Program second;
  ASSERT_TRUE(second.Started());
  EXPECT_TRUE(WaitOnProgress(
      second,
      [&] {
        for (const auto& row : ListedRecordings())
          if (row.first == file) return true;
        return false;
      },
      file + " listed by the next start"));
  second.Kill();
  EXPECT_EQ(Le32At(file, 4), fs::file_size(file) - 8) << "its sizes put right";
}

TEST_F(InterruptedRecording, AListLockedAtStartIsShownAndSavedWithTheRunsRecordingOnceFree) {
  const std::string dir = WideToUtf8(std::wstring(GetDataDir().c_str())) + "locked";
  fs::create_directories(dir + "/out");
  const std::string old = dir + "/old.wav";
  const test_support::Result seeded =
      test_support::Run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=d=1", "-y", old});
  ASSERT_TRUE(seeded.Succeeded()) << seeded.Explain();
  {
    CRecordFileStore store;
    CRecordFileInfo info;
    info.FilePath = Utf8ToWide(old).c_str();
    info.FileName = L"old.wav";
    info.Duration = L"00:00:01";
    store.m_records.push_back(info);
  }
  SeedOutput(1, kSystemSound, dir + "/out");
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());

  LockingProcess other(WideToUtf8(GetFileListDbPath()));
  ASSERT_TRUE(other.Locked());
  Program program;
  ASSERT_TRUE(program.Started());
  const std::string made = StartRecordingInto(program, dir + "/out");
  ASSERT_FALSE(made.empty()) << "no recording started";
  Sleep(1500);
  PressStartStop();
  // The finished recording's save meets the lock: kept aside meanwhile.
  EXPECT_TRUE(WaitOnProgress(
      program, [] { return fs::exists(WideToUtf8(GetFileListUnsavedPath())); }, "the list kept aside"));
  other.Release();
  // Once free, the old row is read and both are saved, newest first,
  // while the program runs on.
  std::vector<std::pair<std::string, std::string>> rows;
  EXPECT_TRUE(WaitOnProgress(
      program,
      [&] {
        rows = ListedRecordings();
        return rows.size() == 2;
      },
      "both rows saved once the list is free"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].first, made);
  EXPECT_EQ(rows[1].first, old);
  EXPECT_FALSE(fs::exists(WideToUtf8(GetFileListUnsavedPath())));
}

// A drive for the recordings: an ext4 image on a loop device, mounted at
// the output folder as a USB stick would be. Each attach takes a loop
// device other than the one it had, as a stick plugged in after another
// one comes back under a new device number.
class LoopDrive {
 public:
  LoopDrive(const std::string& image, const std::string& mountPoint) : image_(image), mountPoint_(mountPoint) {
    const test_support::Result sized = test_support::Run({"truncate", "-s", "64M", image});
    const test_support::Result made = test_support::Run({"mkfs.ext4", "-q", "-F", image});
    if (!sized.Succeeded() || !made.Succeeded()) problem_ = "no ext4 image: " + made.Explain();
    fs::create_directories(mountPoint);
  }
  ~LoopDrive() {
    Detach();
    for (const std::string& device : held_) test_support::Run({"losetup", "-d", device});
  }
  // Mounts the image (read-only when asked) on a loop device it did not
  // have before; false with problem() when it cannot.
  bool Attach(bool readOnly = false) {
    for (int tries = 0; problem_.empty() && tries < 8; ++tries) {
      const test_support::Result attached = test_support::Run({"losetup", "--find", "--show", image_});
      std::string device = attached.out.substr(0, attached.out.find('\n'));
      if (!attached.Succeeded() || device.empty()) {
        problem_ = "no loop device: " + attached.Explain();
        return false;
      }
      if (std::find(used_.begin(), used_.end(), device) != used_.end()) {
        // The device it had: held by a placeholder, the next one is taken.
        test_support::Run({"losetup", "-d", device});
        const std::string holder = image_ + ".holder" + std::to_string(held_.size());
        test_support::Run({"truncate", "-s", "1M", holder});
        const test_support::Result hold = test_support::Run({"losetup", "--find", "--show", holder});
        held_.push_back(hold.out.substr(0, hold.out.find('\n')));
        continue;
      }
      std::vector<std::string> mount{"mount", "-t", "ext4"};
      if (readOnly) mount.insert(mount.end(), {"-o", "ro"});
      mount.insert(mount.end(), {device, mountPoint_});
      const test_support::Result mounted = test_support::Run(mount);
      if (!mounted.Succeeded()) {
        test_support::Run({"losetup", "-d", device});
        problem_ = "cannot mount " + device + ": " + mounted.Explain();
        return false;
      }
      device_ = device;
      used_.push_back(device);
      return true;
    }
    if (problem_.empty()) problem_ = "no loop device other than the ones used";
    return false;
  }
  bool MakeWritable() { return test_support::Run({"mount", "-o", "remount,rw", mountPoint_}).Succeeded(); }
  // Unplugged: unmounted, its loop device let go.
  void Detach() {
    if (device_.empty()) return;
    test_support::Run({"umount", mountPoint_});
    test_support::Run({"losetup", "-d", device_});
    device_.clear();
  }
  const std::string& problem() const { return problem_; }

 private:
  std::string image_, mountPoint_, device_, problem_;
  std::vector<std::string> used_, held_;
};

bool Listed(const std::string& file) {
  for (const auto& row : ListedRecordings())
    if (row.first == file) return true;
  return false;
}

bool Journalled(const std::string& file) {
  const std::vector<std::wstring> entries = CRecordingJournal(GetOpenRecordingsPath()).Entries();
  return std::find(entries.begin(), entries.end(), Utf8ToWide(file)) != entries.end();
}

class KilledOnADrive : public InterruptedRecording, public ::testing::WithParamInterface<Format> {};

// Killed while it records onto a drive that is away at the next start,
// back under another device number and read-only at the one after, and
// writable at the last: it stays in the journal through all of them, each
// start says why, and the last repairs and lists it.
TEST_P(KilledOnADrive, TheRecordingWaitsForItsDriveAndIsRepairedAtTheFirstStartThatCanWriteIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a drive";
  const Format& c = GetParam();
  const std::string root = WideToUtf8(std::wstring(GetDataDir().c_str())) + "drive-" + c.ext;
  fs::create_directories(root);
  const std::string out = root + "/stick";
  LoopDrive drive(root + "/stick.img", out);
  if (!drive.Attach()) GTEST_SKIP() << drive.problem();
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  SeedOutput(c.format, kSystemSound, out);
  std::string file;
  {
    Program first;
    ASSERT_TRUE(first.Started());
    file = StartRecordingInto(first, out);
    ASSERT_FALSE(file.empty()) << "no recording started";
    ASSERT_TRUE(WaitOnProgress(
        first, [&] { return fs::exists(file) && fs::file_size(file) > 64 * 1024; }, "sound in " + file));
    first.Kill();
  }
  struct stat killed {};
  ASSERT_EQ(stat(file.c_str(), &killed), 0);
  ASSERT_TRUE(Journalled(file));
  drive.Detach();

  const std::string log = root + "/start.log";
  {
    // The drive not plugged in: the output folder is an empty mount point.
    Program second(log);
    ASSERT_TRUE(second.Started());
    ASSERT_TRUE(WaitOnProgress(
        second,
        [&] {
          return second.Log().find(file + ": its folder " + out + " is there, but not on the drive") !=
                 std::string::npos;
        },
        "the start's word on the recording whose drive is away"));
    EXPECT_NE(second.Log().find("it stays in that list"), std::string::npos) << second.Log();
    second.Kill();
  }
  EXPECT_FALSE(Listed(file));
  EXPECT_TRUE(Journalled(file)) << "let go while its drive was away";

  ASSERT_TRUE(drive.Attach(true)) << drive.problem();
  struct stat back {};
  ASSERT_EQ(stat(file.c_str(), &back), 0);
  EXPECT_NE(back.st_dev, killed.st_dev) << "the drive came back under the same device number";
  EXPECT_EQ(back.st_ino, killed.st_ino);
  {
    Program third(log);
    ASSERT_TRUE(third.Started());
    ASSERT_TRUE(WaitOnProgress(
        third,
        [&] {
          return third.Log().find("the recording " + file + ", cut short, could not be repaired (") !=
                 std::string::npos;
        },
        "the start's word on the repair it could not write"));
    third.Kill();
  }
  EXPECT_FALSE(Listed(file)) << "listed with its header unfinished";
  EXPECT_TRUE(Journalled(file)) << "let go unrepaired";

  ASSERT_TRUE(drive.MakeWritable());
  {
    Program fourth;
    ASSERT_TRUE(fourth.Started());
    ASSERT_TRUE(WaitOnProgress(
        fourth, [&] { return Listed(file) && !Journalled(file); }, file + " listed and out of the journal"));
    fourth.Kill();
  }
  const audio_test::DecodedFile decoded = audio_test::DecodeFile(file);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  const audio_test::CheckerVerdict own = audio_test::FormatCheckerAccepts(file);
  EXPECT_TRUE(own.ok) << own.said;
  // The header gives the length a player reads from it.
  const std::string header = audio_test::ProbeEntry(file, "format=duration");
  ASSERT_NE(header.find_first_of("0123456789"), std::string::npos) << header;
  EXPECT_NEAR(std::stod(header), decoded.duration, 0.05);
  if (std::string(c.ext) == "wav") {
    EXPECT_EQ(Le32At(file, 4), fs::file_size(file) - 8);
  }
  std::printf("[ figures ] %s: %.2f s repaired at the fourth start\n", c.ext, decoded.duration);
}

// Named apart from the formats above: each is a CTest entry of its own.
INSTANTIATE_TEST_SUITE_P(Formats, KilledOnADrive, ::testing::Values(Format{"wav", 1}, Format{"flac", 3}),
                         [](const ::testing::TestParamInfo<Format>& info) {
                           return std::string(info.param.ext == std::string("wav") ? "WavDrive" : "FlacDrive");
                         });

}  // namespace
