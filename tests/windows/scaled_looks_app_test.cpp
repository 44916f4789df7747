// The main window's drop-down lists, the settings' and timer tasks' lists,
// its menu, a recording of one source, the floating window with its menu,
// the timer-task list's header and the folder chooser's list as the screen
// shows them at 100 %, 150 % and
// 200 % (a desktop whose Xft.dpi is 144 or 192), each against a golden
// picture of its scale. The higher scales run in children of this test,
// each on an X server of its own that carries the DPI from the start, as
// the program takes its scale when it starts.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "control/SListCtrl.h"  // before the edit: its scroll names are enums
#include "control/SComboBox.h"
#include "control/SDropDownWnd.h"
#include "control/SMenuAttr.h"
#include "controls/CDlgFileSel.h"
#include "controls/CDlgStack.h"
#include "controls/SDlgBase.h"
#include "controls/SMCListViewEx.h"
#include "core/SMessageLoop.h"
#include "windows/SDlgFlow.h"
#include "app_fixture.h"
#include "screen_golden.h"
#include "support/display/popup_levels.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "program_process.h"

using namespace ORIEL;

namespace {

using program_process::ChildDpi;
using program_process::Scale;

int S(int px) { return px * Scale() / 100; }
std::string Named(const std::string& what) { return what + "_" + std::to_string(Scale()); }

// In a child: the X server with the child's DPI, for the whole run.
[[maybe_unused]] const auto* const kServer = ::testing::AddGlobalTestEnvironment(new program_process::ScaledServer);

// Each scale in an X server of its own.
TEST(ScaledLooksAtHigherScales, At150Percent) {
  if (ChildDpi()) GTEST_SKIP() << "a child runs the checks";
  program_process::RunAtScale("ScaledLooks.*", "144");
}

TEST(ScaledLooksAtHigherScales, At200Percent) {
  if (ChildDpi()) GTEST_SKIP() << "a child runs the checks";
  program_process::RunAtScale("ScaledLooks.*", "192");
}

// Steps run one per tick of a thread timer, inside the menu's own loop; a
// step answering false is tried again. A stalled script escapes the menu.
class MenuScript {
 public:
  void Add(std::function<bool()> step) { steps_.push_back(std::move(step)); }
  bool Run(const std::function<void()>& open) {
    current_ = this;
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, &MenuScript::Tick);
    open();
    pumpUntil([&] { return next_ >= steps_.size(); }, 20000);
    KillTimer(nullptr, timer);
    current_ = nullptr;
    return !stalled_ && next_ >= steps_.size();
  }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    MenuScript* s = current_;
    if (!s || s->busy_ || s->next_ >= s->steps_.size()) return;
    s->busy_ = true;
    if (++s->ticks_ > 100) {
      s->stalled_ = true;
      s->next_ = s->steps_.size();
      tapKey(XK_Escape);
    } else if (s->steps_[s->next_]()) {
      ++s->next_;
      s->ticks_ = 0;
    }
    s->busy_ = false;
  }
  static inline MenuScript* current_ = nullptr;
  std::vector<std::function<bool()>> steps_;
  size_t next_ = 0;
  int ticks_ = 0;
  bool busy_ = false, stalled_ = false;
};

// The texts of the menu items the main window hears selected.
WNDPROC g_mainProc = nullptr;
std::wstring g_selectedText;
LRESULT CALLBACK HearMenuSelect(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MENUSELECT && lParam && HIWORD(wParam) != 0xFFFF) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    if (GetMenuItemInfoW(reinterpret_cast<HMENU>(lParam), LOWORD(wParam), FALSE, &info) && info.dwItemData)
      g_selectedText = reinterpret_cast<const SMenuItemData*>(info.dwItemData)->strText.c_str();
  }
  return CallWindowProcW(g_mainProc, hwnd, msg, wParam, lParam);
}

// The dark rows (luminance below 110: text, not lines or backgrounds) of a
// screen rectangle, as [first, last] on the screen; {0, -1} when none.
std::pair<int, int> InkRows(const RECT& rc) {
  int first = 0, last = -1;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) {
      const unsigned long rgb = screenPixel(x, y);
      if (((rgb >> 16 & 0xff) * 3 + (rgb >> 8 & 0xff) * 6 + (rgb & 0xff)) / 10 < 110) {
        if (last < first) first = y;
        last = y;
        break;
      }
    }
  return {first, last};
}

