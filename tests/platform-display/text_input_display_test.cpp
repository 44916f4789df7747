// Text and focus from the X server: a key whose keysym is a Chinese
// character arrives as WM_IME_CHAR and WM_CHAR through the input context,
// text typed as xdotool types it (each character it has no key for put on
// a spare key and taken off again) arrives whole, and the application
// hears when another program takes the focus.
#include "support/display/display_helper.h"

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/Wait.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

class TextInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    hwnd_ = CreateWindowExW(0, cls_.name(), L"input", WS_POPUP, 100, 100, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    ASSERT_TRUE(waitViewable(hwnd_));
    pumpFor(100);
    cls_.clear();
  }
  void TearDown() override { DestroyWindow(hwnd_); }
  RecordingClass cls_{L"TextInput", CS_IME};
  HWND hwnd_ = nullptr;
};

TEST_F(TextInput, ChineseCharacterArrivesAsWmChar) {
  Display* d = userDisplay();
  // Put U+5F55 (录) on a spare key code, as an input method's keyboard would.
  int minCode = 0, maxCode = 0;
  XDisplayKeycodes(d, &minCode, &maxCode);
  const KeyCode spare = static_cast<KeyCode>(maxCode - 1);
  int perCode = 0;
  KeySym* saved = XGetKeyboardMapping(d, spare, 1, &perCode);
  std::vector<KeySym> original(saved, saved + perCode);
  XFree(saved);
  std::vector<KeySym> chinese(static_cast<size_t>(perCode), 0x1005F55);
  XChangeKeyboardMapping(d, spare, perCode, chinese.data(), 1);
  XSync(d, False);
  pumpFor(100);  // the mapping change reaches our connection first
  XTestFakeKeyEvent(d, spare, True, CurrentTime);
  XTestFakeKeyEvent(d, spare, False, CurrentTime);
  XSync(d, False);
  std::vector<WPARAM> chars, imeChars;
  const bool arrived = pumpUntil([&] {
    for (const Seen& s : cls_.take()) {
      if (s.message == WM_CHAR) chars.push_back(s.wParam);
      if (s.message == WM_IME_CHAR) imeChars.push_back(s.wParam);
    }
    return !chars.empty();
  });
  XChangeKeyboardMapping(d, spare, perCode, original.data(), 1);
  XSync(d, False);
  ASSERT_TRUE(arrived);
  EXPECT_EQ(chars, std::vector<WPARAM>{0x5F55});
  // The window's class asks for IME messages: WM_IME_CHAR came first.
  EXPECT_EQ(imeChars, std::vector<WPARAM>{0x5F55});
}

// The keysym of a character: Latin-1 ones are their own, others Unicode.
KeySym KeysymOf(wchar_t ch) {
  return ch >= 0x20 && ch <= 0xFF ? static_cast<KeySym>(ch) : static_cast<KeySym>(0x1000000 + ch);
}

