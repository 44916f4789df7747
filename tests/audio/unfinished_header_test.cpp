// The next start takes a recording that no journal names only by the
// placeholders its writer leaves in the header until the end: each format
// the recorder writes, as the writer leaves it while it records (what a
// kill leaves), is taken for unfinished; finished, it never is, so a
// recording the user took out of the list does not come back; and another
// program's file of a recording's name is never taken for one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/OutputFile.h"
#include "base/CodePage.h"
#include "logic/UnfinishedRecordings.h"
#include "recorder_events_helper.h"
#include "tone_writer_helper.h"

namespace fs = std::filesystem;

namespace {

struct Case {
  const char* extension;
  int format;
  int quality;
};
const Case kCases[] = {{"wav", 1, 0}, {"mp3", 0, 128}, {"ogg", 2, 6}, {"flac", 3, 5}, {"m4a", 5, 128}};

TEST(UnfinishedHeader, EachFormatIsUnfinishedWhileWrittenAndFinishedAfterItsEnd) {
  audio_test::ScratchFolder folder;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.extension);
    const std::string path = folder.path() + "/2026-12-14__10-00-00-0001." + c.extension;
    const std::string snapshot = folder.path() + "/2026-12-14__10-00-00-0002." + c.extension;
    CArgOutput settings;
    settings.output_format = c.format;
    settings.output_quality = c.quality;
    settings.output_file = Utf8ToWide(path);
    COutputFile file;
    ASSERT_EQ(file.OpenForRecord(settings), 0) << WideToUtf8(file.GetLastText());
    audio_test::WriteTone(file, 2.5);
    ASSERT_EQ(file.HandToFile(), 0);
    // What a kill would leave now.
    fs::copy_file(path, snapshot, fs::copy_options::overwrite_existing);
    ASSERT_EQ(file.Close(), 0) << WideToUtf8(file.GetLastText());
    EXPECT_TRUE(LooksUnfinished(snapshot)) << fs::file_size(snapshot) << " bytes";
    EXPECT_FALSE(LooksUnfinished(path));
    // Only the cut one is found among the recordings of the folder.
    EXPECT_EQ(UnfinishedRecordingsIn({Utf8ToWide(folder.path())}, {}), std::vector<std::wstring>{Utf8ToWide(snapshot)});
    fs::remove(path);
    fs::remove(snapshot);
  }
}

TEST(UnfinishedHeader, NothingElseIsTakenForAnUnfinishedRecording) {
  audio_test::ScratchFolder folder;
  const struct {
    const char* name;
    std::string bytes;
  } others[] = {
      // Another WAV writer's first header, and an m4a of its file type
      // alone: of a recording's name, unfinished, but not the recorder's.
      {"2026-12-14__10-00-00-0003.wav", std::string("RIFF\xff\xff\xff\xffWAVEfmt ", 16)},
      {"2026-12-14__10-00-00-0006.m4a", std::string("\0\0\0\x20"
                                                    "ftypM4A \0\0\x02\0M4A isomiso2\0\0\0\0",
                                                    32)},
      {"notes.wav", std::string("RIFF\xff\xff\xff\xffWAVEfmt ", 16)},
      {"2026-12-14__10-00-00-0004.mp3", "not audio at all"},
      {"2026-12-14__10-00-00-0005.flac", ""},
  };
  for (const auto& other : others) {
    std::ofstream out(folder.path() + "/" + other.name, std::ios::binary);
    out << other.bytes;
  }
  // One the recorder left unfinished, as a kill leaves it.
  const std::string listed = folder.path() + "/2026-12-14__10-00-00-0007.wav";
  const std::string writing = folder.path() + "/writing.wav";
  CArgOutput settings;
  settings.output_format = 1;
  settings.output_file = Utf8ToWide(writing);
  COutputFile file;
  ASSERT_EQ(file.OpenForRecord(settings), 0) << WideToUtf8(file.GetLastText());
  audio_test::WriteTone(file, 0.5);
  ASSERT_EQ(file.HandToFile(), 0);
  fs::copy_file(writing, listed);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_FALSE(WrittenByThisProgram(folder.path() + "/2026-12-14__10-00-00-0003.wav"));
  EXPECT_FALSE(WrittenByThisProgram(folder.path() + "/2026-12-14__10-00-00-0006.m4a"));
  EXPECT_TRUE(WrittenByThisProgram(listed));
  // The one unfinished WAV the recorder wrote is found unless listed.
  EXPECT_EQ(UnfinishedRecordingsIn({Utf8ToWide(folder.path())}, {}), std::vector<std::wstring>{Utf8ToWide(listed)});
  EXPECT_TRUE(UnfinishedRecordingsIn({Utf8ToWide(folder.path())}, {Utf8ToWide(listed)}).empty());
}

}  // namespace
