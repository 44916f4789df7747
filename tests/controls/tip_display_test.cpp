// The tip dialog on the X server with the program's bundle and global look:
// its sizes for each kind of content, where its buttons stand, the codes
// each way of ending it gives (real clicks and keys), a line too long for
// the screen wrapping inside it, its picture at 100 % and its growth with
// the screen's DPI, set before it opens and while it is open. A tip after
// one a click ended still takes the keys, with none of its lines focused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "support/oriel/TestHost.h"
#include "support/oriel/OrielAppTest.h"
#include "support/controls/program_look.h"
#include "control/SScrollView.h"
#include "controls/SDlgTip.h"
#include "core/SWndTextMeasure.h"
#include "support/display/display_helper.h"
#include "support/XClient.h"
// After gtest: Xlib's macros would clash with its names.
#include <X11/keysym.h>
#include <X11/Xutil.h>

namespace {

using Tip = TestHostT<SDlgTip>;
constexpr UINT kInspect = WM_APP + 7;

RECT ScreenRect(HWND hwnd) {
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  return rc;
}

class TipDisplay : public OrielAppTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    OrielAppTest::SetUp();
    ASSERT_TRUE(LoadProgramLook(*app, BundleProvider(), global_));
    main_ = std::make_unique<TestHost>();
    ASSERT_TRUE(MakeHost(*main_, "<ORIEL width='500' height='400'><root colorBkgnd='#e0e0e0'/></ORIEL>", 300, 200));
    ShowWindow(main_->GetHwnd(), SW_SHOW);
    ASSERT_TRUE(waitViewable(main_->GetHwnd()));
    CDlgStack::Instance().RegisterWindow(main_->GetHwnd());
    moveMouse(5, 5);
  }
  void TearDown() override {
    if (main_) {
      CDlgStack::Instance().UnregisterWindow(main_->GetHwnd());
      main_->DestroyHostWindow();
    }
    main_.reset();
    DropProgramLook(global_);
    SLayoutSize::SetDefaultUnit(L"px");
    OrielAppTest::TearDown();
  }
  // Runs the tip; once it shows, `inspect` looks and `act` ends it.
  INT_PTR Run(Tip& tip, const std::function<void(Tip&)>& inspect, const std::function<void(Tip&)>& act) {
    tip.before = [&tip, inspect, act](UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      if (msg == WM_SHOWWINDOW && wParam) PostMessageW(tip.GetHwnd(), kInspect, 0, 0);
      if (msg != kInspect) return std::nullopt;
      EXPECT_TRUE(waitViewable(tip.GetHwnd()));
      pumpFor(150);
      if (inspect) inspect(tip);
      if (act) act(tip);
      return 0;
    };
    return tip.DoModal(CDlgStack::Instance().Top());
  }
  static SWindow* Child(Tip& tip, const wchar_t* name) { return tip.FindDescendantByName(SStringW(name)); }
  // A child's rectangle on the screen.
  static RECT OnScreen(Tip& tip, SWindow* child) {
    RECT rc = child->GetWindowRect();
    POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    ClientToScreen(tip.GetHwnd(), &tl);
    ClientToScreen(tip.GetHwnd(), &br);
    return RECT{tl.x, tl.y, br.x, br.y};
  }
  static void Click(Tip& tip, const wchar_t* name) {
    SWindow* child = Child(tip, name);
    ASSERT_NE(child, nullptr);
    const RECT rc = OnScreen(tip, child);
    moveMouse((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    pumpFor(80);
    clickButton(1);
  }
  // Keys go to the tip, as a window manager gives a new dialog the focus.
  static void Key(Tip& tip, KeySym key) {
    XSetInputFocus(userDisplay(), Win32XWindowOf(tip.GetHwnd()), RevertToParent, CurrentTime);
    XSync(userDisplay(), False);
    pumpFor(100);
    tapKey(key);
  }
  // What a window manager sends when its close button is pressed.
  static void ManagerClose(Tip& tip) {
    Display* d = userDisplay();
    const ::Window xid = Win32XWindowOf(tip.GetHwnd());
    test_support::SendClientMessage(d, xid, xid, "WM_PROTOCOLS",
                                    {static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False)), CurrentTime});
    XSync(d, False);
  }
  // Sets Xft.dpi and waits until the windows follow.
  void SetDpi(RootResources& resources, int dpi) {
    RootResources::write(resources.withDpi(dpi == 96 ? 0 : dpi));
    ASSERT_TRUE(pumpUntil([&] { return GetDpiForWindow(main_->GetHwnd()) == static_cast<UINT>(dpi); }));
  }
  // The screen's pixels of `rc` as a render target.
  IRenderTarget* ScreenCopy(const RECT& rc) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    IRenderTarget* rt = NewTarget(w, h);
    XImage* image =
        XGetImage(userDisplay(), DefaultRootWindow(userDisplay()), rc.left, rc.top, w, h, AllPlanes, ZPixmap);
    if (!image) return rt;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
        const RECT one{x, y, x + 1, y + 1};
        rt->ClearRect(&one, 0xFF000000 | ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF));
      }
    XDestroyImage(image);
    return rt;
  }
  static int ColourDistance(unsigned long a, unsigned long b) {
    int d = 0;
    for (int shift : {0, 8, 16})
      d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return d;
  }
  SGlobalUiResources global_;
  std::unique_ptr<TestHost> main_;
};

