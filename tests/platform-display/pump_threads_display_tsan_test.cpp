// Several UI threads share the one X connection: each reads it, events
// reach the thread that owns their window, and nothing races (built with
// ThreadSanitizer). Windows sit far off screen, so no other test sees them.
#include "support/display/display_helper.h"

#include <atomic>
#include <thread>

namespace {

// Three threads each create a window, move it repeatedly and pump their own queue, while this
// procedure adds every WM_MOVE to the counter whose address the window keeps in GWLP_USERDATA. The
// counters live in the test's frame and outlast the windows, because each thread destroys its
// window before it is joined.
LRESULT CALLBACK countingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOVE) {
    auto* moves = reinterpret_cast<std::atomic<int>*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Null until the creating thread has stored the address, so a move sent during creation is not
    // counted.
    if (moves) ++*moves;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(PumpThreads, EachThreadHandlesItsOwnWindowsEvents) {
  if (!Win32HasDisplay()) GTEST_SKIP() << "needs an X display";
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = countingProc;
  wc.lpszClassName = L"PumpThreadsWindow";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  constexpr int kThreads = 3, kMoves = 60;
  std::atomic<int> moves[kThreads];
  std::atomic<int> wrongThread{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    moves[t] = 0;
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"PumpThreadsWindow", L"", WS_POPUP,
                                  -3000 - 200 * t, -3000, 50, 50, nullptr, nullptr, nullptr, nullptr);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&moves[t]));
      ShowWindow(hwnd, SW_SHOWNA);
      const DWORD self = GetCurrentThreadId();
      for (int i = 0; i < kMoves; ++i) {
        MoveWindow(hwnd, -3000 - 200 * t, -3000 - i, 50, 50, FALSE);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
          // Thread messages carry no window and are left out of the ownership check.
          if (msg.hwnd && GetWindowThreadProcessId(msg.hwnd, nullptr) != self) ++wrongThread;
          DispatchMessageW(&msg);
        }
        // With no handles this waits up to 1 ms for input, giving events time to arrive between
        // moves.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
      }
      DestroyWindow(hwnd);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_GE(moves[t].load(), kMoves) << t;
  EXPECT_EQ(wrongThread.load(), 0);
  UnregisterClassW(L"PumpThreadsWindow", nullptr);
}

}  // namespace
