// One thread's queue: order, filters, priorities, WM_QUIT, paint, nested
// loops, and what happens to messages of destroyed windows.
#include "recording_window.h"

using MessageQueue = RecordingWindowTest;

namespace {

// Takes every matching message out without dispatching it, and returns the numbers in order. The
// default 0, 0 means no range filter. Do not call it while a window needs painting: WM_PAINT is
// not used up by being fetched, so the loop would not end.
std::vector<UINT> drain(HWND filter = nullptr, UINT first = 0, UINT last = 0) {
  std::vector<UINT> got;
  MSG msg;
  while (PeekMessageW(&msg, filter, first, last, PM_REMOVE)) got.push_back(msg.message);
  return got;
}

}  // namespace

TEST_F(MessageQueue, PostsArriveInOrderAndDispatchReachesTheWindow) {
  HWND hwnd = create();
  for (UINT i = 0; i < 5; ++i) ASSERT_TRUE(PostMessageW(hwnd, WM_USER + i, i, -static_cast<LPARAM>(i)));
  // Drops the messages of the window's creation, so that the five entries counted below are the
  // posts.
  takeLog();
  MSG msg;
  for (UINT i = 0; i < 5; ++i) {
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.message, WM_USER + i);
    EXPECT_EQ(msg.lParam, -static_cast<LPARAM>(i));
    DispatchMessageW(&msg);
  }
  auto log = takeLog();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[4].message, static_cast<UINT>(WM_USER + 4));
  EXPECT_EQ(log[4].wParam, 4u);
}

TEST_F(MessageQueue, PeekWithNoRemoveLeavesTheMessage) {
  HWND hwnd = create();
  PostMessageW(hwnd, WM_USER, 1, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  // Peeking again finds the same message, since PM_NOREMOVE left it in the queue; only the
  // PM_REMOVE call below empties it.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueue, FiltersByRangeAndByWindow) {
  HWND a = create();
  HWND b = create();
  HWND childOfA = create(L"", WS_CHILD, a, reinterpret_cast<HMENU>(1));
  PostMessageW(a, WM_USER + 1, 0, 0);
  PostMessageW(b, WM_USER + 2, 0, 0);
  PostMessageW(childOfA, WM_USER + 3, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 4, 0, 0);
  PostMessageW(a, WM_APP, 0, 0);

  // Each drain removes what it matches, so the order of these checks matters. WM_APP leaves first
  // although it was posted last, then the messages of `a` and its child, then the thread message,
  // which leaves only the one for `b`.
  EXPECT_EQ(drain(nullptr, WM_APP, WM_APP), (std::vector<UINT>{WM_APP}));
  EXPECT_EQ(drain(a), (std::vector<UINT>{WM_USER + 1, WM_USER + 3})) << "a window and its children";
  EXPECT_EQ(drain(reinterpret_cast<HWND>(-1)), (std::vector<UINT>{WM_USER + 4})) << "-1 takes thread messages only";
  EXPECT_EQ(drain(), (std::vector<UINT>{WM_USER + 2}));

  MSG msg;
  // The error result is -1 and not 0. A loop that tests only for a non-zero result would run on,
  // which is why the loops in these tests compare with > 0.
  EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x7FFFFE), 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(MessageQueue, PostedThenQuitThenTimerThenPaint) {
  HWND hwnd = create();
  Win32SetNeedsPaint(hwnd, TRUE);
  ASSERT_NE(SetTimer(hwnd, 3, 10, nullptr), 0u);
  // The 10 ms timer is due by the end of this pause, so all four kinds are pending at once and the
  // order below comes from priority. The paint was requested first and is delivered last.
  Sleep(30);
  PostMessageW(hwnd, WM_USER, 0, 0);
  PostQuitMessage(5);

  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  // WM_QUIT makes GetMessageW return FALSE, but it is used up by that: the next calls go on to the
  // timer and the paint.
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 5u);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.wParam, 3u);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  KillTimer(hwnd, 3);
}

TEST_F(MessageQueue, PaintRepeatsUntilTheWindowIsValidated) {
  HWND hwnd = create();
  Win32SetNeedsPaint(hwnd, TRUE);
  bool validate = false;
  g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // Claims the message but leaves the window marked as needing paint, so the next peek produces
    // WM_PAINT again.
    if (m == WM_PAINT && !validate) return 0;  // handled without validating
    if (m == WM_PAINT) Win32SetNeedsPaint(h, FALSE);
    return std::nullopt;
  };
  MSG msg;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    DispatchMessageW(&msg);
  }
  validate = true;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageW(&msg);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  // DefWindowProcW counts an unhandled paint as done.
  g_handler = nullptr;
  Win32SetNeedsPaint(hwnd, TRUE);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageW(&msg);
  EXPECT_FALSE(Win32NeedsPaint(hwnd));
}

