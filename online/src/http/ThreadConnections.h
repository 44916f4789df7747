// Connections kept open between requests. Every request a thread makes goes
// through that thread's libcurl share, whose connection cache keeps each
// connection for the thread's next request to the same host, so that a
// request no longer pays for a new connection (and TLS handshake) each
// time, even when every request is an object of its own.
//
// A connection is kept only after a whole reply, and is looked at again
// before the thread's next request: bytes a server sent past a reply's
// announced length would be read as the start of the next reply (libcurl
// takes a connection with bytes waiting for a live one), so a connection
// with anything waiting on it is closed instead of reused.
#pragma once

#include <curl/curl.h>

namespace curl_connections {

// The calling thread's share, made at its first request; null when libcurl
// could not make one, and each request then connects afresh.
CURLSH* ThisThreadsShare();

// Before a request on the calling thread: its kept connections with bytes
// (or the server's close) waiting are closed.
void CheckKeptConnections();

// After a request of `curl` on the calling thread: its connection is kept
// for the next request when the reply was whole (`whole` false: a failure,
// a time-out, a body stopped at a limit, a reply refused) and nothing waits
// on it yet; otherwise it is closed.
void SettleConnection(CURL* curl, bool whole);

}  // namespace curl_connections
