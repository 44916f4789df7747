#include "http/ThreadConnections.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace curl_connections {
namespace {

// One thread's share. libcurl locks it by kind of data; a handle that made
// a request on this thread may still be cleaned up on another, so the
// locks are real even though one thread does the requests.
class ThreadShare {
 public:
  ThreadShare() {
    share_ = curl_share_init();
    if (!share_) return;
    if (curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Lock) != CURLSHE_OK ||
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Unlock) != CURLSHE_OK ||
        curl_share_setopt(share_, CURLSHOPT_USERDATA, static_cast<void*>(this)) != CURLSHE_OK ||
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) {
      curl_share_cleanup(share_);
      share_ = nullptr;
    }
  }
  ThreadShare(const ThreadShare&) = delete;
  ThreadShare& operator=(const ThreadShare&) = delete;

  CURLSH* get() const { return share_; }
  // Closes the connections and frees the share; false while a handle still
  // uses it, which then keeps it (and its locks) for good.
  bool Close() { return !share_ || curl_share_cleanup(share_) == CURLSHE_OK; }

 private:
  static constexpr size_t kKinds = CURL_LOCK_DATA_LAST;
  static std::recursive_mutex& LockOf(void* self, curl_lock_data data) {
    const size_t index = static_cast<size_t>(data) < kKinds ? static_cast<size_t>(data) : 0;
    return static_cast<ThreadShare*>(self)->locks_[index];
  }
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) { LockOf(self, data).lock(); }
  static void Unlock(CURL*, curl_lock_data data, void* self) { LockOf(self, data).unlock(); }

  CURLSH* share_ = nullptr;
  std::recursive_mutex locks_[kKinds];
};

// A connection libcurl kept, known by its socket and both its addresses:
// once libcurl has closed the socket, its number may name another one,
// which is never touched.
struct KeptConnection {
  curl_socket_t socket = CURL_SOCKET_BAD;
  sockaddr_storage local{}, peer{};
  socklen_t localLength = sizeof(sockaddr_storage), peerLength = sizeof(sockaddr_storage);

  static bool Of(curl_socket_t socket, KeptConnection& out) {
    out.socket = socket;
    return getsockname(socket, reinterpret_cast<sockaddr*>(&out.local), &out.localLength) == 0 &&
           getpeername(socket, reinterpret_cast<sockaddr*>(&out.peer), &out.peerLength) == 0;
  }
  bool operator==(const KeptConnection& o) const {
    return socket == o.socket && localLength == o.localLength && peerLength == o.peerLength &&
           memcmp(&local, &o.local, localLength) == 0 && memcmp(&peer, &o.peer, peerLength) == 0;
  }
  // Still the connection it was when kept.
  bool StillOpen() const {
    KeptConnection now;
    return Of(socket, now) && now == *this;
  }
};

// The thread's share and the connections it keeps; the connections are
// closed when the thread ends.
struct ThreadSlot {
  ThreadShare* share = nullptr;
  std::vector<KeptConnection> kept;
  ~ThreadSlot() {
    if (share && share->Close()) delete share;
  }
};

thread_local ThreadSlot t_slot;

// Bytes, or the peer's end, already wait to be read.
bool InputWaiting(curl_socket_t socket) {
  pollfd ready{socket, POLLIN, 0};
  return poll(&ready, 1, 0) != 0;
}

// The connection stays libcurl's to close; shut, it reads as ended and is
// never taken for a request.
void Close(curl_socket_t socket) { shutdown(socket, SHUT_RDWR); }

}  // namespace

CURLSH* ThisThreadsShare() {
  if (!t_slot.share) t_slot.share = new ThreadShare();
  return t_slot.share->get();
}

void CheckKeptConnections() {
  std::vector<KeptConnection>& kept = t_slot.kept;
  kept.erase(std::remove_if(kept.begin(), kept.end(),
                            [](const KeptConnection& c) {
                              if (!c.StillOpen()) return true;
                              if (!InputWaiting(c.socket)) return false;
                              Close(c.socket);
                              return true;
                            }),
             kept.end());
}

void SettleConnection(CURL* curl, bool whole) {
  curl_socket_t socket = CURL_SOCKET_BAD;
  // Bad when libcurl closed the connection itself.
  if (!curl || curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD) return;
  KeptConnection connection;
  if (!whole || InputWaiting(socket) || !KeptConnection::Of(socket, connection)) {
    Close(socket);
    return;
  }
  std::vector<KeptConnection>& kept = t_slot.kept;
  if (std::find(kept.begin(), kept.end(), connection) == kept.end()) kept.push_back(connection);
}

}  // namespace curl_connections
