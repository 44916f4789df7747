// The file player heard on the test daemon's default sink "speakers"
// (PortAudio's ALSA host, through the ALSA pulse plug-in): what reaches the
// sink's monitor, the end notice on a plain window, stopping, and files
// that do not decode.
#include "audio/MusicPlay.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/Process.h"

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

using namespace audio_test;
using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = kRate / 100;  // 10 ms

// Records channel 0 of the sink's monitor in 10 ms blocks until destroyed.
class MonitorRecorder {
 public:
  MonitorRecorder() {
    pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = kBlock * 4;
    stream_ = pa_simple_new(nullptr, "music-play-test", PA_STREAM_RECORD, "speakers.monitor", "monitor", &spec, nullptr,
                            &attr, nullptr);
    if (stream_) thread_ = std::thread([this] { Run(); });
  }
  ~MonitorRecorder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (stream_) pa_simple_free(stream_);
  }
  bool Recording() const { return stream_ != nullptr; }
  size_t Blocks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return rms_.size();
  }
  // Blocks from `first` on whose level is that of the tone.
  int LoudBlocks(size_t first = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (size_t i = first; i < rms_.size(); ++i) n += rms_[i] > 2000;
    return n;
  }
  // Seconds of the tone from `first` on. A block at the tone's level counts
  // whole; a quieter one beside such a block (within 30 ms) counts for the
  // part of it the tone fills, by its power against its loud neighbour's:
  // on a loaded machine the sound server leaves gaps (underruns) that cut
  // blocks, and a count of whole loud blocks would lose the audio of every
  // cut block although none of it was lost.
  double ToneSeconds(size_t first = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    constexpr double kLoud = 2000;
    constexpr long kNear = 3;
    double blocks = 0;
    for (size_t i = first; i < rms_.size(); ++i) {
      if (rms_[i] > kLoud) {
        blocks += 1;
        continue;
      }
      double neighbour = 0;
      for (long d = 1; d <= kNear && neighbour == 0; ++d)
        for (const long j : {static_cast<long>(i) - d, static_cast<long>(i) + d})
          if (j >= static_cast<long>(first) && j < static_cast<long>(rms_.size()) && rms_[j] > kLoud) {
            neighbour = rms_[j];
            break;
          }
      if (neighbour > 0) blocks += std::min(1.0, (rms_[i] * rms_[i]) / (neighbour * neighbour));
    }
    return blocks / 100;
  }
  // The tone is over on the sink: it has carried `least` seconds of it,
  // or been quiet for 3 s (a tone cut short), and then quiet for 0.3 s. A
  // loaded machine's player may leave a gap of more than 0.3 s before the
  // last of it (an underrun): that gap does not end the tone.
  bool ToneOver(size_t first, double least) {
    if (ToneSeconds(first) < least && !ToneEnded(first, 300)) return false;
    return ToneEnded(first, 30);
  }
  // True once the sink carried the tone after `first` and then `quiet`
  // blocks without it: all that was played has reached the monitor, however
  // far a loaded machine let the playback lag behind the decoder's end.
  bool ToneEnded(size_t first, size_t quiet) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = rms_.size(); i > first; --i)
      if (rms_[i - 1] > 2000) return rms_.size() - i >= quiet;
    return false;
  }
  std::vector<short> Samples() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mono_;
  }
  std::vector<short> RightSamples() {
    std::lock_guard<std::mutex> lock(mutex_);
    return right_;
  }

 private:
  void Run() {
    std::vector<short> block(kBlock * 2);
    while (!stop_) {
      if (pa_simple_read(stream_, block.data(), block.size() * sizeof(short), nullptr) < 0) return;
      std::vector<short> left = Channel(block, 2, 0);
      std::vector<short> right = Channel(block, 2, 1);
      std::lock_guard<std::mutex> lock(mutex_);
      rms_.push_back(Rms(left));
      mono_.insert(mono_.end(), left.begin(), left.end());
      right_.insert(right_.end(), right.begin(), right.end());
    }
  }
  pa_simple* stream_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<double> rms_;
  std::vector<short> mono_;
  std::vector<short> right_;
};

