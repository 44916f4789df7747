// The program from the keyboard alone, under a window manager with real X
// keys and wheel: Tab reaches every button of the main window and of the
// dialogs its keys open, each shown focused; the arrows choose in a radio
// group as a click does; the list of recordings takes the keys and the
// wheel as it opens. And the row actions that used to end in silence.
#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "base/CodePage.h"
#include "base/PathHelpers.h"
#include "control/SListView.h"
#include "control/SSliderBar.h"
#include "controls/CDlgStack.h"
#include "controls/SDlgTip.h"
#include "core/SWindowMgr.h"
#include "core/SWndTextMeasure.h"
#include "desktop_session.h"
#include "logic/DataFiles.h"
#include "modal_script.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/display/popup_levels.h"
#include "windows/CAdpaterFilelist.h"
#include "windows/SDlgFilelist.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace ORIEL;
namespace fs = std::filesystem;

namespace {

SWindow* Lookup(SWND handle) { return handle ? SWindowMgr::getSingleton().LookupWindow(handle) : nullptr; }
SWindow* Focused(SHostWnd& host) { return Lookup(host.GetFocusManager().GetFocusedHwnd()); }

std::string NameOf(SWindow* w) {
  if (!w) return "<none>";
  const std::string name = WideToUtf8(std::wstring(w->GetName().c_str()));
  return (name.empty() ? "<unnamed>" : name) + " (" + WideToUtf8(w->GetObjectClass()) + ")";
}

// The title of the X window holding the keyboard (for failure messages).
std::string KeyboardHolder() {
  Display* d = userDisplay();
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  std::string out = "window " + std::to_string(focus);
  // The window or the nearest ancestor with a title.
  for (::Window w = focus; w > 1;) {
    XTextProperty text{};
    if (XGetTextProperty(d, w, &text, XInternAtom(d, "_NET_WM_NAME", False)) && text.value && text.nitems) {
      out += " \"" + std::string(reinterpret_cast<char*>(text.value), text.nitems) + "\"";
      XFree(text.value);
      break;
    }
    if (text.value) XFree(text.value);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) break;
    if (children) XFree(children);
    w = parent == root ? 0 : parent;
  }
  return out;
}

// The screen's pixels under a window of the host's tree.
std::vector<unsigned long> Pixels(SHostWnd& host, SWindow* w) {
  std::vector<unsigned long> out;
  const RECT rc = w->GetWindowRect();
  POINT tl{rc.left, rc.top};
  ClientToScreen(host.GetHwnd(), &tl);
  Display* d = userDisplay();
  XSync(d, False);
  XImage* image =
      XGetImage(d, DefaultRootWindow(d), tl.x, tl.y, rc.right - rc.left, rc.bottom - rc.top, AllPlanes, ZPixmap);
  if (!image) return out;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) out.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return out;
}

// Walks a window by Tab alone, one step per call (from a timer, inside
// whatever loop runs): which windows took the focus, and whether each
// looked different focused than after the focus moved on. Done when the
// focus comes back to the first window it reached.
class TabWalk {
 public:
  bool Step(SHostWnd& host) {
    if (!IsWindowVisible(host.GetHwnd()) || !hasInputFocus(host.GetHwnd())) return false;
    SWindow* now = Focused(host);
    switch (phase_) {
      case kTab:
        tapKey(XK_Tab);
        phase_ = kMoved;
        return false;
      case kMoved:
        if (!now || now->GetHandle() == last_) return false;  // the key is not handled yet
        phase_ = kPainted;
        return false;
      case kPainted: {
        // A tick later both have painted: the one left and the one reached.
        if (SWindow* left = Lookup(last_)) shown[last_] = Pixels(host, left) != focusedPixels_;
        const SWND handle = now->GetHandle();
        if (!order.empty() && handle == order.front()) return true;
        if (reached.count(handle)) {
          ADD_FAILURE() << NameOf(now) << " came round again before the first window";
          return true;
        }
        order.push_back(handle);
        reached.insert(handle);
        names[handle] = NameOf(now);
        focusedPixels_ = Pixels(host, now);
        last_ = handle;
        phase_ = kTab;
        return false;
      }
    }
    return false;
  }

