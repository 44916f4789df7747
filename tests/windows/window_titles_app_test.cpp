// What the desktop calls each window of the running program: the title a
// task list or window switcher reads from X (_NET_WM_NAME, and the older
// WM_NAME) is the window's caption in the program's language, never a
// name of the program's own. Every window the program opens is opened the
// way the user opens it and read from the X server while it shows; every
// other window of the program on the screen then is read as well.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "control/SListView.h"
#include "controls/CDlgStack.h"
#include "core/SHostWnd.h"
#include "logic/DataFiles.h"
#include "windows/CAdpaterFilelist.h"
#include "windows/SDlgFilelist.h"
#include "windows/SDlgFlow.h"
#include "windows/SPartCaption.h"
#include "app_fixture.h"
#include "handler_standin.h"
#include "modal_script.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "support/WindowTitles.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

using namespace ORIEL;
namespace fs = std::filesystem;

namespace {

// Both titles of an X window, as UTF-8.
struct XTitles {
  std::string net, wm;
};

XTitles TitlesOf(::Window xid) {
  Display* d = userDisplay();
  XTitles titles;
  titles.net = test_support::WindowTitle(d, xid);
  XTextProperty property{};
  if (XGetWMName(d, xid, &property) && property.value) {
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(d, &property, &list, &count) == Success && count > 0) titles.wm = list[0];
    if (list) XFreeStringList(list);
    XFree(property.value);
  }
  return titles;
}

// This process's windows on the screen that a desktop lists (mapped, not
// override-redirect), with their titles.
std::vector<std::pair<::Window, XTitles>> OurListedWindows() {
  Display* d = userDisplay();
  XSync(d, False);
  VanishingWindowsAllowed vanishing;
  std::vector<std::pair<::Window, XTitles>> found;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return found;
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.override_redirect) continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data && items == 1)
      pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    if (pid == getpid()) found.emplace_back(children[i], TitlesOf(children[i]));
  }
  if (children) XFree(children);
  return found;
}

class WindowTitles : public AppTest {
 protected:
  void SetUp() override {
    home = getenv("HOME");
    work = home + "/titles/";
    // No desktop handler is reached from here: a stand-in takes what the
    // shell would open.
    handler = std::make_unique<HandlerStandIn>(work);
    fs::remove(WideToUtf8(GetFileListDbPath()));
    AppTest::SetUp();
  }
  void TearDown() override {
    AppTest::TearDown();
    handler.reset();
  }

  // Every window of ours a desktop lists is named by a caption of ours.
  void ExpectEveryListedWindowCaptioned(const std::string& when) {
    for (const auto& [xid, titles] : OurListedWindows()) {
      EXPECT_TRUE(kCaptions.count(titles.net))
          << when << ": window 0x" << std::hex << xid << " is called \"" << titles.net << "\"";
      EXPECT_EQ(titles.wm, titles.net) << when << ": WM_NAME of 0x" << std::hex << xid;
    }
  }
  void ExpectTitled(HWND hwnd, const std::string& expected) {
    const ::Window xid = Win32XWindowOf(hwnd);
    ASSERT_NE(xid, 0u) << expected;
    const XTitles titles = TitlesOf(xid);
    EXPECT_EQ(titles.net, expected) << "_NET_WM_NAME";
    EXPECT_EQ(titles.wm, expected) << "WM_NAME";
  }

  // Runs `open` (the user's way to the dialog, which returns once it has
  // closed), reads the titles of the dialog on top once it is on the
  // screen, then closes it with its caption's close button (which keeps
  // everything as it was, the close prompt's included). One that stays
  // open is recalled.
  void CheckModal(const std::string& expected, const std::function<void()>& open) {
    SCOPED_TRACE(expected);
    SHostWnd* dialog = nullptr;
    HWND shown = nullptr;
    std::chrono::steady_clock::time_point closing;
    XTitles titles;
    ModalScript script({[&] {
                          HWND top = CDlgStack::Instance().Top();
                          dialog = top ? dynamic_cast<SHostWnd*>(CSimpleWnd::FromHandle(top)) : nullptr;
                          if (!dialog || top == Hwnd() || !Shown(*dialog) || !waitViewable(top, 100)) return false;
                          shown = top;
                          titles = TitlesOf(Win32XWindowOf(top));
                          ExpectEveryListedWindowCaptioned(expected + " open");
                          return true;
                        },
                        [&] {
                          ClickElement(*dialog, L"btn_close");
                          closing = std::chrono::steady_clock::now();
                          return true;
                        },
                        [&] {
                          if (CDlgStack::Instance().Top() != shown) return true;
                          if (std::chrono::steady_clock::now() - closing < std::chrono::seconds(10)) return false;
                          ADD_FAILURE() << "the close button left the dialog open";
                          CDlgStack::Instance().RecallAll();
                          return true;
                        }});
    open();
    const bool closed = pumpUntil([&] { return script.finished() && CDlgStack::Instance().Top() != shown; }, 30000);
    if (!closed) CDlgStack::Instance().RecallAll();
    ASSERT_TRUE(script.finished()) << "the dialog never showed (step " << script.at() << ")";
    EXPECT_EQ(titles.net, expected) << "_NET_WM_NAME";
    EXPECT_EQ(titles.wm, expected) << "WM_NAME";
  }

