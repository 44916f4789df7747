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

namespace {

int NotAnswering(const PulseConnection& connection) {
  HostLog("the PulseAudio server has not answered for %lld ms: nothing is opened on it until it does",
          static_cast<long long>(connection.QuietFor().count()));
  return HostUnavailable;
}

}  // namespace

int Initialize() {
  if (InStreamCallback()) return CalledFromCallback;
  HostState& host = Host();
  std::lock_guard<std::mutex> guard(host.mutex);
  if (host.initCount > 0 && host.connection->IsUsable()) {
    ++host.initCount;
    return NoError;
  }
  // A server that does not answer is not waited on again, on this
  // connection or on a new one.
  if (host.initCount > 0 && host.connection->Silent()) return NotAnswering(*host.connection);
  if (host.leftBehind) {
    // Waited for no longer than kAnswerWithin from when it was last heard
    // from: at once when that has passed.
    if (host.leftBehind->AwaitAnswer()) {
      if (host.initCount > 0) HostLog("connected to the PulseAudio server again");
      host.connection = std::move(host.leftBehind);
      ++host.initCount;
      return NoError;
    }
    if (host.leftBehind->Suspected()) return NotAnswering(*host.leftBehind);
    host.leftBehind.reset();  // it failed: a new connection is tried
  }
  // A fragment: while streams run, the loop looks at its connection ten
  // times a second, on a steady beat, instead of at every message of the
  // server (one for every few milliseconds of audio), and each stream hands
  // on the whole fragments it holds at the end of the round.
  auto connection = std::make_shared<PulseConnection>(kFragmentMs);
  std::string error;
  if (!connection->Connect("Quorvale capture", error)) {
    HostLog("cannot connect to the PulseAudio server: %s", error.c_str());
    if (connection->Suspected()) host.leftBehind = std::move(connection);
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
  // Closing waits for no answer: a server that has stopped answering
  // holds up none of it. Its connection is kept aside so that the next
  // open knows.
  if (host.connection && host.connection->Suspected()) host.leftBehind = std::move(host.connection);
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
    HostLog("cannot list the devices: %s (%s)", GetErrorText(result),
            host.connection->Silent() ? "it does not answer" : host.connection->LastError().c_str());
  return result;
}

}  // namespace capture_host
