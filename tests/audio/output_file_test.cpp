#include <gtest/gtest.h>

#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioMixer.h"
#include "audio/EncoderSettings.h"
#include "audio/OutputFile.h"
#include "base/CodePage.h"
#include "support/OtherUser.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/file_checkers_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "tone_writer_helper.h"
#include "written_formats_helper.h"

namespace fs = std::filesystem;

namespace {

using audio_test::WriteTone;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/output-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    settings.output_dir = Utf8ToWide(dir + "/录音");
    settings.output_samplerate = 44100;
    settings.output_channel = 2;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string dir;
  CArgOutput settings;
};

TEST_F(OutputFileTest, EveryWritableFormatDecodesAsExpected) {
  const std::vector<audio_test::WrittenFormat> formats = audio_test::WrittenFormats();
  ASSERT_FALSE(formats.empty());
  for (const audio_test::WrittenFormat& c : formats) {
    SCOPED_TRACE(c.codec);
    settings.output_format = c.row.id;
    settings.output_quality = c.quality;
    COutputFile file;
    ASSERT_EQ(file.OpenForRecord(settings), 0) << WideToUtf8(file.GetLastText());
    WriteTone(file, 2.0, 1000);
    EXPECT_EQ(file.Close(), 0) << WideToUtf8(file.GetLastText());
    const audio_test::DecodedFile d = audio_test::DecodeFile(WideToUtf8(file.GetPath()));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.codec, c.codec);
    EXPECT_EQ(d.rate, c.rate);
    EXPECT_EQ(d.channels, c.channels);
    EXPECT_NEAR(d.duration, 2.0, 0.15);
    const std::vector<short> middle(d.mono.begin() + d.mono.size() / 4, d.mono.end() - d.mono.size() / 4);
    EXPECT_NEAR(audio_test::DominantFrequency(middle, d.rate, 800, 1200), 1000, 6);
  }
}

// A split's last part that the stop left with 0.04 s of audio (a stop a
// moment after its boundary) is filled up with silence to what checkers
// take: mp3val refuses fewer than ten MPEG frames ("Too few MPEG frames").
// A recording not split keeps the length it had.
TEST_F(OutputFileTest, AShortLastPartOfASplitIsFilledUpToWhatCheckersTake) {
  const struct {
    int format;
    int quality;
    const char* extension;
  } formats[] = {{0, 128, "mp3"}, {1, 0, "wav"}, {2, 6, "ogg"}, {3, 5, "flac"}, {5, 128, "m4a"}};
  for (const auto& f : formats) {
    for (const bool split : {true, false}) {
      SCOPED_TRACE(std::string(f.extension) + (split ? " split" : " not split"));
      settings.output_format = f.format;
      settings.output_quality = f.quality;
      settings.output_open_split = split;
      settings.output_split_time = 1000;
      settings.output_file = Utf8ToWide(dir + "/part-" + (split ? "split." : "whole.") + f.extension);
      COutputFile file;
      ASSERT_EQ(file.OpenForRecord(settings), 0) << WideToUtf8(file.GetLastText());
      WriteTone(file, 0.04, 1000, 16000, true);
      ASSERT_EQ(file.Close(), 0) << WideToUtf8(file.GetLastText());
      const std::string path = WideToUtf8(settings.output_file);
      const audio_test::DecodedFile d = audio_test::DecodeFile(path);
      ASSERT_TRUE(d.ok) << d.error;
      const audio_test::CheckerVerdict checker = audio_test::FormatCheckerAccepts(path);
      if (split) {
        EXPECT_GE(d.duration, 0.29);
        EXPECT_TRUE(checker.ok) << checker.said;
        std::printf("[ figures ] %s: a last part of 0.04 s holds %.3f s, %ju bytes\n", f.extension, d.duration,
                    static_cast<uintmax_t>(fs::file_size(path)));
      } else {
        EXPECT_LT(d.duration, 0.2);
      }
    }
  }
}