  std::vector<SWND> order;
  std::set<SWND> reached;
  std::map<SWND, bool> shown;
  std::map<SWND, std::string> names;

 private:
  enum { kTab, kMoved, kPainted } phase_ = kTab;
  SWND last_ = 0;
  std::vector<unsigned long> focusedPixels_;
};

bool IsControl(SWindow* w) {
  return w->IsClass(L"button") || w->IsClass(L"check") || w->IsClass(L"radio") || w->IsClass(L"combobox");
}

// Every button, check box, radio group and combo box a mouse can use in the
// host was reached, and each but the combo boxes showed its focus.
void ExpectEveryControlReached(SHostWnd& host, const TabWalk& walk, const std::string& window) {
  std::vector<SWindow*> pending{&host};
  while (!pending.empty()) {
    SWindow* w = pending.back();
    pending.pop_back();
    for (SWindow* c = w->GetRelative(GSW_FIRSTCHILD); c; c = c->GetRelative(GSW_NEXTSIBLING)) pending.push_back(c);
    if (w == &host || !IsControl(w) || !w->IsVisible(TRUE) || w->IsDisabled(TRUE)) continue;
    const RECT rc = w->GetWindowRect();
    if (rc.right <= rc.left || rc.bottom <= rc.top) continue;
    SWND stop = w->GetHandle();
    if (w->IsGroupMember()) {
      // One stop per group: any member reached stands for the group.
      for (SWindow* m = w->GetParent()->GetRelative(GSW_FIRSTCHILD); m; m = m->GetRelative(GSW_NEXTSIBLING))
        if (m->IsGroupMember() && walk.reached.count(m->GetHandle())) stop = m->GetHandle();
    }
    SCOPED_TRACE(window + ": " + NameOf(w));
    EXPECT_TRUE(walk.reached.count(stop)) << "never reached by Tab";
    if (walk.reached.count(stop) && !w->IsClass(L"combobox")) {
      auto it = walk.shown.find(stop);
      EXPECT_TRUE(it != walk.shown.end() && it->second) << "no focus shown";
    }
  }
}

