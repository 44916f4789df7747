// Every format's lowest and highest option, as the format panel offers them
// at 44100 Hz in stereo: the file holds the rate and bit rate that the
// writer's fitting reports (which the panel shows), and the tone that went
// in comes out at its level. The file's facts are those ffprobe reports,
// read through the same library in-process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <tuple>

#include "audio/AudioFormatTable.h"
#include "audio/EncoderSettings.h"
#include "audio/OutputFile.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "tone_writer_helper.h"

namespace fs = std::filesystem;

namespace {

constexpr double kToneLevel = 16000;

// What a recording made with the shown choice holds.
struct Recorded {
  int rate = 0;
  double bitRate = 0;        // kbit/s, the file's as ffprobe reports it
  double streamBitRate = 0;  // kbit/s, the sound's alone, without the container
  double tone = 0;           // 1 kHz amplitude
  double share = 0;          // of the signal that is the tone: 1 for a clean one
};

void RecordTone(const std::string& dir, int format, const RecordChoice& shown, int channels, double seconds,
                Recorded* out) {
  CArgOutput settings;
  settings.output_dir = Utf8ToWide(dir);
  settings.output_format = format;
  settings.output_quality = shown.quality;
  settings.output_samplerate = shown.sampleRate;
  settings.output_channel = channels;
  COutputFile file;
  ASSERT_EQ(file.OpenForRecord(settings), 0) << WideToUtf8(file.GetLastText());
  audio_test::WriteTone(file, seconds, 1000, kToneLevel);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(file.Close(), 0) << WideToUtf8(file.GetLastText());
  const std::string path = WideToUtf8(file.GetPath());

  // Read in-process: an ffprobe per fact costs half a second of a loaded
  // machine, sixty times over.
  const audio_test::StreamFacts facts = audio_test::ReadStreamFacts(path);
  out->rate = facts.sampleRate;
  out->bitRate = facts.bitRate / 1000;
  out->streamBitRate = facts.streamBitRate / 1000;
  const audio_test::DecodedFile d = audio_test::DecodeFile(path);
  ASSERT_TRUE(d.ok) << d.error;
  const std::vector<short> middle(d.mono.begin() + d.mono.size() / 4, d.mono.end() - d.mono.size() / 4);
  out->tone = audio_test::ToneAmplitude(middle, d.rate, 1000);
  // A pure sine's RMS is its amplitude over √2.
  out->share = out->tone / (std::sqrt(2.0) * std::max(audio_test::Rms(middle), 1.0));
  fs::remove(path);
}

TEST(OutputRates, LowestAndHighestOptionOfEveryFormat) {
  char pattern[] = "/tmp/output-rates-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::cout << "format option | shown rate, bit rate | ffprobe rate, bit rate | tone level, tone share\n";
  for (const CAudioFormat& format : GetOutputFormats()) {
    for (const CFormatOption& option : {format.options.front(), format.options.back()}) {
      const std::string what = WideToUtf8(format.extension.c_str()) + " " + WideToUtf8(option.label.c_str());
      SCOPED_TRACE(what);
      const RecordChoice shown = FitRecordChoice(format.id, option.value, 44100, 2);
      Recorded r;
      RecordTone(dir, format.id, shown, 2, 4.0, &r);
      if (HasFatalFailure()) break;
      std::cout << what << " | " << shown.sampleRate << ", " << shown.quality << " | " << r.rate << ", " << r.bitRate
                << " (sound " << r.streamBitRate << ") | " << r.tone << ", " << r.share << "\n";

      EXPECT_EQ(r.rate, shown.sampleRate) << "the window shows the file's rate";
      // AMR, a speech codec, gives a 1 kHz tone back at about 60 %.
      EXPECT_GT(r.tone, 0.4 * kToneLevel) << "no silence";
      EXPECT_GT(r.share, 0.85) << "no noise";
      // Constant bit rates: the file's, header and packets included,
      // is the one shown. (AAC spends what a signal needs, below the
      // asked rate for a pure tone.)
      const bool constant = format.id == 0 || format.id == 4 || format.id == 7 || format.id == 9;
      if (constant) {
        EXPECT_NEAR(r.bitRate, shown.quality, 0.12 * shown.quality + 3) << "bit rate";
      } else if (format.id == 5 || format.id == 6) {
        // The MP4 box costs a few kbit/s over four seconds.
        EXPECT_LT(r.streamBitRate, 1.15 * shown.quality + 3) << "AAC spends no more than it shows";
      }
    }
  }
  fs::remove_all(dir);
}

// MP2's low bit rates at every rate the panel offers, in mono and stereo:
// where the encoder would write silence or a faint band, the shown choice
// is one that carries the tone, and the file is what is shown.
TEST(OutputRates, Mp2LowBitRatesCarryTheToneAtEveryRate) {
  char pattern[] = "/tmp/output-rates-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  constexpr int kMp2 = 4;
  std::set<std::tuple<double, int, int>> recorded;
  std::cout << "asked kbit/s, rate, channels | shown rate, bit rate | ffprobe rate, bit rate | tone, share\n";
  for (double kbps : {8, 16, 24, 32, 40}) {
    for (int rate : {16000, 22050, 24000, 32000, 44100, 48000}) {
      for (int channels : {1, 2}) {
        const std::string what = std::to_string(static_cast<int>(kbps)) + " kbit/s " + std::to_string(rate) + " Hz " +
                                 std::to_string(channels) + " ch";
        SCOPED_TRACE(what);
        const RecordChoice shown = FitRecordChoice(kMp2, kbps, rate, channels);
        // Many choices come to the same one: each is recorded once.
        if (!recorded.insert({shown.quality, shown.sampleRate, channels}).second) continue;
        Recorded r;
        RecordTone(dir, kMp2, shown, channels, 2.0, &r);
        if (HasFatalFailure()) break;
        std::cout << what << " | " << shown.sampleRate << ", " << shown.quality << " | " << r.rate << ", " << r.bitRate
                  << " | " << r.tone << ", " << r.share << "\n";
        EXPECT_EQ(r.rate, shown.sampleRate);
        EXPECT_NEAR(r.bitRate, shown.quality, 0.12 * shown.quality + 3);
        EXPECT_GT(r.tone, 0.4 * kToneLevel) << "no silence";
        EXPECT_GT(r.share, 0.85) << "no noise";
      }
    }
  }
  fs::remove_all(dir);
}

// What the panel shows for choices the encoders cannot take as they are.
TEST(OutputRates, ChoicesMovedToWhatTheEncoderTakes) {
  struct Case {
    int format;
    double quality;
    int rate;
    double shownQuality;
    int shownRate;
    int channels = 2;
  };
  const Case cases[] = {
      {0, 8, 44100, 8, 8000},                                    // mp3 at 8 kbit/s: 8000 Hz only
      {0, 320, 44100, 320, 44100},                               // as asked
      {4, 8, 44100, 16, 24000},                                  // mp2 in stereo at 8 kbit/s is silent: 16 kbit/s
      {4, 32, 16000, 32, 22050},                                 // mp2 at 16000 Hz is faint below 20 kbit/s a channel
      {4, 40, 16000, 40, 16000},    {4, 8, 44100, 8, 24000, 1},  // one channel carries the tone at 8 kbit/s
      {4, 16, 16000, 16, 22050, 1}, {4, 24, 16000, 24, 16000, 1},
      {4, 320, 44100, 320, 44100},  {7, 32, 44100, 32, 32000},     // ac3 at 32 kbit/s: its lowest rate
      {9, 320, 44100, 320, 44100},  {8, 12.2, 44100, 12.2, 8000},  // amr: 8000 Hz only
      {5, 8, 44100, 8, 8000},  // aac spends 21 kbit/s at 44100 Hz whatever it is asked
      {5, 8, 44100, 8, 16000, 1},   {5, 32, 44100, 32, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.quality) + " " + std::to_string(c.rate) + " " +
                 std::to_string(c.channels));
    const RecordChoice shown = FitRecordChoice(c.format, c.quality, c.rate, c.channels);
    EXPECT_EQ(shown.sampleRate, c.shownRate);
    EXPECT_EQ(shown.quality, c.shownQuality);
    // Shown again, it stays: the panel and the writer agree.
    const RecordChoice again = FitRecordChoice(c.format, shown.quality, shown.sampleRate, c.channels);
    EXPECT_EQ(again.sampleRate, shown.sampleRate);
    EXPECT_EQ(again.quality, shown.quality);
  }
}

}  // namespace
