// The program as its own process, killed with SIGKILL while it records:
// the next start lists the cut-short file with the length its audio really
// has, in every format it writes, and puts its headers right so that every
// player and checker reads all of it. And a list of recordings another process holds
// locked at start is shown and saved, with the run's recording, once free.
#include <gtest/gtest.h>
#include <sqlite3.h>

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

}  // namespace