class KeyboardReach : public AppTest {
 protected:
  void SetUp() override {
    desktop = std::make_unique<ScopedDesktop>(false);
    ASSERT_TRUE(desktop->running()) << "openbox runs";
    work = std::string(getenv("HOME")) + "/keys/";
    fs::remove_all(work);
    fs::create_directories(work);
    fs::remove(WideToUtf8(GetFileListDbPath()));  // each test starts with no recordings listed
    AppTest::SetUp();
    ParkPointer();
    ASSERT_TRUE(pumpUntil([&] { return hasInputFocus(Hwnd()); }, 8000)) << "the main window has the keys";
  }
  void TearDown() override {
    CDlgStack::Instance().RecallAll();
    AppTest::TearDown();
    desktop.reset();
  }
  // The pointer in the screen's bottom-left corner: over none of the
  // program's windows (no hover changes a button's looks) and clear of the
  // floating window, which docks at the top.
  static void ParkPointer() {
    Display* d = userDisplay();
    moveMouse(1, DisplayHeight(d, DefaultScreen(d)) - 2);
  }
  CAdpaterFilelist& Adapter() { return CAdpaterFilelist::Instance(); }
  std::vector<std::wstring> Records() {
    std::vector<std::wstring> paths;
    for (const CRecordFileInfo& r : Bll().GetStore().m_records) paths.emplace_back(r.FilePath.c_str());
    return paths;
  }
  SDlgFilelist& List() { return *Main().GetFileListWindow(); }
  // `count` recordings listed, copies of one short file.
  void ListRecordings(int count) {
    const std::string first = work + "rec-000.mp3";
    MakeTone(first, 0.5);
    for (int i = 0; i < count; ++i) {
      char name[32];
      snprintf(name, sizeof name, "rec-%03d.mp3", i);
      if (i) fs::copy_file(first, work + name);
      ASSERT_TRUE(Adapter().AddRecord(Utf8ToWide(work + name)));
    }
  }
  // Tabs in the main window until `name` has the focus.
  bool TabTo(const wchar_t* name) {
    SWindow* target = Element(name);
    if (!pumpUntil([&] { return hasInputFocus(Hwnd()); }, 8000)) return false;
    for (int i = 0; i < 60 && target; ++i) {
      if (Focused(Main()) == target) return true;
      const SWND before = Main().GetFocusManager().GetFocusedHwnd();
      tapKey(XK_Tab);
      pumpUntil([&] { return Main().GetFocusManager().GetFocusedHwnd() != before; }, 3000);
    }
    return false;
  }
  // Walks a window shown and holding the keys by Tab alone; every control
  // must be reached and shown focused.
  void WalkWindow(SHostWnd& host, const std::string& what) {
    TabWalk walk;
    ModalScript script({[&] { return walk.Step(host); }});
    ASSERT_TRUE(pumpUntil([&] { return script.finished(); }, 60000))
        << what << ": " << walk.order.size() << " reached; the keys go to " << KeyboardHolder();
    ExpectEveryControlReached(host, walk, what);
  }
  // Opens a modal dialog with `open` (keys), walks it by Tab and closes it
  // with Esc.
  void WalkDialog(const std::function<void()>& open, const std::string& what) {
    TabWalk walk;
    bool opened = false;
    ModalScript script({[&] {
                          opened = !CDlgStack::Instance().IsEmpty();
                          return opened;
                        },
                        [&] {
                          auto* dialog = TopDialog<SHostWnd>();
                          return dialog && walk.Step(*dialog);
                        },
                        [&] {
                          if (auto* dialog = TopDialog<SHostWnd>()) ExpectEveryControlReached(*dialog, walk, what);
                          tapKey(XK_Escape);
                          return true;
                        }});
    open();
    const bool done = pumpUntil([&] { return script.finished() && CDlgStack::Instance().IsEmpty(); }, 30000);
    if (!done) CDlgStack::Instance().RecallAll();
    EXPECT_TRUE(opened) << what << " opened by its key";
    EXPECT_TRUE(done) << what << " walked and closed by Esc, at step " << script.at();
    EXPECT_GE(walk.order.size(), 2u) << what << ": its controls took the focus in turn";
  }
  // A row's element clicked for real.
  void ClickRow(int row, const wchar_t* name) {
    SListView* view = List().GetListView();
    SItemPanel* panel = view ? view->GetItemPanelByIndex(row) : nullptr;
    ASSERT_NE(panel, nullptr);
    SWindow* w = panel->FindDescendantByName(name);
    ASSERT_NE(w, nullptr);
    const RECT item = panel->GetItemRect(), rc = w->GetWindowRect();
    POINT pt{item.left + (rc.left + rc.right) / 2, item.top + (rc.top + rc.bottom) / 2};
    ClientToScreen(List().GetHwnd(), &pt);
    moveMouse(pt.x, pt.y);
    pumpFor(150);
    clickButton(1);
  }
  void ShowList() {
    List().ShowAndActivate();
    ASSERT_TRUE(waitViewable(List().GetHwnd()));
    ASSERT_TRUE(pumpUntil([&] { return hasInputFocus(List().GetHwnd()); }, 8000));
    pumpFor(200);
  }

  std::unique_ptr<ScopedDesktop> desktop;
  std::string work;
};