RECT OnScreen(HWND host, const RECT& rc) {
  POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
  ClientToScreen(host, &tl);
  ClientToScreen(host, &br);
  return RECT{tl.x, tl.y, br.x, br.y};
}

class ScaledLooks : public AppTest {
 protected:
  RECT ScreenRectOf(const wchar_t* name) {
    RECT rc = Element(name)->GetWindowRect();
    POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    ClientToScreen(Hwnd(), &tl);
    ClientToScreen(Hwnd(), &br);
    return RECT{tl.x, tl.y, br.x, br.y};
  }
};

// Each list drops down white, every row readable, the chosen one marked;
// Home and End move the choice to the first and last row.
TEST_F(ScaledLooks, DropDownListsShowTheirRowsAndTakeHomeAndEnd) {
  Bll().GetOutput().output_format = 0;
  Bll().GetOutput().output_quality = 320;
  Bll().GetOutput().output_samplerate = 44100;
  Main().RefreshVolumeState(Bll().GetOutput());
  // The keys go to the window with the keyboard.
  SetForegroundWindow(Hwnd());
  ASSERT_TRUE(pumpUntil([&] { return hasInputFocus(Hwnd()); }));
  for (const wchar_t* name : {L"hz_cb", L"type_cb", L"quality_cb"}) {
    SCOPED_TRACE(WideToUtf8(name));
    auto* combo = dynamic_cast<SComboBox*>(Element(name));
    ASSERT_NE(combo, nullptr);
    const int chosen = combo->GetCurSel();
    Click(name);
    HWND popup = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
      popup = combo->GetDropDown() ? combo->GetDropDown()->GetHwnd() : nullptr;
      return popup && IsWindowVisible(popup) && combo->IsDroppedDown();
    })) << "the list did not drop down";
    waitViewable(popup);
    EXPECT_TRUE(WaitPainted(popup)) << "the list never painted";
    pumpFor(300);
    RECT list{}, box = ScreenRectOf(name);
    GetWindowRect(popup, &list);
    const RECT both{std::min(list.left, box.left), box.top, std::max(list.right, box.right), list.bottom};
    EXPECT_TRUE(ScreenMatchesGolden(both, Named(std::string("dropdown_") + WideToUtf8(name)), 0));
    // The list is light below its rows' text: a black box shows none.
    const unsigned long back = screenPixel(list.left + S(4), list.bottom - S(6));
    EXPECT_TRUE(((back >> 16) & 0xFF) > 0xE0 && ((back >> 8) & 0xFF) > 0xE0 && (back & 0xFF) > 0xE0) << back;

    // Keys reach the open list through the program's loop and its filters.
    SMessageLoop* loop = Main().GetMessageLoop();
    auto viaLoop = [&](const std::function<bool()>& done) {
      return pumpUntilVia([loop](MSG* msg) { loop->DispatchOne(msg); }, done);
    };
    tapKey(XK_End);
    EXPECT_TRUE(viaLoop([&] { return combo->GetCurSel() == combo->GetCount() - 1; })) << "End";
    tapKey(XK_Home);
    // The lowest rate, 8000 Hz, cannot carry mp3's 320 kbit/s: the list
    // shows the nearest one that can.
    const std::wstring first = name == std::wstring(L"hz_cb") ? L"32000" : std::wstring(combo->GetItemText(0).c_str());
    EXPECT_TRUE(viaLoop([&] { return std::wstring(combo->GetItemText(combo->GetCurSel()).c_str()) == first; }))
        << "Home";
    tapKey(XK_Escape);
    ASSERT_TRUE(viaLoop([&] { return !combo->IsDroppedDown(); }));
    combo->SetCurSel(chosen);
    Main().RefreshVolumeState(Bll().GetOutput());
    pumpFor(100);
  }
}

