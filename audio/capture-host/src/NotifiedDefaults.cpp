/*
 * Keeps one process-wide record of the last noted sink and source, replaced whole under its mutex.
 * A reader gets it only on a thread inside a FollowingDefaultNotice, while the record's `watching`
 * returns true. Otherwise its strings stay untouched.
 */
#include "NotifiedDefaults.h"

#include "capture-host/EndpointNotifications.h"

#include <mutex>
#include <utility>

namespace capture_host {

namespace {

struct Seen {
  std::mutex mutex;
  const void* watcher = nullptr;
  // Called with `mutex` held, so it must not note or forget defaults itself.
  std::function<bool()> watching;
  std::string sink, source;
};

Seen& Last() {
  static Seen seen;
  return seen;
}

// Counted, so that nested notices on a thread end with the outermost.
thread_local int followingNotices = 0;

}  // namespace

void NoteDefaults(const void* watcher, const std::string& sink, const std::string& source,
                  std::function<bool()> watching) {
  Seen& seen = Last();
  std::lock_guard<std::mutex> guard(seen.mutex);
  seen.watcher = watcher;
  seen.watching = std::move(watching);
  seen.sink = sink;
  seen.source = source;
}

void ForgetDefaults(const void* watcher) {
  Seen& seen = Last();
  std::lock_guard<std::mutex> guard(seen.mutex);
  // Another watcher may have noted since; its record must outlive this one.
  if (seen.watcher != watcher) return;
  seen.watcher = nullptr;
  seen.watching = nullptr;
  seen.sink.clear();
  seen.source.clear();
}

FollowingDefaultNotice::FollowingDefaultNotice() { ++followingNotices; }

FollowingDefaultNotice::~FollowingDefaultNotice() { --followingNotices; }

bool NotifiedDefaults(std::string& sink, std::string& source) {
  if (followingNotices == 0) return false;
  Seen& seen = Last();
  std::lock_guard<std::mutex> guard(seen.mutex);
  // Asked under the lock: a watcher forgets before it goes.
  if (!seen.watcher || !seen.watching || !seen.watching()) return false;
  sink = seen.sink;
  source = seen.source;
  return true;
}

}  // namespace capture_host