// The main window and the dialogs its buttons open (settings, timer tasks,
// the folder chooser, the close prompt, the about box through the menu),
// each opened by Space on its button reached by Tab.
TEST_F(KeyboardReach, TabReachesAndShowsEveryControlOfTheMainWindowAndTheDialogsItsKeysOpen) {
  WalkWindow(Main(), "main window");
  for (const wchar_t* opener : {L"btn_set", L"btn_renwu", L"btn_select", L"btn_close"}) {
    const std::string what = WideToUtf8(opener);
    ASSERT_TRUE(TabTo(opener)) << "Tab reaches " << what << "; the keys go to " << KeyboardHolder() << "; dialogs open "
                               << !CDlgStack::Instance().IsEmpty() << ", main enabled " << IsWindowEnabled(Hwnd())
                               << ", focused " << (Focused(Main()) ? NameOf(Focused(Main())) : std::string("none"))
                               << ", parked " << Main().GetFocusManager().GetParked() << ", active "
                               << (GetActiveWindow() == Hwnd()) << ", win32 focus " << (GetFocus() == Hwnd());
    WalkDialog([] { tapKey(XK_space); }, "the dialog of " + what);
    pumpUntil([&] { return hasInputFocus(Hwnd()); }, 8000);
  }
  // The about box, from the caption's menu opened by Space: under its
  // button, its last item chosen with the arrows and Enter.
  ASSERT_TRUE(TabTo(L"btn_menu"));
  const POINT button = ScreenPoint(L"btn_menu", 0, 0);
  const size_t before = viewablePopups().size();
  RECT menu{};
  ModalScript menuKeys({[&] {
    const std::vector<RECT> popups = viewablePopups();
    if (popups.size() <= before) return false;
    menu = popups.back();
    for (int i = 0; i < 4; ++i) tapKey(XK_Down);
    tapKey(XK_Return);
    return true;
  }});
  WalkDialog([] { tapKey(XK_space); }, "the about box");
  EXPECT_TRUE(menuKeys.finished()) << "the menu came up";
  EXPECT_LE(std::abs(menu.left - button.x), 2) << "the menu is under its button";
  EXPECT_GE(menu.top, button.y) << "the menu is under its button";
}

// While a recording runs the volume rows show: their sliders and mute
// buttons are Tab stops too, and a slider takes the arrows as a drag.
TEST_F(KeyboardReach, WhileRecordingTheVolumeRowsTakeTheKeyboard) {
  Click(L"rb_speaker");
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(KeptSystemSoundHeard()) << "the tone never reached the kept system sound";
  Click(L"btn_start");
  ASSERT_TRUE(pumpUntil([&] { return Recording() && Page() == 1; }, 10000));
  ParkPointer();
  WalkWindow(Main(), "main window while recording");
  ASSERT_TRUE(TabTo(L"bar_speak"));
  auto* slider = dynamic_cast<SSliderBar*>(Element(L"bar_speak"));
  ASSERT_NE(slider, nullptr);
  const int before = slider->GetValue();
  const double volume = Bll().GetOutput().output_speaker_volume;
  tapKey(XK_Left);
  EXPECT_TRUE(pumpUntil([&] { return slider->GetValue() < before; }, 3000)) << "Left lowered it";
  EXPECT_TRUE(pumpUntil([&] { return Bll().GetOutput().output_speaker_volume < volume; }, 3000))
      << "and the recording's volume with it";
  tapKey(XK_End);
  EXPECT_TRUE(pumpUntil([&] { return slider->GetValue() == slider->GetMax(); }, 3000)) << "End: the top";
  ASSERT_TRUE(HeardSourceAudio()) << "the tone never reached the recording";
  Click(L"btn_stop");
  ASSERT_TRUE(pumpUntil([&] { return !Recording(); }, 10000));
}

