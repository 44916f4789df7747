#include "capture-host/CaptureHost.h"

#include "HostLog.h"
#include "HostState.h"
#include "ServerQueries.h"

namespace capture_host {

HostState& Host() {
  // Never destroyed: the device server's thread and the endpoint watcher
  // may be inside the host while the process exits, and a host torn down
  // under them would be used after it was freed.
  static HostState* host = new HostState();
  return *host;
}

const char* GetErrorText(int result) {
  switch (result) {
    case NoError: return "no error";
    case NotInitialized: return "the capture host is not initialised";
    case HostUnavailable: return "no PulseAudio server";
    case InvalidChannelCount: return "invalid channel count";
    case InvalidSampleRate: return "invalid sample rate";
    case InvalidDevice: return "invalid device";
    case NullCallback: return "no stream callback";
    case BadStreamPtr: return "invalid stream";
    case DeviceUnavailable: return "device unavailable";
    case StreamNotStopped: return "the stream is running";
    case CalledFromCallback: return "called on the PulseAudio thread";
    default: return "unknown error";
  }
}

int Initialize() {
  if (InStreamCallback()) return CalledFromCallback;
  HostState& host = Host();
  std::lock_guard<std::mutex> guard(host.mutex);
  if (host.initCount > 0 && host.connection->IsUsable()) {
    ++host.initCount;
    return NoError;
  }
  // A fragment: while streams run, the loop looks at its connection ten
  // times a second, on a steady beat, instead of at every message of the
  // server (one for every few milliseconds of audio), and each stream hands
  // on the whole fragments it holds at the end of the round.
  auto connection = std::make_shared<PulseConnection>(kFragmentMs);
  std::string error;
  if (!connection->Connect("Quorvale capture", error)) {
    HostLog("cannot connect to the PulseAudio server: %s", error.c_str());
    return HostUnavailable;
  }
  // The server was lost under the users of the host and is back (it was
  // restarted): what opens from now on opens on the new connection; the
  // streams of the old one are dead and close through it.
  if (host.initCount > 0) HostLog("connected to the PulseAudio server again");
  host.connection = std::move(connection);
  ++host.initCount;
  return NoError;
}

int Terminate() {
  if (InStreamCallback()) return CalledFromCallback;
  HostState& host = Host();
  std::lock_guard<std::mutex> guard(host.mutex);
  if (host.initCount == 0) return NotInitialized;
  if (--host.initCount > 0) return NoError;
  while (!host.streams.empty()) DestroyStreamLocked(host, *host.streams.begin());
  host.connection.reset();
  return NoError;
}

int ListDevices(DeviceList& out) {
  if (InStreamCallback()) return CalledFromCallback;
  HostState& host = Host();
  std::lock_guard<std::mutex> guard(host.mutex);
  if (host.initCount == 0) return NotInitialized;
  int result = QueryDevices(*host.connection, out);
  if (result != NoError)
    HostLog("cannot list the devices: %s (%s)", GetErrorText(result), host.connection->LastError().c_str());
  return result;
}

}  // namespace capture_host