TEST_F(OutputFileTest, FileNameFromTheLocalTimeInTheOutputFolder) {
  SYSTEMTIME t{};
  t.wYear = 2024;
  t.wMonth = 3;
  t.wDay = 5;
  t.wHour = 14;
  t.wMinute = 7;
  t.wSecond = 9;
  t.wMilliseconds = 42;
  EXPECT_EQ(MakeRecordingFileName(t, L"mp3"), L"2024-03-05__14-07-09-0042.mp3");

  COutputFile file;
  ASSERT_EQ(file.OpenForRecord(settings), 0);
  const fs::path path(WideToUtf8(file.GetPath()));
  EXPECT_EQ(path.parent_path().string(), dir + "/录音");
  EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(R"(\d{4}-\d\d-\d\d__\d\d-\d\d-\d\d-\d{4}\.mp3)")))
      << path;
  EXPECT_EQ(file.Encoder()->bit_rate, 320000);
  EXPECT_EQ(file.Close(), 0);
}

TEST_F(OutputFileTest, ExplicitPathAndRingtoneMuxer) {
  settings.output_file = Utf8ToWide(dir + "/given.m4r");
  settings.output_format = 6;
  settings.output_quality = 128;
  COutputFile file;
  ASSERT_EQ(file.OpenForRecord(settings), 0);
  EXPECT_EQ(file.GetPath(), settings.output_file);
  EXPECT_STREQ(file.Container()->oformat->name, "ipod");
  EXPECT_TRUE(fs::is_directory(dir + "/录音"));  // the folder is still made
  file.Close();
}

// Recordings named in one millisecond, or after the clock was set back,
// meet a name already in use: while the first file is still being written,
// and after it was closed. Each keeps its own audio; none is truncated.
TEST_F(OutputFileTest, ANameInUseIsNeverTruncated) {
  const std::string taken = dir + "/录音/2024-03-05__14-07-09-0042.mp3";
  settings.output_file = Utf8ToWide(taken);
  COutputFile first, second, third;
  ASSERT_EQ(first.OpenForRecord(settings), 0);
  WriteTone(first, 1.0, 1000);
  ASSERT_EQ(second.OpenForRecord(settings), 0);  // the first is still open
  WriteTone(second, 1.0, 500);
  ASSERT_EQ(first.Close(), 0);
  ASSERT_EQ(second.Close(), 0);
  ASSERT_EQ(third.OpenForRecord(settings), 0);  // the first is finished
  WriteTone(third, 1.0, 700);
  ASSERT_EQ(third.Close(), 0);

  EXPECT_EQ(WideToUtf8(first.GetPath()), taken);
  EXPECT_EQ(WideToUtf8(second.GetPath()), dir + "/录音/2024-03-05__14-07-09-0042(0).mp3");
  EXPECT_EQ(WideToUtf8(third.GetPath()), dir + "/录音/2024-03-05__14-07-09-0042(1).mp3");
  const struct {
    const COutputFile* file;
    double frequency;
  } expected[] = {{&first, 1000}, {&second, 500}, {&third, 700}};
  for (const auto& e : expected) {
    SCOPED_TRACE(WideToUtf8(e.file->GetPath()));
    const auto d = audio_test::DecodeFile(WideToUtf8(e.file->GetPath()));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_NEAR(d.duration, 1.0, 0.1);
    EXPECT_NEAR(audio_test::DominantFrequency(d.mono, d.rate, 300, 1200), e.frequency, 6);
  }
}

