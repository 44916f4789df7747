// The system tray on a real X server, under the test's own small tray
// manager (tray_manager.h).
#include "support/display/display_helper.h"

#include <X11/Xutil.h>

#include <cctype>
#include <cerrno>
#include <string>

#include "gdi/GdiCairo.h"
#include "shell/shellapi.h"
#include "win32/backend.h"
#include "win32/tray.h"
#include "support/display/tray_manager.h"

namespace {

// Docks an icon in the test's own tray manager and checks refused adds, the pixels shown, the
// clicks posted back and recovery when the manager goes away. The fixture prepares a red icon, a
// message-only owner window and a filled record, but starts no manager, so each test decides when
// a tray exists. Clicks on the docked icon return to the owner as the record's callback message,
// where the recorder keeps them for the test to collect while it pumps.
constexpr int kIconSize = TrayManager::kIconSize;

class Tray : public ::testing::Test {
 protected:
  static constexpr UINT kCallback = 0x857;
  void SetUp() override {
    static const Win32IconSurfaceReader reader = [](HICON icon) { return static_cast<void*>(GdiSurfaceOfIcon(icon)); };
    Win32SetIconSurfaceReader(reader);
    // Opaque red, so a docked icon reads 0xFF0000 on the screen, distinct from the green panel.
    std::vector<uint32_t> red(16 * 16, 0xFFFF0000u);
    icon_ = GdiCreateIconFromPixels(16, 16, red.data(), 0, 0, true);
    owner_ =
        CreateWindowExW(0, recorder_.name(), L"tray owner", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    record_ = {};
    record_.cbSize = sizeof record_;
    record_.hWnd = owner_;
    record_.uID = 100;
    record_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    record_.uCallbackMessage = kCallback;
    record_.hIcon = icon_;
    wcscpy(record_.szTip, L"tray tip");
  }
  void TearDown() override {
    // Runs while the owner still exists, since the record names it. The result is ignored: a test
    // may have left no icon to delete.
    Shell_NotifyIconW(NIM_DELETE, &record_);
    if (owner_) DestroyWindow(owner_);
  }
  std::vector<LPARAM> callbacks() {
    std::vector<LPARAM> out;
    // wParam carries the icon's uID and lParam the mouse message. Moves are dropped because their
    // number varies with the pointer's path.
    for (const Seen& seen : recorder_.take())
      if (seen.message == kCallback && seen.wParam == 100 && seen.lParam != WM_MOUSEMOVE) out.push_back(seen.lParam);
    return out;
  }
  RecordingClass recorder_{L"TrayOwner"};
  HWND owner_ = nullptr;
  HICON icon_ = nullptr;
  NOTIFYICONDATAW record_{};
};

TEST_F(Tray, WithoutAManagerOrWithAWrongSizeAddingFails) {
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &record_));
  TrayManager manager;
  // A copy, so that record_ keeps its valid size for TearDown.
  NOTIFYICONDATAW wrong = record_;
  wrong.cbSize = 956;
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &wrong));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Tray, IconDocksShowsItsPixelsAndPostsClicks) {
  TrayManager manager;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &record_));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &record_)) << "a docked icon is not added twice";
  ASSERT_TRUE(pumpUntil([&] { return manager.docked() == 1; }));
  // Named as the process's other windows: the program's name, capitalised as its class.
  XClassHint names{};
  ASSERT_TRUE(XGetClassHint(userDisplay(), Win32TrayIconWindow(owner_, 100), &names));
  const std::string instance = names.res_name ? names.res_name : "", kind = names.res_class ? names.res_class : "";
  XFree(names.res_name);
  XFree(names.res_class);
  EXPECT_EQ(instance, program_invocation_short_name);
  ASSERT_FALSE(kind.empty());
  EXPECT_EQ(kind.substr(1), instance.substr(1));
  EXPECT_EQ(kind[0], std::toupper(instance[0]));
  // Panel at (300,10), icon at (8,8) inside it, scaled to 24 px.
  ASSERT_TRUE(pumpUntil([] { return screenPixel(308 + 12, 18 + 12) == 0xFF0000; })) << std::hex << screenPixel(320, 30);
  // Four pixels past the icon's right edge: 308 + 24 + 4 = 336.
  EXPECT_EQ(screenPixel(308 + kIconSize + 4, 30), 0x00FF00u);  // the panel beside it
  recorder_.clear();
  moveMouse(320, 30);
  clickButton(Button1);
  clickButton(Button3);
  std::vector<LPARAM> seen;
  ASSERT_TRUE(pumpUntil([&] {
    // Gathered across polls, as the two clicks' four messages need not arrive together.
    for (LPARAM l : callbacks()) seen.push_back(l);
    return seen.size() >= 4;
  }));
  EXPECT_EQ(seen, (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}));
  moveMouse(0, 0);
}

TEST_F(Tray, AKilledManagerLeavesNothingOnTheRootAndANewOneAnnouncesItself) {
  const UINT created = RegisterWindowMessageW(L"TaskbarCreated");
  ::Window first = 0;
  {
    TrayManager manager;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &record_));
    ASSERT_TRUE(pumpUntil([&] { return manager.docked() == 1; }));
    first = manager.lastIcon();
    // The id is kept beyond the block, whose end destroys the manager.
    ASSERT_NE(first, 0u);
  }
  // The manager's save-set hands the icon to the root; ours withdraws it.
  ASSERT_TRUE(pumpUntil([&] { return !windowExists(first); }, 8000));
  EXPECT_FALSE(viewableOnRoot(first));
  EXPECT_EQ(Win32TrayIconWindow(owner_, 100), 0u);
  // Emptied before the new manager starts, so an announcement recorded earlier cannot satisfy the
  // wait.
  recorder_.clear();
  TrayManager again;
  // The message-only owner hears of the new tray and adds its icon again.
  ASSERT_TRUE(pumpUntil([&] {
    for (const Seen& seen : recorder_.take())
      if (seen.message == created) return true;
    return false;
  }));
  // Succeeds only because the earlier icon was forgotten; one still docked would be refused as a
  // duplicate.
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &record_));
  ASSERT_TRUE(pumpUntil([&] { return again.docked() == 1; }));
  ASSERT_TRUE(pumpUntil([] { return screenPixel(320, 30) == 0xFF0000; }));
}

}  // namespace
