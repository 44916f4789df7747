// TrackPopupMenu with owner-drawn items: the owner measures and draws each
// item, arrow keys move the selection and Enter returns the chosen command;
// a click outside the menu dismisses it with 0; keys that reached another
// of the thread's windows (typed before the menu's keyboard grab) drive it.
#include "support/display/display_helper.h"

#include <X11/keysym.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "support/display/popup_levels.h"

namespace {

constexpr int kItemHeight = 24;

class PopupMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    cls_.handler = [this](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
      if (message == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        mis->itemWidth = 120;
        mis->itemHeight = mis->itemID == 0 ? 6 : kItemHeight;
        ++measured_;
        return TRUE;
      }
      if (message == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        drawn_.push_back(*dis);
        return TRUE;
      }
      return std::nullopt;
    };
    owner_ = CreateWindowExW(0, cls_.name(), L"owner", WS_POPUP | WS_VISIBLE, 50, 50, 200, 150, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(waitViewable(owner_));
    menu_ = CreatePopupMenu();
    static const wchar_t* labels[] = {L"打开", L"保存", L"退出"};
    AppendMenuW(menu_, MF_OWNERDRAW, 42, reinterpret_cast<LPCWSTR>(labels[0]));
    AppendMenuW(menu_, MF_OWNERDRAW | MF_GRAYED, 43, reinterpret_cast<LPCWSTR>(labels[1]));
    AppendMenuW(menu_, MF_OWNERDRAW | MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu_, MF_OWNERDRAW, 44, reinterpret_cast<LPCWSTR>(labels[2]));
  }
  void TearDown() override {
    DestroyMenu(menu_);
    DestroyWindow(owner_);
  }

  // Drives the menu from another thread once it is on screen.
  template <class F>
  std::thread drive(F steps) {
    return std::thread([steps] {
      Display* d = userDisplay();
      // Wait for the menu's pop-up (an override-redirect window) to map.
      for (int i = 0; i < 200; ++i) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        bool found = false;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
        for (unsigned c = 0; c < count; ++c) {
          XWindowAttributes a{};
          if (XGetWindowAttributes(d, children[c], &a) && a.override_redirect && a.map_state == IsViewable &&
              a.width == 120)
            found = true;
        }
        if (children) XFree(children);
        if (found) break;
        usleep(10000);
      }
      usleep(50000);
      steps();
    });
  }

  RecordingClass cls_{L"MenuOwner"};
  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
  int measured_ = 0;
  std::vector<DRAWITEMSTRUCT> drawn_;
};

TEST_F(PopupMenu, ArrowKeysMoveOverGreyedItemsAndEnterReturnsTheCommand) {
  // Down selects the first item, Down again skips the greyed one and the
  // separator, Enter chooses.
  auto driver = drive([] {
    tapKey(XK_Down);
    usleep(30000);
    tapKey(XK_Down);
    usleep(30000);
    tapKey(XK_Return);
  });
  const BOOL chosen = TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_LEFTALIGN, 300, 200, 0, owner_, nullptr);
  driver.join();
  EXPECT_EQ(chosen, 44);
  EXPECT_EQ(measured_, 4);
  ASSERT_FALSE(drawn_.empty());
  // Every item was drawn by the owner with its data, rectangle and state.
  bool sawGreyed = false, sawSelectedExit = false;
  for (const DRAWITEMSTRUCT& dis : drawn_) {
    EXPECT_EQ(dis.CtlType, static_cast<UINT>(ODT_MENU));
    EXPECT_NE(dis.hDC, nullptr);
    if (dis.itemID == 43) sawGreyed = (dis.itemState & ODS_GRAYED) != 0;
    if (dis.itemID == 44 && (dis.itemState & ODS_SELECTED)) {
      sawSelectedExit = true;
      EXPECT_EQ(dis.rcItem.top, 2 * kItemHeight + 6);
      EXPECT_EQ(dis.rcItem.right - dis.rcItem.left, 120);
    }
  }
  EXPECT_TRUE(sawGreyed);
  EXPECT_TRUE(sawSelectedExit);
  // With TPM_RETURNCMD nothing is posted to the owner.
  pumpFor(100);
  EXPECT_TRUE(cls_.messagesOf({WM_COMMAND}).empty());
}

TEST_F(PopupMenu, ClickOutsideDismissesWithZero) {
  auto driver = drive([] {
    moveMouse(700, 700);
    clickButton(Button1);
  });
  const BOOL chosen = TrackPopupMenu(menu_, TPM_RETURNCMD, 300, 200, 0, owner_, nullptr);
  driver.join();
  EXPECT_EQ(chosen, 0);
}