// A message-only window of this thread that counts end notices.
class NoticeWindow {
 public:
  NoticeWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"MusicPlayTestNotice";
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(0, L"MusicPlayTestNotice", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  ~NoticeWindow() { DestroyWindow(hwnd); }
  int TakeNotices() {
    MSG msg;
    while (PeekMessageW(&msg, hwnd, kMusicPlayEndMessage, kMusicPlayEndMessage, PM_REMOVE)) {
      ++notices;
      params_zero = params_zero && msg.wParam == 0 && msg.lParam == 0;
    }
    return notices;
  }
  HWND hwnd;
  int notices = 0;
  bool params_zero = true;
};

// The tone's pitch, as the median of its periods: from one rising zero
// crossing to the next, each placed between its two samples. A loaded
// machine's sound server may leave a falter in what the sink carries (an
// underrun's silence, part of a period dropped), which throws the tone's
// phase there: a spectrum of the whole stretch then peaks beside the
// pitch (448 Hz for a 440 Hz tone cut into pieces a few tens of
// milliseconds long), while only the periods around each falter are off.
// A tone played at another speed moves every period, and the median with
// them. 0 when there are fewer than ten periods.
double Pitch(const std::vector<short>& samples, double rate) {
  std::vector<double> crossings;
  for (size_t i = 1; i < samples.size(); ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0)
      crossings.push_back(static_cast<double>(i - 1) +
                          static_cast<double>(-samples[i - 1]) / (samples[i] - samples[i - 1]));
  if (crossings.size() < 11) return 0;
  std::vector<double> periods;
  for (size_t i = 1; i < crossings.size(); ++i) periods.push_back(crossings[i] - crossings[i - 1]);
  std::nth_element(periods.begin(), periods.begin() + static_cast<long>(periods.size() / 2), periods.end());
  return rate / periods[periods.size() / 2];
}

std::string TempPath(const std::string& name) { return "/tmp/music_play_" + std::to_string(getpid()) + "_" + name; }

// A sine of 440 Hz at half scale made by ffmpeg (its sine source is at an
// eighth of full scale).
std::string MakeTone(const std::string& name, double seconds, const std::vector<std::string>& options) {
  const std::string path = TempPath(name);
  std::vector<std::string> args = {
      "ffmpeg", "-v",       "error", "-y",
      "-f",     "lavfi",    "-i",    "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds),
      "-af",    "volume=4", "-ac",   "2"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(path);
  if (!test_support::Run(args).Succeeded()) return "";
  return path;
}

SStringW Wide(const std::string& path) { return SStringW(std::wstring(path.begin(), path.end()).c_str()); }

struct FileCase {
  const char* name;
  const char* file;
  std::vector<std::string> options;
  int channels, rate;
};

class MusicPlayFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(MusicPlayFile, SinkCarriesTheToneForTheFilesLengthThenOneNotice) {
  const FileCase& c = GetParam();
  const std::string path = MakeTone(c.file, 1.0, c.options);
  ASSERT_FALSE(path.empty()) << "ffmpeg made no " << c.file;
  NoticeWindow window;
  MonitorRecorder monitor;
  ASSERT_TRUE(monitor.Recording());
  MusicPlay player;
  ASSERT_TRUE(player.Open(Wide(path)));
  EXPECT_EQ(player.Channels(), c.channels);
  EXPECT_EQ(player.Rate(), c.rate);
  player.SetNotifyWindow([hwnd = window.hwnd] { return hwnd; });
  const size_t start = monitor.Blocks();
  ASSERT_TRUE(player.Play());
  EXPECT_TRUE(WaitUntil([&] { return window.TakeNotices() > 0; }, 10s)) << "no end notice";
  std::this_thread::sleep_for(300ms);  // a second notice would come now
  EXPECT_TRUE(WaitUntil([&] { return monitor.ToneOver(start, 0.9); }, 20s)) << "the tone never ended on the sink";
  const double seconds = monitor.ToneSeconds(start);
  player.Close();
  EXPECT_EQ(window.TakeNotices(), 1);
  EXPECT_TRUE(window.params_zero);
  EXPECT_NEAR(seconds, 1.0, 0.1) << "seconds of tone on the sink";
  std::vector<short> samples = monitor.Samples();
  std::vector<short> heard(samples.begin() + static_cast<long>(start * kBlock), samples.end());
  // The pitch where the sink played the tone without a falter (a loaded
  // machine's sound server may leave one; the length above counts it).
  const std::vector<short> steady = LongestLoudRun(heard, kRate);
  ASSERT_GT(steady.size(), size_t(kRate / 4));
  EXPECT_NEAR(Pitch(steady, kRate), 440, 4);
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MusicPlayFile,
    ::testing::Values(FileCase{"mp3", "tone.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, 2, 44100},
                      FileCase{"wav_mono_22050", "tone.wav", {"-ac", "1", "-ar", "22050"}, 1, 22050},
                      FileCase{"flac", "tone.flac", {}, 2, 44100}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// Two files joined end to end (cat), so the stream changes its channels,
// its rate or both on the way, as joined downloads and chained Ogg streams
// do: the player converts each part for the output it opened with, and the
// whole plays to its end at the right speed (a part played at the wrong
// rate would be heard shorter or longer, and at another pitch).
struct JoinedCase {
  const char* name;
  const char* extension;
  std::vector<std::string> first, second;  // ffmpeg options of each part
  // Of the output, as FFmpeg reports the stream (rate 0: either part's).
  int channels, rate;
};

class MusicPlayJoined : public ::testing::TestWithParam<JoinedCase> {};

TEST_P(MusicPlayJoined, BothPartsPlayToTheEndAtTheirPitch) {
  const JoinedCase& c = GetParam();
  const std::string ext = c.extension;
  const std::string first = MakeTone("first." + ext, 1.0, c.first), second = MakeTone("second." + ext, 1.0, c.second);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  const std::string path = TempPath("joined." + ext);
  {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& part : {first, second}) out << std::ifstream(part, std::ios::binary).rdbuf();
  }
  NoticeWindow window;
  MonitorRecorder monitor;
  ASSERT_TRUE(monitor.Recording());
  MusicPlay player;
  ASSERT_TRUE(player.Open(Wide(path)));
  EXPECT_EQ(player.Channels(), c.channels);
  if (c.rate) EXPECT_EQ(player.Rate(), c.rate);
  else EXPECT_TRUE(player.Rate() == 44100 || player.Rate() == 22050) << player.Rate();
  player.SetNotifyWindow([hwnd = window.hwnd] { return hwnd; });
  const size_t start = monitor.Blocks();
  ASSERT_TRUE(player.Play());
  EXPECT_TRUE(WaitUntil([&] { return window.TakeNotices() > 0; }, 10s)) << "no end notice";
  EXPECT_EQ(player.State(), 3) << "decoding finished";
  EXPECT_TRUE(WaitUntil([&] { return monitor.ToneOver(start, 1.85); }, 20s)) << "the tone never ended on the sink";
  const double seconds = monitor.ToneSeconds(start);
  player.Close();
  EXPECT_EQ(window.TakeNotices(), 1);
  EXPECT_NEAR(seconds, 2.0, 0.15) << "seconds of tone on the sink";
  // Each part at 440 Hz: the first and the last 0.6 s of the loud stretch.
  const std::vector<short> samples = monitor.Samples();
  const std::vector<short> loud =
      LoudPart(std::vector<short>(samples.begin() + static_cast<long>(start * kBlock), samples.end()), kRate);
  ASSERT_GT(loud.size(), size_t(kRate));
  const size_t part = kRate * 6 / 10;
  EXPECT_NEAR(Pitch(std::vector<short>(loud.begin(), loud.begin() + part), kRate), 440, 4) << "first part";
  EXPECT_NEAR(Pitch(std::vector<short>(loud.end() - part, loud.end()), kRate), 440, 4) << "second part";
  for (const std::string& p : {first, second, path}) std::remove(p.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Parts, MusicPlayJoined,
    ::testing::Values(
        JoinedCase{"mp3_stereo_then_mono", "mp3", {"-c:a", "libmp3lame"}, {"-c:a", "libmp3lame", "-ac", "1"}, 2, 44100},
        // The stereo part's tone on the right alone: the mono output hears
        // it only through the down-mix.
        JoinedCase{"mp3_mono_then_stereo_right",
                   "mp3",
                   {"-c:a", "libmp3lame", "-ac", "1"},
                   {"-c:a", "libmp3lame", "-af", "volume=4,pan=stereo|FR=c0"},
                   1,
                   44100},
        JoinedCase{"mp3_44100_then_22050", "mp3", {"-c:a", "libmp3lame"}, {"-c:a", "libmp3lame", "-ar", "22050"}, 2, 0},
        JoinedCase{"ogg_chained_stereo_then_mono_22050",
                   "ogg",
                   {"-c:a", "libvorbis"},
                   {"-c:a", "libvorbis", "-ac", "1", "-ar", "22050"},
                   2,
                   44100}),
    [](const ::testing::TestParamInfo<JoinedCase>& info) { return std::string(info.param.name); });

// A 5.1 file whose tone is on the centre channel alone: the stereo sink
// hears it on both sides alike, at the level of the standard down-mix.
TEST(MusicPlay, SurroundFileIsMixedDownForAStereoSink) {
  const std::string path = TempPath("centre.wav");
  ASSERT_TRUE(
      test_support::Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=44100:duration=1", "-af", "volume=4,pan=5.1|FC=c0", path})
          .Succeeded());
  NoticeWindow window;
  MonitorRecorder monitor;
  ASSERT_TRUE(monitor.Recording());
  MusicPlay player;
  ASSERT_TRUE(player.Open(Wide(path)));
  EXPECT_EQ(player.Channels(), 2);
  player.SetNotifyWindow([hwnd = window.hwnd] { return hwnd; });
  const size_t start = monitor.Blocks();
  ASSERT_TRUE(player.Play());
  EXPECT_TRUE(WaitUntil([&] { return window.TakeNotices() > 0; }, 10s)) << "no end notice";
  player.Close();
  const std::vector<short> left = monitor.Samples(), right = monitor.RightSamples();
  const size_t from = start * kBlock, to = std::min(left.size(), right.size());
  ASSERT_GT(to, from + kRate / 2);
  // The loud stretch of either side, measured on both.
  size_t first = to, last = from;
  for (size_t i = from; i < to; ++i) {
    if (std::abs(left[i]) > 3000 || std::abs(right[i]) > 3000) {
      first = std::min(first, i);
      last = i;
    }
  }
  ASSERT_GT(last, first + kRate / 2) << "no tone on the sink";
  const double l = Rms(std::vector<short>(left.begin() + first, left.begin() + last));
  const double r = Rms(std::vector<short>(right.begin() + first, right.begin() + last));
  // Half scale is 11585 RMS; the centre goes into each side at -3 dB
  // (8192), less the level the sound server's mixing takes off.
  EXPECT_GT(l, 1500);
  EXPECT_GT(r, 1500);
  EXPECT_NEAR(l / r, 1.0, 0.1) << "left " << l << ", right " << r;
  std::remove(path.c_str());
}

// Records every channel of a sink's monitor, in the sink's own channel
// map (so the server hands them on untouched), until destroyed.
class SurroundMonitor {
 public:
  SurroundMonitor(const std::string& monitor, const char* channelMap) {
    pa_channel_map map;
    if (!pa_channel_map_parse(&map, channelMap)) return;
    channels_ = map.channels;
    pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, static_cast<uint8_t>(channels_)};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(kBlock * channels_ * 2 * 4);
    stream_ = pa_simple_new(nullptr, "music-play-test", PA_STREAM_RECORD, monitor.c_str(), "surround", &spec, &map,
                            &attr, nullptr);
    if (stream_) thread_ = std::thread([this] { Run(); });
  }
  ~SurroundMonitor() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (stream_) pa_simple_free(stream_);
  }
  bool Recording() const { return stream_ != nullptr; }
  // The level of each channel over what was recorded.
  std::vector<double> Levels() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<double> levels;
    for (int c = 0; c < channels_; ++c) levels.push_back(Rms(Channel(samples_, channels_, c)));
    return levels;
  }

 private:
  void Run() {
    std::vector<short> block(static_cast<size_t>(kBlock) * channels_);
    while (!stop_) {
      if (pa_simple_read(stream_, block.data(), block.size() * sizeof(short), nullptr) < 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      samples_.insert(samples_.end(), block.begin(), block.end());
    }
  }
  int channels_ = 0;
  pa_simple* stream_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<short> samples_;
};

// A 5.1 file played on a 5.1 sink that lays its speakers out as cards do
// (front-left, front-right, rear-left, rear-right, centre, LFE): each of
// the file's channels reaches the sink's channel of the same speaker, and
// no other.
TEST(MusicPlay, SurroundFileReachesEachSpeakerOfASurroundSinkByName) {
  constexpr const char* kMap = "front-left,front-right,rear-left,rear-right,front-center,lfe";
  ScopedModule sink(std::string("module-null-sink sink_name=surround_out channels=6 channel_map=") + kMap +
                    " sink_properties=device.description=surround_out");
  ASSERT_TRUE(sink.Loaded());
  Pactl({"set-default-sink", "surround_out"});
  struct DefaultBack {
    ~DefaultBack() { Pactl({"set-default-sink", "speakers"}); }
  } defaultBack;
  struct Case {
    const char* name;
    int fileChannel;  // in the file's 5.1 (FL FR FC LFE BL BR)
    int sinkChannel;  // in the sink's map
  };
  const Case cases[] = {{"centre", 2, 4}, {"rear-left", 4, 2}, {"lfe", 3, 5}, {"front-right", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string raw = TempPath("surround.raw"), path = TempPath("surround.wav");
    {
      std::ofstream out(raw, std::ios::binary);
      std::vector<int16_t> frame(6);
      for (int i = 0; i < kRate; ++i) {
        frame[c.fileChannel] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 440 * i / kRate)));
        out.write(reinterpret_cast<const char*>(frame.data()), frame.size() * sizeof(int16_t));
      }
    }
    ASSERT_TRUE(test_support::Run({"ffmpeg", "-v", "error", "-y", "-f", "s16le", "-ar", "44100", "-ch_layout",
                                   "FL+FR+FC+LFE+BL+BR", "-i", raw, path})
                    .Succeeded());
    NoticeWindow window;
    SurroundMonitor monitor("surround_out.monitor", kMap);
    ASSERT_TRUE(monitor.Recording());
    MusicPlay player;
    ASSERT_TRUE(player.Open(Wide(path)));
    EXPECT_EQ(player.Channels(), 6);
    player.SetNotifyWindow([hwnd = window.hwnd] { return hwnd; });
    ASSERT_TRUE(player.Play());
    EXPECT_TRUE(WaitUntil([&] { return window.TakeNotices() > 0; }, 10s)) << "no end notice";
    player.Close();
    const std::vector<double> levels = monitor.Levels();
    ASSERT_EQ(levels.size(), 6u);
    EXPECT_GT(levels[c.sinkChannel], 3000) << "no tone on sink channel " << c.sinkChannel;
    for (int k = 0; k < 6; ++k) {
      if (k != c.sinkChannel) {
        EXPECT_LT(levels[k], levels[c.sinkChannel] / 20) << "tone on sink channel " << k;
      }
    }
    std::remove(raw.c_str());
    std::remove(path.c_str());
  }
}

TEST(MusicPlay, StopSilencesTheSinkWithoutNoticeAndOpenPlayStartsAgain) {
  const std::string path = MakeTone("long.wav", 4.0, {});
  ASSERT_FALSE(path.empty());
  NoticeWindow window;
  MonitorRecorder monitor;
  ASSERT_TRUE(monitor.Recording());
  MusicPlay player;
  player.SetNotifyWindow([hwnd = window.hwnd] { return hwnd; });
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(player.Open(Wide(path))) << "round " << round;
    const size_t start = monitor.Blocks();
    ASSERT_TRUE(player.Play()) << "round " << round;
    ASSERT_TRUE(WaitUntil([&] { return monitor.LoudBlocks(start) >= 30; }, 10s)) << "round " << round;
    const size_t stopped = monitor.Blocks();
    player.Stop();
    std::this_thread::sleep_for(600ms);
    // About 100 ms of tone may still be in flight; the 2.5 s left in the
    // file must not be.
    EXPECT_LE(monitor.LoudBlocks(stopped), 20) << "round " << round;
    EXPECT_GE(monitor.Blocks() - stopped, 40u) << "the monitor stalled";
    EXPECT_EQ(window.TakeNotices(), 0) << "round " << round;
  }
  std::remove(path.c_str());
}

