/*
 * Checks what opening a media file reports about it: container, duration, streams, bit rates and
 * tags. Inputs are made with ffmpeg or patched by hand, opened through FFmpegFile, and the
 * resulting MCMedia is compared with ffprobe's facts, with MediaInfo's answers or with figures
 * worked out in the test. The tests in the fixture share one temporary directory, so their file
 * names must differ. The choice of MediaInfo library outlasts a single call, so a test that
 * switches it off must switch it back on for those that follow.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <memory>

#include "base/CodePage.h"
#include "support/media/media_files_helper.h"
#include "support/Process.h"
#include "mediaconvert/MCDeMuxer.h"
#include "mediaconvert/MCMediaInfo.h"
#include "z_tolvane/FFmpegFile.h"

namespace {

using mctest::Probe;

std::shared_ptr<MCMedia> ProbeWithLibrary(const std::string& path) {
  FFmpegFile file;
  // The file object ends with this function while the media lives on with the caller, so the
  // result must not depend on the open file. Sound alone is asked for, which leaves out the video
  // decoder.
  return std::shared_ptr<MCMedia>(file.Open(path.c_str(), true, false));
}

// A missing fact becomes -1, which no real duration matches. Text that is not a number, such as
// N/A, becomes 0.
double ToDouble(const std::string& s) { return s.empty() ? -1.0 : std::atof(s.c_str()); }

class ProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = mctest::MakeTempDir("probe"); }
  static std::string dir_;
};
std::string ProbeTest::dir_;

TEST_F(ProbeTest, TenFormatsMatchFfprobe) {
  for (const auto& format : mctest::TenFormats()) {
    SCOPED_TRACE(format.ext);
    const std::string path = mctest::MakeTaggedAudio(dir_, format);
    ASSERT_FALSE(path.empty());
    auto facts = Probe(path);
    auto media = ProbeWithLibrary(path);
    ASSERT_NE(media, nullptr);

    EXPECT_EQ(Utf8FromWString(media->formatName), facts["format.format_name"]);
    EXPECT_NEAR(media->duration, ToDouble(facts["format.duration"]), 0.03);
    // The source lasts one second, but lossy encoders work in whole frames and add padding, hence
    // the wide margin.
    EXPECT_NEAR(media->duration, 1.0, 0.15);
    EXPECT_EQ(media->size, std::stoull(facts["format.size"]));
    ASSERT_EQ(media->hasAudio, 1);
    EXPECT_EQ(media->hasVideo, 0);
    EXPECT_EQ(media->audio.sampleRate, std::atoi(facts["streams.stream.0.sample_rate"].c_str()));
    EXPECT_EQ(media->audio.channels, std::atoi(facts["streams.stream.0.channels"].c_str()));
    EXPECT_EQ(std::string(avcodec_get_name(static_cast<AVCodecID>(media->audio.codecId))),
              facts["streams.stream.0.codec_name"]);
    EXPECT_GT(media->audio.bitRate, 0.0);

    const std::string ext = format.ext;
    // The tag checks are skipped for these three formats; the stream facts above still apply to
    // them.
    const bool tagless = ext == "ac3" || ext == "mp2" || ext == "amr";
    if (!tagless) {
      // ffprobe shows the tags on the container, or on the stream for ogg.
      const std::string prefix = ext == "ogg" ? "streams.stream.0.tags." : "format.tags.";
      auto tag = [&](const char* k) {
        for (const auto& [key, value] : facts) {
          if (key.size() == prefix.size() + std::strlen(k) && key.rfind(prefix, 0) == 0 &&
              strcasecmp(key.c_str() + prefix.size(), k) == 0)
            return value;
        }
        return std::string("<none>");
      };
      EXPECT_EQ(Utf8FromWString(media->tags.GetTitle(L"<none>")), tag("title"));
      EXPECT_EQ(Utf8FromWString(media->tags.GetArtist(L"<none>")), tag("artist"));
      EXPECT_EQ(Utf8FromWString(media->tags.GetAlbum(L"<none>")), tag("album"));
      EXPECT_EQ(Utf8FromWString(media->tags.GetGenre(L"<none>")), "Pop");
      EXPECT_EQ(Utf8FromWString(media->tags.GetDate(L"<none>")), "2019");
    }
  }
}

TEST_F(ProbeTest, ContainerNamesDecideYearKey) {
  // The second column counts the names the demuxer goes by: FFmpeg has one for mp3 but six for the
  // mov family that m4a belongs to. The key for the year depends on the container as well.
  const struct {
    const char* ext;
    size_t names;
    const wchar_t* yearKey;
  } cases[] = {{"mp3", 1, L"TYER"}, {"m4a", 6, L"DATE"}, {"wma", 1, L"WM/YEAR"}, {"flac", 1, L"DATE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    for (const auto& format : mctest::TenFormats()) {
      if (std::string(format.ext) != c.ext) continue;
      auto media = ProbeWithLibrary(mctest::MakeTaggedAudio(dir_, format));
      ASSERT_NE(media, nullptr);
      EXPECT_EQ(media->formatNames.size(), c.names);
      EXPECT_EQ(media->tags.YearKey(), c.yearKey);
      EXPECT_TRUE(media->ExtensionMatchesFormat());
    }
  }
}

TEST_F(ProbeTest, CoverPictureAndVideoWithAudio) {
  const std::string cover = dir_ + "/cover.png";
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1", cover}));
  const std::string mp3 = dir_ + "/covered.mp3";
  // The cover is mapped as a second stream and marked as an attached picture, so the mp3 carries
  // it as artwork.
  ASSERT_TRUE(
      mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-i", cover, "-map", "0", "-map", "1", "-c:a", "libmp3lame",
                      "-c:v", "png", "-disposition:v", "attached_pic", "-metadata", "title=Covered", mp3}));
  auto media = ProbeWithLibrary(mp3);
  ASSERT_NE(media, nullptr);
  auto facts = Probe(mp3);
  EXPECT_EQ(media->hasAudio, 1);
  // Video was not asked for, yet the picture stream is still described; the flag decides about the
  // decoder, not about the facts.
  EXPECT_EQ(media->hasVideo, 1);  // the cover is the only picture stream
  EXPECT_EQ(media->video.width, 64);
  EXPECT_EQ(media->video.sizeText, L"64x64");
  EXPECT_NEAR(media->duration, ToDouble(facts["format.duration"]), 0.03);
  EXPECT_EQ(media->tags.GetTitle(L""), L"Covered");

  const std::string mp4 = dir_ + "/clip.mp4";
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=d=2:s=160x120:r=25", "-f", "lavfi", "-i",
                              "sine=d=2:sample_rate=48000", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                              "yuv420p", "-c:a", "aac", "-shortest", mp4}));
  media = ProbeWithLibrary(mp4);
  ASSERT_NE(media, nullptr);
  facts = Probe(mp4);
  EXPECT_EQ(media->hasVideo, 1);
  EXPECT_EQ(media->hasAudio, 1);
  EXPECT_EQ(media->video.codecName, L"h264");
  EXPECT_EQ(media->video.sizeText, L"160x120");
  // Cross-multiplying compares the fractions without rounding, so 25/1 and 50/2 both pass.
  EXPECT_EQ(media->video.frameRateNum * 1, 25 * media->video.frameRateDen);
  EXPECT_NEAR(media->duration, ToDouble(facts["format.duration"]), 0.03);
  EXPECT_NEAR(media->video.duration, ToDouble(facts["streams.stream.0.duration"]), 0.03);
  // Two seconds at 25 pictures a second make 50, with one either way for how the stream was cut.
  EXPECT_NEAR(static_cast<double>(media->video.frameCount), 50, 1);
  EXPECT_EQ(media->audio.sampleRate, 48000);
  EXPECT_GT(media->video.bitRate, 0);
}

TEST_F(ProbeTest, UnopenableFilesGiveNoResult) {
  FFmpegFile missing;
  EXPECT_EQ(missing.Open((dir_ + "/nope.mp3").c_str(), true, false), nullptr);
  // A failed open must leave no half-open context behind.
  EXPECT_EQ(missing.FormatContext(), nullptr);
  FFmpegFile nullPath;
  EXPECT_EQ(nullPath.Open(nullptr, true, false), nullptr);

  const std::string junk = dir_ + "/junk.mp3";
  std::string bytes(4096, '\0');
  // The bytes are the same on every run and stay within 0 to 250. The value 0xFF never occurs, so
  // no MPEG audio frame header can be found in them.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919u + 13u) % 251u);
  mctest::WriteFile(junk, bytes);
  FFmpegFile random;
  MCMedia* media = random.Open(junk.c_str(), true, false);
  // Either refused, or opened without any audio; never a crash.
  if (media != nullptr) {
    EXPECT_EQ(media->hasAudio, 0);
    delete media;
  }
}

TEST_F(ProbeTest, MissingVideoDecoderFailsOnlyWhenVideoIsAsked) {
  // A Matroska file whose picture track names a codec no decoder knows.
  const std::string made = dir_ + "/known.mkv";
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=d=1:s=64x48:r=5", "-f", "lavfi", "-i", "sine=d=1", "-c:v",
                              "mjpeg", "-c:a", "flac", made}));
  std::string bytes = mctest::ReadFile(made);
  const size_t at = bytes.find("V_MJPEG");
  ASSERT_NE(at, std::string::npos);
  // Both codec names have 7 characters, so the sizes and offsets stored in the Matroska file stay
  // valid and only the codec becomes unknown.
  bytes.replace(at, 7, "V_QRVLX");
  const std::string unknown = dir_ + "/unknown-video.mkv";
  mctest::WriteFile(unknown, bytes);

  FFmpegFile soundOnly;
  std::unique_ptr<MCMedia> media(soundOnly.Open(unknown.c_str(), true, false));
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->hasAudio, 1);
  EXPECT_EQ(media->hasVideo, 1);
  // The size comes from the container's track header, so it is known without a decoder.
  EXPECT_EQ(media->video.width, 64);
  EXPECT_NEAR(media->duration, 1.0, 0.1);
  EXPECT_NE(soundOnly.AudioContext(), nullptr);
  EXPECT_EQ(soundOnly.VideoContext(), nullptr);

  FFmpegFile withPicture;
  // The same file fails once pictures are asked for, although its sound could still be decoded.
  EXPECT_EQ(withPicture.Open(unknown.c_str(), true, true), nullptr);
  EXPECT_EQ(withPicture.FormatContext(), nullptr);
}

TEST_F(ProbeTest, TagsOfTheOemPageStillReadRight) {
  // A wav whose artist was written in the OEM page (GBK "歌手").
  const std::string wav = dir_ + "/oem.wav";
  // The first byte, 0xB8, cannot start a UTF-8 character, so the text has to be recognised as
  // coming from another code page.
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=d=0.5", "-metadata", "artist=\xb8\xe8\xca\xd6", wav}));
  std::unique_ptr<MCMedia> media(FFmpegFile().Open(wav.c_str(), true, false));
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->tags.GetArtist(L""), L"\u6b4c\u624b");
}

TEST_F(ProbeTest, RawAacDurationCountedFromFrames) {
  const std::string aac = dir_ + "/raw.aac";
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=d=2:sample_rate=44100", "-c:a", "aac", "-f", "adts", aac}));
  // Count ADTS frames the plain way for the expected figure.
  const std::string bytes = mctest::ReadFile(aac);
  size_t frames = 0;
  // An ADTS header takes at least 7 bytes, so the walk stops when fewer remain.
  for (size_t at = 0; at + 7 <= bytes.size();) {
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    ASSERT_EQ(h[0], 0xFF);
    ++frames;
    // The frame length is a 13-bit number spread over three bytes, and it includes the header, so
    // adding it lands on the next one. With low bits 0, then 0x2E, then 0x7F it is 0 + 368 + 3 =
    // 371 bytes.
    at += ((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5);
  }
  auto media = ProbeWithLibrary(aac);
  ASSERT_NE(media, nullptr);
  // A frame holds 1024 samples, which at 44100 Hz last 23220 microseconds when rounded. 87 frames
  // would give 2.02014 s.
  EXPECT_NEAR(media->duration, frames * 23220 / 1e6, 1e-6);

  // A header whose length field is 0 ends the scan instead of spinning.
  std::string broken = bytes.substr(0, 7);
  // These three edits clear just the 13 length bits and leave the rest of the header valid,
  // including its sync bytes.
  broken[3] = static_cast<char>(broken[3] & ~3);
  broken[4] = 0;
  broken[5] = static_cast<char>(broken[5] & 0x1F);
  mctest::WriteFile(dir_ + "/zero.aac", broken + bytes);
  AVFormatContext ctx{};
  const std::string zero = dir_ + "/zero.aac";
  // The context borrows the text of the string, which must outlive the call to Fix. The pointer is
  // cleared at the end so that nothing keeps it.
  ctx.url = const_cast<char*>(zero.c_str());
  ctx.iformat = av_find_input_format("aac");
  MCaacFmtBugfixer fixer;
  EXPECT_TRUE(fixer.Fix(&ctx));
  // The broken header still counts as one frame. The intact stream behind it is not reached, so
  // the total is a single 23220.
  EXPECT_EQ(ctx.duration, 23220);
  ctx.url = nullptr;
}

TEST_F(ProbeTest, UnknownDurationTakenFromMediaInfo) {
  // Matroska written to a pipe carries no duration: FFmpeg reports none.
  const std::string mkv = dir_ + "/piped.mkv";
  test_support::Command piped;
  piped.args = {"ffmpeg", "-nostdin", "-v",   "error", "-y", "-f",       "lavfi",
                "-i",     "sine=d=2", "-c:a", "flac",  "-f", "matroska", "pipe:1"};
  piped.out = test_support::Stream::File(mkv);
  ASSERT_TRUE(test_support::Run(piped).Succeeded());
  // This makes sure that the file really lacks a duration; otherwise the checks below would prove
  // nothing.
  ASSERT_EQ(Probe(mkv)["format.duration"], "N/A");
  auto media = ProbeWithLibrary(mkv);
  ASSERT_NE(media, nullptr);
  // MediaInfo's answer is taken whatever it is (it cannot time this file
  // either, so 0 rather than FFmpeg's unknown); the same for the bit rate.
  const std::wstring wpath = WStringFromUtf8(mkv);
  EXPECT_DOUBLE_EQ(media->duration, MCMediaInfoDuration(wpath));
  EXPECT_GE(media->duration, 0.0);
  EXPECT_DOUBLE_EQ(media->audio.duration, media->duration);
  EXPECT_DOUBLE_EQ(media->audio.bitRate, MCMediaInfoAudioBitRate(wpath));

  // Without the library an unknown length is no length, never FFmpeg's
  // "unknown" turned into a huge negative number of seconds.
  MCMediaInfoUseLibrary("libquorvale-missing.so.0");
  auto alone = ProbeWithLibrary(mkv);
  // The real library is put back before the result is checked, because a failed ASSERT would leave
  // the test early and the later tests without MediaInfo.
  MCMediaInfoUseLibrary("libmediainfo.so.0");
  ASSERT_NE(alone, nullptr);
  EXPECT_DOUBLE_EQ(alone->duration, 0.0);
}

TEST(MediaInfo, ParsesDurationsAndReadsFiles) {
  // 1 * 3600 + 2 * 60 + 3.5 = 3723.5. Text without colons, as in the last case, is read as plain
  // seconds, and empty text gives 0.
  EXPECT_DOUBLE_EQ(MCParseDurationText(L"01:02:03.500"), 3723.5);
  EXPECT_NEAR(MCParseDurationText(L"00:03:25.123"), 205.123, 1e-9);
  EXPECT_DOUBLE_EQ(MCParseDurationText(L"1:00:00"), 3600.0);
  EXPECT_DOUBLE_EQ(MCParseDurationText(L""), 0.0);
  EXPECT_DOUBLE_EQ(MCParseDurationText(L"42.5"), 42.5);

  ASSERT_TRUE(MCMediaInfoAvailable()) << "libmediainfo.so.0 is installed here";
  const std::string dir = mctest::MakeTempDir("mediainfo");
  const std::string wav = dir + "/a.wav";
  ASSERT_TRUE(
      mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1.5:sample_rate=16000", "-ac", "1", "-c:a", "pcm_s16le", wav}));
  EXPECT_NEAR(MCMediaInfoDuration(WStringFromUtf8(wav)), 1.5, 0.01);
  EXPECT_NEAR(MCMediaInfoDurationUtf8(wav), 1.5, 0.01);
  // 16000 samples of 16 bits in one channel make 256000 bits a second, reported here in kilobits.
  EXPECT_DOUBLE_EQ(MCMediaInfoAudioBitRate(WStringFromUtf8(wav)), 256.0);
  EXPECT_EQ(MCMediaInfoVideoBitRate(WStringFromUtf8(wav)), 0);

  // Without the library every query answers 0 and the probe still works.
  MCMediaInfoUseLibrary("libquorvale-missing.so.0");
  EXPECT_FALSE(MCMediaInfoAvailable());
  EXPECT_EQ(MCMediaInfoDuration(WStringFromUtf8(wav)), 0.0);
  EXPECT_EQ(MCMediaInfoAudioBitRate(WStringFromUtf8(wav)), 0.0);
  FFmpegFile file;
  std::unique_ptr<MCMedia> media(file.Open(wav.c_str(), true, false));
  ASSERT_NE(media, nullptr);
  EXPECT_NEAR(media->duration, 1.5, 0.01);
  // MediaInfo is switched off at this point, so the same 256 must come from FFmpeg's side of the
  // probe.
  EXPECT_DOUBLE_EQ(media->audio.bitRate, 256.0);
  MCMediaInfoUseLibrary("libmediainfo.so.0");
  EXPECT_TRUE(MCMediaInfoAvailable());
}

// Recordings live in folders with Chinese names (the default output folder
// has one) while the process runs in the C locale.
TEST(MediaInfo, ReadsFilesUnderNonAsciiFolders) {
  ASSERT_TRUE(MCMediaInfoAvailable()) << "libmediainfo.so.0 is installed here";
  const std::string dir = mctest::MakeTempDir("mediainfo");
  ASSERT_EQ(mkdir((dir + "/Velmora电脑录音软件").c_str(), 0700), 0);
  // Folder and file name both go beyond ASCII, mixing Chinese with an accented Latin letter, so no
  // single-byte code page could hold the whole path.
  const std::string wav = dir + "/Velmora电脑录音软件/录音 é.wav";
  ASSERT_TRUE(
      mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1.5:sample_rate=16000", "-ac", "1", "-c:a", "pcm_s16le", wav}));
  // The wide and the UTF-8 entry points must both find the file, although the C locale itself
  // cannot express these characters.
  EXPECT_NEAR(MCMediaInfoDuration(WStringFromUtf8(wav)), 1.5, 0.01);
  EXPECT_NEAR(MCMediaInfoDurationUtf8(wav), 1.5, 0.01);
  EXPECT_DOUBLE_EQ(MCMediaInfoAudioBitRate(WStringFromUtf8(wav)), 256.0);
  // The caller's locale is left as it was.
  EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
}

}  // namespace
