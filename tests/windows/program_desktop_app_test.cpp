// The program as its own process on a desktop (openbox and a tray), played
// from outside with real keys and clicks: what the window manager keeps of
// the floating window's states, where the keyboard goes when one of the
// program's windows closes, and which keys each dialog answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "logic/DataFiles.h"
#include "desktop_session.h"
#include "program_process.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "support/display/popup_levels.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace program_process;

// The atoms' names in a top-level's _NET_WM_STATE.
std::vector<std::string> StatesOf(::Window xid) {
  Display* d = userDisplay();
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> names;
  if (XGetWindowProperty(d, xid, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                         &items, &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < items; ++i) {
      char* name = XGetAtomName(d, atoms[i]);
      if (name) names.emplace_back(name);
      if (name) XFree(name);
    }
  }
  if (data) XFree(data);
  return names;
}

void CtrlKey(KeySym key) {
  pressKey(XK_Control_L);
  tapKey(key);
  releaseKey(XK_Control_L);
}

// Waits for the window titled `title` to show (or, with `shown` false, to
// go), and a moment for it to take the keyboard.
const char* const kListTitle = "文件列表";

bool Shows(const char* title, bool shown = true, int ms = 8000) {
  const bool done = WaitFor([&] { return Find(title, 1).viewable == shown; }, ms);
  Sleep(500);
  return done;
}

class ProgramDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(userDisplay(), nullptr);
    std::filesystem::remove(WideToUtf8(GetMoreIniPath()));
    ASSERT_TRUE(desktop_.running()) << "openbox and trayer run";
    program_ = std::make_unique<Program>();
    ASSERT_TRUE(program_->Started());
    ASSERT_TRUE(MainWindowUp());
  }
  void TearDown() override {
    if (!program_) return;
    program_->Signal(SIGTERM);
    EXPECT_TRUE(program_->EndsCleanly()) << program_->HowItEnded();
  }

  // The caption's close button at its place in the 760 x 640 main layout.
  static void CloseMain() {
    const Geometry main = Find(kMainTitle);
    ClickAt(main.x + main.width - 21, main.y + 22);
  }
  // "关于我们", the fourth item of the caption's menu, chosen with the keys.
  static void OpenAbout() {
    const Geometry main = Find(kMainTitle);
    const size_t before = viewablePopups().size();
    ClickAt(main.x + main.width - 111, main.y + 22);
    WaitFor([&] { return viewablePopups().size() > before; }, 5000);
    Sleep(300);
    for (int i = 0; i < 4; ++i) tapKey(XK_Down);
    tapKey(XK_Return);
  }

  VanishingWindowsAllowed vanishingWindowsAllowed_;
  ScopedDesktop desktop_;
  std::unique_ptr<Program> program_;
};

TEST_F(ProgramDesktop, FloatingWindowKeepsItsStatesAcrossHideAndShow) {
  // The show/hide hot key until the window has gone once and come back.
  bool hidden = false, shownAgain = false;
  for (int press = 0; press < 4 && !shownAgain; ++press) {
    const bool before = Find(kFlowTitle, 1).viewable;
    CtrlKey(XK_F4);
    ASSERT_TRUE(WaitFor([&] { return Find(kFlowTitle, 1).viewable != before; }, 5000)) << "Ctrl+F4 toggles it";
    if (before) hidden = true;
    else if (hidden) shownAgain = true;
  }
  ASSERT_TRUE(shownAgain);
  const ::Window flow = Find(kFlowTitle, 1).xid;
  std::vector<std::string> states;
  // The window manager writes the states it took over once it manages the window.
  for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"}) {
    EXPECT_TRUE(WaitFor(
        [&] {
          states = StatesOf(flow);
          return std::find(states.begin(), states.end(), state) != states.end();
        },
        3000))
        << state << " after a hide and a show; the window's states: " << ::testing::PrintToString(states)
        << ", its WM_STATE " << WmState(flow) << ", the window titled so now "
        << (Find(kFlowTitle, 1).xid == flow ? "the same" : "another");
  }
}