TEST_F(PopupMenu, ClickOnItemPostsWmCommandWithoutReturnCmd) {
  auto driver = drive([] {
    moveMouse(310, 205);  // over the first item
    usleep(30000);
    moveMouse(312, 207);
    usleep(30000);
    clickButton(Button1);
  });
  const BOOL chosen = TrackPopupMenu(menu_, TPM_LEFTALIGN, 300, 200, 0, owner_, nullptr);
  driver.join();
  EXPECT_TRUE(chosen);
  std::vector<WPARAM> commands;
  pumpUntil([&] {
    for (const Seen& s : cls_.take()) {
      if (s.message == WM_COMMAND) commands.push_back(s.wParam);
    }
    return !commands.empty();
  });
  EXPECT_EQ(commands, std::vector<WPARAM>{42});
}

TEST_F(PopupMenu, EscapeDismissesAndTheOwnerHearsTheMenuLoop) {
  auto driver = drive([] { tapKey(XK_Escape); });
  cls_.clear();
  const BOOL chosen = TrackPopupMenu(menu_, TPM_RETURNCMD, 300, 200, 0, owner_, nullptr);
  driver.join();
  EXPECT_EQ(chosen, 0);
  const auto seen = cls_.messagesOf({WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_EXITMENULOOP});
  EXPECT_EQ(seen, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_EXITMENULOOP}));
}

// A key that went to the window with the focus before the menu grabbed the
// keyboard is the menu's, as the thread's keys are while a menu is open.
TEST_F(PopupMenu, KeysThatReachedTheOwnerDriveTheMenu) {
  std::atomic<bool> returned{false};
  auto driver = drive([this, &returned] {
    PostMessageW(owner_, WM_KEYDOWN, VK_DOWN, 1);
    PostMessageW(owner_, WM_KEYUP, VK_DOWN, 0xC0000001);
    PostMessageW(owner_, WM_KEYDOWN, VK_RETURN, 1);
    // Keys the menu ignores would leave it open: a click outside ends it.
    for (int i = 0; i < 300 && !returned; ++i) usleep(10000);
    if (!returned) {
      moveMouse(700, 700);
      clickButton(Button1);
    }
  });
  const BOOL chosen = TrackPopupMenu(menu_, TPM_RETURNCMD, 300, 200, 0, owner_, nullptr);
  returned = true;
  driver.join();
  EXPECT_EQ(chosen, 42);
  pumpFor(50);
  EXPECT_TRUE(cls_.messagesOf({WM_KEYDOWN, WM_KEYUP}).empty());
}

// Where a menu opens beside the point it is asked for: where there is no
// room right of or below the point it opens on the other side, its corner
// at the point, so the pointer that opened it is over no item.
TEST_F(PopupMenu, OpensOnTheSideOfThePointWhereItFits) {
  Display* d = userDisplay();
  const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  constexpr int kWidth = 120, kHeight = 3 * kItemHeight + 6;
  struct Case {
    int x, y;
    UINT flags;
    int left, top;
  } cases[] = {
      {300, 200, 0, 300, 200},
      {w - 10, 200, 0, w - 10 - kWidth, 200},
      {300, h - 10, 0, 300, h - 10 - kHeight},
      {w - 3, h - 3, 0, w - 3 - kWidth, h - 3 - kHeight},
      {300, 200, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 300 - kWidth, 200 - kHeight},
      {5, 5, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 5, 5},
  };
  for (const Case& c : cases) {
    RECT seen{};
    auto driver = drive([&seen, this] {
      const std::vector<RECT> popups = viewablePopups({Win32XWindowOf(owner_)});
      if (!popups.empty()) seen = popups.back();
      tapKey(XK_Escape);
    });
    TrackPopupMenu(menu_, TPM_RETURNCMD | c.flags, c.x, c.y, 0, owner_, nullptr);
    driver.join();
    EXPECT_EQ(seen.left, c.left) << "asked at " << c.x << "," << c.y << " flags " << c.flags;
    EXPECT_EQ(seen.top, c.top) << "asked at " << c.x << "," << c.y << " flags " << c.flags;
  }
}

// The click that follows the one that opened a menu in the screen's
// corner (a tray icon's second click) lands beside the menu: it closes it
// and chooses nothing, where it used to land on the last item.
TEST_F(PopupMenu, ASecondClickInTheCornerWhereItOpenedChoosesNothing) {
  Display* d = userDisplay();
  const int x = DisplayWidth(d, DefaultScreen(d)) - 3, y = DisplayHeight(d, DefaultScreen(d)) - 3;
  moveMouse(x, y);
  auto driver = drive([] { clickButton(Button1); });
  const BOOL chosen = TrackPopupMenu(menu_, TPM_RETURNCMD, x, y, 0, owner_, nullptr);
  driver.join();
  EXPECT_EQ(chosen, 0);
}

