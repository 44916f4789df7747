// The display-backend hooks: a blocked GetMessageW wakes for the backend's
// descriptor and lets its pump turn input into messages; window life, title
// and FindWindowW reach the backend.
#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "recording_window.h"

namespace {

// Plays the display server: a pipe in place of its connection, and a list of the backend calls in
// the order they came. The callbacks capture nothing and reach it through the backend's context
// pointer, so it must outlive the backend's use.
struct FakeDisplay {
  int pipe[2] = {-1, -1};
  HWND target = nullptr;
  std::vector<std::string> events;
  // A made-up value that is only compared, never used as a window.
  HWND foreign = reinterpret_cast<HWND>(0x7ABCDE);
};

// Turns each waiting byte into a message, for instance 5 into WM_USER + 5. The loop ends when read
// finds the pipe empty, which works only because the pipe is non-blocking.
void pump(void* context) {
  auto* display = static_cast<FakeDisplay*>(context);
  char byte;
  while (read(display->pipe[0], &byte, 1) == 1) PostMessageW(display->target, WM_USER + byte, 0, 0);
}

Win32DisplayBackend makeBackend(FakeDisplay* display) {
  Win32DisplayBackend backend{};
  backend.fd = display->pipe[0];
  backend.pump = pump;
  backend.windowCreated = [](HWND, const CREATESTRUCTW* create, void* context) {
    static_cast<FakeDisplay*>(context)->events.push_back("created " + std::to_string(create->cx));
  };
  backend.windowDestroyed = [](HWND hwnd, void* context) {
    // Records whether the handle was still valid during the call, which tells an ordinary
    // DestroyWindow from the clean-up after a thread's end.
    static_cast<FakeDisplay*>(context)->events.push_back(IsWindow(hwnd) ? "destroyed" : "gone");
  };
  backend.windowTextChanged = [](HWND, LPCWSTR text, void* context) {
    static_cast<FakeDisplay*>(context)->events.push_back("title " + std::to_string(wcslen(text)));
  };
  backend.findForeignWindow = [](LPCWSTR, LPCWSTR title, void* context) -> HWND {
    auto* display = static_cast<FakeDisplay*>(context);
    // The title may be null, so it is tested before the comparison.
    return title && wcscmp(title, L"elsewhere") == 0 ? display->foreign : nullptr;
  };
  backend.context = display;
  return backend;
}

class DisplayBackendHooks : public RecordingWindowTest {
 protected:
  void SetUp() override {
    RecordingWindowTest::SetUp();
    // The pipe has to exist first, because makeBackend copies its read end into the backend.
    ASSERT_EQ(pipe2(display_.pipe, O_NONBLOCK | O_CLOEXEC), 0);
    Win32DisplayBackend backend = makeBackend(&display_);
    Win32SetDisplayBackend(&backend);
  }
  void TearDown() override {
    // The base class cleans up while the backend and its pipe are still in place. The backend is
    // then taken out before the pipe closes, so that no later wait uses a closed descriptor.
    RecordingWindowTest::TearDown();
    Win32SetDisplayBackend(nullptr);
    close(display_.pipe[0]);
    close(display_.pipe[1]);
  }
  FakeDisplay display_;
};

}  // namespace

TEST_F(DisplayBackendHooks, GetMessageWakesForBackendInput) {
  display_.target = create();
  std::thread input([this] {
    // Gives the main thread time to block in GetMessageW first, so that the byte has to wake it.
    Sleep(30);
    const char byte = 5;
    ASSERT_EQ(write(display_.pipe[1], &byte, 1), 1);
  });
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  input.join();
  EXPECT_EQ(msg.hwnd, display_.target);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 5));
}

TEST_F(DisplayBackendHooks, WindowLifeAndTitlesReachTheBackend) {
  HWND hwnd = create(L"abc");
  SetWindowTextW(hwnd, L"abcdef");
  DestroyWindow(hwnd);
  // The numbers are the window's width, then the title lengths: 3 for "abc" and 6 for "abcdef".
  EXPECT_EQ(display_.events, (std::vector<std::string>{"created 100", "title 3", "title 6", "destroyed"}))
      << "created before WM_NCCREATE sets the title; destroyed while the handle is still valid";
}

TEST_F(DisplayBackendHooks, FindWindowAsksTheBackendWhenNoOwnWindowMatches) {
  HWND own = create(L"elsewhere");
  // Both sides could answer to this title, and the process's own window wins. The backend is asked
  // only once that window is gone.
  EXPECT_EQ(FindWindowW(nullptr, L"elsewhere"), own);
  DestroyWindow(own);
  EXPECT_EQ(FindWindowW(nullptr, L"elsewhere"), display_.foreign);
  EXPECT_EQ(FindWindowW(nullptr, L"nowhere"), nullptr);
}

// A thread that ends with windows still open must not leave their native
// windows behind: Windows destroys a thread's windows with the thread.
TEST_F(DisplayBackendHooks, WindowsOfAnEndedThreadReleaseTheirNativeWindows) {
  HWND left = nullptr;
  // The thread ends without calling DestroyWindow, so the clean-up at its end has to tell the
  // backend.
  std::thread owner([&] { left = create(L"left"); });
  owner.join();
  ASSERT_NE(left, nullptr);
  EXPECT_FALSE(IsWindow(left));
  // Here "gone" is expected: the handle is already invalid when the backend is called, unlike
  // after DestroyWindow.
  EXPECT_EQ(display_.events, (std::vector<std::string>{"created 100", "title 4", "gone"}))
      << "the backend hears of every window of the ended thread";
}