// The menu's four items show their whole texts; each point the test clicks
// by position selects the item with the text it stands for.
TEST_F(ScaledLooks, TheMainMenuShowsItsWholeTexts) {
  const wchar_t* const texts[] = {L"软件教程", L"检查更新", L"问题反馈", L"关于我们"};
  g_mainProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(Hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HearMenuSelect)));
  std::vector<std::wstring> heard;
  const POINT button = ScreenPoint(L"btn_menu");
  RECT menu{};
  MenuScript script;
  script.Add([&] {
    for (const RECT& r : viewablePopups())
      if (std::abs(r.left - button.x) <= 2 && std::abs(r.top - button.y) <= 2) menu = r;
    return menu.right > menu.left;
  });
  script.Add([&] {
    EXPECT_TRUE(ScreenMatchesGolden(menu, Named("main_menu"), 0));
    return true;
  });
  for (int i = 0; i < 4; ++i) {
    script.Add([&, i] {
      g_selectedText.clear();
      moveMouse(menu.left + S(30), menu.top + (menu.bottom - menu.top) * (2 * i + 1) / 8);
      return true;
    });
    script.Add([&] {
      if (g_selectedText.empty()) return false;
      heard.push_back(g_selectedText);
      return true;
    });
  }
  script.Add([] {
    tapKey(XK_Escape);
    return true;
  });
  EXPECT_TRUE(script.Run([&] { Click(L"btn_menu"); }));
  SetWindowLongPtrW(Hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainProc));
  ASSERT_EQ(heard.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(heard[i], texts[i]) << "item " << i;
}

// The lists of the settings ("麦克风", the sound server's sources) and of
// a timer task ("触发模式") drop down white with every row readable.
TEST_F(ScaledLooks, DialogDropDownListsShowTheirRows) {
  const struct {
    const char* what;
    void (SDlgMain::*open)();
    const wchar_t* combo;
    int layoutWidth;  // 0: the room the row leaves it
  } cases[] = {
      {"settings", &SDlgMain::OpenSettings, L"cbx_mic", 0},
      {"timer tasks", &SDlgMain::OpenTimerTasks, L"cbb_mode", 140},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SDlgBase* dialog = nullptr;
    SComboBox* combo = nullptr;
    HWND popup = nullptr;
    RECT box{}, list{};
    MenuScript script;
    script.Add([&] {
      HWND top = CDlgStack::Instance().Top();
      dialog = top && IsWindowVisible(top) ? dynamic_cast<SDlgBase*>(CSimpleWnd::FromHandle(top)) : nullptr;
      combo = dialog ? dynamic_cast<SComboBox*>(dialog->FindDescendantByName(c.combo)) : nullptr;
      if (!combo || !waitViewable(top)) return false;
      EXPECT_TRUE(WaitPainted(top)) << "the dialog never painted";
      pumpFor(300);
      const RECT rc = combo->GetWindowRect();
      POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
      ClientToScreen(top, &tl);
      ClientToScreen(top, &br);
      box = RECT{tl.x, tl.y, br.x, br.y};
      moveMouse((box.left + box.right) / 2, (box.top + box.bottom) / 2);
      pumpFor(100);
      clickButton(1);
      return true;
    });
    script.Add([&] {
      popup = combo->GetDropDown() ? combo->GetDropDown()->GetHwnd() : nullptr;
      if (!popup || !IsWindowVisible(popup) || !combo->IsDroppedDown() || !waitViewable(popup)) return false;
      EXPECT_TRUE(WaitPainted(popup)) << "the list never painted";
      // The pointer off the rows: none is drawn hovered.
      moveMouse(box.right + S(40), box.top);
      pumpFor(400);
      GetWindowRect(popup, &list);
      return true;
    });
    script.Add([&] {
      if (c.layoutWidth) {
        EXPECT_EQ(box.right - box.left, S(c.layoutWidth));
      }
      EXPECT_GE(combo->GetCount(), 1) << "rows to show";
      const RECT both{std::min(list.left, box.left), box.top, std::max(list.right, box.right), list.bottom};
      EXPECT_TRUE(ScreenMatchesGolden(both, Named(std::string("dropdown_") + WideToUtf8(c.combo)), 0));
      // Light below the last row's text: a black box shows none.
      const unsigned long back = screenPixel(list.left + S(4), list.bottom - S(6));
      EXPECT_TRUE(((back >> 16) & 0xFF) > 0xE0 && ((back >> 8) & 0xFF) > 0xE0 && (back & 0xFF) > 0xE0) << back;
      tapKey(XK_Escape);
      return true;
    });
    script.Add([&] {
      if (combo->IsDroppedDown()) return false;
      dialog->EndDialog(2);
      return true;
    });
    EXPECT_TRUE(script.Run([&] { (Main().*c.open)(); }));
    ASSERT_TRUE(CDlgStack::Instance().IsEmpty());
  }
}

