// A menu of 500 items in the program's tray-menu look on a screen 768
// pixels high, at 100 % and 200 %: it stays on the screen between two
// scroll arrows, with the first item highlighted, and Up from the first
// item shows the last. Each scale runs in a child of this test on an X
// server of its own whose resources carry that DPI; the pictures are
// golden images.
#include "support/display/display_helper.h"
#include "support/display/popup_levels.h"
#include "program_app.h"
#include "screen_golden.h"
#include "support/Process.h"
#include "support/Wait.h"

#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <memory>
#include <string>
#include <thread>

#include "control/SWin32Menu.h"

namespace {

const char* ChildDpi() { return getenv("QUORVALE_TEST_XFT_DPI"); }

// In a child: a 1024 x 768 screen at the DPI asked for.
class SmallScreen : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!ChildDpi()) return;
    server_ = std::make_unique<PrivateXServer>(std::atoi(ChildDpi()), 1024, 768);
    ASSERT_FALSE(server_->name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server_->name().c_str(), 1);
  }
  // Ended with the process, after the display layer's reader.
  void TearDown() override { (void)server_.release(); }

 private:
  std::unique_ptr<PrivateXServer> server_;
};
[[maybe_unused]] const auto* const kServer = ::testing::AddGlobalTestEnvironment(new SmallScreen);

TEST(TallMenu, EachScaleOnItsOwnSmallScreen) {
  if (ChildDpi()) GTEST_SKIP() << "a child runs the checks";
  for (const char* dpi : {"96", "192"}) {
    test_support::Command command({"/proc/self/exe", "--gtest_filter=TallMenuOnASmallScreen.*"});
    command.environment = {{"QUORVALE_TEST_XFT_DPI", dpi}};
    test_support::Process child(command);
    ASSERT_TRUE(child.Started()) << child.Error();
    EXPECT_TRUE(child.Wait().Succeeded()) << "at Xft.dpi " << dpi << ": " << child.HowItEnded().Describe();
  }
}

class TallMenuOnASmallScreen : public ProgramAppTest {
 protected:
  void SetUp() override {
    if (!ChildDpi()) GTEST_SKIP() << "runs in a child on a screen of its own";
    ProgramAppTest::SetUp();
  }
};

TEST_F(TallMenuOnASmallScreen, FiveHundredItemsStayOnTheScreenAndScroll) {
  const int scale = std::atoi(ChildDpi()) * 100 / 96;
  const std::string suffix = "_" + std::to_string(scale);
  ORIEL::SWin32Menu menu;
  ASSERT_TRUE(menu.LoadFromResName(L"SMENU:menu_tray"));
  for (int i = 1; i <= 500; ++i)
    menu.AppendItem(MF_STRING, 1000 + i, ORIEL::SStringW().Format(L"录音文件 %d", i), (i - 1) % 3);
  RecordingClass ownerClass(L"TallMenuOwner");
  // The menu tells its owner of each new highlight and repaints the items
  // right after, on the same thread, before it reads its next message.
  std::atomic<int> selections{0};
  ownerClass.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_MENUSELECT && HIWORD(wParam) != 0xFFFF) ++selections;  // not the closing one
    return std::nullopt;
  };
  HWND owner = CreateWindowExW(0, ownerClass.name(), L"owner", WS_POPUP | WS_VISIBLE, 900, 700, 40, 40, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(waitViewable(owner));
  moveMouse(1000, 20);
  RECT placed{}, afterUp{};
  ::testing::AssertionResult top = ::testing::AssertionFailure() << "no menu came up";
  ::testing::AssertionResult end = ::testing::AssertionFailure() << "no menu came up";
  // After a key: once the menu has taken it (a new highlight) and has
  // come back for its next message (a message sent to its thread is
  // answered only there, after the repaint), and the server has what it
  // drew.
  const auto keyPainted = [&](KeySym key) {
    const int before = selections;
    tapKey(key);
    if (!test_support::WaitUntil([&] { return selections > before; }, std::chrono::seconds(20))) {
      top = end = ::testing::AssertionFailure() << "the menu took no key";
      tapKey(XK_Escape);
      return false;
    }
    SendMessageW(owner, WM_NULL, 0, 0);
    XSync(userDisplay(), False);
    return true;
  };
  std::thread user([&] {
    std::vector<RECT> popups;
    for (int i = 0; i < 200 && popups.empty(); ++i) {
      usleep(50000);
      popups = viewablePopups({Win32XWindowOf(owner)});
    }
    if (!popups.empty()) {
      placed = popups.back();
      if (!keyPainted(XK_Down)) return;
      // The program sent what it drew; the server may still be taking it.
      const auto shows = [&](const RECT& rc, const std::string& name) {
        ::testing::AssertionResult seen = ScreenMatchesGolden(rc, name, 40);
        for (int i = 0; i < 40 && !seen; ++i) {
          usleep(50000);
          seen = ScreenMatchesGolden(rc, name, 40);
        }
        return seen;
      };
      top = shows(placed, "tall_menu" + suffix);
      if (!keyPainted(XK_Up)) return;  // from the first item to the last
      afterUp = viewablePopups({Win32XWindowOf(owner)}).back();
      end = shows(afterUp, "tall_menu_end" + suffix);
    }
    tapKey(XK_Escape);
  });
  const UINT chosen = menu.ShowPopup(TPM_RETURNCMD, 300, 0, owner, nullptr, scale);
  user.join();
  EXPECT_EQ(chosen, 0u);
  EXPECT_EQ(placed.top, 0);
  EXPECT_EQ(placed.bottom, 768) << "the work area's height, no more";
  EXPECT_EQ(afterUp.top, placed.top) << "scrolling leaves the menu where it is";
  EXPECT_TRUE(top);
  EXPECT_TRUE(end);
  menu.Destroy();
  DestroyWindow(owner);
}

}  // namespace
