// Recordings whose writing a kill cut short: a WAV's sizes are put right
// so that a player reads every sound frame, and the length is measured
// from the audio itself, whatever the header says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "logic/InterruptedRecording.h"
// The media-file helpers of the media library's tests (ffmpeg runs).
#include "support/Process.h"
#include "support/media/media_files_helper.h"

namespace {

uint32_t Le32(const std::string& bytes, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Seconds of sound a full decode gives (mono 8 kHz samples counted).
double DecodedSeconds(const std::string& path) {
  const std::string pcm = test_support::Run({"ffmpeg", "-nostdin", "-v", "quiet", "-i", path, "-ac", "1", "-ar", "8000",
                                             "-f", "s16le", "-"})
                              .out;
  return static_cast<double>(pcm.size()) / 2.0 / 8000.0;
}

TEST(InterruptedRecording, WavSizesAreMadeToMatchTheSoundFramesThere) {
  const std::string dir = mctest::MakeTempDir("wav");
  // Two seconds of 44.1 kHz stereo 16-bit: 4 bytes a frame; the title
  // puts a LIST chunk before the data.
  const std::string whole = dir + "/whole.wav";
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=d=2", "-ac", "2", "-ar", "44100", "-c:a", "pcm_s16le",
                              "-metadata", "title=T", whole}));
  const std::string original = mctest::ReadFile(whole);
  const size_t dataAt = original.find("data");
  ASSERT_NE(dataAt, std::string::npos);
  ASSERT_NE(original.find("LIST"), std::string::npos);
  const size_t dataStart = dataAt + 8;
  const uint32_t oneSecond = 44100 * 4;

  const struct {
    const char* name;
    uint32_t riffSize, dataSize;  // as the kill left them
    size_t keepBytes;             // of the data
    uint32_t expectedData;
  } cases[] = {
      {"sizes never written", 0, 0, oneSecond, oneSecond},
      {"placeholder sizes", 0xFFFFFFFFu, 0xFFFFFFFFu, oneSecond, oneSecond},
      {"sizes of the whole, file cut", static_cast<uint32_t>(original.size() - 8),
       static_cast<uint32_t>(original.size() - dataStart), oneSecond + 3, oneSecond},
      {"half a frame at the end", 36, 0, oneSecond / 2 + 2, oneSecond / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = original.substr(0, dataStart + c.keepBytes);
    PutLe32(bytes, 4, c.riffSize);
    PutLe32(bytes, dataAt + 4, c.dataSize);
    const std::string path = dir + "/cut.wav";
    mctest::WriteFile(path, bytes);

    ASSERT_TRUE(RepairWavSizes(path));
    const std::string repaired = mctest::ReadFile(path);
    ASSERT_EQ(repaired.size(), bytes.size());  // nothing cut away
    EXPECT_EQ(Le32(repaired, dataAt + 4), c.expectedData);
    EXPECT_EQ(Le32(repaired, 4), dataStart + c.expectedData - 8);
    EXPECT_EQ(repaired.substr(dataStart), bytes.substr(dataStart));  // the sound as it was
    const double seconds = c.expectedData / static_cast<double>(oneSecond);
    EXPECT_NEAR(DecodedSeconds(path), seconds, 0.01);
    const CInterruptedRecording found = RecoverInterruptedRecording(WStringFromUtf8(path));
    EXPECT_TRUE(found.readable);
    EXPECT_NEAR(found.seconds, seconds, 0.01);
    EXPECT_EQ(found.bytes, bytes.size());
    // A second repair finds nothing to do.
    ASSERT_TRUE(RepairWavSizes(path));
    EXPECT_EQ(mctest::ReadFile(path), repaired);
  }
}

// A killed WAV past 4 GiB, made sparse: its header as the writer left it
// (room kept for RF64 sizes or not), its sound zeros past the first bytes.
struct SparseWav {
  std::string path;
  size_t dataAt = 0;       // the "data" chunk
  uint64_t dataBytes = 0;  // whole frames in the file
};