SIZE SizeOf(Tip& tip) {
  const RECT rc = ScreenRect(tip.GetHwnd());
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

TEST_F(TipDisplay, TitleAndTheLayoutsOwnSizeWithoutLines) {
  Tip tip(SStringW(L"提示"), SStringW(L""), SStringW(L""), SStringW(L""), SStringW(L"确定"), SStringW(L"取消"));
  EXPECT_TRUE(tip.GetLines().empty()) << "empty lines are dropped";
  SIZE size{};
  std::wstring title;
  SStringW shown;
  const INT_PTR code = Run(
      tip,
      [&](Tip& t) {
        size = SizeOf(t);
        wchar_t text[64] = {};
        GetWindowTextW(t.GetHwnd(), text, 63);
        title = text;
        shown = Child(t, L"title_name")->GetText();
        EXPECT_TRUE(t.IsLayoutDone());
        EXPECT_FALSE(IsWindowEnabled(main_->GetHwnd()));
      },
      [&](Tip& t) { Click(t, L"btn_close"); });
  EXPECT_EQ(code, SDlgTip::kClose);
  EXPECT_EQ(title, L"提示");
  EXPECT_EQ(shown, SStringW(L"提示"));
  EXPECT_EQ(size.cx, 340);
  EXPECT_EQ(size.cy, 164);
  EXPECT_TRUE(IsWindowEnabled(main_->GetHwnd()));
  EXPECT_TRUE(CDlgStack::Instance().IsEmpty());
}

// Each row: the content, the size it gives and a way to end it.
TEST_F(TipDisplay, SizesFollowTheContentAndEachWayOutHasItsCode) {
  // A line between 260 and 340 pixels wide in the lines' font.
  SStringW wide;
  {
    // A text control in the lines' font.
    auto* edit = dynamic_cast<SWindow*>(app->NewWindowByClass(L"edit"));
    ASSERT_NE(edit, nullptr);
    edit->ApplyAttribute(SStringW(L"font"), SStringW(L"size:14"), TRUE);
    while (MeasureTextSize(edit, wide, false).cx <= 290) wide += L"录";
    EXPECT_LE(MeasureTextSize(edit, wide, false).cx, 340);
    edit->Release();
  }
  const struct {
    const char* what;
    std::vector<const wchar_t*> lines;
    const wchar_t* icon;
    int cx, cy;
    std::function<void(Tip&)> act;
    INT_PTR code;
  } rows[] = {
      {"one line, OK clicked", {L"录音已保存"}, L"", 340, 188, [this](Tip& t) { Click(t, L"btn_ok"); }, 1},
      {"two lines and an icon, No clicked",
       {L"第一行", L"第二行比第一行长一些"},
       L"skin.icon.success",
       340,
       277,
       [this](Tip& t) { Click(t, L"btn_no"); },
       2},
      {"a wide line, Enter", {wide.c_str()}, L"", 430, 188, [](Tip& t) { Key(t, XK_Return); }, 1},
      {"Esc", {L"x"}, L"", 340, 188, [](Tip& t) { Key(t, XK_Escape); }, 8},
      {"n", {L"x"}, L"", 340, 188, [](Tip& t) { Key(t, XK_n); }, 2},
      {"window manager's close", {L"x"}, L"", 340, 188, [](Tip& t) { ManagerClose(t); }, 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Tip tip(SStringW(L"提示"), SStringW(L"确定"), SStringW(L"取消"));
    for (const wchar_t* line : r.lines) tip.AddText(SStringW(line));
    tip.SetIconSkin(SStringW(r.icon));
    SIZE size{};
    std::vector<LONG> lefts, widths;
    const INT_PTR code = Run(
        tip,
        [&](Tip& t) {
          size = SizeOf(t);
          for (SWindow* c = Child(t, L"wnd_tip")->GetRelative(GSW_FIRSTCHILD); c; c = c->GetRelative(GSW_NEXTSIBLING)) {
            lefts.push_back(c->GetWindowRect().left);
            widths.push_back(c->GetWindowRect().right - c->GetWindowRect().left);
          }
        },
        r.act);
    EXPECT_EQ(code, r.code) << r.what;
    EXPECT_EQ(size.cx, r.cx) << r.what;
    EXPECT_EQ(size.cy, r.cy) << r.what;
    ASSERT_EQ(lefts.size(), r.lines.size()) << r.what;
    if (r.lines.size() == 2) {
      EXPECT_EQ(lefts[0], lefts[1]) << "two lines are left-aligned";
      EXPECT_NE(widths[0], widths[1]);
    }
  }
}

// A tip opened right after one that a click ended is the active window and
// has the server's focus by itself; none of its lines takes the keyboard
// (its default button may), so Enter and Esc reach the buttons' keys.
TEST_F(TipDisplay, ATipAfterOneEndedByAClickTakesTheKeysWithNoLineFocused) {
  for (const auto& [key, expected] : {std::pair{XK_Return, INT_PTR{1}}, std::pair{XK_Escape, INT_PTR{8}}}) {
    Tip clicked(SStringW(L"提示"), SStringW(L"确定"), SStringW(L"取消"));
    clicked.AddText(SStringW(L"第一个"));
    ASSERT_EQ(Run(clicked, nullptr, [this](Tip& t) { Click(t, L"btn_ok"); }), 1);
    Tip tip(SStringW(L"提示"), SStringW(L"确定"), SStringW(L"取消"));
    tip.AddText(SStringW(L"录音已保存"));
    bool active = false, serverFocus = false;
    SWND focused = 1, okButton = 0;
    const INT_PTR code = Run(
        tip,
        [&](Tip& t) {
          serverFocus = pumpUntil([&] { return hasInputFocus(t.GetHwnd()); });
          active = GetActiveWindow() == t.GetHwnd();
          focused = t.GetFocusWindow();
          if (SWindow* ok = t.FindDescendantByName(L"btn_ok")) okButton = ok->GetHandle();
        },
        [key = key](Tip&) { tapKey(key); });
    EXPECT_EQ(code, expected);
    EXPECT_TRUE(serverFocus);
    EXPECT_TRUE(active);
    // The keyboard starts on the default button, in the Tab order, or on
    // nothing; never on a text line.
    EXPECT_TRUE(focused == 0 || focused == okButton) << "a text line took the keyboard";
  }
}

// Run again after a line is added, the layout starts over: one line more,
// not the old lines twice.
TEST_F(TipDisplay, LayingOutAgainStartsOver) {
  Tip tip(SStringW(L"提示"), SStringW(L"第一行"), SStringW(L"第二行"), SStringW(L""), SStringW(L"确定"), SStringW(L""));
  SIZE first{}, again{};
  int controls = 0;
  Run(
      tip,
      [&](Tip& t) {
        first = SizeOf(t);
        t.AddText(SStringW(L"第三行"));
        t.CalcLayout();
        again = SizeOf(t);
        for (SWindow* c = Child(t, L"wnd_tip")->GetRelative(GSW_FIRSTCHILD); c; c = c->GetRelative(GSW_NEXTSIBLING))
          ++controls;
      },
      [this](Tip& t) { Click(t, L"btn_ok"); });
  EXPECT_EQ(first.cy, 164 + 2 * 24);
  EXPECT_EQ(again.cy, 164 + 3 * 24);
  EXPECT_EQ(again.cx, first.cx);
  EXPECT_EQ(controls, 3);
}

// Laid out again while scaled (a line added to a tip that is up), the
// dialog keeps its scale: the same size as a tip made with all its lines.
TEST_F(TipDisplay, LayingOutAgainWhileScaledKeepsTheScale) {
  RootResources resources;
  SetDpi(resources, 144);
  Tip tip(SStringW(L"提示"), SStringW(L"第一行"), SStringW(L"第二行"), SStringW(L""), SStringW(L"确定"), SStringW(L""));
  SIZE first{}, again{};
  RECT rc{}, ok{};
  Run(
      tip,
      [&](Tip& t) {
        first = SizeOf(t);
        t.AddText(SStringW(L"第三行：录音已保存到 /home/user/kept-recordings/2024-03-05__14-07-09-0042.mp3"));
        t.CalcLayout();
        pumpFor(150);
        again = SizeOf(t);
        rc = ScreenRect(t.GetHwnd());
        ok = OnScreen(t, Child(t, L"btn_ok"));
      },
      [](Tip& t) { Key(t, XK_Escape); });
  Tip whole(SStringW(L"提示"), SStringW(L"第一行"), SStringW(L"第二行"), SStringW(L""), SStringW(L"确定"),
            SStringW(L""));
  whole.AddText(SStringW(L"第三行：录音已保存到 /home/user/kept-recordings/2024-03-05__14-07-09-0042.mp3"));
  SIZE expected{};
  Run(
      whole, [&](Tip& t) { expected = SizeOf(t); }, [](Tip& t) { Key(t, XK_Escape); });
  SetDpi(resources, 96);
  EXPECT_EQ(first.cy, (164 + 2 * 24) * 150 / 100);
  // Text measured at 150 % is not quite 1.5 times its width at 100 %: a
  // pixel or two either way.
  EXPECT_NEAR(again.cx, expected.cx, 3);
  EXPECT_EQ(again.cy, expected.cy);
  // OK keeps its scaled place at the row's right end.
  EXPECT_EQ(ok.right, rc.right - (10 + 30) * 150 / 100);
}

TEST_F(TipDisplay, WithoutNoOkStandsAtTheRightAndClosableOffHidesClose) {
  Tip tip(SStringW(L"提示"), SStringW(L"只有一个按钮"), SStringW(L""), SStringW(L""), SStringW(L"知道了"),
          SStringW(L""));
  tip.closable = false;
  RECT ok{}, no{};
  bool closeShown = true, noShown = true;
  SIZE okText{};
  const INT_PTR code = Run(
      tip,
      [&](Tip& t) {
        ok = Child(t, L"btn_ok")->GetWindowRect();
        no = Child(t, L"btn_no")->GetWindowRect();
        noShown = no.right > no.left;
        closeShown = Child(t, L"btn_close")->IsVisible(TRUE) != FALSE;
        okText = MeasureTextSize(Child(t, L"btn_ok"), SStringW(L"知道了"), false);
      },
      [this](Tip& t) { Click(t, L"btn_ok"); });
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(noShown) << "an empty No takes no room";
  EXPECT_FALSE(closeShown);
  // The row's right padding (30) inside the root's (10).
  EXPECT_EQ(ok.right, 340 - 10 - 30);
  EXPECT_EQ(ok.right - ok.left, okText.cx + 36);
  EXPECT_EQ(ok.bottom - ok.top, okText.cy + 8);
}

TEST_F(TipDisplay, ALineWiderThanTheScreenWrapsInsideIt) {
  std::wstring text;
  for (int i = 0; i < 300; ++i) text += L"录音 ";
  Tip tip(SStringW(L"提示"), SStringW(text.c_str()), SStringW(L""), SStringW(L""), SStringW(L"确定"), SStringW(L""));
  RECT rc{};
  int rows = 0;
  const INT_PTR code = Run(
      tip,
      [&](Tip& t) {
        rc = ScreenRect(t.GetHwnd());
        SWindow* line = Child(t, L"wnd_tip")->GetRelative(GSW_FIRSTCHILD);
        ASSERT_NE(line, nullptr);
        const SStringW wrapped = line->GetText();
        rows = 1;
        for (int i = 0; i < wrapped.GetLength(); ++i) rows += wrapped[i] == L'\n';
        // Every piece fits the text room of the capped width.
        int start = 0;
        for (int i = 0; i <= wrapped.GetLength(); ++i) {
          if (i < wrapped.GetLength() && wrapped[i] != L'\n') continue;
          EXPECT_LE(MeasureTextSize(line, wrapped.Mid(start, i - start), false).cx, rc.right - rc.left - 80);
          start = i + 1;
        }
      },
      [](Tip& t) { Key(t, XK_Return); });
  EXPECT_EQ(code, 1);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(main_->GetHwnd(), MONITOR_DEFAULTTONEAREST), &info);
  EXPECT_EQ(rc.right - rc.left, info.rcWork.right - info.rcWork.left - 40);
  EXPECT_GE(rc.left, info.rcWork.left);
  EXPECT_LE(rc.right, info.rcWork.right);
  EXPECT_GE(rows, 3);
  EXPECT_EQ(rc.bottom - rc.top, 164 + 24 * rows);
}

// More lines than the screen holds: the tip stays inside the work area,
// the lines scroll between the title and the buttons (the last one reached
// by scrolling), and OK stands on the screen and ends the tip.
TEST_F(TipDisplay, MoreLinesThanTheScreenHoldsScrollAndTheButtonsStayOnIt) {
  Tip tip(SStringW(L"提示"), SStringW(L"确定"), SStringW(L"取消"));
  constexpr int kLines = 60;
  for (int i = 1; i <= kLines; ++i) {
    SStringW line;
    line.Format(L"输出目录中的文件名被他人取走，录音已保存到：/home/user/kept-recordings/part-%d.mp3", i);
    tip.AddText(line);
  }
  RECT rc{}, ok{}, view{}, lastBefore{}, lastAfter{};
  bool scrolls = false, bar = false;
  int wheeled = 0;
  const INT_PTR code = Run(
      tip,
      [&](Tip& t) {
        rc = ScreenRect(t.GetHwnd());
        ok = OnScreen(t, Child(t, L"btn_ok"));
        scrolls = t.LinesScroll();
        ASSERT_NE(Child(t, L"wnd_tip"), nullptr);
        SWindow* found = Child(t, L"wnd_tip")->GetParent();
        ASSERT_NE(found, nullptr);
        ASSERT_TRUE(found->IsClass(SScrollView::GetClassName()));
        auto* lines = static_cast<SScrollView*>(found);
        bar = lines->HasScrollBar(true);
        view = OnScreen(t, lines);
        SWindow* last = Child(t, L"wnd_tip")->GetRelative(GSW_LASTCHILD);
        ASSERT_NE(last, nullptr);
        lastBefore = OnScreen(t, last);
        // The wheel turned over a line scrolls the lines.
        const RECT first = OnScreen(t, Child(t, L"wnd_tip")->GetRelative(GSW_FIRSTCHILD));
        moveMouse((first.left + first.right) / 2, (first.top + first.bottom) / 2);
        pumpFor(80);
        for (int i = 0; i < 3; ++i) clickButton(5);
        pumpUntil([&] { return lines->GetViewOrigin().y > 0; }, 3000);
        wheeled = lines->GetViewOrigin().y;
        lines->HandleScrollCode(true, SB_BOTTOM, 0);
        pumpFor(100);
        lastAfter = OnScreen(t, last);
      },
      [this](Tip& t) {
        // Off the screen it cannot be clicked: Esc ends the tip then.
        const RECT button = OnScreen(t, Child(t, L"btn_ok"));
        if (button.bottom <= HeightOfScreen(DefaultScreenOfDisplay(userDisplay()))) Click(t, L"btn_ok");
        else Key(t, XK_Escape);
      });
  EXPECT_EQ(code, 1) << "OK did not end the tip";
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(main_->GetHwnd(), MONITOR_DEFAULTTONEAREST), &info);
  EXPECT_GE(rc.top, info.rcWork.top);
  EXPECT_LE(rc.bottom, info.rcWork.bottom);
  EXPECT_LE(rc.bottom - rc.top, info.rcWork.bottom - info.rcWork.top - 40);
  EXPECT_TRUE(scrolls);
  EXPECT_TRUE(bar) << "the lines have no scroll bar";
  EXPECT_GT(wheeled, 0) << "the wheel over a line did not scroll the lines";
  // OK inside the tip, below the lines.
  EXPECT_GE(ok.top, view.bottom);
  EXPECT_LE(ok.bottom, rc.bottom);
  EXPECT_GT(ok.right - ok.left, 20);
  EXPECT_GE(lastBefore.top, view.bottom) << "the last line shows before any scrolling";
  EXPECT_GE(lastAfter.top, view.top);
  EXPECT_LE(lastAfter.bottom, view.bottom) << "scrolled to the end, the last line is not in sight";
}

