// Where does a loaded machine lose captured audio? Each of two sources (the
// speakers' loopback twin and the microphone) is fed a counting signal, and
// the recorder's per-device capture workers record both beside two reference
// clients of the same sources in the same run (parec over the PulseAudio
// protocol, pw-record on PipeWire's own), while busy loops keep the cores
// full. Audio lost anywhere shows as a jump in the count.
//
//   capture_loss_bench [seconds] [busy loops]   (default 120 s, 8 loops)
//
// Needs PULSE_SERVER (and PIPEWIRE_RUNTIME_DIR for pw-record) of a session
// with the null sink "speakers" and the source "microphone" that the test
// servers make, and pw-cat, parec and pw-record. Pin it with its servers to
// two cores (taskset -c 0,1) for the figures of a small machine.
//
// The signal: frame n carries n's low 16 bits on the left and its high bits
// on the right, so that any stretch can be placed exactly. A stretch of
// frames with no count (all zero: a player that ran dry, or silence that
// stood in for a lost stretch) is counted apart. For each capture: the audio
// lost (the count jumped ahead), the silence put in (the count stood still
// while the stream went on), and how far the stream's place moved against
// the count over the run. Two sources stay aligned when both moved alike.
//
// Whose each loss is: what the recorder and parec of the same source both
// lost is the server's share (lost before any client's stream); what the
// recorder lost beyond parec is its own. Beside them, what the capture host
// counted and logged of each kind (the server's; its own, a stream not read
// in time). The capture host puts silence in for each loss it finds, so
// its stream moves less than parec's.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/AudioRecoder.h"
#include "capture-host/CaptureHost.h"
#include "busy_load.h"
#include "support/Process.h"

namespace {

constexpr int kRate = 48000;

// Follows one stream's count.
class CountFollower {
 public:
  void Frame(int16_t left, int16_t right) {
    const uint32_t n = uint32_t(uint16_t(left)) | uint32_t(uint16_t(right)) << 16;
    if (n == 0) {
      ++zeros_;
    } else {
      const int64_t offset = int64_t(n) - position_;
      // A single frame off the count, with the next one back on it (a
      // frame the player's pipe garbled), moved nothing: a change counts
      // once two frames in a row agree on it.
      if (started_ && offset != offset_ && offset != candidate_) {
        candidate_ = offset;
        ++position_;
        return;
      }
      candidate_ = INT64_MIN;
      if (!started_) {
        started_ = true;
        firstOffset_ = offset;
      } else if (offset != offset_) {
        const int64_t jump = offset - offset_;
        if (jump > 0 && events_.size() < 8) events_.push_back({position_, jump});
        if (jump > 0) {
          lost_ += jump;
          ++lossEvents_;
        } else {
          inserted_ += -jump;
          ++insertEvents_;
        }
      }
      offset_ = offset;
    }
    ++position_;
  }
  void Report(const char* name) const {
    std::printf("  %-34s %8.2f s  lost %8.1f ms in %4lld jumps  silence put in %8.1f ms in %4lld  moved %+8.1f ms\n",
                name, position_ / double(kRate), Ms(lost_), static_cast<long long>(lossEvents_), Ms(inserted_),
                static_cast<long long>(insertEvents_), MovedMs());
    std::printf("  %-34s", "");
    for (const auto& [at, jump] : events_) std::printf(" %+.1f@%.2fs", Ms(jump), at / double(kRate));
    std::printf("\n");
  }
  // How far the count moved against the stream's place (positive: audio
  // lost, negative: silence added).
  double MovedMs() const { return Ms(offset_ - firstOffset_); }
  double LostMs() const { return Ms(lost_); }

 private:
  static double Ms(int64_t frames) { return frames * 1000.0 / kRate; }
  bool started_ = false;
  int64_t position_ = 0, offset_ = 0, firstOffset_ = 0, candidate_ = INT64_MIN;
  int64_t lost_ = 0, inserted_ = 0, lossEvents_ = 0, insertEvents_ = 0, zeros_ = 0;
  std::vector<std::pair<int64_t, int64_t>> events_;  // the first few losses: where, and how much
};

class CountingSink : public IProcessCapture {
 public:
  int OnCapture(CAudioPacket& packet) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (packet.channels < 2 || packet.rate != kRate) {
      ++foreign_;
      return 0;
    }
    if (packet.standIn) standIn_ += packet.frames;
    for (int i = 0; i < packet.frames; ++i)
      follower_.Frame(packet.samples[size_t(i) * packet.channels], packet.samples[size_t(i) * packet.channels + 1]);
    return 0;
  }
  void Report(const char* name) {
    std::lock_guard<std::mutex> lock(mutex_);
    follower_.Report(name);
    std::printf("  %-34s stand-in silence %.1f ms, packets of another format %ld\n", "", standIn_ * 1000.0 / kRate,
                foreign_);
  }
  double MovedMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return follower_.MovedMs();
  }
  double LostMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return follower_.LostMs();
  }

 private:
  std::mutex mutex_;
  CountFollower follower_;
  long standIn_ = 0, foreign_ = 0;
};