SparseWav MakeKilledWavPast4GiB(const std::string& dir, const std::string& name, bool roomForRf64) {
  SparseWav wav;
  wav.path = dir + "/" + name;
  std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=d=1", "-ac", "2", "-ar", "44100", "-c:a", "pcm_s16le"};
  if (roomForRf64) args.insert(args.end(), {"-rf64", "auto"});
  args.push_back(wav.path);
  EXPECT_TRUE(mctest::Ffmpeg(args));
  std::string bytes = mctest::ReadFile(wav.path);
  wav.dataAt = bytes.find("data");
  PutLe32(bytes, 4, 0xFFFFFFFFu);
  PutLe32(bytes, wav.dataAt + 4, 0xFFFFFFFFu);
  mctest::WriteFile(wav.path, bytes);
  // 4 GiB and 6 s of 44.1 kHz stereo, and half a frame the kill cut.
  wav.dataBytes = (uint64_t{1} << 32) + 6 * 44100 * 4;
  EXPECT_EQ(truncate(wav.path.c_str(), static_cast<off_t>(wav.dataAt + 8 + wav.dataBytes + 2)), 0);
  return wav;
}

uint64_t Le64(const std::string& bytes, size_t at) {
  return Le32(bytes, at) | static_cast<uint64_t>(Le32(bytes, at + 4)) << 32;
}

std::string Head(const std::string& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  return bytes;
}

double ReaderSeconds(const std::vector<std::string>& command) {
  const test_support::Result r = test_support::Run(command);
  EXPECT_TRUE(r.Succeeded()) << r.Explain();
  char* end = nullptr;
  const double value = std::strtod(r.out.c_str(), &end);
  return end == r.out.c_str() ? -1 : value;
}