// The name claimed for a recording is the file written, closed and found
// on disk, whatever the name holds: characters of several bytes, a '\'
// separator (read as '/', like everywhere else a path is taken), a
// character no text can hold (written as U+FFFD). A second recording under
// the same name gets the counter in the same folder.
TEST_F(OutputFileTest, TheClaimedNameIsTheFileWrittenAndListed) {
  const struct {
    const char* what;
    std::wstring folder;  // under the scratch folder
    std::wstring file;    // the name asked for, folder included
    std::string onDisk;   // the folder and the two names found there
    std::string first, second;
  } cases[] = {
      {"Chinese and emoji", L"/录音🎵", L"/录音🎵/晨会🎤.mp3", "/录音🎵", "晨会🎤.mp3", "晨会🎤(0).mp3"},
      {"backslash separator", L"/录音", L"/录音\\备忘.mp3", "/录音", "备忘.mp3", "备忘(0).mp3"},
      {"lone surrogate", L"/录音", std::wstring(L"/录音/坏") + wchar_t(0xD800) + L"名.mp3", "/录音", "坏\uFFFD名.mp3",
       "坏\uFFFD名(0).mp3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring root = Utf8ToWide(dir);
    settings.output_dir = root + c.folder;
    settings.output_file = root + c.file;
    COutputFile first, second;
    ASSERT_EQ(first.OpenForRecord(settings), 0) << WideToUtf8(first.GetLastText());
    WriteTone(first, 1.0, 1000);
    ASSERT_EQ(second.OpenForRecord(settings), 0) << WideToUtf8(second.GetLastText());
    WriteTone(second, 1.0, 500);
    ASSERT_EQ(first.Close(), 0);
    ASSERT_EQ(second.Close(), 0);

    const std::string folder = dir + c.onDisk;
    EXPECT_EQ(first.SystemPath(), folder + "/" + c.first);
    EXPECT_EQ(second.SystemPath(), folder + "/" + c.second);
    std::set<std::string> listed, scratch;
    for (const auto& entry : fs::directory_iterator(folder)) listed.insert(entry.path().filename().string());
    EXPECT_EQ(listed, (std::set<std::string>{c.first, c.second}));
    for (const auto& entry : fs::directory_iterator(dir)) scratch.insert(entry.path().filename().string());
    EXPECT_EQ(scratch, (std::set<std::string>{c.onDisk.substr(1)}));  // nothing written beside the folder
    for (const auto& [name, frequency] : {std::pair{c.first, 1000.0}, std::pair{c.second, 500.0}}) {
      const auto d = audio_test::DecodeFile(folder + "/" + name);
      ASSERT_TRUE(d.ok) << name << ": " << d.error;
      EXPECT_NEAR(d.duration, 1.0, 0.1) << name;
      EXPECT_NEAR(audio_test::DominantFrequency(d.mono, d.rate, 300, 1200), frequency, 6) << name;
    }
    fs::remove_all(folder);
  }
}

// The mp4 family (m4a, m4r) keeps its index in the file: a file cut off
// mid-recording must still play up to its last second, a finished one must
// have the usual layout (one index, at the front, no fragments).
TEST_F(OutputFileTest, Mp4FamilyPlaysWhenCutOffAndIsPlainWhenFinished) {
  auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const int format : {5, 6}) {
    SCOPED_TRACE(format);
    settings.output_format = format;
    settings.output_quality = 128;
    settings.output_id3_title = L"片段";
    COutputFile file;
    ASSERT_EQ(file.OpenForRecord(settings), 0);
    const std::string path = WideToUtf8(file.GetPath());
    WriteTone(file, 3.5, 1000);
    // The file as a kill now would leave it.
    const std::string cut = dir + "/cut" + std::to_string(format) + ".m4a";
    fs::copy_file(path, cut);
    const auto c = audio_test::DecodeFile(cut);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.codec, "aac");
    EXPECT_GE(c.duration, 2.5);
    EXPECT_LE(c.duration, 3.6);
    EXPECT_NEAR(audio_test::DominantFrequency(c.mono, c.rate, 800, 1200), 1000, 6);

    WriteTone(file, 0.5, 1000);
    ASSERT_EQ(file.Close(), 0) << WideToUtf8(file.GetLastText());
    const std::string whole = bytesOf(path);
    EXPECT_EQ(whole.find("moof"), std::string::npos);
    EXPECT_EQ(whole.find("mvex"), std::string::npos);
    ASSERT_NE(whole.find("moov"), std::string::npos);
    EXPECT_LT(whole.find("moov"), whole.find("mdat"));
    const auto d = audio_test::DecodeFile(path);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_NEAR(d.duration, 4.0, 0.1);
    EXPECT_EQ(d.tags.count("title") ? d.tags.at("title") : "", "片段");
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
      ++files;
      EXPECT_EQ(entry.path().string(), path);  // no rewrite left beside it
    }
    EXPECT_EQ(files, 1u);
    fs::remove(path);
  }
}

