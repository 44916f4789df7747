// The program as its own process with a real tray manager (trayer) under a
// window manager (openbox): its icon docks, real clicks on it show and
// hide the main window, its menu's commands act, its tip sits against the
// tray, and a window minimised by the close prompt stays within reach,
// through the icon or, with no tray on the screen, on the taskbar.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "logic/DataFiles.h"
#include "desktop_session.h"
#include "program_process.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "support/display/popup_levels.h"
#include <X11/keysym.h>

namespace {

using namespace program_process;

class ProgramTray : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(userDisplay(), nullptr) << "these tests need an X display";
    // The program's windows come and go while the tree is read.
    vanishingWindowsAllowed_.emplace();
    std::filesystem::remove(WideToUtf8(GetMoreIniPath()));
  }
  void TearDown() override { vanishingWindowsAllowed_.reset(); }

  static void ClickIcon(unsigned button = 1) {
    const Geometry icon = FindTrayIcon();
    ClickAt(icon.x + icon.width / 2, icon.y + icon.height / 2, button);
  }
  // The tray menu's item `index` (1 show or hide the floating window, 2 the
  // main window, 3 exit), chosen with the keys.
  static ::testing::AssertionResult ChooseFromTrayMenu(int index) {
    // Counted with the pointer away: over the icon its tip is a pop-up too.
    moveMouse(300, 300);
    Sleep(300);
    const size_t before = viewablePopups().size();
    ClickIcon(3);
    if (!WaitFor([&] { return viewablePopups().size() > before; }, 5000))
      return ::testing::AssertionFailure() << "no tray menu";
    Sleep(300);
    for (int i = 0; i < index; ++i) tapKey(XK_Down);
    tapKey(XK_Return);
    return ::testing::AssertionSuccess();
  }
  // "最小化程序" in the close prompt, at its place in the 340 x 189 layout.
  static ::testing::AssertionResult MinimiseThroughThePrompt() {
    const Geometry main = Find(kMainTitle);
    ClickAt(main.x + main.width - 21, main.y + 22);
    if (!WaitFor([] { return Find(kPromptTitle).viewable; }, 8000)) return ::testing::AssertionFailure() << "no prompt";
    Sleep(400);
    const Geometry prompt = Find(kPromptTitle);
    ClickAt(prompt.x + 60, prompt.y + 72);
    ClickAt(prompt.x + 260, prompt.y + 152);
    return ::testing::AssertionSuccess();
  }
  static int RedPixelsIn(const Geometry& at) {
    int red = 0;
    for (int y = at.y; y < at.y + at.height; ++y)
      for (int x = at.x; x < at.x + at.width; ++x) {
        const unsigned long rgb = screenPixel(x, y);
        if ((rgb >> 16 & 0xff) > 170 && (rgb >> 8 & 0xff) < 120 && (rgb & 0xff) < 120) ++red;
      }
    return red;
  }
  static bool MainShown() { return Find(kMainTitle).viewable; }
  static bool FlowShown() { return Find(kFlowTitle).viewable; }

  std::optional<VanishingWindowsAllowed> vanishingWindowsAllowed_;
};

