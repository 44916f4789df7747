// The monitor layout is read from the server once per message handled:
// placing a window asks for it several times over, and each reading is a
// round trip that a busy machine makes slow. The next message reads it
// afresh, a message a modal loop takes inside a handler too, and so does
// a caller outside any window procedure: RandR tells no one when a monitor
// is set or deleted, so nothing longer-kept could be trusted.
#include "support/display/display_helper.h"

#include <cstdlib>
#include <optional>

#include "support/display/randr_monitors.h"

namespace {

constexpr UINT kReadTwiceAroundAChange = WM_USER + 1;
constexpr UINT kReadInANestedLoop = WM_USER + 2;
constexpr UINT kRead = WM_USER + 3;

struct Counts {
  int before = -1, afterChangeSameMessage = -1, nestedMessage = -1, afterNestedLoop = -1, nextMessage = -1;
  int* readInto = nullptr;  // where kRead writes
};

TEST(MonitorLayout, OneMessageReadsItOnceAndEachNextMessageAfresh) {
  PrivateXServer server(96, 3200, 1200);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  // Before anything in this process opens the display.
  setenv("DISPLAY", server.name().c_str(), 1);
  Display* d = userDisplay();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(LayMonitorsSideBySide(d, {"LEFT", "MIDDLE", "RIGHT"}, 1, 1000, 1200));
  XSync(d, False);
  ASSERT_TRUE(Win32HasDisplay());

  Counts counts;
  RecordingClass cls(L"MonitorLayoutTurns");
  HWND hwnd = nullptr;
  cls.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == kReadTwiceAroundAChange) {
      counts.before = GetSystemMetrics(SM_CMONITORS);
      RemoveMonitor(d, "RIGHT");
      XSync(d, False);
      counts.afterChangeSameMessage = GetSystemMetrics(SM_CMONITORS);
      return 0;
    }
    if (message == kReadInANestedLoop) {
      // A modal loop of this handler's own: the message it takes is one
      // message more, and so is what this handler does after it.
      RemoveMonitor(d, "MIDDLE");
      XSync(d, False);
      counts.readInto = &counts.nestedMessage;
      PostMessageW(hwnd, kRead, 0, 0);
      MSG msg;
      while (counts.nestedMessage < 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      counts.afterNestedLoop = GetSystemMetrics(SM_CMONITORS);
      return 0;
    }
    if (message == kRead) {
      if (counts.readInto) *counts.readInto = GetSystemMetrics(SM_CMONITORS);
      return 0;
    }
    return std::nullopt;
  };
  hwnd = CreateWindowExW(0, cls.name(), L"layout", WS_POPUP, 10, 10, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);

  SendMessageW(hwnd, kReadTwiceAroundAChange, 0, 0);
  EXPECT_EQ(counts.before, 3);
  EXPECT_EQ(counts.afterChangeSameMessage, 3) << "one message's handling read the layout twice";
  // Outside any window procedure the answer is the server's as it is now.
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);

  // The handler reads the layout first, so its nested loop has a reading
  // of this message's to go stale.
  cls.handler = [&, outer = cls.handler](HWND w, UINT message, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
    if (message == kReadInANestedLoop) GetSystemMetrics(SM_CMONITORS);
    return outer(w, message, wp, lp);
  };
  SendMessageW(hwnd, kReadInANestedLoop, 0, 0);
  EXPECT_EQ(counts.nestedMessage, 1) << "a message of a nested loop took its handler's reading";
  EXPECT_EQ(counts.afterNestedLoop, 1) << "the handler read an old layout after its nested loop";

  LayMonitorsSideBySide(d, {"LEFT", "MIDDLE", "RIGHT"}, 1, 1000, 1200);
  XSync(d, False);
  counts.readInto = &counts.nextMessage;
  SendMessageW(hwnd, kRead, 0, 0);
  EXPECT_EQ(counts.nextMessage, 3) << "the next message kept an old layout";
  DestroyWindow(hwnd);
}

}  // namespace
