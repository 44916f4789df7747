// The host's process-wide state: its initialisation count, its connection
// and its open streams, all guarded by one mutex. The stream callbacks never
// take that mutex, so holding it while waiting for the server is safe.
#pragma once

#include "PulseConnection.h"

#include <memory>
#include <mutex>
#include <set>

namespace capture_host {

struct Stream;

struct HostState {
  std::mutex mutex;
  int initCount = 0;
  // Shared with the streams opened on it: a connection the server broke
  // is replaced for new streams while the old ones still close through it.
  std::shared_ptr<PulseConnection> connection;
  // A connection whose server stopped answering, kept aside once nothing
  // of the host uses it (a connect that timed out, or the last stream of
  // one closed): nothing waits for it to end, and until its server answers
  // (it is then taken as the connection) or it fails, nothing is opened on
  // a new one either, which would only wait on the same server again.
  std::shared_ptr<PulseConnection> leftBehind;
  std::set<Stream*> streams;
};

HostState& Host();

// True on a thread that is inside a stream callback, where a blocking call
// into the host would wait for itself.
bool InStreamCallback();

// Stops and frees a stream; the caller holds the host mutex.
void DestroyStreamLocked(HostState& host, Stream* stream);

}  // namespace capture_host
