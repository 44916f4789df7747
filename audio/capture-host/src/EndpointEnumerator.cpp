/*
 * Watches the PulseAudio server for sinks and sources that come and go and for changes of the
 * default devices, and passes these on to registered clients. Start connects, subscribes and takes
 * a first listing. After that a server event leads to a query whose answer ends in Added or
 * DefaultsSeen, while a removal goes straight to Removed. The client list and the remembered
 * defaults are used under the loop's lock, the two endpoint tables under endpointsMutex_, so
 * GetFriendlyName does not need the loop.
 */
#include "capture-host/EndpointNotifications.h"

#include "HostLog.h"
#include "NotifiedDefaults.h"
#include "PulseConnection.h"
#include "crt/utf8.h"

#include <algorithm>

namespace capture_host {

// The PulseAudio callbacks. They run on the watcher's loop thread with the
// loop locked, and only queue further requests, never wait for them.
struct EndpointEvents {
  static void OnEvent(pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* self) {
    auto* me = static_cast<EndpointEnumerator*>(self);
    // One value carries both parts: 0x21, for instance, splits into facility 1 (a source) and kind
    // 0x20 (removed).
    unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    pa_operation* op = nullptr;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER && kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
      op = pa_context_get_server_info(c, OnServerInfo, me);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
      bool sink = facility == PA_SUBSCRIPTION_EVENT_SINK;
      // A removed endpoint can no longer be queried, so its name has to come from the tables.
      // Change events of a sink or source start no query: a description altered later stays as
      // first seen.
      if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) me->Removed(sink, index);
      else if (kind == PA_SUBSCRIPTION_EVENT_NEW && sink)
        op = pa_context_get_sink_info_by_index(c, index, OnNewSink, me);
      else if (kind == PA_SUBSCRIPTION_EVENT_NEW) op = pa_context_get_source_info_by_index(c, index, OnNewSource, me);
    }
    // This gives up only our reference; the library holds its own until the answer has come.
    if (op) pa_operation_unref(op);
  }

  static void OnServerInfo(pa_context*, const pa_server_info* info, void* self) {
    if (!info) return;
    static_cast<EndpointEnumerator*>(self)->DefaultsSeen(info->default_sink_name ? info->default_sink_name : "",
                                                         info->default_source_name ? info->default_source_name : "",
                                                         true);
  }

  static void OnNewSink(pa_context*, const pa_sink_info* info, int eol, void* self) {
    // The library calls once with the sink and once more with eol set and no info; a failed query
    // gives a negative eol, which stops here too.
    if (eol || !info) return;  // gone again before we asked
    static_cast<EndpointEnumerator*>(self)->Added(true, info->index, info->name, info->description);
  }

  static void OnNewSource(pa_context*, const pa_source_info* info, int eol, void* self) {
    // Monitors are kept out of sources_, so that Removed finds nothing under their index and stays
    // quiet as well.
    if (eol || !info || info->monitor_of_sink != PA_INVALID_INDEX) return;
    static_cast<EndpointEnumerator*>(self)->Added(false, info->index, info->name, info->description);
  }

  // What the watcher learns before it subscribes; collected while the
  // caller waits.
  static void OnFirstSink(pa_context*, const pa_sink_info* info, int eol, void* self) {
    if (eol || !info) return;
    auto* me = static_cast<EndpointEnumerator*>(self);
    std::lock_guard<std::mutex> guard(me->endpointsMutex_);
    me->sinks_[info->index] = {info->name, info->description ? info->description : ""};
  }

  static void OnFirstSource(pa_context*, const pa_source_info* info, int eol, void* self) {
    if (eol || !info || info->monitor_of_sink != PA_INVALID_INDEX) return;
    auto* me = static_cast<EndpointEnumerator*>(self);
    std::lock_guard<std::mutex> guard(me->endpointsMutex_);
    me->sources_[info->index] = {info->name, info->description ? info->description : ""};
  }

  // Sets the baseline that later server events are compared with; no client can be registered yet,
  // as Create has not returned.
  static void OnFirstServerInfo(pa_context*, const pa_server_info* info, void* self) {
    if (!info) return;
    static_cast<EndpointEnumerator*>(self)->DefaultsSeen(info->default_sink_name ? info->default_sink_name : "",
                                                         info->default_source_name ? info->default_source_name : "",
                                                         false);
  }
};

EndpointEnumerator::EndpointEnumerator() = default;

EndpointEnumerator::~EndpointEnumerator() {
  // Comes before the connection goes, since the check given to NoteDefaults holds a bare pointer
  // to it.
  ForgetDefaults(this);
  if (connection_) {
    PulseConnection::Lock lock(*connection_);
    if (connection_->Context()) pa_context_set_subscribe_callback(connection_->Context(), nullptr, nullptr);
    for (IMMNotificationClient* c : clients_) c->Release();
    clients_.clear();
  }
  // Outside the block above, because the lock taken there must be let go while the connection
  // still exists.
  connection_.reset();
}

std::unique_ptr<EndpointEnumerator> EndpointEnumerator::Create(std::string& error) {
  std::unique_ptr<EndpointEnumerator> e(new EndpointEnumerator());
  if (!e->Start(error)) {
    HostLog("endpoint notifications unavailable: %s", error.c_str());
    return nullptr;
  }
  return e;
}