TEST_F(ProgramTray, TheIconDocksAndItsClicksAndMenuDriveTheWindows) {
  ScopedDesktop desktop;
  ASSERT_TRUE(desktop.running()) << "openbox and trayer run";
  Program program;
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(MainWindowUp(program));
  ASSERT_TRUE(WaitFor([] { return FindTrayIcon().viewable; }, 10000)) << "the icon is docked in the tray";
  const Geometry icon = FindTrayIcon();
  EXPECT_GT(icon.y, -1);
  EXPECT_LT(icon.y, 40) << "inside the panel at the top edge";
  // The manager gives the icon room, and the logo's red shows in it.
  EXPECT_GE(icon.width, 16);
  EXPECT_GE(icon.height, 16);
  ASSERT_TRUE(WaitFor([&] { return RedPixelsIn(FindTrayIcon()) >= 60; }, 5000))
      << "the logo is painted in the docked icon: " << RedPixelsIn(FindTrayIcon()) << " red pixels in " << icon.width
      << " x " << icon.height;

  // A click hides the shown window and shows the hidden one; clicks apart
  // by more than the double-click time.
  ClickIcon();
  EXPECT_TRUE(WaitFor([] { return !MainShown(); }, 5000)) << "a click hides the main window";
  Sleep(800);
  ClickIcon();
  EXPECT_TRUE(WaitFor(MainShown, 5000)) << "a second click shows it";
  Sleep(800);
  // A double click shows the window, whether it was hidden or shown (its
  // first press hides a shown one).
  const auto doubleClick = [] {
    const Geometry at = FindTrayIcon();
    moveMouse(at.x + at.width / 2, at.y + at.height / 2);
    Sleep(150);
    clickButton(1);
    clickButton(1);
    Sleep(1000);
  };
  ClickIcon();
  ASSERT_TRUE(WaitFor([] { return !MainShown(); }, 5000));
  Sleep(800);
  doubleClick();
  EXPECT_TRUE(MainShown()) << "a double click shows the hidden window";
  Sleep(800);
  doubleClick();
  EXPECT_TRUE(MainShown()) << "and leaves the shown one shown";
  Sleep(800);

  // The menu: the floating window's item follows its state; "打开主界面".
  ASSERT_TRUE(WaitFor(FlowShown, 5000)) << "the floating window is shown at start";
  ASSERT_TRUE(ChooseFromTrayMenu(1));
  EXPECT_TRUE(WaitFor([] { return !FlowShown(); }, 5000)) << "\"隐藏悬浮球\" hides it";
  ASSERT_TRUE(ChooseFromTrayMenu(1));
  EXPECT_TRUE(WaitFor(FlowShown, 5000)) << "\"显示悬浮球\" shows it again";
  ClickIcon();
  ASSERT_TRUE(WaitFor([] { return !MainShown(); }, 5000));
  Sleep(800);
  ASSERT_TRUE(ChooseFromTrayMenu(2));
  EXPECT_TRUE(WaitFor(MainShown, 5000)) << "\"打开主界面\" brings the main window";

  // Minimised through the close prompt: hidden, and back from the icon.
  Sleep(500);
  ASSERT_TRUE(MinimiseThroughThePrompt());
  EXPECT_TRUE(WaitFor([] { return !MainShown(); }, 5000)) << "hidden to the tray";
  EXPECT_NE(WmState(Find(kMainTitle).xid), 3) << "not on the taskbar";
  ClickIcon();
  EXPECT_TRUE(WaitFor(MainShown, 5000)) << "the icon brings it back";

  ASSERT_TRUE(ChooseFromTrayMenu(3));
  EXPECT_TRUE(program.EndsCleanly()) << "\"退出主程序\": " << program.HowItEnded();
}

// With the tray at the screen's bottom right the menu has no room below
// and right of the pointer: it opens above and left of it, so the click
// that follows (to dismiss it or show the window) lands on no item, and
// never on "退出主程序".
TEST_F(ProgramTray, ASecondClickOnAnIconInTheBottomRightCornerDoesNotQuit) {
  ScopedDesktop desktop(true, "bottom");
  ASSERT_TRUE(desktop.running()) << "openbox and trayer run";
  Program program;
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(MainWindowUp(program));
  ASSERT_TRUE(WaitFor([] { return FindTrayIcon().viewable; }, 10000)) << "the icon is docked in the tray";
  const Geometry icon = FindTrayIcon();
  Display* d = userDisplay();
  ASSERT_GT(icon.y, DisplayHeight(d, DefaultScreen(d)) - 40) << "in the panel at the bottom edge";
  const int x = icon.x + icon.width / 2, y = icon.y + icon.height / 2;
  for (int round = 0; round < 2; ++round) {
    // Counted with the pointer away: over the icon its tip is a pop-up too.
    moveMouse(300, 300);
    Sleep(300);
    const size_t before = viewablePopups().size();
    ClickAt(x, y, 3);
    ASSERT_TRUE(WaitFor([&] { return viewablePopups().size() > before; }, 5000)) << "no tray menu";
    Sleep(400);
    // The menu: the tallest pop-up (three items), not the icon's tip.
    RECT menu{};
    for (const RECT& r : viewablePopups())
      if (r.bottom - r.top > menu.bottom - menu.top) menu = r;
    EXPECT_LE(menu.right, x) << "left of the pointer";
    EXPECT_LE(menu.bottom, y) << "above the pointer";
    ClickAt(x, y, 1);
    Sleep(1500);
    ASSERT_TRUE(program.Alive()) << "a second click on the icon quit the program: " << program.HowItEnded();
  }
  program.Signal(SIGTERM);
  EXPECT_TRUE(program.EndsCleanly()) << program.HowItEnded();
}

