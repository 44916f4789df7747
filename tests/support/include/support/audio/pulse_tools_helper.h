// What the audio tests need of the test PulseAudio daemon besides the code
// under test: loading modules with pactl, playing a tone into a sink, and
// measuring what came back.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "support/Process.h"
#include "support/TonePlayer.h"
#include "support/Wait.h"

namespace audio_test {

// Runs `pactl <args>` and returns its standard output, trimmed; `ok` tells
// whether pactl succeeded.
std::string Pactl(const std::vector<std::string>& args, bool* ok = nullptr);
// pactl load-module with a module written as "name arg=value ..."; its
// output (the module's index) and whether it loaded.
std::string LoadModule(const std::string& nameAndArgs, bool* ok = nullptr);

// Whether the server is PipeWire's PulseAudio server rather than the
// PulseAudio daemon: the few fixtures that differ ask this.
bool ServerIsPipeWire();

// `module args` as this server loads it. PipeWire's server has no
// module-null-source: there a null sink of the virtual-source class is the
// same silent input device, by the same name and description.
std::string ModuleForServer(const std::string& nameAndArgs);

// The processes of the sound server the tests talk to (PULSE_SERVER's, and
// on PipeWire the session's daemon too), for a test that loads the cores
// they run on.
std::vector<int> SoundServerPids();

// Whether a loaded module (name and arguments as `pactl list short modules`
// gives them) is a virtual source of either kind.
bool IsVirtualSourceModule(const std::string& module, const std::string& args);

// Loads a module (as ModuleForServer gives it) and unloads it again at the
// end of the scope.
class ScopedModule {
 public:
  explicit ScopedModule(const std::string& nameAndArgs);
  ~ScopedModule();
  ScopedModule(const ScopedModule&) = delete;
  ScopedModule& operator=(const ScopedModule&) = delete;
  bool Loaded() const { return index_ >= 0; }
  void Unload();

 private:
  int index_ = -1;
};

// Takes the test daemon's only microphone (the null source "microphone")
// away, as unplugging the last one does, until Restore or the end of the
// scope, which load it again as the default source.
class MicrophoneUnplugged {
 public:
  MicrophoneUnplugged();
  ~MicrophoneUnplugged() { Restore(); }
  MicrophoneUnplugged(const MicrophoneUnplugged&) = delete;
  MicrophoneUnplugged& operator=(const MicrophoneUnplugged&) = delete;
  // Whether the source was there and is gone now.
  bool Unplugged() const { return unplugged_; }
  void Restore();

 private:
  bool unplugged_ = false;
};

// A null sink `name` whose monitor delivers nothing until woken: an output
// device that is there and opens for a capture but plays nothing, not even
// silence. On PulseAudio a suspended null sink. PipeWire resumes a
// suspended sink for any capture of its monitor, so there the links from
// its monitor are cut as soon as they are made: a capture opens as usual
// and then gets nothing, as on a suspended sink.
class QuietSink {
 public:
  // `args`: further module-null-sink arguments (rate=..., ...).
  QuietSink(const std::string& name, const std::string& description, const std::string& args = "");
  ~QuietSink();
  QuietSink(const QuietSink&) = delete;
  QuietSink& operator=(const QuietSink&) = delete;
  bool Loaded() const { return sink_ && sink_->Loaded(); }
  // From now on its monitor delivers what is played into it, to the
  // captures already open as well; false if it could not be woken.
  bool Wake();

 private:
  void CutMonitorLinks();
  std::string name_;
  std::unique_ptr<ScopedModule> sink_;
  std::atomic<bool> quiet_{true};
  std::unique_ptr<test_support::Process> links_;  // pw-link following the links made
  std::thread cutter_;
  std::vector<std::pair<std::string, std::string>> cut_;  // output, input port names
};

// Why a case that counts every block a quiet device's capture hands on, or
// times its first, is skipped on PipeWire: there the capture gets a few
// blocks before the links are cut (PulseAudio's suspended sink gives none).
constexpr const char* kNotQuietFromTheStart =
    "PipeWire has no output device whose capture opens and delivers nothing from its first block";

// Whether the server lists a sink of that name now: a test that removes
// one takes the moment the server says it went, which on a loaded machine
// may be more than a second after it was asked to. True as well when the
// server did not answer.
bool SinkListed(const std::string& name);

// The source each capture stream of the server records from, by the
// stream's index.
std::vector<std::pair<int, std::string>> SourceOutputs();

using test_support::TonePlayer;
using test_support::WaitUntil;

// Frequency from the zero crossings of a mono signal.
double ZeroCrossingFrequency(const std::vector<short>& samples, double rate);
double Rms(const std::vector<short>& samples);
// Channel `channel` of interleaved samples.
std::vector<short> Channel(const std::vector<short>& interleaved, int channels, int channel);

}  // namespace audio_test
