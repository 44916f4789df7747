/*
 * Asks the PulseAudio server for its sinks, sources and default names and builds the host's device
 * list from them, or looks up one sink's monitor or one source's channel map. Each query takes the
 * connection's lock, checks that the connection is usable, starts a libpulse request and waits
 * while a callback copies the reply into a struct on the query's own stack. Caller-supplied
 * results are written only once the query has succeeded.
 */
#include "ServerQueries.h"

#include "NotifiedDefaults.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace capture_host {

namespace {

constexpr std::size_t kMaxNameBytes = 511;
// What the host asks the server for: 10 ms fragments; the high figure is
// what a busy server may settle on.
constexpr double kLowLatency = 0.010;
constexpr double kHighLatency = 0.030;

// The strings are copies: libpulse's info structs and their text last only for the callback. Only
// OnSource ever sets `monitor`.
struct Endpoint {
  std::string name;
  std::string description;
  int channels = 0;
  unsigned rate = 0;
  bool monitor = false;
};

struct Answer {
  std::string defaultSink;
  std::string defaultSource;
  std::vector<Endpoint> sinks;
  std::vector<Endpoint> sources;
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* user) {
  auto* a = static_cast<Answer*>(user);
  // A failed request arrives as null info; both default names then stay empty.
  if (!info) return;
  a->defaultSink = info->default_sink_name ? info->default_sink_name : "";
  a->defaultSource = info->default_source_name ? info->default_source_name : "";
}

// While this thread follows a default-device notice, the defaults the
// endpoint watcher last told of, where the listing has them: this
// connection may not have learnt of the change yet.
void PreferNotifiedDefaults(Answer& a) {
  std::string sink, source;
  if (!NotifiedDefaults(sink, source)) return;
  // A monitor does not count as listed, because QueryDevices gives it no input entry of its own.
  // The server's own answer stands in that case.
  const auto listed = [](const std::vector<Endpoint>& endpoints, const std::string& name) {
    return std::any_of(endpoints.begin(), endpoints.end(),
                       [&](const Endpoint& e) { return e.name == name && !e.monitor; });
  };
  if (!sink.empty() && listed(a.sinks, sink)) a.defaultSink = sink;
  if (!source.empty() && listed(a.sources, source)) a.defaultSource = source;
}

void OnSink(pa_context*, const pa_sink_info* info, int eol, void* user) {
  // libpulse calls once per sink with eol 0, then once more with eol positive at the end or
  // negative on an error; that last call carries no sink.
  if (eol || !info) return;
  static_cast<Answer*>(user)->sinks.push_back({info->name, info->description ? info->description : "",
                                               info->sample_spec.channels, info->sample_spec.rate, false});
}

void OnSource(pa_context*, const pa_source_info* info, int eol, void* user) {
  if (eol || !info) return;
  static_cast<Answer*>(user)->sources.push_back({info->name, info->description ? info->description : "",
                                                 info->sample_spec.channels, info->sample_spec.rate,
                                                 info->monitor_of_sink != PA_INVALID_INDEX});
}

// `position` is the index the entry will get in the device list, twins included: if two sinks lack
// descriptions, they become baddev0 and baddev2.
std::string EndpointName(const Endpoint& e, std::size_t position) {
  if (!e.description.empty()) return CutUtf8(e.description, kMaxNameBytes);
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "baddev%zu", position);
  return fallback;
}

struct MonitorAnswer {
  bool found = false;
  std::string monitor;
};

void OnSinkMonitor(pa_context*, const pa_sink_info* info, int eol, void* user) {
  if (eol || !info) return;
  auto* a = static_cast<MonitorAnswer*>(user);
  a->found = info->monitor_source_name != nullptr;
  if (a->found) a->monitor = info->monitor_source_name;
}

struct MapAnswer {
  bool found = false;
  pa_channel_map map{};
};

void OnSourceMap(pa_context*, const pa_source_info* info, int eol, void* user) {
  if (eol || !info) return;
  auto* a = static_cast<MapAnswer*>(user);
  a->found = true;
  a->map = info->channel_map;
}

}  // namespace