// The top-level window that holds `xid` (the tray's panel, or the frame
// around it), as the root window sees it.
Geometry TopLevelHolding(::Window xid) {
  Display* d = userDisplay();
  ::Window top = xid;
  for (;;) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, top, &root, &parent, &children, &count)) return {};
    if (children) XFree(children);
    if (!parent || parent == root) break;
    top = parent;
  }
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, top, &attributes)) return {};
  Geometry g;
  g.found = true;
  g.viewable = attributes.map_state == IsViewable;
  g.xid = top;
  ::Window child = 0;
  XTranslateCoordinates(d, top, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child);
  g.width = attributes.width;
  g.height = attributes.height;
  return g;
}

// The icon's tip sits right against the tray, above a tray at the bottom
// of the screen (whether or not its panel reserves room on the screen) and
// below one at the top, wherever on the icon the pointer rests: it covers
// neither the icon nor the tray.
TEST_F(ProgramTray, TheIconsTipSitsAgainstTheTrayAndCoversNoneOfIt) {
  const struct {
    const char* edge;
    bool strut;
  } trays[] = {{"bottom", true}, {"bottom", false}, {"top", false}};
  for (const auto& t : trays) {
    SCOPED_TRACE(std::string("the tray at the ") + t.edge + (t.strut ? ", room reserved" : ""));
    const bool bottom = std::string(t.edge) == "bottom";
    ScopedDesktop desktop(true, t.edge, t.strut);
    ASSERT_TRUE(desktop.running()) << "openbox and trayer run";
    Program program;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(MainWindowUp(program));
    ASSERT_TRUE(WaitFor([] { return FindTrayIcon().viewable; }, 10000)) << "the icon is docked in the tray";
    const Geometry icon = FindTrayIcon();
    const Geometry tray = TopLevelHolding(icon.xid);
    ASSERT_TRUE(tray.viewable);
    ASSERT_GT(tray.height, 0);
    Display* d = userDisplay();
    const int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
    if (bottom) ASSERT_EQ(tray.y + tray.height, screenH) << "the tray's panel along the bottom edge";
    else ASSERT_EQ(tray.y, 0) << "the tray's panel along the top edge";
    // The pointer on the icon's top row, its middle and its bottom row.
    for (const int dy : {0, icon.height / 2, icon.height - 1}) {
      SCOPED_TRACE("the pointer " + std::to_string(dy) + " px into the icon");
      moveMouse(300, 300);
      ASSERT_TRUE(WaitFor([] { return !Find("oriel tooltip", 1).viewable; }, 5000)) << "no tip away from the icon";
      moveMouse(icon.x + icon.width / 2, icon.y + dy);
      ASSERT_TRUE(WaitFor([] { return Find("oriel tooltip", 1).viewable; }, 5000)) << "the tip shows";
      const Geometry tip = Find("oriel tooltip", 1);
      if (bottom) EXPECT_EQ(tip.y + tip.height, tray.y) << "right above the tray, the tip at y " << tip.y;
      else EXPECT_EQ(tip.y, tray.y + tray.height) << "right below the tray, the tip " << tip.height << " px tall";
      EXPECT_GE(tip.x, 0);
      EXPECT_LE(tip.x + tip.width, screenW);
    }
    program.Signal(SIGTERM);
    EXPECT_TRUE(program.EndsCleanly()) << program.HowItEnded();
  }
}

TEST_F(ProgramTray, WithNoTrayOnTheScreenMinimisingGoesToTheTaskbar) {
  ScopedDesktop desktop;
  ASSERT_TRUE(desktop.running()) << "openbox and trayer run";
  Program program;
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(MainWindowUp(program));
  ASSERT_TRUE(WaitFor([] { return FindTrayIcon().viewable; }, 10000)) << "docked first";
  // The tray goes away (a panel that crashed, a desktop without one).
  desktop.StopTray();
  ASSERT_FALSE(TrayOwned());
  ASSERT_TRUE(MinimiseThroughThePrompt());
  ASSERT_TRUE(WaitFor([] { return WmState(Find(kMainTitle).xid) == 3; }, 5000))
      << "iconic on the taskbar, not withdrawn: " << WmState(Find(kMainTitle).xid);
  EXPECT_TRUE(program.Alive());
  program.Signal(SIGTERM);
  EXPECT_TRUE(program.EndsCleanly()) << program.HowItEnded();
}

}  // namespace