// Idle with its windows up, nothing on the desktop happening, the program
// waits: no timer runs with nothing to do (the floating window's slide, the
// waveforms' repaints, the frames of list rows without any animation) and
// no window-manager traffic is answered again and again. The old rate was
// about 240 a second; a single 10 ms timer adds 64.
TEST_F(ProgramDesktop, IdleItWakesOnlyAFewTimesASecond) {
  const int screenWidth = DisplayWidth(userDisplay(), DefaultScreen(userDisplay()));
  auto flowDocked = [&] {
    const Geometry flow = Find(kFlowTitle, 1);
    return !flow.viewable || flow.x + flow.width > screenWidth;
  };
  // The floating window slides away from the pointer first.
  ASSERT_TRUE(WaitFor(flowDocked, 8000));
  Sleep(1500);
  EXPECT_LT(WakeUpsPerSecond(program_->Pid(), 4000), 40.0) << "wake-ups a second, idle after the start";

  // After a recording its row is in the lists.
  CtrlKey(XK_F2);
  Sleep(2000);
  CtrlKey(XK_F2);
  ASSERT_TRUE(Shows(kListTitle)) << "the list of recordings comes up at the end of a recording";
  ASSERT_TRUE(WaitFor(flowDocked, 8000));
  Sleep(1500);
  EXPECT_LT(WakeUpsPerSecond(program_->Pid(), 4000), 40.0) << "wake-ups a second, idle after a recording";
}

// Recording with the main window minimised, the waveforms keep their
// levels but nobody sees them arrive: their captures take the audio in long
// runs and their threads ("wave capture", "wave data", "wave image") wake
// some 13 times a second in all, against about 70 while shown. Taking
// every 100 ms of audio as it comes, as while shown, wakes them about 40
// times a second.
TEST_F(ProgramDesktop, MinimisedWhileRecordingTheWaveformsWakeRarely) {
  const std::string kWaveThreads = "wave ";
  CtrlKey(XK_F2);
  ASSERT_TRUE(WaitFor([&] { return !test_support::ThreadWaits(program_->Pid(), "wave capture").empty(); }, 8000))
      << "the waveforms capture while recording";
  Sleep(1500);
  EXPECT_GT(WakeUpsPerSecond(program_->Pid(), 3000, kWaveThreads), 15.0)
      << "wake-ups a second of the waveforms' threads, shown: what the count below is held against";

  const Geometry main = Find(kMainTitle);
  ASSERT_TRUE(main.viewable);
  Display* d = userDisplay();
  XIconifyWindow(d, main.xid, DefaultScreen(d));
  XSync(d, False);
  ASSERT_TRUE(WaitFor([&] { return WmState(main.xid) == IconicState; }, 8000)) << "the window manager minimises it";
  Sleep(1500);  // the captures' longer runs begin
  EXPECT_LT(WakeUpsPerSecond(program_->Pid(), 5000, kWaveThreads), 25.0)
      << "wake-ups a second of the waveforms' threads, minimised";

  XMapWindow(d, main.xid);
  XSync(d, False);
  ASSERT_TRUE(WaitFor([&] { return Find(kMainTitle).viewable; }, 8000));
  Sleep(1500);
  EXPECT_GT(WakeUpsPerSecond(program_->Pid(), 3000, kWaveThreads), 15.0) << "restored, the waveforms move again";
  CtrlKey(XK_F2);
  ASSERT_TRUE(Shows(kListTitle)) << "the recording ends with its row in the list";
}