TEST_F(MessageQueue, NestedLoopSeesQuitAndTheOuterLoopGetsItAgain) {
  HWND hwnd = create();
  std::vector<std::string> trace;
  g_handler = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_USER + 1) return std::nullopt;
    trace.push_back("modal start");
    MSG inner;
    BOOL got;
    while ((got = GetMessageW(&inner, nullptr, 0, 0)) > 0) {
      trace.push_back("inner " + std::to_string(inner.message - WM_USER));
      DispatchMessageW(&inner);
    }
    trace.push_back("modal end");
    // The inner loop has used up the WM_QUIT. Without posting it again the outer loop would wait
    // forever.
    PostQuitMessage(static_cast<int>(inner.wParam));  // hand the quit on to the outer loop
    return 0;
  };
  PostMessageW(hwnd, WM_USER + 1, 0, 0);
  PostMessageW(hwnd, WM_USER + 2, 0, 0);
  PostQuitMessage(9);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    trace.push_back("outer " + std::to_string(msg.message - WM_USER));
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(msg.wParam, 9u);
  // "inner 2" shows that the nested loop took the message still waiting in the queue, so the outer
  // loop never saw it.
  EXPECT_EQ(trace, (std::vector<std::string>{"outer 1", "modal start", "inner 2", "modal end"}));
}

TEST_F(MessageQueue, MessagesForADestroyedWindowAreDroppedAndPostsToItFail) {
  HWND keep = create();
  HWND gone = create();
  // Queued while the window still exists; destroying the window has to take it out of the queue
  // again.
  PostMessageW(gone, WM_USER + 1, 0, 0);
  PostMessageW(keep, WM_USER + 2, 0, 0);
  ASSERT_NE(SetTimer(gone, 1, 10, nullptr), 0u);
  DestroyWindow(gone);
  EXPECT_FALSE(PostMessageW(gone, WM_USER + 3, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(SendMessageW(gone, WM_USER, 0, 0), 0);
  // Long enough for the 10 ms timer to have fired if it had outlived its window.
  Sleep(30);
  EXPECT_EQ(drain(), (std::vector<UINT>{WM_USER + 2})) << "no message or timer of the dead window";
}

TEST_F(MessageQueue, PostingPastTheQueueLimitFails) {
  HWND hwnd = create();
  int accepted = 0;
  while (PostMessageW(hwnd, WM_USER, 0, 0) && accepted < 20000) ++accepted;
  // The refused post is not counted, so this is exactly the limit. The bound of 20000 in the loop
  // only ends the test if there were no limit.
  EXPECT_EQ(accepted, 10000);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  EXPECT_EQ(drain().size(), 10000u);
}

TEST_F(MessageQueue, ThreadMessagesAndNullWindowPosts) {
  // A post without a window goes to the calling thread's own queue.
  ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 7, 1, 2));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 7));
  // There is no window procedure to call for a message without a window, so dispatching it does
  // nothing and returns 0.
  EXPECT_EQ(DispatchMessageW(&msg), 0);
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST_F(MessageQueue, RegisteredMessagesAreStableAndInTheAtomRange) {
  UINT a = RegisterWindowMessageW(L"TaskbarCreated");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  // Names are compared without regard to case, so both spellings give the same number.
  EXPECT_EQ(RegisterWindowMessageW(L"taskbarcreated"), a);
  EXPECT_NE(RegisterWindowMessageW(L"SomethingElse"), a);
}

TEST_F(MessageQueue, WmCloseDestroysThroughDefWindowProc) {
  HWND hwnd = create();
  // No handler is set here, so WM_CLOSE falls through to DefWindowProcW, which destroys the
  // window.
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
}

// What a thread posts to itself writes nothing to its wake-up (it is awake
// and looks at its queue before it waits), yet the wait that follows still
// returns at once for it, whatever kind of message it is.
TEST_F(MessageQueue, ItsOwnPostsEndTheThreadsNextWaitAtOnce) {
  HWND hwnd = create();
  const struct {
    const char* what;
    std::function<void()> post;
    UINT message;
  } cases[] = {
      {"a post to its window", [&] { PostMessageW(hwnd, WM_USER + 1, 0, 0); }, WM_USER + 1},
      {"a thread message", [] { PostMessageW(nullptr, WM_USER + 2, 0, 0); }, WM_USER + 2},
      {"a repaint", [&] { InvalidateRect(hwnd, nullptr, FALSE); }, WM_PAINT},
      {"a quit", [] { PostQuitMessage(3); }, WM_QUIT},
  };
  for (const auto& c : cases) {
    // Empties the queue first, so that only the case's own message can end the wait.
    drain();
    c.post();
    // With no handles, WAIT_OBJECT_0 + 0 stands for a message. If the post went unnoticed, the
    // wait would run its 5 seconds and return WAIT_TIMEOUT.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0) << c.what;
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << c.what;
    EXPECT_EQ(msg.message, c.message) << c.what;
    // An unpainted window would keep producing WM_PAINT, and the drain at the start of the next
    // case would never end.
    if (msg.message == WM_PAINT) ValidateRect(hwnd, nullptr);
  }
}