  SDlgFilelist& List() { return *Main().GetFileListWindow(); }
  // A click on a button of the first row of the list of recordings.
  void ClickRow(const wchar_t* button) {
    SListView* view = List().GetListView();
    SItemPanel* panel = view ? view->GetItemPanelByIndex(0) : nullptr;
    ASSERT_NE(panel, nullptr) << "no row shown";
    SWindow* w = panel->FindDescendantByName(button);
    ASSERT_NE(w, nullptr) << WideToUtf8(button);
    const RECT item = panel->GetItemRect();
    const RECT rc = w->GetWindowRect();
    POINT pt{item.left + (rc.left + rc.right) / 2, item.top + (rc.top + rc.bottom) / 2};
    ClientToScreen(List().GetHwnd(), &pt);
    moveMouse(pt.x, pt.y);
    pumpFor(80);
    clickButton(1);
    pumpFor(250);
  }

  // The captions the windows show, and so what the desktop may call them.
  const std::set<std::string> kCaptions{
      "Velmora电脑录音软件", "文件列表", "悬浮窗", "设置", "定时任务", "选择文件夹", "关于我们", "退出提醒", "删除提醒",
      "重命名文件",          "ID3",      "提示"};
  std::string home, work;
  std::unique_ptr<HandlerStandIn> handler;
};

TEST_F(WindowTitles, TheMainWindowAndItsDialogsAreNamedByTheirCaptions) {
  ExpectTitled(Hwnd(), "Velmora电脑录音软件");
  ExpectEveryListedWindowCaptioned("at the start");

  // The floating window, shown as its hot key shows it.
  Main().ShowFloatingWindow(true);
  SDlgFlow* flow = Main().GetFlowWindow();
  ASSERT_NE(flow, nullptr);
  ASSERT_TRUE(waitViewable(flow->GetHwnd()));
  ExpectTitled(flow->GetHwnd(), "悬浮窗");
  Main().ShowFloatingWindow(false);

  CheckModal("设置", [&] { Click(L"btn_set"); });
  CheckModal("定时任务", [&] { Click(L"btn_renwu"); });
  CheckModal("选择文件夹", [&] { Click(L"btn_select"); });
  // As the caption's menu item does.
  CheckModal("关于我们", [&] { PostMessageW(Hwnd(), WM_COMMAND, MAKEWPARAM(SPartCaption::kMenuAbout, 0), 0); });
  // The close prompt: its close button keeps the program as it is.
  Bll().GetMoreSetting().common_show_closetip = 1;
  CheckModal("退出提醒", [&] { Click(L"btn_close"); });
  EXPECT_TRUE(IsWindowVisible(Hwnd())) << "the close was cancelled";
}

TEST_F(WindowTitles, TheListOfRecordingsAndItsRowDialogsAreNamedByTheirCaptions) {
  const std::string file = work + "会议.mp3";
  MakeTone(file, 1);
  ASSERT_TRUE(CAdpaterFilelist::Instance().AddRecord(Utf8ToWide(file)));
  Click(L"btn_filelist");
  ASSERT_TRUE(waitViewable(List().GetHwnd()));
  ASSERT_TRUE(WaitPainted(List().GetHwnd()));
  ExpectTitled(List().GetHwnd(), "文件列表");
  ExpectEveryListedWindowCaptioned("the list shown");

  CheckModal("删除提醒", [&] { ClickRow(L"btn_remove"); });
  CheckModal("重命名文件", [&] { ClickRow(L"btn_rename"); });
  CheckModal("ID3", [&] { ClickRow(L"btn_id3"); });
  // The tip: the recording's file is gone when it is played.
  fs::remove(file);
  CheckModal("提示", [&] { ClickRow(L"btn_play"); });
  EXPECT_EQ(Bll().GetStore().m_records.size(), 1u) << "closing the tip removed nothing";
}

}  // namespace