// A window on a thread of its own that pumps all the time; moved from
// outside, it shows where the display's reader has got to: the reader
// reads the connection in order, so once this window has taken a move, the
// reader has read every event that came before it.
class Witness {
 public:
  // The caller's thread pumps meanwhile: a new window's thread may send
  // to the other windows as it comes up.
  Witness() : thread_([this] { Run(); }) {
    pumpUntil([this] { return made_.load(); }, 10000);
  }
  ~Witness() {
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  // Moves it to (x, 0) from the test's own connection and waits until its
  // thread has taken the move.
  bool MovedTo(int x) {
    XMoveWindow(userDisplay(), Win32XWindowOf(hwnd_), x, 0);
    XSync(userDisplay(), False);
    return test_support::WaitUntil(
        [&] {
          RECT r{};
          return GetWindowRect(hwnd_, &r) && r.left == x;
        },
        std::chrono::seconds(10));
  }

 private:
  void Run() {
    // Never active: the keys stay with the test's window.
    hwnd_ = CreateWindowExW(WS_EX_NOACTIVATE, cls_.name(), L"witness", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr,
                            nullptr, nullptr);
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    threadId_ = GetCurrentThreadId();
    made_ = true;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    DestroyWindow(hwnd_);
  }

  RecordingClass cls_{L"TextInputWitness"};
  HWND hwnd_ = nullptr;
  DWORD threadId_ = 0;
  std::atomic<bool> made_{false};
  std::thread thread_;
};

TEST_F(TextInput, TextTypedByRemappedKeysArrivesWhole) {
  // An edit box in small: it takes each character as it comes, a Chinese
  // one as WM_IME_CHAR (its class asks for them), the others as WM_CHAR.
  std::wstring text;
  cls_.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_CHAR && message != WM_IME_CHAR) return std::nullopt;
    text.push_back(static_cast<wchar_t>(wParam));
    return 0;
  };
  Witness witness;
  // Typed as xdotool types what it has no key for: one spare key code
  // remapped to each character in turn, pressed and released, while our
  // window's thread is away from its loop the whole time, as a program's
  // may be. Each character's key means it only until the next is mapped,
  // and by the time the thread comes back the original map is in place: a
  // key must be looked up as it is read. The next remapping waits until
  // the reader has read the key (xdotool waits a fixed time instead, which
  // a loaded machine's reader can miss).
  Display* d = userDisplay();
  int minCode = 0, maxCode = 0;
  XDisplayKeycodes(d, &minCode, &maxCode);
  const KeyCode spare = static_cast<KeyCode>(maxCode - 1);
  int perCode = 0;
  KeySym* saved = XGetKeyboardMapping(d, spare, 1, &perCode);
  std::vector<KeySym> original(saved, saved + perCode);
  XFree(saved);
  const std::wstring typed = L"周一's 会议";
  bool read = true;
  for (size_t i = 0; i < typed.size() && read; ++i) {
    std::vector<KeySym> remapped(static_cast<size_t>(perCode), KeysymOf(typed[i]));
    XChangeKeyboardMapping(d, spare, perCode, remapped.data(), 1);
    XTestFakeKeyEvent(d, spare, True, CurrentTime);
    XTestFakeKeyEvent(d, spare, False, CurrentTime);
    read = witness.MovedTo(100 + 10 * static_cast<int>(i));
  }
  XChangeKeyboardMapping(d, spare, perCode, original.data(), 1);
  XSync(d, False);
  EXPECT_TRUE(read) << "the display's reader fell behind for good";
  pumpUntil([&] { return text.size() >= typed.size(); }, 10000);
  cls_.handler = nullptr;
  EXPECT_EQ(text, typed);
}

TEST_F(TextInput, AnotherProgramTakingTheFocusDeactivatesTheApplication) {
  ASSERT_EQ(GetActiveWindow(), hwnd_);
  Display* d = userDisplay();
  XSetWindowAttributes attributes{};
  ::Window theirs = XCreateWindow(d, DefaultRootWindow(d), 400, 400, 50, 50, 0, CopyFromParent, InputOutput,
                                  CopyFromParent, 0, &attributes);
  XMapRaised(d, theirs);
  XSync(d, False);
  pumpFor(100);
  XSetInputFocus(d, theirs, RevertToParent, CurrentTime);
  XSync(d, False);
  std::vector<Seen> log;
  const bool deactivated = pumpUntil([&] {
    for (const Seen& s : cls_.take()) log.push_back(s);
    return GetActiveWindow() == nullptr;
  });
  XDestroyWindow(d, theirs);
  XSync(d, False);
  ASSERT_TRUE(deactivated);
  std::vector<std::pair<UINT, WPARAM>> order;
  for (const Seen& s : log) {
    if (s.message == WM_ACTIVATE || s.message == WM_ACTIVATEAPP || s.message == WM_KILLFOCUS)
      order.emplace_back(s.message, s.message == WM_ACTIVATE ? LOWORD(s.wParam) : s.wParam);
  }
  EXPECT_EQ(order, (std::vector<std::pair<UINT, WPARAM>>{
                       {WM_ACTIVATE, WA_INACTIVE}, {WM_ACTIVATEAPP, FALSE}, {WM_KILLFOCUS, 0}}));
  EXPECT_EQ(GetFocus(), nullptr);
}

}  // namespace
