/*
 * Controls and inspects the sound server by running pactl and pw-link and reading their text
 * output. Pactl is the base for loading modules and listing devices, and ServerIsPipeWire decides
 * where the two kinds of server need different steps. Tests describe modules in PulseAudio's
 * terms, and ModuleForServer rewrites the one that PipeWire needs in another form. ScopedModule,
 * MicrophoneUnplugged and QuietSink change the server's state and hold what is needed to undo it.
 * The last functions measure recorded samples.
 */
#include "support/audio/pulse_tools_helper.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <sstream>

#include "support/CpuLoad.h"
#include "support/Process.h"

namespace audio_test {

// Waits for pactl to end. The output is returned on failure too, so a caller that must tell an
// empty answer from a failed one has to pass ok.
std::string Pactl(const std::vector<std::string>& args, bool* ok) {
  std::vector<std::string> command = {"pactl"};
  command.insert(command.end(), args.begin(), args.end());
  const test_support::Result result = test_support::Run(command);
  std::string out = result.out;
  if (ok) *ok = result.Succeeded();
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Splits at the first space only: "module-null-sink sink_name=a rate=48000" gives pactl the name
// and then "sink_name=a rate=48000" as a single argument.
std::string LoadModule(const std::string& nameAndArgs, bool* ok) {
  // pactl takes the module's name, then its arguments as they are written.
  const size_t space = nameAndArgs.find(' ');
  if (space == std::string::npos) return Pactl({"load-module", nameAndArgs}, ok);
  return Pactl({"load-module", nameAndArgs.substr(0, space), nameAndArgs.substr(space + 1)}, ok);
}

// Asked once per process and kept: pointing PULSE_SERVER at another server later does not change
// the answer. If pactl fails the first time, the answer stays false.
bool ServerIsPipeWire() {
  // "Server Name: PulseAudio (on PipeWire 0.3.65)"
  static const bool pipewire = Pactl({"info"}).find("on PipeWire") != std::string::npos;
  return pipewire;
}

// "module-null-source source_name=mic description=mic" becomes "module-null-sink
// media.class=Audio/Source/Virtual sink_name=mic sink_properties=device.description=mic" on
// PipeWire. Other modules, and everything on PulseAudio, pass through unchanged.
std::string ModuleForServer(const std::string& nameAndArgs) {
  std::istringstream words(nameAndArgs);
  std::string module;
  words >> module;
  if (module != "module-null-source" || !ServerIsPipeWire()) return nameAndArgs;
  std::string out = "module-null-sink media.class=Audio/Source/Virtual";
  for (std::string word; words >> word;) {
    // Both prefixes, "source_name=" and "description=", are 12 characters long, so the same offset
    // leaves the value in either case.
    if (word.rfind("source_name=", 0) == 0) out += " sink_name=" + word.substr(12);
    else if (word.rfind("description=", 0) == 0) out += " sink_properties=device.description=" + word.substr(12);
    else out += " " + word;
  }
  return out;
}

// Finds the servers by the sockets they listen on. An address that does not start with "unix:"
// adds nothing. On PipeWire the daemon behind pipewire-0 is looked up as well, so the list can
// hold two processes, or the same one twice if it serves both sockets.
std::vector<int> SoundServerPids() {
  std::vector<int> pids;
  auto add = [&pids](const std::string& socket) {
    const pid_t pid = test_support::SocketServerPid(socket);
    if (pid > 0) pids.push_back(pid);
  };
  const char* server = std::getenv("PULSE_SERVER");
  const std::string address = server ? server : "";
  if (address.rfind("unix:", 0) == 0) add(address.substr(5));
  if (const char* runtime = std::getenv("PIPEWIRE_RUNTIME_DIR"); runtime && ServerIsPipeWire())
    add(std::string(runtime) + "/pipewire-0");
  return pids;
}

bool IsVirtualSourceModule(const std::string& module, const std::string& args) {
  return module == "module-null-source" ||
         (module == "module-null-sink" && args.find("media.class=Audio/Source/Virtual") != std::string::npos);
}

ScopedModule::ScopedModule(const std::string& nameAndArgs) {
  bool ok = false;
  std::string out = LoadModule(ModuleForServer(nameAndArgs), &ok);
  // pactl prints the new module's index on success. index_ is left alone if the load failed, so
  // Unload has nothing to act on.
  if (ok && !out.empty()) index_ = std::stoi(out);
}

ScopedModule::~ScopedModule() { Unload(); }

// -1 marks that nothing is loaded, while 0 is a valid index. Resetting it makes a second call
// harmless, including the destructor's after an explicit Unload.
void ScopedModule::Unload() {
  if (index_ >= 0) Pactl({"unload-module", std::to_string(index_)});
  index_ = -1;
}

// Unloads the first virtual source whose name starts with "microphone" and looks no further.
// unplugged_ becomes true only if the unload succeeded, so Restore does not add a second
// microphone beside one that stayed.
MicrophoneUnplugged::MicrophoneUnplugged() {
  // "<index>\tmodule-null-source\tsource_name=microphone ..." in the list.
  const std::string modules = Pactl({"list", "short", "modules"});
  std::size_t line = 0;
  while (line < modules.size()) {
    std::size_t end = modules.find('\n', line);
    if (end == std::string::npos) end = modules.size();
    const std::string entry = modules.substr(line, end - line);
    // "<index>\t<module>\t<arguments>": the null source, or PipeWire's
    // virtual source that stands for it.
    std::istringstream fields(entry);
    std::string index, module, args;
    fields >> index >> module;
    std::getline(fields, args);
    if (IsVirtualSourceModule(module, args) && (args.find("source_name=microphone") != std::string::npos ||
                                                args.find("sink_name=microphone") != std::string::npos)) {
      bool ok = false;
      Pactl({"unload-module", entry.substr(0, entry.find('\t'))}, &ok);
      unplugged_ = ok;
      break;
    }
    // For the last line end is the length of the text, so this steps past it and ends the loop.
    line = end + 1;
  }
}

// The source has to exist again before it can be made the default. Clearing the flag makes a
// repeated call do nothing.
void MicrophoneUnplugged::Restore() {
  if (!unplugged_) return;
  LoadModule(ModuleForServer("module-null-source source_name=microphone description=microphone"));
  Pactl({"set-default-source", "microphone"});
  unplugged_ = false;
}

// Creates a null sink and keeps it from processing audio until Wake. PulseAudio can suspend it; on
// PipeWire a thread cuts each link from its monitor ports instead. If pw-link cannot be used,
// sink_ is reset, which unloads the module again.
QuietSink::QuietSink(const std::string& name, const std::string& description, const std::string& args) : name_(name) {
  // The description is inserted without quotes, so it must not contain spaces.
  std::string module = "module-null-sink sink_name=" + name + " sink_properties=device.description=" + description;
  if (!args.empty()) module += " " + args;
  sink_ = std::make_unique<ScopedModule>(module);
  if (!sink_->Loaded()) return;
  if (!ServerIsPipeWire()) {
    Pactl({"suspend-sink", name, "1"});
    return;
  }
  // `pw-link -m -o -l -I` lists the output ports and links there are
  // ("="), then one line for each one made ("+") or removed ("-"), as it
  // happens: a link is cut the moment the session manager makes it, and
  // nothing polls. A line at a time through the pipe, not a buffer full.
  test_support::Command monitor({"stdbuf", "-oL", "pw-link", "-m", "-o", "-l", "-I"});
  monitor.out = test_support::Stream::Pipe();
  monitor.err = test_support::Stream::Null();
  links_ = std::make_unique<test_support::Process>(std::move(monitor));
  if (!links_->Started()) {
    sink_.reset();
    return;
  }
  // Ready once the listing has reached the sink's monitor ports.
  const std::string monitorPort = name_ + ":monitor_";
  // The ten seconds apply to each line, not to the listing as a whole.
  bool seen = false;
  for (std::string line; !seen && links_->ReadLine(line, std::chrono::seconds(10));)
    seen = line.find(monitorPort) != std::string::npos;
  if (!seen) {
    sink_.reset();
    return;
  }
  // Started last: from here on the thread is the only reader of links_ and the only writer of
  // cut_, with no lock, until it has been joined.
  cutter_ = std::thread([this] { CutMonitorLinks(); });
}

QuietSink::~QuietSink() {
  // The thread uses this object's members, so it must be over before they are destroyed. It checks
  // quiet_ on every pass and waits at most 50 ms for a line.
  quiet_ = false;
  if (cutter_.joinable()) cutter_.join();
}

void QuietSink::CutMonitorLinks() {
  // A link there or made: "+   60 qs:monitor_FL -> parec:input_FL" (its
  // id, then the output and input ports by name); one removed: "-   60 …".
  // A cut the server refuses (a link still being set up, a loaded machine)
  // is tried again until it holds or the link is gone: one link left
  // standing keeps the sink's audio flowing for the whole test.
  const std::string monitorPort = name_ + ":monitor_";
  // Keyed by id because a "-" line cancels a pending cut by its id.
  std::map<std::string, std::pair<std::string, std::string>> uncut;  // id -> output, input
  while (quiet_) {
    std::string line;
    if (links_->ReadLine(line, std::chrono::milliseconds(50))) {
      std::istringstream fields(line);
      std::string sign, id;
      if (!(fields >> sign >> id)) continue;
      if (sign == "-") {
        uncut.erase(id);
        continue;
      }
      if (sign != "+" && sign != "=") continue;
      std::string ports;
      std::getline(fields >> std::ws, ports);
      const size_t arrow = ports.find(" -> ");
      if (arrow == std::string::npos || ports.rfind(monitorPort, 0) != 0) continue;
      // For the example above, id 60 is stored with output "qs:monitor_FL" and input
      // "parec:input_FL". The 4 skips " -> ".
      uncut[id] = {ports.substr(0, arrow), ports.substr(arrow + 4)};
    } else if (!links_->Alive()) {
      // A timeout alone goes on to the retries below; the thread ends early only when pw-link
      // itself has ended.
      return;
    }
    for (auto it = uncut.begin(); it != uncut.end();) {
      const test_support::Result cut = test_support::Run({"pw-link", "-d", it->first});
      if (!cut.Succeeded()) {
        std::fprintf(stderr, "QuietSink: cutting link %s (%s -> %s) failed, trying again: %s\n", it->first.c_str(),
                     it->second.first.c_str(), it->second.second.c_str(), cut.err.c_str());
        ++it;
        continue;
      }
      // The port names are kept, not the id, because the id goes with the link and Wake has to
      // make a new one.
      cut_.push_back(it->second);
      it = uncut.erase(it);
    }
  }
}

// The cutter has to be stopped and joined before the links are remade, or it would cut them again.
// A link that cannot be remade, such as one to a capture that has closed, does not change the
// result on PipeWire.
bool QuietSink::Wake() {
  if (!Loaded()) return false;
  if (!ServerIsPipeWire()) {
    bool ok = false;
    Pactl({"suspend-sink", name_, "0"}, &ok);
    return ok;
  }
  quiet_ = false;
  if (cutter_.joinable()) cutter_.join();
  links_.reset();
  // The captures that are still open get their links back.
  for (const auto& [output, input] : cut_) (void)test_support::Run({"pw-link", output, input});
  cut_.clear();
  return true;
}

// Compares the whole second field, so "qs" does not match a sink called "qs2". A failed pactl
// counts as listed, so a caller waiting for the sink to go is not told so by mistake.
bool SinkListed(const std::string& name) {
  // "<index>\t<name>\t<driver>\t<format>\t<state>"
  bool ok = false;
  std::istringstream lines(Pactl({"list", "short", "sinks"}, &ok));
  if (!ok) return true;  // not heard gone
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string index, listed;
    if (fields >> index >> listed && listed == name) return true;
  }
  return false;
}

// Joins two listings by source index: with source "3 microphone", an output line starting "7 3"
// gives {7, "microphone"}. An output whose source is not in the first listing gets an empty name.
std::vector<std::pair<int, std::string>> SourceOutputs() {
  std::map<int, std::string> sources;
  std::istringstream sourceLines(Pactl({"list", "short", "sources"}));
  for (std::string line; std::getline(sourceLines, line);) {
    std::istringstream fields(line);
    int index;
    std::string name;
    if (fields >> index >> name) sources[index] = name;
  }
  std::vector<std::pair<int, std::string>> out;
  std::istringstream outputLines(Pactl({"list", "short", "source-outputs"}));
  for (std::string line; std::getline(outputLines, line);) {
    std::istringstream fields(line);
    int index, source;
    if (fields >> index >> source) out.emplace_back(index, sources[source]);
  }
  return out;
}

// A tone crosses zero twice a period: 882 crossings in 44100 samples at a rate of 44100 make 441
// Hz. Zero counts as positive, so a sample that lands on it is not counted twice. The samples must
// be of one channel; take it out with Channel first.
double ZeroCrossingFrequency(const std::vector<short>& samples, double rate) {
  if (samples.size() < 2) return 0;
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i)
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
  return crossings / 2.0 / (samples.size() / rate);
}

// The result is in sample units, not relative to full scale: samples 3 and -4 give the root of
// 12.5, about 3.54.
double Rms(const std::vector<short>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (short s : samples) sum += double(s) * s;
  return std::sqrt(sum / samples.size());
}

// channel counts from 0: channel 1 of 2 in {1, 2, 3, 4} is {2, 4}. channels must be positive, or
// the loop does not advance.
std::vector<short> Channel(const std::vector<short>& interleaved, int channels, int channel) {
  std::vector<short> out;
  for (size_t i = channel; i < interleaved.size(); i += channels) out.push_back(interleaved[i]);
  return out;
}

}  // namespace audio_test