// With one source recorded, the other's row is gone: none of its icons
// (the microphone's green) shows anywhere on the page.
TEST_F(ScaledLooks, AHiddenSourceRowDrawsNothing) {
  Bll().GetOutput().output_device = 1;
  Bll().GetOutput().output_format = 0;
  Bll().GetOutput().output_quality = 320;
  Bll().GetOutput().output_samplerate = 44100;
  Main().RefreshVolumeState(Bll().GetOutput());
  // The speakers' own silence from the key on: a take of none of their
  // audio would end in a tip that waits for an answer.
  ASSERT_TRUE(KeptSystemSoundHeard()) << "the kept system sound brought nothing";
  Click(L"btn_start");
  ASSERT_TRUE(pumpUntil([&] { return Recording() && Page() == 1; }));
  moveMouse(5, 5);
  pumpFor(500);
  const RECT page = ScreenRectOf(L"tab_devInfo");
  int green = 0;
  for (int y = page.top; y < page.bottom; y += 2)
    for (int x = page.left; x < page.right; x += 2) {
      const unsigned long p = screenPixel(x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (g > 150 && g > r + 60 && g > b + 20) ++green;
    }
  EXPECT_EQ(green, 0) << "the microphone row's icons show";
  // Nor the row's mute button at the window's left edge.
  const RECT describe = ScreenRectOf(L"wnd_devDescribe");
  EXPECT_TRUE(ScreenMatchesGolden(RECT{page.left, describe.top - S(60), page.left + S(400), describe.bottom},
                                  Named("rows_speaker_only"), 0));
  ASSERT_TRUE(HeardSourceAudio()) << "the speakers' audio never reached the recording";
  Click(L"btn_stop");
  EXPECT_TRUE(pumpUntil([&] { return !Recording(); }));
}

// The floating window comes up at the screen's scale.
TEST_F(ScaledLooks, TheFloatingWindowAtTheScreensScale) {
  SHostWnd* flow = Main().GetFlowWindow();
  ASSERT_NE(flow, nullptr);
  ShowWindow(flow->GetHwnd(), SW_SHOW);
  // Away from the screen's edges it stays where it is put; below the main
  // window, so that its translucent corners show the bare screen.
  SetWindowPos(flow->GetHwnd(), nullptr, 100, GetSystemMetrics(SM_CYSCREEN) - S(92) - 10, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  moveMouse(5, 5);
  pumpFor(400);
  RECT rc{};
  GetWindowRect(flow->GetHwnd(), &rc);
  EXPECT_EQ(rc.right - rc.left, S(240));
  EXPECT_EQ(rc.bottom - rc.top, S(92));
  EXPECT_EQ(flow->GetScale(), Scale());
  EXPECT_TRUE(ScreenMatchesGolden(rc, Named("scaled_flow_window"), 0));

  // Its right-click menu, at the same scale: three items of 40 pixels.
  const size_t before = viewablePopups().size();
  RECT menu{};
  MenuScript script;
  script.Add([&] {
    const std::vector<RECT> popups = viewablePopups();
    if (popups.size() <= before) return false;
    menu = popups.back();
    // Off the menu: no item is drawn hovered.
    moveMouse(menu.right + S(40), menu.bottom + S(40));
    pumpFor(400);
    return true;
  });
  script.Add([&] {
    EXPECT_GE(menu.bottom - menu.top, S(120));
    EXPECT_LE(menu.bottom - menu.top, S(140));
    EXPECT_TRUE(ScreenMatchesGolden(menu, Named("flow_menu"), 0));
    tapKey(XK_Escape);
    return true;
  });
  EXPECT_TRUE(script.Run([&] {
    moveMouse(rc.left + S(20), rc.top + S(20));
    pumpFor(200);
    clickButton(3);
  }));
}

// The timer-task list's header ends with its last column, "操作": no
// column, nor a sliver of one, past it at any scale.
TEST_F(ScaledLooks, TheTimerTaskListsHeaderEndsWithItsLastColumn) {
  MenuScript script;
  script.Add([&] {
    HWND top = CDlgStack::Instance().Top();
    auto* dialog = top && IsWindowVisible(top) ? dynamic_cast<SDlgBase*>(CSimpleWnd::FromHandle(top)) : nullptr;
    auto* list = dialog ? dynamic_cast<SMCListViewEx*>(dialog->FindDescendantByName(L"lv_task")) : nullptr;
    if (!list || !list->GetHeaderCtrl() || !waitViewable(top)) return false;
    moveMouse(5, 5);
    EXPECT_TRUE(WaitPainted(top)) << "the dialog never painted";
    pumpFor(300);
    SHeaderCtrl* header = list->GetHeaderCtrl();
    const RECT rc = OnScreen(top, header->GetWindowRect());
    EXPECT_EQ(header->GetTotalWidth(), rc.right - rc.left) << "the columns' widths against the header's";
    const RECT last = header->GetColumnRect(header->GetItemCount() - 1);
    EXPECT_EQ(last.right, header->ClientRect().right) << "the last column ends where the header does";
    EXPECT_TRUE(ScreenMatchesGolden(rc, Named("timer_list_header"), 0));
    dialog->EndDialog(2);
    return true;
  });
  EXPECT_TRUE(script.Run([&] { Main().OpenTimerTasks(); }));
  ASSERT_TRUE(CDlgStack::Instance().IsEmpty());
}

// The folder chooser's header and rows grow with their text: each is as
// tall as the layout says at the screen's scale, and the text keeps clear
// of its top and bottom (the header's bottom line, the next row).
TEST_F(ScaledLooks, TheFolderChoosersHeaderAndRowsGrowWithTheirText) {
  const std::string folder = "/tmp/qv-scaled-chooser-" + std::to_string(getpid()) + "-" + std::to_string(Scale());
  std::filesystem::remove_all(folder);
  for (const std::string& dir : {folder, folder + "/录音文件", folder + "/music"})
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << dir;
  CDlgFileSel::RememberFolder(Utf8ToWide(folder).c_str());
  CDlgFileSel picker;
  picker.SetPickFolders();
  MenuScript script;
  script.Add([&] {
    SDlgFileChooser* chooser = picker.GetChooser();
    if (!chooser || !waitViewable(chooser->GetHwnd()) || chooser->GetRows().size() != 2) return false;
    moveMouse(5, 5);
    EXPECT_TRUE(WaitPainted(chooser->GetHwnd())) << "the chooser never painted";
    pumpFor(300);
    HWND host = chooser->GetHwnd();
    SListCtrl* list = chooser->GetList();
    const RECT header = OnScreen(host, list->GetHeaderCtrl()->GetWindowRect());
    const RECT name = OnScreen(host, list->GetItemRect(0, 0));
    EXPECT_EQ(header.bottom - header.top, S(28)) << "the header's height";
    EXPECT_EQ(name.bottom - name.top, S(28)) << "a row's height";
    // "名称" and the first row's name, clear of their edges.
    const RECT title{header.left, header.top, header.left + (header.right - header.left) / 3, header.bottom};
    for (const auto& [what, rc] :
         {std::pair<const char*, RECT>{"the header's text", title}, {"the row's text", name}}) {
      const auto [first, last] = InkRows(rc);
      EXPECT_LE(first, last) << what << " shows";
      EXPECT_GE(first - rc.top, S(4)) << what << ": room above it";
      EXPECT_GE(rc.bottom - 1 - last, S(4)) << what << ": room below it";
    }
    EXPECT_TRUE(
        ScreenMatchesGolden(RECT{header.left, header.top, name.right, name.bottom}, Named("chooser_list_top"), 0));
    PostMessageW(host, WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_TRUE(script.Run([&] { picker.Show(Hwnd()); }));
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(CDlgStack::Instance().IsEmpty());
}

}  // namespace