// Arrows move the check inside a group and raise its command: the choice
// the recording takes follows them, as it follows a click.
TEST_F(KeyboardReach, ArrowKeysChooseTheSourceAndTheChannelsAsAClickDoes) {
  CArgOutput& output = Bll().GetOutput();
  Click(L"rb_mix");
  ASSERT_TRUE(pumpUntil([&] { return output.output_device == 2; }));
  const struct {
    KeySym key;
    int device;
  } sources[] = {{XK_Right, 0}, {XK_Right, 1}, {XK_Right, 2}, {XK_Left, 1}};
  for (const auto& step : sources) {
    tapKey(step.key);
    EXPECT_TRUE(pumpUntil([&] { return output.output_device == step.device; }, 3000))
        << XKeysymToString(step.key) << ": device " << output.output_device << ", wanted " << step.device;
  }
  Click(L"rb_channel2");
  ASSERT_TRUE(pumpUntil([&] { return output.output_channel == 2; }));
  tapKey(XK_Left);
  EXPECT_TRUE(pumpUntil([&] { return output.output_channel == 1; }, 3000)) << "mono chosen by Left";
}

// The list opens with the keyboard on it and a row chosen: the page keys
// scroll it at once; the wheel over it scrolls it wherever the focus is;
// the chosen row's keys act on it.
TEST_F(KeyboardReach, TheListTakesTheKeysAndTheWheelAsItOpens) {
  ASSERT_NO_FATAL_FAILURE(ListRecordings(30));
  ShowList();
  SListView* view = List().GetListView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Focused(List()), view) << "focused: " << NameOf(Focused(List()));
  EXPECT_EQ(view->GetSel(), 0);
  tapKey(XK_Next);
  EXPECT_TRUE(pumpUntil([&] { return view->GetScrollPos(true) > 0; }, 3000)) << "PageDown scrolled";
  tapKey(XK_Home);
  ASSERT_TRUE(pumpUntil([&] { return view->GetScrollPos(true) == 0; }, 3000)) << "Home scrolled back";

  // Focus off the list (Tab), the wheel over it still scrolls it.
  tapKey(XK_Tab);
  ASSERT_TRUE(pumpUntil([&] { return Focused(List()) != view; }, 3000));
  RECT rc = view->GetWindowRect();
  POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  ClientToScreen(List().GetHwnd(), &centre);
  moveMouse(centre.x, centre.y);
  pumpFor(150);
  clickButton(5);
  EXPECT_TRUE(pumpUntil([&] { return view->GetScrollPos(true) > 0; }, 3000)) << "the wheel scrolled";

  // Back on the list, Delete asks to take the chosen row out; Enter does.
  tapKey(XK_Tab);
  ASSERT_TRUE(pumpUntil([&] { return Focused(List()) == view; }, 3000));
  tapKey(XK_Home);  // the top row chosen and shown again
  ASSERT_TRUE(pumpUntil([&] { return view->GetScrollPos(true) == 0 && view->GetSel() == 0; }, 3000));
  const std::wstring newest = Records().front();
  ModalScript script({[] { return !CDlgStack::Instance().IsEmpty() && hasInputFocus(CDlgStack::Instance().Top()); },
                      [] {
                        tapKey(XK_Return);
                        return true;
                      }});
  tapKey(XK_Delete);
  EXPECT_TRUE(pumpUntil([&] { return script.finished() && CDlgStack::Instance().IsEmpty(); }, 15000));
  CDlgStack::Instance().RecallAll();
  ASSERT_EQ(Records().size(), 29u);
  EXPECT_NE(Records().front(), newest) << "the chosen (newest) row went";
}

