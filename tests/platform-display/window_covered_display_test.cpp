// Under a window manager, a top-level window that another client's window
// covers whole is told so (WM_WIN32_COVERED with TRUE, Win32IsWindowCovered)
// and told again as soon as any of it shows; a window covered only in part
// is not covered.
#include "support/display/display_helper.h"

#include "win32/covered.h"
#include "support/display/window_manager_helper.h"

namespace {

RECT Grown(RECT r, int by) {
  InflateRect(&r, by, by);
  return r;
}

class WindowCovered : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    ASSERT_TRUE(manager_.running()) << "openbox runs";
    hwnd_ = CreateWindowExW(0, cls_.name(), L"covered probe", WS_POPUP, 120, 110, 300, 200, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(hwnd_, nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    ASSERT_TRUE(waitViewable(hwnd_));
    pumpFor(200);
    GetWindowRect(hwnd_, &rect_);
    cls_.clear();
  }
  void TearDown() override {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  // What the window was told, in order (TRUE covered, FALSE uncovered).
  std::vector<WPARAM> Told() {
    std::vector<WPARAM> told;
    for (const Seen& s : cls_.take())
      if (s.hwnd == hwnd_ && s.message == WM_WIN32_COVERED) told.push_back(s.wParam);
    return told;
  }
  bool Becomes(bool covered) {
    return pumpUntil([&] { return (Win32IsWindowCovered(hwnd_) != FALSE) == covered; }, 3000);
  }

  ScopedWindowManager manager_;
  RecordingClass cls_{L"CoveredProbe"};
  HWND hwnd_ = nullptr;
  RECT rect_{};
  CoveringWindow cover_;
};

TEST_F(WindowCovered, CoveredWholeItIsToldAndUncoveredItIsToldAgain) {
  EXPECT_FALSE(Win32IsWindowCovered(hwnd_)) << "a window on its own is not covered";
  cover_.Place(Grown(rect_, 20));
  ASSERT_TRUE(Becomes(true));
  pumpFor(200);
  cover_.Remove();
  ASSERT_TRUE(Becomes(false));
  // The exact rectangle covers it as well.
  cover_.Place(rect_);
  ASSERT_TRUE(Becomes(true));
  cover_.Remove();
  ASSERT_TRUE(Becomes(false));
  pumpFor(200);
  EXPECT_EQ(Told(), (std::vector<WPARAM>{TRUE, FALSE, TRUE, FALSE})) << "each change once, nothing more";
}

// Each part-cover starts from a whole cover: the window must leave the
// covered state, which shows the server's word reached it.
TEST_F(WindowCovered, APartOfItShowingIsNotCovered) {
  struct Case {
    const char* what;
    RECT cover;
  };
  const RECT r = rect_;
  const Case cases[] = {
      {"all but a strip at the right", {r.left - 20, r.top - 20, r.right - 4, r.bottom + 20}},
      {"all but a strip at the bottom", {r.left - 20, r.top - 20, r.right + 20, r.bottom - 4}},
      {"the top-left quarter", {r.left - 20, r.top - 20, (r.left + r.right) / 2, (r.top + r.bottom) / 2}},
      {"only the middle", {r.left + 40, r.top + 40, r.right - 40, r.bottom - 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cover_.Place(Grown(rect_, 20));
    ASSERT_TRUE(Becomes(true));
    cover_.Place(c.cover);
    EXPECT_TRUE(Becomes(false));
    pumpFor(300);
    EXPECT_FALSE(Win32IsWindowCovered(hwnd_)) << "and stays so";
  }
}

// A window hidden while covered and shown where nothing covers it is not
// covered: the state it had before it was hidden does not linger.
TEST_F(WindowCovered, ShownAgainUncoveredItIsNotCovered) {
  cover_.Place(Grown(rect_, 20));
  ASSERT_TRUE(Becomes(true));
  ShowWindow(hwnd_, SW_HIDE);
  pumpFor(200);
  cover_.Remove();
  ShowWindow(hwnd_, SW_SHOW);
  ASSERT_TRUE(waitViewable(hwnd_));
  EXPECT_TRUE(Becomes(false));
  const std::vector<WPARAM> told = Told();
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), static_cast<WPARAM>(FALSE));
}

}  // namespace
