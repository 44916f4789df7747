// The process ends while one of its threads is still inside the capture
// host (a device change handled as the program exits): the exit must not
// pull the host out from under that thread. A test process once aborted
// at its exit with a corrupted heap this way.
#include <gtest/gtest.h>

#include <chrono>

#include "support/Process.h"

namespace {

TEST(CaptureHostExit, AThreadStillListingDevicesFinishesItsRoundAfterTheExitBegan) {
  // Each run is one exit; a few, since a fault of this kind can show as a
  // crash or as a heap that only breaks later.
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    const test_support::Result result = test_support::Run({CAPTURE_EXIT_PROCESS}, std::chrono::seconds(60));
    ASSERT_TRUE(result.started) << result.Explain();
    EXPECT_TRUE(result.Succeeded()) << result.Explain() << "\n" << result.out;
    EXPECT_NE(result.out.find("rounds "), std::string::npos) << result.Explain();
  }
}

}  // namespace