// The list window walked by Tab; the chosen row's dialogs opened by the
// keys their buttons' tips name, each walked by Tab.
TEST_F(KeyboardReach, TheListAndTheDialogsOfItsRowsAreWalkedByTheKeys) {
  ASSERT_NO_FATAL_FAILURE(ListRecordings(2));
  ShowList();
  WalkWindow(List(), "list window");
  SListView* view = List().GetListView();
  ASSERT_NE(view, nullptr);
  tapKey(XK_Tab);  // from the caption's button back to the list
  ASSERT_TRUE(pumpUntil([&] { return Focused(List()) == view; }, 3000));
  const struct {
    const wchar_t* button;
    const char* tipKey;
    std::vector<KeySym> keys;
  } rows[] = {{L"btn_id3", "Ctrl+I", {XK_Control_L, XK_i}},
              {L"btn_rename", "F2", {XK_F2}},
              {L"btn_remove", "Delete", {XK_Delete}}};
  for (const auto& row : rows) {
    SItemPanel* panel = view->GetItemPanelByIndex(view->GetSel());
    ASSERT_NE(panel, nullptr);
    SWindow* button = panel->FindDescendantByName(row.button);
    ASSERT_NE(button, nullptr);
    const std::string tip = WideToUtf8(std::wstring(button->GetToolTipText().c_str()));
    EXPECT_NE(tip.find(row.tipKey), std::string::npos) << "the tip names the key: " << tip;
    WalkDialog(
        [&] {
          for (KeySym k : row.keys) pressKey(k);
          for (auto k = row.keys.rbegin(); k != row.keys.rend(); ++k) releaseKey(*k);
        },
        WideToUtf8(row.button));
    pumpUntil([&] { return hasInputFocus(List().GetHwnd()); }, 8000);
  }
  EXPECT_EQ(Records().size(), 2u) << "Esc changed nothing";
}

// The tip a row action shows, read and answered with `answer` (OK or No).
std::vector<SStringW> AnswerTip(INT_PTR answer, bool& shown) {
  std::vector<SStringW> lines;
  shown = false;
  ModalScript script({[&] {
    auto* tip = TopDialog<SDlgTip>();
    if (!tip || !Shown(*tip)) return false;
    lines = tip->GetLines();
    shown = true;
    tip->EndDialog(answer);
    return true;
  }});
  pumpUntil([&] { return script.finished() && CDlgStack::Instance().IsEmpty(); }, 8000);
  CDlgStack::Instance().RecallAll();
  return lines;
}

std::string Joined(const std::vector<SStringW>& lines) {
  std::string out;
  for (const SStringW& l : lines) out += WideToUtf8(std::wstring(l.c_str())) + "\n";
  return out;
}

TEST_F(KeyboardReach, TheEditorMissingAndAFileGoneAreToldAndTheGoneRowCanBeTakenOut) {
  ASSERT_NO_FATAL_FAILURE(ListRecordings(2));
  std::wstring programDir;
  ASSERT_TRUE(GetModuleDir(programDir));
  ASSERT_FALSE(fs::exists(WideToUtf8(programDir) + "Tarnwell")) << "no editor installed here";
  ShowList();
  bool shown = false;
  ClickRow(0, L"btn_edit");
  std::string text = Joined(AnswerTip(SDlgTip::kOk, shown));
  EXPECT_TRUE(shown) << "the missing editor is told";
  EXPECT_NE(text.find("音频剪辑"), std::string::npos) << text;

  // The newest file taken away behind the program's back.
  const std::wstring gone = Records().front();
  fs::remove(WideToUtf8(gone));
  // The tip from the keyboard alone: Tab reaches its buttons, Esc keeps the row.
  WalkDialog([&] { ClickRow(0, L"btn_play"); }, "the missing file's tip");
  EXPECT_EQ(Records().front(), gone);
  for (INT_PTR answer : {SDlgTip::kNo, SDlgTip::kOk}) {
    ClickRow(0, L"btn_play");
    text = Joined(AnswerTip(answer, shown));
    EXPECT_TRUE(shown) << "the missing file is told";
    EXPECT_NE(text.find("不存在"), std::string::npos) << text;
    pumpFor(200);
    EXPECT_EQ(Records().front() == gone, answer == SDlgTip::kNo) << "the row goes only when the user says so";
  }
  EXPECT_EQ(Records().size(), 1u);
}

