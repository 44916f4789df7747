// When the X server goes away under a running program, the process goes on
// without a display: no exit from inside Xlib, windows stay usable as
// table entries and messages keep flowing.
#include "support/display/display_helper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/Process.h"

namespace {

// A private X server for this test alone, so stopping it disturbs no one.
class PrivateServer {
 public:
  bool start() {
    test_support::Command command({"Xvfb", "-displayfd", "3", "-nolisten", "tcp"});
    command.out = test_support::Stream::Null();
    command.err = test_support::Stream::Null();
    // The server says its display number once it listens.
    std::string number;
    server_ = test_support::StartReporting(std::move(command), &number);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  void stop() { server_.Stop(); }
  ~PrivateServer() { stop(); }
  const std::string& display() const { return display_; }

 private:
  test_support::Process server_;
  std::string display_;
};

TEST(DisplayLoss, ProcessGoesOnWithoutTheServer) {
  PrivateServer server;
  ASSERT_TRUE(server.start());
  // Before anything in this process opens the display.
  setenv("DISPLAY", server.display().c_str(), 1);
  RecordingClass cls(L"SurvivesServerLoss");
  HWND hwnd =
      CreateWindowExW(0, cls.name(), L"survivor", WS_POPUP, 10, 10, 100, 80, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  ASSERT_TRUE(Win32HasDisplay());
  ShowWindow(hwnd, SW_SHOW);
  ASSERT_TRUE(waitViewable(hwnd));
  XCloseDisplay(userDisplay());  // the test's own connection would die too

  server.stop();
  // The loss is noticed on the next read of the connection.
  PostMessageW(hwnd, WM_USER + 1, 0, 0);
  bool seen = false;
  ASSERT_TRUE(pumpUntil([&] {
    for (const Seen& s : cls.take()) seen = seen || s.message == WM_USER + 1;
    return seen;
  }));
  pumpFor(200);
  EXPECT_FALSE(Win32HasDisplay());
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
  InvalidateRect(hwnd, nullptr, FALSE);
  EXPECT_TRUE(UpdateWindow(hwnd));
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