TEST(InterruptedRecording, AKilledWavPast4GiBGetsRf64SizesInTheRoomItsWriterKept) {
  const std::string dir = mctest::MakeTempDir("rf64");
  const SparseWav wav = MakeKilledWavPast4GiB(dir, "killed.wav", true);
  ASSERT_EQ(Head(wav.path, 16).substr(12), "JUNK");
  std::wstring log;
  base::SetDebugSink([&](const std::wstring& text) { log += text; });
  const bool repaired = RepairWavSizes(wav.path);
  base::SetDebugSink(nullptr);
  ASSERT_TRUE(repaired);
  EXPECT_NE(log.find(L"RF64"), std::wstring::npos) << WideToUtf8(log);

  const std::string head = Head(wav.path, wav.dataAt + 8);
  EXPECT_EQ(head.substr(0, 4), "RF64");
  EXPECT_EQ(Le32(head, 4), 0xFFFFFFFFu);
  EXPECT_EQ(head.substr(12, 4), "ds64");
  EXPECT_EQ(Le32(head, 16), 28u);
  EXPECT_EQ(Le64(head, 20), wav.dataAt + wav.dataBytes);  // RIFF size: the file up to its last whole frame
  EXPECT_EQ(Le64(head, 28), wav.dataBytes);
  EXPECT_EQ(Le64(head, 36), wav.dataBytes / 4);  // samples
  EXPECT_EQ(Le32(head, wav.dataAt + 4), 0xFFFFFFFFu);
  // Every reader of RF64 sees the whole length, not 4 GiB of it.
  const double seconds = static_cast<double>(wav.dataBytes) / (44100 * 4);
  EXPECT_NEAR(ReaderSeconds({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", wav.path}),
              seconds, 0.01);
  // (sox reads RF64 whole, 4 GiB of it: the long test of the writer has it.)
  EXPECT_NEAR(ReaderSeconds({"mediainfo", "--Inform=General;%Duration%", wav.path}) / 1000, seconds, 0.01);
  // A second start finds nothing to do.
  ASSERT_TRUE(RepairWavSizes(wav.path));
  EXPECT_EQ(Head(wav.path, wav.dataAt + 8), head);
}

TEST(InterruptedRecording, AnRf64RepairOrEndingCutOffHalfwayIsFinishedAtTheNextStart) {
  const std::string dir = mctest::MakeTempDir("rf64-cut");
  const struct {
    const char* name;
    const char* magic;  // as the cut left them
    const char* reserve;
  } cases[] = {{"ds64 written, magic not yet", "RIFF", "ds64"}, {"magic written, ds64 not yet", "RF64", "JUNK"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SparseWav wav = MakeKilledWavPast4GiB(dir, "cut.wav", true);
    std::string head = Head(wav.path, wav.dataAt + 8);
    head.replace(0, 4, c.magic);
    head.replace(12, 4, c.reserve);
    {
      std::fstream out(wav.path, std::ios::in | std::ios::out | std::ios::binary);
      out.write(head.data(), static_cast<std::streamsize>(head.size()));
    }
    ASSERT_TRUE(RepairWavSizes(wav.path));
    const std::string after = Head(wav.path, wav.dataAt + 8);
    EXPECT_EQ(after.substr(0, 4), "RF64");
    EXPECT_EQ(after.substr(12, 4), "ds64");
    EXPECT_EQ(Le64(after, 28), wav.dataBytes);
    EXPECT_NEAR(ReaderSeconds({"mediainfo", "--Inform=General;%Duration%", wav.path}) / 1000,
                static_cast<double>(wav.dataBytes) / (44100 * 4), 0.01);
  }
}

TEST(InterruptedRecording, AWavPast4GiBWithoutRoomForRf64KeepsSizesOfItsFirst4GiBAndSaysSo) {
  const std::string dir = mctest::MakeTempDir("no-rf64");
  const SparseWav wav = MakeKilledWavPast4GiB(dir, "old.wav", false);
  std::wstring log;
  base::SetDebugSink([&](const std::wstring& text) { log += text; });
  const bool repaired = RepairWavSizes(wav.path);
  base::SetDebugSink(nullptr);
  ASSERT_TRUE(repaired);
  EXPECT_NE(log.find(L"no room for RF64"), std::wstring::npos) << WideToUtf8(log);
  const std::string head = Head(wav.path, wav.dataAt + 8);
  EXPECT_EQ(head.substr(0, 4), "RIFF");
  const uint64_t data = Le32(head, wav.dataAt + 4);
  EXPECT_EQ(data % 4, 0u);
  EXPECT_GT(data + wav.dataAt + 8, 0xFFFFFFFFu - 4);
  EXPECT_EQ(Le32(head, 4), wav.dataAt + data);
}

// mp3val's verdict: empty when it finds nothing to warn of.
std::string Mp3valComplaints(const std::string& path) {
  const test_support::Result r = test_support::Run({"mp3val", path});
  std::string complaints;
  for (const std::string word : {"WARNING", "ERROR"})
    if (r.out.find(word) != std::string::npos) complaints = r.out;
  return r.Succeeded() ? complaints : r.Explain();
}

TEST(InterruptedRecording, AnMp3KilledAfterAFewFramesIsMadeUpToWhatCheckersTakeForMpegAudio) {
  const std::string dir = mctest::MakeTempDir("few");
  const std::string whole = dir + "/whole.mp3", cut = dir + "/cut.mp3";
  ASSERT_TRUE(mctest::Ffmpeg(
      {"-f", "lavfi", "-i", "sine=d=1", "-ac", "2", "-ar", "44100", "-c:a", "libmp3lame", "-b:a", "128k", whole}));
  std::string bytes = mctest::ReadFile(whole);
  const size_t tag = bytes.find("Info");
  ASSERT_NE(tag, std::string::npos);
  PutLe32(bytes, tag + 8, 0);  // the frame count a kill leaves: none
  // The Info frame, three frames of 418 bytes or less and half of a fourth.
  const size_t infoFrame = bytes.rfind("\xFF\xFB", tag);
  ASSERT_NE(infoFrame, std::string::npos);
  bytes.resize(infoFrame + 4 * 417 + 200);
  mctest::WriteFile(cut, bytes);
  ASSERT_NE(Mp3valComplaints(cut), "") << "a file too short for mp3val to start with";

  const CInterruptedRecording found = RecoverInterruptedRecording(WStringFromUtf8(cut));
  ASSERT_TRUE(found.readable);
  ASSERT_FALSE(found.removed);
  EXPECT_EQ(Mp3valComplaints(cut), "");
  const test_support::Result decode =
      test_support::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", cut, "-f", "null", "-"});
  EXPECT_TRUE(decode.Succeeded() && decode.err.empty()) << decode.Explain();
  // At most nine frames of 1152 samples: three of the recording, six of
  // silence (less what the encoder's delay takes off).
  EXPECT_GT(found.seconds, 3 * 1152 / 44100.0 - 0.03);
  EXPECT_LT(found.seconds, 9 * 1152 / 44100.0 + 0.01);
  // The recording's own frames as they were.
  EXPECT_EQ(mctest::ReadFile(cut).substr(infoFrame + 417, 3 * 417 - 3), bytes.substr(infoFrame + 417, 3 * 417 - 3));
}

TEST(InterruptedRecording, AFileKilledBeforeAnyAudioReachedItIsRemoved) {
  const std::string dir = mctest::MakeTempDir("empty");
  const std::string ogg = dir + "/headers.ogg", wav = dir + "/header.wav", big = dir + "/big.m4a";
  // An ogg of its header pages alone, a WAV of its header alone, nothing at
  // all, and what opens as no media and is no larger than a header.
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "libvorbis", ogg}));
  {
    // Up to the first page of sound: the first whose granule position
    // (bytes 6-13) is not 0.
    std::string bytes = mctest::ReadFile(ogg);
    size_t at = 0;
    while ((at = bytes.find("OggS", at + 1)) != std::string::npos && Le32(bytes, at + 6) == 0) {
    }
    ASSERT_NE(at, std::string::npos);
    bytes.resize(at);
    mctest::WriteFile(ogg, bytes);
  }
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "pcm_s16le", "-rf64", "auto", wav}));
  {
    std::string bytes = mctest::ReadFile(wav);
    bytes.resize(bytes.find("data") + 8);
    PutLe32(bytes, 4, 0xFFFFFFFFu);
    PutLe32(bytes, bytes.size() - 4, 0xFFFFFFFFu);
    mctest::WriteFile(wav, bytes);
  }
  const std::string nothing = dir + "/nothing.mp3", ftyp = dir + "/ftyp.m4a";
  mctest::WriteFile(nothing, "");
  mctest::WriteFile(ftyp, std::string("\0\0\0\x1C"
                                      "ftypM4A \0\0\x02\0M4A isomiso2",
                                      28));
  for (const std::string& path : {ogg, wav, nothing, ftyp}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(std::ifstream(path).good());
    std::wstring log;
    base::SetDebugSink([&](const std::wstring& text) { log += text; });
    const CInterruptedRecording found = RecoverInterruptedRecording(WStringFromUtf8(path));
    base::SetDebugSink(nullptr);
    EXPECT_TRUE(found.removed);
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_NE(log.find(L"removed the recording " + WStringFromUtf8(path)), std::wstring::npos) << WideToUtf8(log);
  }
  // More than a header that does not open: left for the user to look at.
  mctest::WriteFile(big, std::string(64 * 1024, 'x'));
  const CInterruptedRecording kept = RecoverInterruptedRecording(WStringFromUtf8(big));
  EXPECT_FALSE(kept.removed);
  EXPECT_FALSE(kept.readable);
  EXPECT_TRUE(std::ifstream(big).good());
}