// Since the text is longer than maxBytes, text[end] is the first byte left out. If it continues a
// character, that character's earlier bytes go too: "aé" (61 C3 A9) cut to 2 bytes steps back from
// A9 to C3 and gives "a".
std::string CutUtf8(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  // Step back over continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

int QueryDevices(PulseConnection& connection, DeviceList& out) {
  Answer a;
  {
    // Held only for the questions; the list is built from copies after the lock is released.
    PulseConnection::Lock lock(connection);
    if (!connection.IsUsable()) return HostUnavailable;
    pa_context* c = connection.Context();
    // Asked one after another; the first failure skips the rest and leaves `out` untouched.
    if (!connection.Wait(pa_context_get_server_info(c, OnServerInfo, &a)) ||
        !connection.Wait(pa_context_get_sink_info_list(c, OnSink, &a)) ||
        !connection.Wait(pa_context_get_source_info_list(c, OnSource, &a)))
      return HostUnavailable;
  }
  PreferNotifiedDefaults(a);

  DeviceList list;
  // Each sink takes two places, itself and then its twin, so two sinks fill 0 to 3 and the first
  // real source gets 4.
  for (const Endpoint& sink : a.sinks) {
    DeviceInfo render;
    render.name = EndpointName(sink, list.devices.size());
    render.id = sink.name;
    render.maxOutputChannels = sink.channels;
    render.defaultLowOutputLatency = kLowLatency;
    render.defaultHighOutputLatency = kHighLatency;
    render.defaultSampleRate = sink.rate;
    // The size before the push is the index this entry is about to get.
    if (sink.name == a.defaultSink) list.defaultOutputDevice = static_cast<int>(list.devices.size());

    // Copied before `render` is moved from below. The twin keeps the sink's id, so `loopback`
    // tells the two apart, not the id.
    DeviceInfo twin = render;
    twin.name = CutUtf8(render.name + " (loopback)", kMaxNameBytes);
    twin.maxInputChannels = render.maxOutputChannels;
    twin.maxOutputChannels = 0;
    twin.defaultLowInputLatency = render.defaultLowOutputLatency;
    twin.defaultHighInputLatency = render.defaultHighOutputLatency;
    twin.defaultLowOutputLatency = 0;
    twin.defaultHighOutputLatency = 0;
    twin.loopback = true;

    list.devices.push_back(std::move(render));
    list.devices.push_back(std::move(twin));
  }
  for (const Endpoint& source : a.sources) {
    if (source.monitor) continue;  // monitors are reached through the twins
    DeviceInfo capture;
    capture.name = EndpointName(source, list.devices.size());
    capture.id = source.name;
    capture.maxInputChannels = source.channels;
    capture.defaultLowInputLatency = kLowLatency;
    capture.defaultHighInputLatency = kHighLatency;
    capture.defaultSampleRate = source.rate;
    if (source.name == a.defaultSource) list.defaultInputDevice = static_cast<int>(list.devices.size());
    list.devices.push_back(std::move(capture));
  }
  out = std::move(list);
  return NoError;
}

bool QueryMonitorSource(PulseConnection& connection, const std::string& sinkName, std::string& monitor) {
  MonitorAnswer a;
  PulseConnection::Lock lock(connection);
  if (!connection.IsUsable()) return false;
  // The outcome is read from `found`, which stays false if no sink entry came or it named no
  // monitor.
  connection.Wait(pa_context_get_sink_info_by_name(connection.Context(), sinkName.c_str(), OnSinkMonitor, &a));
  if (a.found) monitor = a.monitor;
  return a.found;
}

bool QuerySourceChannelMap(PulseConnection& connection, const std::string& sourceName, pa_channel_map& map) {
  MapAnswer a;
  PulseConnection::Lock lock(connection);
  if (!connection.IsUsable()) return false;
  connection.Wait(pa_context_get_source_info_by_name(connection.Context(), sourceName.c_str(), OnSourceMap, &a));
  // `map` keeps the caller's value when the source was not found.
  if (a.found) map = a.map;
  return a.found;
}

}  // namespace capture_host