// A menu far taller than the screen: it stays on the screen and scrolls
// between two arrow bands; stepping keeps the selected item in view, Up
// from the first goes to the last, and a step that does not scroll draws
// only the two items it changes.
class TallPopupMenu : public ::testing::Test {
 protected:
  static constexpr int kCount = 500, kHeight = 20, kWidth = 130;
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    cls_.handler = [this](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
      if (message == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        mis->itemWidth = kWidth;
        mis->itemHeight = kHeight;
        return TRUE;
      }
      if (message == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        std::lock_guard<std::mutex> lock(lock_);
        drawn_.push_back(*dis);
        return TRUE;
      }
      return std::nullopt;
    };
    owner_ = CreateWindowExW(0, cls_.name(), L"owner", WS_POPUP | WS_VISIBLE, 600, 50, 100, 50, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(waitViewable(owner_));
    menu_ = CreatePopupMenu();
    for (int i = 1; i <= kCount; ++i) AppendMenuW(menu_, MF_OWNERDRAW, i, nullptr);
    moveMouse(900, 900);
  }
  void TearDown() override {
    DestroyMenu(menu_);
    DestroyWindow(owner_);
  }
  std::vector<DRAWITEMSTRUCT> takeDrawn() {
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<DRAWITEMSTRUCT> out;
    out.swap(drawn_);
    return out;
  }
  // The menu's pop-up once it is on screen.
  RECT waitMenu() const {
    for (int i = 0; i < 300; ++i) {
      for (const RECT& r : viewablePopups({Win32XWindowOf(owner_)}))
        if (r.right - r.left == kWidth) return r;
      usleep(10000);
    }
    return RECT{};
  }
  // A key, and what it made the owner draw once the menu settled.
  std::vector<DRAWITEMSTRUCT> keyAndDrawn(KeySym key) {
    takeDrawn();
    tapKey(key);
    usleep(250000);
    return takeDrawn();
  }

  RecordingClass cls_{L"TallMenuOwner"};
  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
  std::mutex lock_;
  std::vector<DRAWITEMSTRUCT> drawn_;
};

TEST_F(TallPopupMenu, StaysOnScreenAndStepsDrawTwoItemsAndUpFromTheFirstShowsTheLast) {
  Display* d = userDisplay();
  const int screenHeight = DisplayHeight(d, DefaultScreen(d));
  RECT menu{};
  std::vector<DRAWITEMSTRUCT> first, down1, down2, up1, wrap;
  std::thread driver([&] {
    menu = waitMenu();
    usleep(200000);
    first = takeDrawn();
    down1 = keyAndDrawn(XK_Down);
    down2 = keyAndDrawn(XK_Down);
    up1 = keyAndDrawn(XK_Up);  // back on the first item
    wrap = keyAndDrawn(XK_Up);
    tapKey(XK_Return);
  });
  const BOOL chosen = TrackPopupMenu(menu_, TPM_RETURNCMD, 300, 0, 0, owner_, nullptr);
  driver.join();
  EXPECT_EQ(chosen, kCount) << "Up from the first chose the last";

  EXPECT_EQ(menu.top, 0);
  EXPECT_EQ(menu.bottom, screenHeight) << "as tall as the screen, no taller";
  const int height = menu.bottom - menu.top;
  // The first paint draws what shows, not all 500.
  EXPECT_GT(first.size(), 10u);
  EXPECT_LT(first.size(), static_cast<size_t>(height / kHeight + 2));
  for (const DRAWITEMSTRUCT& dis : first) EXPECT_LT(dis.rcItem.top, height);
  EXPECT_EQ(down1.size(), 1u) << "the first Down highlights one item";
  EXPECT_EQ(down2.size(), 2u);
  EXPECT_EQ(up1.size(), 2u);
  // The wrap scrolls to the end: the last item is drawn selected and whole
  // inside the pop-up, below the item above it.
  bool lastShown = false;
  for (const DRAWITEMSTRUCT& dis : wrap) {
    if (dis.itemID != static_cast<UINT>(kCount)) continue;
    lastShown = (dis.itemState & ODS_SELECTED) && dis.rcItem.top >= 0 && dis.rcItem.bottom <= height;
  }
  EXPECT_TRUE(lastShown) << wrap.size() << " items drawn after the wrap";
  EXPECT_LT(wrap.size(), static_cast<size_t>(height / kHeight + 2));
}

TEST_F(TallPopupMenu, RestingOnTheLowerArrowScrollsAndAClickChoosesWhatShowsThere) {
  RECT menu{};
  std::thread driver([&] {
    menu = waitMenu();
    usleep(200000);
    const int x = (menu.left + menu.right) / 2;
    moveMouse(x, menu.bottom - 4);
    usleep(20000);
    moveMouse(x + 1, menu.bottom - 4);
    usleep(900000);
    // Off the band: the view stays where it got to.
    moveMouse(x, menu.top + 300);
    usleep(100000);
    moveMouse(x + 1, menu.top + 301);
    usleep(100000);
    clickButton(Button1);
  });
  const BOOL chosen = TrackPopupMenu(menu_, TPM_RETURNCMD, 300, 0, 0, owner_, nullptr);
  driver.join();
  // Unscrolled, y 300 is item 15 or so under a 16-pixel band; resting on
  // the arrow for most of a second moved the view by several items.
  EXPECT_GT(chosen, 300 / kHeight + 3);
  EXPECT_LT(chosen, kCount);
}

}  // namespace