// A window of the program that comes up over a modal dialog and goes
// (the list of recordings a recording's end shows, over the timer-task
// dialog, with the floating window the recording brought) hands the
// keyboard back to the dialog: Esc reaches it without a click.
TEST_F(ProgramDesktop, TheKeyboardComesBackToTheDialogWhenAWindowAboveItCloses) {
  const Geometry main = Find(kMainTitle);
  ClickAt(main.x + 510, main.y + 555);  // "创建任务"
  ASSERT_TRUE(Shows(kTimerTasksTitle)) << "the timer-task dialog opens";
  CtrlKey(XK_F2);
  Sleep(2000);
  CtrlKey(XK_F2);
  ASSERT_TRUE(Shows(kListTitle)) << "the list of recordings comes up";
  tapKey(XK_Escape);
  ASSERT_TRUE(Shows(kListTitle, false, 4000)) << "Esc closed the list";
  ASSERT_TRUE(Find(kTimerTasksTitle).viewable);
  tapKey(XK_Escape);
  EXPECT_TRUE(Shows(kTimerTasksTitle, false, 4000)) << "Esc ended the dialog";
}

// The close prompt from the keyboard alone: Esc cancels it; the arrow
// keys choose in its radio group, Tab reaches its button and Space presses
// it (to the tray); Enter answers it with the choice the keys made (exit).
TEST_F(ProgramDesktop, TheClosePromptAnswersEscEnterAndTabToItsButton) {
  CloseMain();
  ASSERT_TRUE(Shows(kPromptTitle)) << "the prompt";
  tapKey(XK_Escape);
  ASSERT_TRUE(Shows(kPromptTitle, false, 4000)) << "Esc closed the prompt";
  EXPECT_TRUE(Find(kMainTitle).viewable) << "and nothing else happened";

  CloseMain();
  ASSERT_TRUE(Shows(kPromptTitle)) << "the prompt";
  tapKey(XK_Left);  // "最小化程序"
  tapKey(XK_Tab);   // the check box
  tapKey(XK_Tab);   // the button
  tapKey(XK_space);
  ASSERT_TRUE(Shows(kPromptTitle, false, 4000)) << "Space on its button answered the prompt";
  EXPECT_TRUE(WaitFor([] { return !Find(kMainTitle).viewable; }, 4000)) << "to the tray";
  ASSERT_TRUE(program_->Alive());
  CtrlKey(XK_F1);  // the main window back
  ASSERT_TRUE(Shows(kMainTitle)) << "the main window is back";

  // It opens with the choice made last; the other one, and Enter.
  CloseMain();
  ASSERT_TRUE(Shows(kPromptTitle)) << "the prompt";
  tapKey(XK_Right);  // "退出程序"
  tapKey(XK_Return);
  EXPECT_TRUE(program_->EndsCleanly()) << "Enter answered with exit: " << program_->HowItEnded();
}

TEST_F(ProgramDesktop, TheAboutBoxAnswersEscAndEnter) {
  for (const KeySym key : {XK_Escape, XK_Return}) {
    OpenAbout();
    ASSERT_TRUE(Shows(kAboutTitle)) << "the about box";
    tapKey(key);
    EXPECT_TRUE(Shows(kAboutTitle, false, 4000)) << XKeysymToString(key) << " closed it";
  }
}

// The main window's layout makes it resizable: its edge takes a drag.
TEST_F(ProgramDesktop, TheMainWindowsEdgeResizesIt) {
  Display* d = userDisplay();
  const Geometry before = Find(kMainTitle);
  const int y = before.y + before.height / 2;
  moveMouse(before.x + before.width - 2, y);
  Sleep(300);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XFlush(d);
  Sleep(300);
  for (int step = 1; step <= 10; ++step) {
    moveMouse(before.x + before.width - 2 + step * 12, y);
    Sleep(60);
  }
  Sleep(300);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
  EXPECT_TRUE(WaitFor([&] { return Find(kMainTitle).width >= before.width + 100; }, 4000))
      << before.width << " -> " << Find(kMainTitle).width;
  EXPECT_NEAR(Find(kMainTitle).x, before.x, 2) << "the left edge stays";
}

}  // namespace