// The rewrite in the usual layout cannot be written (here the folder takes
// no new file; in use, a disk too full for a second copy): the fragmented
// file stays as the recording, complete and playable, the close succeeds
// with a note, and nothing is left beside it.
TEST_F(OutputFileTest, Mp4ThatCannotBeRewrittenKeepsItsFragmentedFile) {
  const std::string folder = dir + "/closed";
  ASSERT_TRUE(fs::create_directory(folder));
  if (geteuid() == 0) {
    ASSERT_EQ(chown(folder.c_str(), test_support::kOtherUser, test_support::kOtherUser), 0);
  }
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  settings.output_dir = Utf8ToWide(folder);
  settings.output_file = Utf8ToWide(folder + "/kept.m4a");
  settings.output_format = 5;
  settings.output_quality = 128;
  {
    // Root would make the file all the same.
    test_support::ActingAsUser user(test_support::kOtherUser);
    COutputFile file;
    ASSERT_EQ(file.OpenForRecord(settings), 0);
    WriteTone(file, 2.0, 1000);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_EQ(file.Close(), 0);
    const std::wstring said = file.GetLastText();
    EXPECT_EQ(said.rfind(L"文件以分段格式保存：", 0), 0u) << WideToUtf8(said);
    // In the program's language, the reason too (the system's words are
    // the log's).
    EXPECT_EQ(std::count_if(said.begin(), said.end(), [](wchar_t c) { return c < 0x80 && std::isalpha(c); }), 0)
        << WideToUtf8(said);
    EXPECT_NE(said.find(L"权限"), std::wstring::npos) << "the folder is not writable: " << WideToUtf8(said);
  }
  std::ifstream in(folder + "/kept.m4a", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(bytes.find("moof"), std::string::npos);
  const auto d = audio_test::DecodeFile(folder + "/kept.m4a");
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_NEAR(d.duration, 2.0, 0.1);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
}

// The media time of the first entry of the file's edit list: where in its
// samples the audio to be heard begins; -1 when there is none.
int64_t EditListStart(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const size_t at = bytes.find("elst");
  if (at == std::string::npos || at + 28 > bytes.size()) return -1;
  auto number = [&](size_t from, int size) {
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[from + i]);
    return v;
  };
  const int version = static_cast<int>(number(at + 4, 1));
  if (number(at + 8, 4) == 0) return -1;
  return version == 1 ? static_cast<int64_t>(number(at + 20, 8)) : static_cast<int32_t>(number(at + 16, 4));
}

// The first and the last decoded sample of a tone that starts and ends at
// full level.
long FirstLoudSample(const std::vector<short>& samples) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::abs(samples[i]) > 1500) return static_cast<long>(i);
  return -1;
}
long LastLoudSample(const std::vector<short>& samples) {
  for (size_t i = samples.size(); i > 0; --i)
    if (std::abs(samples[i - 1]) > 1500) return static_cast<long>(i - 1);
  return -1;
}