// Ends a reference or a player as a user's Ctrl+C would, so that a WAV
// writer finishes its header; killed if it does not end within seconds.
void End(test_support::Process& process) {
  if (!process.Started()) return;
  process.Signal(SIGINT);
  if (!process.Wait(std::chrono::seconds(5))) process.Stop();
}

// Plays the count into `target` through pw-cat, fed by a thread of its own.
// A source has no playback side the session manager would link a player
// to: the player is linked to the source's input ports by hand.
class CountPlayer {
 public:
  CountPlayer(const std::string& target, bool source) {
    const std::string node = "count-" + target;
    std::vector<std::string> args{"pw-cat",     "-p", "--rate",   std::to_string(kRate),
                                  "--channels", "2",  "--format", "s16"};
    if (source) args.insert(args.end(), {"-P", "{ node.autoconnect = false node.name = " + node + " }"});
    else args.insert(args.end(), {"--target", target});
    args.push_back("-");
    test_support::Command command(args);
    command.in = test_support::Stream::Pipe();
    player_ = test_support::Process(command);
    fd_ = player_.InputFd();
    if (fd_ < 0) return;
    // Seconds of the count wait in the pipe: the player runs dry only when
    // this thread is held up that long.
    fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
    for (const char* channel : {"FL", "FR"})
      for (int tries = 0; source && player_.Started() && tries < 100; ++tries) {
        if (Linked(node + ":output_" + channel, target + ":input_" + channel)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    thread_ = std::thread([this] {
      std::vector<int16_t> chunk(2 * 480);
      uint32_t n = 1;
      while (!stop_) {
        for (size_t i = 0; i < chunk.size(); i += 2, ++n) {
          chunk[i] = int16_t(uint16_t(n & 0xffff));
          chunk[i + 1] = int16_t(uint16_t(n >> 16));
        }
        const char* p = reinterpret_cast<const char*>(chunk.data());
        size_t left = chunk.size() * sizeof(int16_t);
        while (left > 0 && !stop_) {
          const ssize_t w = write(fd_, p, left);
          if (w <= 0) return;
          p += w;
          left -= size_t(w);
        }
      }
    });
  }
  ~CountPlayer() {
    stop_ = true;
    if (fd_ >= 0) player_.CloseInput();
    if (thread_.joinable()) thread_.join();
    End(player_);
  }
  bool Started() const { return player_.Started() && fd_ >= 0; }

 private:
  static bool Linked(const std::string& from, const std::string& to) {
    return test_support::Run({"pw-link", from, to}, std::chrono::seconds(10)).Succeeded();
  }
  test_support::Process player_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A reference client writing the raw count of a source to a file.
struct Reference {
  std::string name, path;
  test_support::Process process;
  bool wav = false;
};

Reference StartParec(const std::string& name, const std::string& device, const std::string& folder) {
  Reference r;
  r.name = name;
  r.path = folder + "/" + name + ".raw";
  test_support::Command command({"parec", "-d", device, "--raw", "--format=s16le", "--rate=" + std::to_string(kRate),
                                 "--channels=2", "--latency-msec=100"});
  command.out = test_support::Stream::File(r.path);
  r.process = test_support::Process(command);
  return r;
}

Reference StartPwRecord(const std::string& name, const std::string& target, bool monitor, const std::string& folder) {
  Reference r;
  r.name = name;
  r.path = folder + "/" + name + ".wav";
  r.wav = true;
  std::vector<std::string> args{"pw-record",  "--target", target,     "--rate", std::to_string(kRate),
                                "--channels", "2",        "--format", "s16"};
  if (monitor) args.insert(args.end(), {"-P", "{ stream.capture.sink = true }"});
  args.push_back(r.path);
  r.process = test_support::Process(test_support::Command(args));
  return r;
}

// The reference's count, as it left it in its file.
CountFollower Analyse(const Reference& r) {
  std::ifstream in(r.path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 0;
  if (r.wav) {
    // The data chunk (a file ended by a signal may give it no length).
    at = 12;
    while (at + 8 <= bytes.size() && std::memcmp(&bytes[at], "data", 4) != 0) {
      uint32_t size = 0;
      std::memcpy(&size, &bytes[at + 4], 4);
      at += 8 + size;
    }
    at += 8;
  }
  CountFollower follower;
  for (; at + 4 <= bytes.size(); at += 4) {
    int16_t l, rr;
    std::memcpy(&l, &bytes[at], 2);
    std::memcpy(&rr, &bytes[at + 2], 2);
    follower.Frame(l, rr);
  }
  follower.Report(r.name.c_str());
  return follower;
}

void Share(const char* source, double recorder, const CountFollower& parec) {
  const double server = std::min(recorder, parec.LostMs());
  std::printf(
      "  %-20s recorder lost %8.2f ms, parec %8.2f ms: the server's share %8.2f ms, the recorder's own %8.2f ms\n",
      source, recorder, parec.LostMs(), server, recorder - server);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 120;
  const int loops = argc > 2 ? std::atoi(argv[2]) : 8;
  if (seconds <= 0 || loops < 0 || !std::getenv("PULSE_SERVER")) {
    std::fprintf(stderr, "usage: PULSE_SERVER=... %s [seconds] [busy loops]\n", argv[0]);
    return 2;
  }
  char folder[] = "/tmp/capture-loss-XXXXXX";
  if (!mkdtemp(folder)) return 2;
  int rc = 0;
  {
    CountPlayer speakers("speakers", false), mic("microphone", true);
    if (!speakers.Started() || !mic.Started()) {
      std::fprintf(stderr, "cannot start pw-cat\n");
      return 2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<Reference> refs;
    refs.push_back(StartParec("parec speakers.monitor", "speakers.monitor", folder));
    refs.push_back(StartParec("parec microphone", "microphone", folder));
    refs.push_back(StartPwRecord("pw-record speakers", "speakers", true, folder));
    refs.push_back(StartPwRecord("pw-record microphone", "microphone", false, folder));
    CountingSink systemSink, micSink;
    CAudioRecoder system, voice;  // the first is the default speakers' twin
    voice.Device().SetName(L"microphone");
    voice.Device().SetId(L"microphone");
    voice.Device().SetLoopback(0);
    system.SetOutput(&systemSink, 1);
    voice.SetOutput(&micSink, 2);
    if (system.Start() != 0 || voice.Start() != 0) {
      std::fprintf(stderr, "cannot open the sources\n");
      rc = 2;
    }
    const capture_host::ServerLoss before = capture_host::AudioLostByServer();
    const capture_host::ServerLoss unreadBefore = capture_host::AudioLostUnread();
    {
      BusyLoad load(static_cast<unsigned>(loops));
      std::printf("%.0f s, %d busy loops, both sources by the recorder's capture workers and by references\n", seconds,
                  loops);
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    system.Stop();
    voice.Stop();
    for (Reference& r : refs) End(r.process);
    const capture_host::ServerLoss after = capture_host::AudioLostByServer();
    const capture_host::ServerLoss unreadAfter = capture_host::AudioLostUnread();
    std::printf("the recorder's capture workers:\n");
    systemSink.Report("speakers (loopback)");
    micSink.Report("microphone");
    std::printf("  the two sources' offset moved %+.1f ms\n", systemSink.MovedMs() - micSink.MovedMs());
    std::printf("  the capture host logged: the server's losses %u, %llu ms; its own (not read in time) %u, %llu ms\n",
                after.holes - before.holes, static_cast<unsigned long long>(after.milliseconds - before.milliseconds),
                unreadAfter.holes - unreadBefore.holes,
                static_cast<unsigned long long>(unreadAfter.milliseconds - unreadBefore.milliseconds));
    std::printf("references (same run):\n");
    std::vector<CountFollower> counts;
    for (const Reference& r : refs) counts.push_back(Analyse(r));
    std::printf("whose the losses are (parec beside the recorder):\n");
    Share("speakers (loopback)", systemSink.LostMs(), counts[0]);
    Share("microphone", micSink.LostMs(), counts[1]);
    for (const Reference& r : refs) std::remove(r.path.c_str());
  }
  rmdir(folder);
  return rc;
}
