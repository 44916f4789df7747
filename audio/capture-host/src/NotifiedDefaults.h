// The default endpoints the endpoint watcher last saw, for the device lists
// made while a thread follows a default-device notice
// (FollowingDefaultNotice).
#pragma once

#include <functional>
#include <string>

namespace capture_host {

// What `watcher` saw last; it stands until that watcher forgets it, and
// counts while `watching` says the watcher still hears the server (one
// that lost its connection sees no change any more).
void NoteDefaults(const void* watcher, const std::string& sink, const std::string& source,
                  std::function<bool()> watching);
// The watcher is going: what it saw says nothing any more.
void ForgetDefaults(const void* watcher);
// False when this thread follows no notice, no watcher is there to say, or
// it no longer hears the server.
bool NotifiedDefaults(std::string& sink, std::string& source);

}  // namespace capture_host
