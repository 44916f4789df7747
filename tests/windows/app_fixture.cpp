/*
 * Drives the running program through its main window and checks what it shows. Elements are looked
 * up by name, their rectangles are turned into screen points, and mouse and key events go to the X
 * server at those points. The program reacts only while messages are pumped, so the input helpers
 * pump between and after their events. Simple queries about an absent element return a marker such
 * as -1 or an empty list, so the test's own comparison fails instead of crashing. SetUp must have
 * succeeded before the window is used.
 */
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "base/CodePage.h"
#include "control/SButton.h"
#include "control/SComboBox.h"
#include "control/SDropDownWnd.h"
#include "control/STabCtrl.h"
#include "core/SHostWnd.h"
#include "res.mgr/SSkinPool.h"
#include "app_fixture.h"
#include "support/Process.h"
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace ORIEL;

void AppTest::SetUp() {
  ASSERT_TRUE(Win32HasDisplay()) << "the program's tests need an X display";
  program.SetTimerClock(timerClock);
  ASSERT_EQ(program.StartUp(GetModuleHandleW(nullptr)), CQuorvaleApp::kStartRun) << WideToUtf8(program.FailureText());
  ASSERT_TRUE(waitViewable(Hwnd()));
  pumpFor(200);
}

void AppTest::TearDown() {
  // TearDown also runs when SetUp failed, so there may be no main window; after ExitProgram there
  // is nothing left to shut down.
  if (shutDown || !program.MainWindow()) return;
  // A test may have destroyed the window already; ShutDown is still needed then.
  if (IsWindow(Hwnd())) Main().ExitApp();
  program.ShutDown(0);
}

SWindow* AppTest::Element(const wchar_t* name) { return Main().FindDescendantByName(name); }

std::wstring AppTest::TextOf(const wchar_t* name) {
  SWindow* w = Element(name);
  return w ? std::wstring(w->GetText().c_str()) : L"<missing>";
}

std::wstring AppTest::AttrOf(const wchar_t* name, const wchar_t* attr) {
  SWindow* w = Element(name);
  return w ? std::wstring(w->GetAttribute(attr).c_str()) : L"<missing>";
}

bool AppTest::HasSkin(const wchar_t* name, const wchar_t* skin) {
  SWindow* w = Element(name);
  if (!w || !w->GetBkgndSkin()) return false;
  // Compares pointers with the pool's skin for the element's own scale, so the same skin held at
  // another scale does not match.
  return w->GetBkgndSkin() == SSkinPoolMgr::getSingleton().GetSkin(skin, w->GetScale());
}

POINT AppTest::ScreenPoint(const wchar_t* name, int dx, int dy) {
  SWindow* w = Element(name);
  EXPECT_NE(w, nullptr) << "no element " << WideToUtf8(name);
  if (!w) return {0, 0};
  const RECT rc = w->GetWindowRect();
  // A negative offset means the middle, separately for each axis: with left 100 and right 140, dx
  // -1 gives 120 and dx 5 gives 105.
  POINT pt{dx < 0 ? (rc.left + rc.right) / 2 : rc.left + dx, dy < 0 ? (rc.top + rc.bottom) / 2 : rc.top + dy};
  ClientToScreen(Hwnd(), &pt);
  return pt;
}

void AppTest::Click(const wchar_t* name, int dx, int dy) {
  const POINT pt = ScreenPoint(name, dx, dy);
  moveMouse(pt.x, pt.y);
  pumpFor(80);
  clickButton(1);
  pumpFor(250);
}

int AppTest::Page() {
  auto* tab = static_cast<STabCtrl*>(Element(L"tab_devInfo"));
  return tab ? tab->GetCurSel() : -1;
}

int AppTest::Height(const wchar_t* name) {
  SWindow* w = Element(name);
  if (!w) return -1;
  const RECT rc = w->GetWindowRect();
  return rc.bottom - rc.top;
}

std::vector<unsigned long> AppTest::ScreenArea(const wchar_t* name) {
  std::vector<unsigned long> out;
  SWindow* w = Element(name);
  if (!w) return out;
  const RECT rc = w->GetWindowRect();
  POINT tl{rc.left, rc.top};
  ClientToScreen(Hwnd(), &tl);
  Display* d = userDisplay();
  // Reads the root window, so whatever covers the element is in the result too. The rectangle must
  // lie on the screen, or the X server reports an error.
  XImage* image =
      XGetImage(d, DefaultRootWindow(d), tl.x, tl.y, rc.right - rc.left, rc.bottom - rc.top, AllPlanes, ZPixmap);
  if (!image) return out;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) out.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return out;
}

