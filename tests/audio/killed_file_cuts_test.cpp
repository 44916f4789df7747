// A recording killed at any byte of its writing: the next start's repair
// cuts it back to its last whole frame, and every checker reads it to its
// end. The writer writes a tone in every format and hands it to the file a
// quarter of a second at a time, as the recorder does; a kill leaves some
// first part of those bytes (cut inside a write, or after a buffer that
// filled up went out in the middle of a frame). Each such part, at bytes
// between two hand-ons and at the hand-ons themselves, is repaired as the
// next start repairs it.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "audio/OutputFile.h"
#include "base/CodePage.h"
#include "logic/InterruptedRecording.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/file_checkers_helper.h"
#include "tone_writer_helper.h"
#include "written_formats_helper.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first `length` bytes of `bytes` in a file made anew at `path`.
bool WriteNew(const std::string& path, const std::string& bytes, size_t length) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), length) == static_cast<ssize_t>(length);
  if (::close(fd) != 0) ok = false;
  return ok;
}

struct CutFormat {
  const char* name;  // the case's name, its CTest entry (tests/audio/CMakeLists.txt)
  const char* extension;
};
const CutFormat kFormats[] = {{"Mp3", "mp3"}, {"Wav", "wav"}, {"Ogg", "ogg"}, {"Flac", "flac"}, {"Mp2", "mp2"},
                              {"M4a", "m4a"}, {"M4r", "m4r"}, {"Ac3", "ac3"}, {"Amr", "amr"},   {"Wma", "wma"}};

class KilledFileCuts : public ::testing::TestWithParam<CutFormat> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/killed-cuts-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // The recording cut after `length` bytes, repaired as the next start
  // does; what it keeps, and every checker's verdict.
  struct Repaired {
    std::string path;
    CInterruptedRecording result;
    audio_test::DecodedFile decoded;
  };
  Repaired CutAndRepair(const std::string& bytes, size_t length) {
    Repaired r;
    r.path = dir + "/cut-" + std::to_string(++made) + "-" + std::to_string(length) + "." + GetParam().extension;
    EXPECT_TRUE(WriteNew(r.path, bytes, length)) << r.path;
    r.result = RecoverInterruptedRecording(Utf8ToWide(r.path));
    r.decoded = audio_test::DecodeFile(r.path);
    return r;
  }

  // Listed, with its length, and read to its end by every checker.
  static void ExpectWhole(const Repaired& r) {
    ASSERT_FALSE(r.result.removed);
    ASSERT_TRUE(r.result.readable);
    ASSERT_TRUE(r.decoded.ok) << r.decoded.error;
    EXPECT_GT(r.decoded.duration, 1.0);
    EXPECT_NEAR(r.result.seconds, r.decoded.duration, 0.3) << "the length listed";
    EXPECT_NEAR(audio_test::MediaInfoSeconds(r.path), r.decoded.duration, 0.5) << "what the headers say";
    const audio_test::CheckerVerdict ffmpeg = audio_test::FfmpegDecodesCleanly(r.path);
    EXPECT_TRUE(ffmpeg.ok) << ffmpeg.said;
    const audio_test::CheckerVerdict own = audio_test::FormatCheckerAccepts(r.path);
    EXPECT_TRUE(own.ok) << own.said;
  }

  std::string dir;
  int made = 0;
};

TEST_P(KilledFileCuts, AFileCutAtAnyByteIsRepairedToItsLastWholeFrame) {
  const std::vector<audio_test::WrittenFormat> formats = audio_test::WrittenFormats();
  const auto format = std::find_if(formats.begin(), formats.end(), [](const audio_test::WrittenFormat& f) {
    return WideToUtf8(f.row.extension.c_str()) == GetParam().extension;
  });
  ASSERT_NE(format, formats.end()) << GetParam().extension;

  CArgOutput settings;
  settings.output_dir = Utf8ToWide(dir);
  settings.output_format = format->row.id;
  settings.output_quality = format->quality;
  settings.output_samplerate = 44100;
  settings.output_channel = 2;
  // The bytes the file holds at each hand-on, and all of them after the
  // last, before any ending is written.
  std::vector<size_t> handedOn;
  std::string written;
  {
    COutputFile file;
    ASSERT_EQ(file.OpenForRecord(settings), 0) << WideToUtf8(file.GetLastText());
    for (int quarter = 0; quarter < 12; ++quarter) {
      audio_test::WriteTone(file, 0.25, 1000, 16000, false, 1 << 20);
      written = ReadAll(file.SystemPath());
      if (handedOn.empty() || written.size() > handedOn.back()) handedOn.push_back(written.size());
    }
    ASSERT_GE(handedOn.size(), 4u) << "the file grew at too few hand-ons";
  }

  // Bytes spread between the last three hand-ons, with the first and the
  // last byte of each stretch.
  const size_t from = handedOn.size() - 3;
  std::set<size_t> cuts;
  for (size_t k = from; k + 1 < handedOn.size(); ++k) {
    const size_t a = handedOn[k], b = handedOn[k + 1];
    for (size_t step = 1; step < 4; ++step) cuts.insert(a + (b - a) * step / 4);
    cuts.insert(a + 1);
    cuts.insert(b - 1);
  }

  // What a kill just after each of those hand-ons leaves: all it wrote.
  std::vector<double> kept(handedOn.size(), -1);
  for (size_t k = from; k < handedOn.size(); ++k) {
    SCOPED_TRACE("cut at the hand-on after " + std::to_string(handedOn[k]) + " bytes");
    const Repaired r = CutAndRepair(written, handedOn[k]);
    ExpectWhole(r);
    kept[k] = r.decoded.duration;
  }
  ASSERT_FALSE(HasFailure());

  for (const size_t cut : cuts) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(written.size()) + " bytes");
    const Repaired r = CutAndRepair(written, cut);
    ExpectWhole(r);
    // Everything whole before the cut is kept: at least what the last
    // hand-on before it had written, at most what the next one wrote.
    const size_t k =
        static_cast<size_t>(std::upper_bound(handedOn.begin(), handedOn.end(), cut) - handedOn.begin()) - 1;
    EXPECT_GE(r.decoded.duration, kept[k] - 0.001);
    EXPECT_LE(r.decoded.duration, kept[k + 1] + 0.001);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, KilledFileCuts, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<CutFormat>& info) { return info.param.name; });

// The table above is every format the program writes.
TEST(KilledFileCutsTable, HoldsEveryWritableFormat) {
  std::set<std::string> tabled;
  for (const CutFormat& f : kFormats) tabled.insert(f.extension);
  EXPECT_EQ(tabled, audio_test::WritableExtensions());
}

}  // namespace