// Three seconds written to the last sample decode as three seconds in every
// format: no encoder's priming played as sound at the start (AAC's 1024
// samples are skipped by the file's edit list, also at 8000 Hz where they
// last 128 ms), and no part-frame lost at the end (the encoders of fixed
// frames get the last one filled up with silence).
TEST_F(OutputFileTest, ThreeSecondsWrittenDecodeAsThreeSecondsFromTheFirstSample) {
  struct LengthCase {
    audio_test::WrittenFormat format;
    int rate;
  };
  std::vector<LengthCase> cases;
  for (const audio_test::WrittenFormat& f : audio_test::WrittenFormats()) {
    cases.push_back({f, f.rate});
    if (f.row.extension == L"m4a") cases.push_back({f, 8000});
  }
  ASSERT_FALSE(cases.empty());
  for (const LengthCase& c : cases) {
    const bool aac = std::string_view(c.format.codec) == "aac";
    settings.output_format = c.format.row.id;
    settings.output_quality = c.format.quality;
    settings.output_samplerate = c.rate;
    COutputFile file;
    ASSERT_EQ(file.OpenForRecord(settings), 0) << WideToUtf8(file.GetLastText());
    const std::string path = WideToUtf8(file.GetPath());
    SCOPED_TRACE(path);
    const int frame = file.FrameSize();
    WriteTone(file, 3.0, 1000, 16000, true);
    ASSERT_EQ(file.Close(), 0) << WideToUtf8(file.GetLastText());
    const audio_test::DecodedFile d = audio_test::DecodeFile(path);
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.rate, c.rate);
    // The resampler keeps back a few samples of its own.
    EXPECT_GE(d.duration, 3.0 - 0.004);
    // Every sample of the tone is in the file, to the last, wherever an
    // encoder's delay puts its start.
    EXPECT_GE(LastLoudSample(d.mono) - FirstLoudSample(d.mono), (3.0 - c.format.blur) * c.rate);
    if (aac) {
      EXPECT_LE(d.duration, 3.0 + double(frame) / c.rate + 0.001);
      EXPECT_LT(FirstLoudSample(d.mono), c.rate / 1000) << "the priming is played";
      EXPECT_EQ(EditListStart(path), frame);
      const std::string pts = audio_test::ProbeEntry(path, "packet=pts");
      EXPECT_EQ(pts.substr(0, pts.find('\n')), std::to_string(-frame));
    }
  }
}

// A recording that is cut off keeps its fragments; its edit list already
// names the encoder's delay, and the usual layout written at the end keeps
// it. A recording split in two joins without a gap: each part's priming is
// skipped, so the parts decode to exactly what was written into them.
TEST_F(OutputFileTest, Mp4KeepsTheEncodersDelayWhenCutOffAndInEachPartOfASplit) {
  settings.output_format = 5;
  settings.output_quality = 128;
  settings.output_samplerate = 8000;
  COutputFile file;
  ASSERT_EQ(file.OpenForRecord(settings), 0);
  const std::string first = WideToUtf8(file.GetPath());
  WriteTone(file, 2.5, 1000, 16000, true);
  const std::string cut = dir + "/cut.m4a";
  fs::copy_file(first, cut);
  EXPECT_EQ(EditListStart(cut), 1024);
  const std::string cutPts = audio_test::ProbeEntry(cut, "packet=pts");
  EXPECT_EQ(cutPts.substr(0, cutPts.find('\n')), "-1024");

  settings.output_file = Utf8ToWide(dir + "/second.m4a");
  ASSERT_EQ(file.OpenForRecord(settings), 0);
  WriteTone(file, 1.5, 1000, 16000, true);
  ASSERT_EQ(file.Close(), 0);
  double total = 0;
  for (const std::string& part : {first, dir + "/second.m4a"}) {
    SCOPED_TRACE(part);
    const auto d = audio_test::DecodeFile(part);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(EditListStart(part), 1024);
    EXPECT_LT(FirstLoudSample(d.mono), 8);
    total += d.duration;
  }
  EXPECT_NEAR(total, 4.0, 2 * 1024.0 / 8000);
  EXPECT_GE(total, 4.0 - 0.004);
}

// A WAV keeps room for the 64-bit sizes it would need past 4 GiB (a JUNK
// chunk right after "WAVE", as RF64 asks), and one under 4 GiB stays a
// plain RIFF file whose sizes count its bytes: every reader reads it.
TEST_F(OutputFileTest, AWavUnder4GiBIsPlainRiffWithRoomForRf64Sizes) {
  settings.output_format = 1;
  COutputFile file;
  ASSERT_EQ(file.OpenForRecord(settings), 0) << WideToUtf8(file.GetLastText());
  WriteTone(file, 1.0, 1000, 16000, true);
  ASSERT_EQ(file.Close(), 0) << WideToUtf8(file.GetLastText());
  const std::string path = WideToUtf8(file.GetPath());
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto le32 = [&](size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  };
  ASSERT_GT(bytes.size(), 44100u * 4);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEJUNK");
  EXPECT_EQ(le32(16), 28u);
  EXPECT_EQ(bytes.substr(20, 28), std::string(28, '\0'));
  EXPECT_EQ(bytes.substr(48, 4), "fmt ");
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  EXPECT_EQ(le32(data + 4), bytes.size() - data - 8);
  const audio_test::DecodedFile d = audio_test::DecodeFile(path);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_NEAR(d.duration, 1.0, 0.001);
}