TEST(InterruptedRecording, OtherFilesAreLeftAsTheyAre) {
  const std::string dir = mctest::MakeTempDir("other");
  const std::string mp3 = dir + "/a.mp3", junk = dir + "/b.wav", riffOnly = dir + "/c.wav";
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "libmp3lame", mp3}));
  mctest::WriteFile(junk, std::string(100, 'x'));
  mctest::WriteFile(riffOnly, std::string("RIFF\0\0\0\0WAVEfmt ", 16));  // no data chunk
  for (const std::string& path : {mp3, junk, riffOnly}) {
    SCOPED_TRACE(path);
    const std::string before = mctest::ReadFile(path);
    EXPECT_FALSE(RepairWavSizes(path));
    EXPECT_EQ(mctest::ReadFile(path), before);
  }
  EXPECT_FALSE(RecoverInterruptedRecording(WStringFromUtf8(junk)).readable);
  EXPECT_LT(MeasureAudioSeconds(dir + "/missing.mp3"), 0);
}

TEST(InterruptedRecording, LengthIsMeasuredFromTheAudioNotTheHeader) {
  const std::string dir = mctest::MakeTempDir("cut");
  const struct {
    const char* ext;
    std::vector<std::string> args;
  } cases[] = {
      {"mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
      {"flac", {"-c:a", "flac"}},  // its header says four seconds
      {"ogg", {"-c:a", "libvorbis"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    const std::string whole = dir + "/whole." + c.ext, cut = dir + "/cut." + c.ext;
    std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=d=4", "-ac", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(whole);
    ASSERT_TRUE(mctest::Ffmpeg(args));
    const std::string bytes = mctest::ReadFile(whole);
    mctest::WriteFile(cut, bytes.substr(0, bytes.size() / 2));
    const double truth = DecodedSeconds(cut);
    ASSERT_GT(truth, 1.0);
    ASSERT_LT(truth, 3.0);
    const CInterruptedRecording found = RecoverInterruptedRecording(WStringFromUtf8(cut));
    EXPECT_TRUE(found.readable);
    EXPECT_NEAR(found.seconds, truth, 0.15);
    // A last frame or page the cut left half is taken off, nothing more.
    EXPECT_LE(found.bytes, bytes.size() / 2);
    EXPECT_GT(found.bytes + 20000, bytes.size() / 2);
  }
}

TEST(InterruptedRecording, AFlacWithoutItsTotalOfSamplesGetsTheOneItHolds) {
  const std::string dir = mctest::MakeTempDir("flac");
  const std::string whole = dir + "/whole.flac", cut = dir + "/cut.flac";
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=d=4", "-ac", "2", "-ar", "44100", "-c:a", "flac", whole}));
  std::string bytes = mctest::ReadFile(whole);
  bytes.resize(bytes.size() / 2);
  // As a writer killed before its end leaves it: the total is 0.
  bytes[21] = static_cast<char>(bytes[21] & 0xF0);
  for (int i = 22; i < 26; ++i) bytes[i] = 0;
  mctest::WriteFile(cut, bytes);
  EXPECT_EQ(mctest::Probe(cut)["format.duration"], "N/A");

  const CInterruptedRecording found = RecoverInterruptedRecording(WStringFromUtf8(cut));
  ASSERT_TRUE(found.readable);
  const double truth = DecodedSeconds(cut);
  EXPECT_NEAR(found.seconds, truth, 0.15);
  // Every player now reads the length from the header.
  EXPECT_NEAR(std::stod(mctest::Probe(cut)["format.duration"]), found.seconds, 0.01);
  const std::string after = mctest::ReadFile(cut);
  // The sound itself untouched, but for the half frame the cut left at
  // its end, which is gone.
  ASSERT_LT(after.size(), bytes.size());
  EXPECT_EQ(after.substr(26), bytes.substr(26, after.size() - 26));
  // A total already there is left alone.
  EXPECT_TRUE(RepairFlacLength(cut, 1.0));
  EXPECT_EQ(mctest::ReadFile(cut), after);
  EXPECT_FALSE(RepairFlacLength(dir + "/missing.flac", 1.0));
}

}  // namespace