// Two recordings of one day, too long for the name column, alike at both
// ends: the time between tells them apart, and it stays on the screen.
TEST_F(KeyboardReach, LongNamesAlikeAtBothEndsStillDifferInTheList) {
  for (const char* name : {"2026-12-12__09-10-45-0000.mp3", "2026-12-12__17-30-45-0000.mp3"}) {
    MakeTone(work + name, 0.5);
    ASSERT_TRUE(Adapter().AddRecord(Utf8ToWide(work + name)));
  }
  ShowList();
  SListView* view = List().GetListView();
  ASSERT_NE(view, nullptr);
  std::vector<std::vector<unsigned long>> areas;
  for (int row = 0; row < 2; ++row) {
    SItemPanel* panel = view->GetItemPanelByIndex(row);
    ASSERT_NE(panel, nullptr);
    SWindow* name = panel->FindDescendantByName(L"filename");
    ASSERT_NE(name, nullptr);
    const RECT rc = name->GetWindowRect(), item = panel->GetItemRect();
    ASSERT_GT(MeasureTextSize(name, name->GetText(), false).cx, rc.right - rc.left) << "the name is too long";
    EXPECT_EQ(std::wstring(name->GetToolTipText().c_str()), std::wstring(name->GetText().c_str())) << "the tip";
    POINT tl{item.left + rc.left, item.top + rc.top};
    ClientToScreen(List().GetHwnd(), &tl);
    Display* d = userDisplay();
    XImage* image =
        XGetImage(d, DefaultRootWindow(d), tl.x, tl.y, rc.right - rc.left, rc.bottom - rc.top, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    areas.emplace_back();
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x) areas.back().push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
  }
  // The text's ink, not the rows' backgrounds (the chosen row is shaded).
  auto inked = [](unsigned long p) { return ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 3 * 0xB0; };
  ASSERT_EQ(areas[0].size(), areas[1].size());
  long differing = 0;
  for (size_t i = 0; i < areas[0].size(); ++i) differing += inked(areas[0][i]) != inked(areas[1][i]);
  EXPECT_GT(differing, 20) << "the rows' names look alike";
}

// The ID3 dialog opens with the keyboard on its title field, which shows
// its hint like the others.
TEST_F(KeyboardReach, TheId3TitleFieldShowsItsHintWhileFocused) {
  ASSERT_NO_FATAL_FAILURE(ListRecordings(1));
  ShowList();
  size_t titleInk = 0, artistInk = 0;
  bool focusedTitle = false;
  auto ink = [](const std::vector<unsigned long>& area) {
    size_t n = 0;
    for (unsigned long p : area) n += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 3 * 0xD8;
    return n;
  };
  ModalScript script({[] {
                        auto* d = TopDialog<SHostWnd>();
                        return d && Shown(*d) && hasInputFocus(d->GetHwnd());
                      },
                      [] { return true; },  // a tick for the first paint
                      [&] {
                        auto* d = TopDialog<SHostWnd>();
                        SWindow* title = d->FindDescendantByName(L"edit_title");
                        SWindow* artist = d->FindDescendantByName(L"edit_artist");
                        if (!title || !artist) return true;
                        focusedTitle = Focused(*d) == title;
                        titleInk = ink(Pixels(*d, title));
                        artistInk = ink(Pixels(*d, artist));
                        tapKey(XK_Escape);
                        return true;
                      }});
  ClickRow(0, L"btn_id3");
  EXPECT_TRUE(pumpUntil([&] { return script.finished() && CDlgStack::Instance().IsEmpty(); }, 15000));
  CDlgStack::Instance().RecallAll();
  EXPECT_TRUE(focusedTitle);
  EXPECT_GT(artistInk, 20u) << "the artist field shows 无";
  EXPECT_GE(titleInk, artistInk) << "the focused title field shows its hint as well";
}

}  // namespace