// The recorder hands the frames of one wake to the file in one write. The
// file is the same, byte for byte, as with a write per frame, and what is
// not handed on yet stays out of the file until it is.
TEST_F(OutputFileTest, FramesHandedOnTogetherMakeTheSameFile) {
  const struct {
    int format;
    double quality;
    const char* ext;
  } cases[] = {{0, 128, "mp3"}, {1, 0, "wav"}, {3, 8, "flac"}, {4, 128, "mp2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    settings.output_format = c.format;
    settings.output_quality = c.quality;
    std::string bytes[2];
    for (int batched = 0; batched < 2; ++batched) {
      const std::string path = dir + (batched ? "/batched." : "/single.") + c.ext;
      settings.output_file = Utf8ToWide(path);
      COutputFile file;
      ASSERT_EQ(file.OpenForRecord(settings), 0) << WideToUtf8(file.GetLastText());
      WriteTone(file, 2.0, 1000, 16000, true, batched ? 4 : 1);
      ASSERT_EQ(file.Close(), 0) << WideToUtf8(file.GetLastText());
      std::ifstream in(path, std::ios::binary);
      bytes[batched].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_GT(bytes[0].size(), 10000u);
    EXPECT_TRUE(bytes[0] == bytes[1]) << bytes[0].size() << " bytes against " << bytes[1].size();
  }

  settings.output_format = 0;
  settings.output_file = Utf8ToWide(dir + "/held.mp3");
  COutputFile file;
  ASSERT_EQ(file.OpenForRecord(settings), 0) << WideToUtf8(file.GetLastText());
  const auto size = [&] { return fs::file_size(dir + "/held.mp3"); };
  const uintmax_t before = size();
  CAudioFifo fifo;
  AVCodecContext* e = file.Encoder();
  ASSERT_EQ(fifo.Init(44100, 2, e->sample_fmt, 44100, 2), 0);
  // Half a second: about 8 KB of mp3, well within the writer's buffer.
  std::vector<int16_t> block(44100);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>((i * 7919) % 20000);
  fifo.Write(block.data(), 22050);
  while (AVFrame* f = fifo.Read(file.FrameSize())) {
    EXPECT_EQ(file.EncodeFrame(f, false), 0);
    av_frame_free(&f);
  }
  EXPECT_EQ(size(), before);
  ASSERT_EQ(file.HandToFile(), 0);
  EXPECT_GE(size(), before + 6000);
  EXPECT_EQ(file.Close(), 0);
}

TEST_F(OutputFileTest, EachOpenStartsItsFileAtTimeZero) {
  COutputFile file;
  ASSERT_EQ(file.OpenForRecord(settings), 0);
  WriteTone(file, 0.5, 440);
  EXPECT_GT(file.GetPtsIn({1, 1000}), 400);
  settings.output_file = Utf8ToWide(dir + "/second.mp3");
  ASSERT_EQ(file.OpenForRecord(settings), 0);
  EXPECT_EQ(file.GetPtsIn({1, 44100}), 0);
  EXPECT_EQ(file.Close(), 0);
}

TEST_F(OutputFileTest, Id3TextsAreWrittenAsUtf8) {
  settings.output_id3_title = L"晨间录音";
  settings.output_id3_artist = L"Zoë 歌手";
  settings.output_id3_album = L"专辑";
  settings.output_id3_genre = L"Speech";
  settings.output_id3_date = L"2026";
  COutputFile file;
  ASSERT_EQ(file.OpenForRecord(settings), 0);
  WriteTone(file, 0.3, 440);
  ASSERT_EQ(file.Close(), 0);
  const auto d = audio_test::DecodeFile(WideToUtf8(file.GetPath()));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.tags.at("title"), "晨间录音");
  EXPECT_EQ(d.tags.at("artist"), "Zoë 歌手");
  EXPECT_EQ(d.tags.at("album"), "专辑");
  EXPECT_EQ(d.tags.at("genre"), "Speech");
  EXPECT_EQ(d.tags.at("date"), "2026");

  CArgOutput plain;
  plain.output_file = Utf8ToWide(dir + "/plain.mp3");
  COutputFile untagged;
  ASSERT_EQ(untagged.OpenForRecord(plain), 0);
  ASSERT_EQ(untagged.Close(), 0);
  const auto u = audio_test::DecodeFile(dir + "/plain.mp3");
  EXPECT_EQ(u.tags.count("title"), 0u);
  EXPECT_EQ(u.tags.count("date"), 0u);
}

TEST_F(OutputFileTest, FailedOpensReportAndLeaveNoFile) {
  settings.output_file = Utf8ToWide(dir + "/what.xyz");
  COutputFile file;
  EXPECT_EQ(file.OpenForRecord(settings), kOutputNoContainer);
  EXPECT_EQ(file.GetLastText(), L"无法创建文件格式。");
  EXPECT_FALSE(fs::exists(dir + "/what.xyz"));

  settings.output_file = Utf8ToWide(dir + "/fast.mp3");
  settings.output_samplerate = 3000000;
  EXPECT_EQ(file.OpenForRecord(settings), kOutputNoStream);
  EXPECT_EQ(file.GetLastText(), L"文件创建音频数据流失败。");
  EXPECT_FALSE(fs::exists(dir + "/fast.mp3"));

  settings.output_file = Utf8ToWide(dir + "/bad.flac");  // levels end at 12
  settings.output_samplerate = 44100;
  settings.output_quality = 20;
  EXPECT_EQ(file.OpenForRecord(settings), kOutputNoStream);
  EXPECT_FALSE(fs::exists(dir + "/bad.flac"));
  EXPECT_EQ(file.EncodeFrame(nullptr), kOutputNoEncoder);
}

TEST_F(OutputFileTest, WriteFailureIsAnErrorNeverSuccess) {
  const std::string full = dir + "/full.wav";
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  settings.output_file = Utf8ToWide(full);
  settings.output_format = 1;
  COutputFile file;
  int rc = file.OpenForRecord(settings);
  if (rc == 0) {
    CAudioFifo fifo;
    AVCodecContext* e = file.Encoder();
    ASSERT_EQ(fifo.Init(44100, 2, e->sample_fmt, 44100, 2), 0);
    std::vector<int16_t> block(882, 1000);
    for (int i = 0; i < 500 && rc == 0; ++i) {
      fifo.Write(block.data(), 441);
      while (AVFrame* f = fifo.Read(file.FrameSize())) {
        rc = file.EncodeFrame(f);
        av_frame_free(&f);
        if (rc != 0) break;
      }
    }
    if (rc == 0) rc = file.Close();
    EXPECT_TRUE(IsDiskFullError(rc)) << rc;
    EXPECT_NE(file.GetLastText().find(L"写入文件失败"), std::wstring::npos);
  } else {
    EXPECT_EQ(rc, kOutputNoContainer);
  }
  file.Close();
  struct stat info {};
  ASSERT_EQ(stat("/dev/full", &info), 0);  // the device itself is untouched
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// Past a header that fits the write buffer, the first full buffer fails.
TEST_F(OutputFileTest, WriteFailureWhileEncodingIsReported) {
  const std::string full = dir + "/full.mp3";
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  settings.output_file = Utf8ToWide(full);
  COutputFile file;
  ASSERT_EQ(file.OpenForRecord(settings), 0) << WideToUtf8(file.GetLastText());
  CAudioFifo fifo;
  AVCodecContext* e = file.Encoder();
  ASSERT_EQ(fifo.Init(44100, 2, e->sample_fmt, 44100, 2), 0);
  std::vector<int16_t> block(882);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>((i * 7919) % 20000);
  int rc = 0;
  for (int i = 0; i < 1000 && rc == 0; ++i) {
    fifo.Write(block.data(), 441);
    while (AVFrame* f = fifo.Read(file.FrameSize())) {
      rc = file.EncodeFrame(f);
      av_frame_free(&f);
      if (rc != 0) break;
    }
  }
  EXPECT_TRUE(IsDiskFullError(rc)) << rc;
  EXPECT_NE(file.GetLastText().find(L"写入文件失败"), std::wstring::npos);
  file.Close();
}

TEST(EncoderSettings, QualityBecomesEncoderSettings) {
  EncoderSetup ogg = MakeEncoderSetup({AV_CODEC_ID_VORBIS, 44100, 2, 6});
  EXPECT_TRUE(ogg.qscale);
  EXPECT_EQ(ogg.globalQuality, 708);
  EXPECT_EQ(ogg.bitRate, 0);
  EncoderSetup flac = MakeEncoderSetup({AV_CODEC_ID_FLAC, 44100, 2, 12});
  EXPECT_EQ(flac.compressionLevel, 12);
  EXPECT_EQ(flac.bitRate, 0);
  EncoderSetup mp3 = MakeEncoderSetup({AV_CODEC_ID_MP3, 44100, 0, 320});
  EXPECT_EQ(mp3.bitRate, 320000);
  EXPECT_EQ(mp3.channels, 2);
  EXPECT_EQ(MakeEncoderSetup({AV_CODEC_ID_AMR_NB, 8000, 1, 7.95}).bitRate, 7950);
}

TEST(EncoderSettings, QualityThatIsNoNumberOrTooLargeIsClamped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(MakeEncoderSetup({AV_CODEC_ID_MP3, 44100, 2, nan}).bitRate, 0);
  EXPECT_EQ(MakeEncoderSetup({AV_CODEC_ID_MP3, 44100, 2, -5}).bitRate, 0);
  EXPECT_EQ(MakeEncoderSetup({AV_CODEC_ID_MP3, 44100, 2, 1e300}).bitRate, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(MakeEncoderSetup({AV_CODEC_ID_VORBIS, 44100, 2, 1e300}).globalQuality, std::numeric_limits<int>::max());
  EXPECT_EQ(MakeEncoderSetup({AV_CODEC_ID_FLAC, 44100, 2, nan}).compressionLevel, 0);
}

TEST(EncoderSettings, RatesAndChannelsSnapToTheEncoder) {
  struct Case {
    const char* encoder;
    AVCodecID muxer;
    int64_t bitRate;
    int rate, channels;
    int64_t wantBitRate;
    int wantRate, wantChannels;
  };
  const Case cases[] = {
      {"mp2", AV_CODEC_ID_MP2, 128000, 44100, 2, 128000, 44100, 2},  // MPEG-1 stays
      {"mp2", AV_CODEC_ID_MP2, 128000, 22050, 2, 128000, 22050, 2},  // MPEG-2 low rate
      {"mp2", AV_CODEC_ID_MP2, 100000, 44100, 2, 112000, 44100, 2},
      {"mp2", AV_CODEC_ID_MP2, 8000, 44100, 2, 16000, 24000, 2},  // 8 kbit/s would be silent
      {"ac3", AV_CODEC_ID_AC3, 192000, 22050, 2, 192000, 32000, 2},
      {"libmp3lame", AV_CODEC_ID_MP3, 320000, 96000, 2, 320000, 48000, 2},
      {"libopencore_amrnb", AV_CODEC_ID_AMR_NB, 12200, 44100, 2, 12200, 8000, 1},
      {"wmav2", AV_CODEC_ID_WMAV2, 128000, 48000, 2, 128000, 44100, 2},
  };
  for (const Case& c : cases) {
    int64_t bitRate = c.bitRate;
    int rate = c.rate, channels = c.channels;
    FitToEncoder(avcodec_find_encoder_by_name(c.encoder), c.muxer, &bitRate, &rate, &channels);
    EXPECT_EQ(bitRate, c.wantBitRate) << c.encoder << " " << c.rate;
    EXPECT_EQ(rate, c.wantRate) << c.encoder << " " << c.rate;
    EXPECT_EQ(channels, c.wantChannels) << c.encoder;
  }
}

}  // namespace
