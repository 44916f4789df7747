// How often a source whose sound server did not answer its open is tried
// again (AwaitedSources.cpp): a try while the server is known silent
// returns at once, and the end tells how long the server kept the source
// out to within this. The worker wakes this often while one awaits, since
// a held server hands nothing on that would wake it.
#pragma once

#include <chrono>

namespace awaited {

constexpr std::chrono::milliseconds kTryEvery{250};

}  // namespace awaited