TEST_F(TipDisplay, PictureAtOneHundredPercent) {
  Tip tip(SStringW(L"提示"), SStringW(L"录音已保存到文件夹"), SStringW(L""), SStringW(L"skin.icon.success"),
          SStringW(L"确定"), SStringW(L"取消"));
  IRenderTarget* shot = nullptr;
  Run(
      tip,
      [&](Tip& t) {
        pumpFor(200);
        shot = ScreenCopy(ScreenRect(t.GetHwnd()));
      },
      [](Tip& t) { Key(t, XK_Escape); });
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(TargetMatchesGolden(shot, "tip_dialog_100"));
}

// At 150 and 200 % the whole dialog scales: its size, and its buttons drawn
// at their scaled places in the accent colour.
TEST_F(TipDisplay, ScalesWithTheScreensDpi) {
  RootResources resources;
  for (const auto& [dpi, scale] : {std::pair{144, 150}, std::pair{192, 200}}) {
    SetDpi(resources, dpi);
    Tip tip(SStringW(L"提示"), SStringW(L"录音已保存"), SStringW(L""), SStringW(L""), SStringW(L"确定"),
            SStringW(L"取消"));
    SIZE size{};
    RECT ok{};
    unsigned long okPixel = 0, corner = 0;
    Run(
        tip,
        [&](Tip& t) {
          size = SizeOf(t);
          ok = OnScreen(t, Child(t, L"btn_ok"));
          okPixel = screenPixel(ok.left + 3 * scale / 100, (ok.top + ok.bottom) / 2);
          const RECT rc = ScreenRect(t.GetHwnd());
          corner = screenPixel(rc.left + (rc.right - rc.left) / 2, rc.bottom - 15 * scale / 100);
        },
        [](Tip& t) { Key(t, XK_Escape); });
    EXPECT_EQ(size.cx, 340 * scale / 100) << dpi;
    EXPECT_EQ(size.cy, 188 * scale / 100) << dpi;
    EXPECT_LE(ColourDistance(okPixel, 0xDD2421), 40) << std::hex << okPixel << " at " << std::dec << dpi;
    EXPECT_LE(ColourDistance(corner, 0xFFFFFF), 8) << std::hex << corner << " at " << std::dec << dpi;
    // The button's height grows with the text it holds.
    EXPECT_GE(ok.bottom - ok.top, 25 * scale / 100 - 2) << dpi;
  }
  SetDpi(resources, 96);
}

TEST_F(TipDisplay, ADpiChangeWhileOpenGrowsTheTip) {
  RootResources resources;
  Tip tip(SStringW(L"提示"), SStringW(L"录音已保存"), SStringW(L""), SStringW(L""), SStringW(L"确定"), SStringW(L""));
  RECT before{}, after{};
  Run(
      tip,
      [&](Tip& t) {
        before = ScreenRect(t.GetHwnd());
        RootResources::write(resources.withDpi(144));
        pumpUntil([&] {
          after = ScreenRect(t.GetHwnd());
          return after.right - after.left != before.right - before.left;
        });
      },
      [](Tip& t) { Key(t, XK_Escape); });
  EXPECT_EQ(before.right - before.left, 340);
  EXPECT_EQ(before.bottom - before.top, 188);
  EXPECT_EQ(after.right - after.left, 510);
  EXPECT_EQ(after.bottom - after.top, 282);
  EXPECT_EQ(after.left, before.left) << "it grows from its top-left";
  EXPECT_EQ(after.top, before.top);
  SetDpi(resources, 96);
}

}  // namespace