bool EndpointEnumerator::Start(std::string& error) {
  connection_ = std::make_unique<PulseConnection>();
  if (!connection_->Connect("Quorvale endpoint watcher", error)) return false;
  PulseConnection::Lock lock(*connection_);
  pa_context* c = connection_->Context();
  // Subscribe first, so nothing that happens while we list is missed;
  // events queued meanwhile are answered after the listing.
  pa_context_set_subscribe_callback(c, EndpointEvents::OnEvent, this);
  auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                  PA_SUBSCRIPTION_MASK_SERVER);
  // Each step runs only if the one before it succeeded, so LastError is read right after the step
  // that failed.
  bool ok = connection_->Wait(pa_context_subscribe(c, mask, nullptr, nullptr)) &&
            connection_->Wait(pa_context_get_server_info(c, EndpointEvents::OnFirstServerInfo, this)) &&
            connection_->Wait(pa_context_get_sink_info_list(c, EndpointEvents::OnFirstSink, this)) &&
            connection_->Wait(pa_context_get_source_info_list(c, EndpointEvents::OnFirstSource, this));
  if (!ok) error = connection_->LastError();
  return ok;
}

// The reference taken here is held until the client unregisters or the enumerator is destroyed.
// Duplicates are not filtered: a client registered twice hears each notice twice and must
// unregister twice.
long EndpointEnumerator::RegisterEndpointNotificationCallback(IMMNotificationClient* client) {
  if (!client) return -1;
  PulseConnection::Lock lock(*connection_);
  client->AddRef();
  clients_.push_back(client);
  return S_OK_RESULT;
}

long EndpointEnumerator::UnregisterEndpointNotificationCallback(IMMNotificationClient* client) {
  PulseConnection::Lock lock(*connection_);
  auto it = std::find(clients_.begin(), clients_.end(), client);
  if (it == clients_.end()) return -1;
  // Out of the list before Release, which may destroy the client.
  clients_.erase(it);
  client->Release();
  return S_OK_RESULT;
}

// The tables are keyed by server index, so the name is searched for, sinks first. An unknown id
// gives an empty string.
std::wstring EndpointEnumerator::GetFriendlyName(const std::wstring& deviceId) const {
  std::string id = crt::WideToUtf8(deviceId);
  std::lock_guard<std::mutex> guard(endpointsMutex_);
  for (const auto* map : {&sinks_, &sources_})
    for (const auto& [index, e] : *map)
      if (e.name == id) return crt::Utf8ToWide(e.description);
  return std::wstring();
}

std::vector<IMMNotificationClient*> EndpointEnumerator::Clients() {
  // A client may unregister itself from inside a notification: work on a copy.
  return clients_;
}

void EndpointEnumerator::Added(bool sink, uint32_t index, const char* name, const char* description) {
  {
    // Stored before the clients hear of it, and unlocked again by then, so a client may call
    // GetFriendlyName from inside the notice and find the new endpoint.
    std::lock_guard<std::mutex> guard(endpointsMutex_);
    (sink ? sinks_ : sources_)[index] = {name, description ? description : ""};
  }
  std::wstring id = crt::Utf8ToWide(name);
  for (IMMNotificationClient* c : Clients()) {
    c->OnDeviceAdded(id.c_str());
    c->OnDeviceStateChanged(id.c_str(), DEVICE_STATE_ACTIVE);
  }
}

// The entry is erased only after the clients were told, so that its friendly name can still be
// looked up during the notices.
void EndpointEnumerator::Removed(bool sink, uint32_t index) {
  std::string name;
  {
    std::lock_guard<std::mutex> guard(endpointsMutex_);
    auto& map = sink ? sinks_ : sources_;
    auto it = map.find(index);
    if (it == map.end()) return;  // a monitor, or never seen
    name = it->second.name;
  }
  std::wstring id = crt::Utf8ToWide(name);
  for (IMMNotificationClient* c : Clients()) {
    c->OnDeviceStateChanged(id.c_str(), DEVICE_STATE_UNPLUGGED);
    c->OnDeviceRemoved(id.c_str());
  }
  std::lock_guard<std::mutex> guard(endpointsMutex_);
  (sink ? sinks_ : sources_).erase(index);
}

// A server change event does not say what changed, so the names are compared: if the sink goes
// from "a" to "b" and the source stays, only the eRender notice goes out.
void EndpointEnumerator::DefaultsSeen(const std::string& sink, const std::string& source, bool notify) {
  bool sinkChanged = sink != defaultSink_;
  bool sourceChanged = source != defaultSource_;
  defaultSink_ = sink;
  defaultSource_ = source;
  // Before the clients hear of it: a listing made for the notice names
  // the default the notice names.
  NoteDefaults(this, sink, source, [connection = connection_.get()] { return connection->IsUsable(); });
  if (!notify) return;
  if (sinkChanged) {
    // An empty name means there is no default, which the clients are told with a null id.
    std::wstring id = crt::Utf8ToWide(sink);
    for (IMMNotificationClient* c : Clients())
      c->OnDefaultDeviceChanged(eRender, eMultimedia, sink.empty() ? nullptr : id.c_str());
  }
  if (sourceChanged) {
    std::wstring id = crt::Utf8ToWide(source);
    for (IMMNotificationClient* c : Clients())
      c->OnDefaultDeviceChanged(eCapture, eMultimedia, source.empty() ? nullptr : id.c_str());
  }
}

}  // namespace capture_host