bool AppTest::ChooseInList(const wchar_t* name, const wchar_t* text) {
  auto* combo = dynamic_cast<SComboBox*>(Element(name));
  EXPECT_NE(combo, nullptr) << "no combo box " << WideToUtf8(name);
  if (!combo || !combo->GetListBox()) return false;
  SListBox* list = combo->GetListBox();
  const int index = list->FindString(-1, text);
  EXPECT_GE(index, 0) << "no entry " << WideToUtf8(text);
  if (index < 0) return false;
  Click(name);
  HWND popup = nullptr;
  const bool open = pumpUntil([&] {
    SDropDownWnd* d = combo->GetDropDown();
    // The popup exists only while the list is open, so its handle is fetched anew at each poll.
    popup = d ? d->GetHwnd() : nullptr;
    return popup && IsWindowVisible(popup) && combo->IsDroppedDown();
  });
  EXPECT_TRUE(open) << "the list did not drop down";
  if (!open) return false;
  waitViewable(popup);
  // The entry's row in the open list, as the user sees it; the wheel over
  // the list brings a row below its view into it.
  const RECT listRect = list->GetWindowRect();
  const int height = list->GetItemPixelHeight();
  const int rows = (listRect.bottom - listRect.top) / height;
  // Button 5 is the wheel turned down. With 10 full rows and entry 12, it turns until the first
  // visible row is at least 3. The limit of 50 turns ends the loop if the list stops scrolling.
  for (int turn = 0; turn < 50 && index - list->GetFirstVisibleIndex() >= rows; ++turn) {
    POINT over{listRect.left + 20, listRect.top + height / 2};
    ClientToScreen(popup, &over);
    moveMouse(over.x, over.y);
    clickButton(5);
    pumpFor(60);
  }
  // The row's middle where the list itself finds it: the view may stand
  // between two rows, and a frame may surround the rows.
  int top = -1, bottom = -1;
  // Takes the first and last y that hit the entry: 40 to 59 gives a click at 49.
  for (int y = listRect.top; y < listRect.bottom; ++y)
    if (list->HitTest(POINT{listRect.left + 20, y}) == index) {
      if (top < 0) top = y;
      bottom = y;
    }
  EXPECT_GE(top, 0) << "the entry is outside the list's view";
  POINT pt{listRect.left + 20, (top + bottom) / 2};
  ClientToScreen(popup, &pt);
  moveMouse(pt.x, pt.y);
  pumpFor(80);
  clickButton(1);
  const bool closed = pumpUntil([&] { return combo->GetDropDown() == nullptr && !combo->IsDroppedDown(); });
  EXPECT_TRUE(closed) << "the list stayed open";
  pumpFor(100);
  // A list can close without taking the entry, so the selection is checked as well.
  return closed && combo->GetCurSel() == index;
}

void AppTest::Drag(POINT from, POINT to) {
  moveMouse(from.x, from.y);
  pumpFor(80);
  Display* d = userDisplay();
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  // Xlib buffers requests; without the flush the press might not reach the server before the
  // pointer moves.
  XFlush(d);
  pumpFor(80);
  for (int i = 1; i <= 8; ++i) {
    // Multiplying before dividing makes the eighth step land exactly on `to`: from 0 to 100 the
    // steps are 12, 25, 37 and so on to 100.
    moveMouse(from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8);
    pumpFor(30);
  }
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
  pumpFor(250);
}

void AppTest::CtrlKey(KeySym key) {
  pressKey(XK_Control_L);
  tapKey(key);
  releaseKey(XK_Control_L);
  pumpFor(300);
}

std::vector<std::string> AppTest::OutputFiles(const std::string& extension) {
  std::vector<std::string> files;
  const std::string folder = WideToUtf8(Bll().GetOutput().output_dir);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().extension() == extension) files.push_back(e.path().string());
  // Sorted by path, so the newest is last only when the file names sort by time.
  std::sort(files.begin(), files.end());
  return files;
}

void AppTest::RecordInto(const std::string& folder) {
  // Does nothing until the program has started, so call it after SetUp.
  if (program.MainWindow()) Bll().GetOutput().output_dir = Utf8ToWide(std::string(getenv("HOME")) + "/录音/" + folder);
}

void AppTest::ExitProgram() {
  // Both are cleared before the close is posted, so that it ends the program. The message is
  // posted, not sent, so RunLoop handles it and returns the exit code.
  Bll().GetMoreSetting().common_show_closetip = 0;
  Bll().GetMoreSetting().common_close_hide = 0;
  PostMessageW(Hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(RunLoop(), 0);
  program.ShutDown(0);
  shutDown = true;
}

bool WaitPainted(HWND hwnd) {
  auto* host = dynamic_cast<ORIEL::SHostWnd*>(CSimpleWnd::FromHandle(hwnd));
  if (!host) return false;
  return pumpUntil(
      [host, hwnd] {
        RECT pending;
        // One paint is not enough: both the window and its paint window must also have no area
        // waiting to be redrawn.
        return host->GetPaintCount() > 0 && !GetUpdateRect(hwnd, &pending, FALSE) &&
               !GetUpdateRect(host->GetPaintWindow(), &pending, FALSE);
      },
      20000);
}

void MakeTone(const std::string& path, double seconds, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi"};
  args.insert(args.end(), {"-i", "sine=f=440:r=8000", "-t", std::to_string(seconds), "-ac", "1"});
  // ffmpeg applies options to the file that follows them, so `extra` has to stand before the
  // output path.
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(path);
  const test_support::Result made = test_support::Run(args);
  EXPECT_TRUE(made.Succeeded()) << path << ": " << made.Explain();
}

std::string RunCommand(const std::vector<std::string>& args, int* status) {
  test_support::Command command;
  command.args = args;
  command.err = test_support::Stream::ToOutput();
  const test_support::Result result = test_support::Run(command);
  if (status) *status = result.ExitCode();
  // A command that never started has printed nothing, so its error text is returned instead.
  return result.started ? result.out : result.err;
}