// Files that must fail in Open, with no stream started after.
struct BadFile {
  const char* name;
  std::function<std::string()> make;
};

std::string WriteBytes(const std::string& name, const std::string& bytes) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string RandomBytes(size_t n) {
  std::mt19937 random(22);
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

const BadFile kBadFiles[] = {
    {"missing", [] { return TempPath("never_made.mp3"); }},
    {"random_bytes_as_mp3", [] { return WriteBytes("random.mp3", RandomBytes(64 * 1024)); }},
    {"cut_header",
     [] {
       const std::string whole = MakeTone("whole.flac", 1.0, {});
       std::ifstream in(whole, std::ios::binary);
       std::string head(20, '\0');
       in.read(head.data(), 20);
       std::remove(whole.c_str());
       return WriteBytes("cut.flac", head);
     }},
    {"text_as_wav", [] { return WriteBytes("text.wav", std::string(4000, 'a')); }},
    {"empty_path", [] { return std::string(); }},
};

class MusicPlayBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(MusicPlayBadFile, OpenFailsAndPlayRefuses) {
  const std::string path = GetParam().make();
  MusicPlay player;
  EXPECT_FALSE(player.Open(Wide(path)));
  EXPECT_FALSE(player.Play()) << "Play without a decoder";
  EXPECT_EQ(player.State(), 3);
  if (!path.empty()) std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Files, MusicPlayBadFile, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST(MusicPlay, NoNotifyWindowMeansNoNoticeAndNoCrash) {
  const std::string path = MakeTone("short.wav", 0.3, {});
  ASSERT_FALSE(path.empty());
  MusicPlay player;
  ASSERT_TRUE(player.Open(Wide(path)));
  ASSERT_TRUE(player.Play());
  EXPECT_TRUE(WaitUntil([&] { return player.State() == 3; }, 5s));
  std::this_thread::sleep_for(800ms);  // past the end of the stream
  player.Close();
  std::remove(path.c_str());
}

}  // namespace
