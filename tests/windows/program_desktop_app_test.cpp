// The program as its own process on a desktop (openbox and a tray), played
// from outside with real keys and clicks: what the window manager keeps of
// the floating window's states, where the keyboard goes when one of the
// program's windows closes, which keys each dialog answers, and the main
// window drawn whole at each size its corner is dragged to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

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
  if (XGetWindowProperty(d, xid, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &items,
                         &after, &data) == Success &&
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
    ASSERT_TRUE(MainWindowUp(*program_));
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

// With no task filed the timer-task scheduler sleeps until one is (it
// looked four times a second for nothing). The timer-task dialog still
// opens at a click.
TEST_F(ProgramDesktop, WithNoTaskFiledTheSchedulerSleeps) {
  ASSERT_FALSE(test_support::ThreadWaits(program_->Pid(), "timer tasks").empty()) << "the scheduler runs";
  // The floating window slides away from the pointer first.
  const int screenWidth = DisplayWidth(userDisplay(), DefaultScreen(userDisplay()));
  ASSERT_TRUE(WaitFor(
      [&] {
        const Geometry flow = Find(kFlowTitle, 1);
        return !flow.viewable || flow.x + flow.width > screenWidth;
      },
      8000));
  Sleep(1500);
  EXPECT_LT(WakeUpsPerSecond(program_->Pid(), 4000, "timer tasks"), 0.5) << "wake-ups a second, timer-task scheduler";
  const Geometry main = Find(kMainTitle);
  ClickAt(main.x + 510, main.y + 555);  // "创建任务"
  ASSERT_TRUE(Shows(kTimerTasksTitle)) << "the timer-task dialog opens";
  tapKey(XK_Escape);
  EXPECT_TRUE(Shows(kTimerTasksTitle, false, 4000)) << "Esc ended the dialog";
}

// Recording with the main window minimised, the waveforms keep their
// levels but nobody sees them arrive: the levels go into their history on
// the recorder's own capture threads, and the waveforms' threads ("wave
// data", "wave image") do not wake at all, against about 20 times a second
// while shown. (With a capture of their own, taking the audio in long runs
// while minimised, they woke some 13 times a second.)
TEST_F(ProgramDesktop, MinimisedWhileRecordingTheWaveformsWakeRarely) {
  const std::string kWaveThreads = "wave ";
  constexpr double kShownAtLeast = 5.0;
  CtrlKey(XK_F2);
  ASSERT_TRUE(WaitFor([&] { return !test_support::ThreadWaits(program_->Pid(), "wave data").empty(); }, 8000))
      << "the waveforms run while recording";
  Sleep(1500);
  // Shown, they wake with each fragment the capture hands on, about 20
  // times a second, fewer where a loaded machine hands several on at once
  // (15 in a whole-suite run): what shows that the count below is of
  // threads that run.
  EXPECT_GT(WakeUpsPerSecond(program_->Pid(), 3000, kWaveThreads), kShownAtLeast)
      << "wake-ups a second of the waveforms' threads, shown: what the count below is held against";

  const Geometry main = Find(kMainTitle);
  ASSERT_TRUE(main.viewable);
  Display* d = userDisplay();
  XIconifyWindow(d, main.xid, DefaultScreen(d));
  XSync(d, False);
  ASSERT_TRUE(WaitFor([&] { return WmState(main.xid) == IconicState; }, 8000)) << "the window manager minimises it";
  Sleep(1500);  // the drawing stops
  EXPECT_LT(WakeUpsPerSecond(program_->Pid(), 5000, kWaveThreads), 1.0)
      << "wake-ups a second of the waveforms' threads, minimised";

  XMapWindow(d, main.xid);
  XSync(d, False);
  ASSERT_TRUE(WaitFor([&] { return Find(kMainTitle).viewable; }, 8000));
  Sleep(1500);
  EXPECT_GT(WakeUpsPerSecond(program_->Pid(), 3000, kWaveThreads), kShownAtLeast)
      << "restored, the waveforms move again";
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

// A screen area as 0xRRGGBB pixels, row by row.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Shot Capture(int x, int y, int width, int height) {
  Display* d = userDisplay();
  Shot shot{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return shot;
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      shot.pixels[static_cast<size_t>(row) * width + col] = XGetPixel(image, col, row) & 0xFFFFFF;
  XDestroyImage(image);
  return shot;
}

// Pixels that differ by more than antialiasing does (16 in a channel).
long Misses(const Shot& a, const Shot& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  long misses = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) - static_cast<int>((b.pixels[i] >> shift) & 0xFF)) >
          16) {
        ++misses;
        break;
      }
  return misses;
}

// 8 x 8 blocks of black (every channel below 0x10): area nothing was drawn
// on. No text or icon of the window is that dark over a whole block.
int BlackBlocks(const Shot& shot) {
  int blocks = 0;
  for (int by = 0; by + 8 <= shot.height; by += 8)
    for (int bx = 0; bx + 8 <= shot.width; bx += 8) {
      bool black = true;
      for (int y = by; y < by + 8 && black; ++y)
        for (int x = bx; x < bx + 8 && black; ++x) black = (shot.at(x, y) & 0xF0F0F0) == 0;
      blocks += black;
    }
  return blocks;
}

// Parts of the main window fixed to one of its corners by the layout, as
// (left or right, top or bottom, width, height): the caption's logo and
// title; its menu, minimise, maximise and close buttons; the bottom bar's
// first two buttons; and, from the bottom right, the folder buttons
// ("更改目录", "打开目录"), the task, settings and "录音列表" buttons and the
// bottom bar's update button and version.
struct Anchored {
  const char* what;
  bool right, bottom;
  int width, height;
};
constexpr Anchored kAnchoredParts[] = {
    {"the caption's logo and title", false, false, 300, 44},
    {"the caption's buttons", true, false, 170, 44},
    {"the bottom bar's web buttons", false, true, 180, 36},
    {"the folder and command buttons and the bottom bar's right end", true, true, 230, 173},
};

Shot PartOf(const Geometry& window, const Anchored& part) {
  return Capture(part.right ? window.x + window.width - part.width : window.x,
                 part.bottom ? window.y + window.height - part.height : window.y, part.width, part.height);
}

// The main window's corner takes a drag with the mouse, down to its
// smallest size and up from it, and at each size the window is laid out and
// drawn whole: the parts its layout fixes to a corner show there as at the
// smallest size, and no area of it is left black.
TEST_F(ProgramDesktop, TheMainWindowsEdgeResizesIt) {
  Display* d = userDisplay();
  const Geometry smallest = Find(kMainTitle);
  ASSERT_EQ(smallest.width, 760);
  ASSERT_EQ(smallest.height, 640);
  // The pointer on the idle banner, where nothing shows a hover.
  moveMouse(smallest.x + 300, smallest.y + 200);
  Sleep(500);
  std::vector<Shot> looks;
  for (const Anchored& part : kAnchoredParts) looks.push_back(PartOf(smallest, part));
  ASSERT_EQ(BlackBlocks(Capture(smallest.x, smallest.y, smallest.width, smallest.height)), 0)
      << "the window before any drag";

  // Each drag moves the bottom-right corner by (dx, dy); the window ends as
  // wide and tall as given (the first one asks for less than the minimum).
  const struct {
    int dx, dy, width, height;
  } drags[] = {{-60, -40, 760, 640}, {100, 50, 860, 690}, {100, 90, 960, 780}, {-140, -110, 820, 670}};
  for (const auto& drag : drags) {
    const Geometry before = Find(kMainTitle);
    SCOPED_TRACE(std::to_string(before.width) + " x " + std::to_string(before.height) + " dragged by " +
                 std::to_string(drag.dx) + ", " + std::to_string(drag.dy));
    const int fromX = before.x + before.width - 2, fromY = before.y + before.height - 2;
    moveMouse(fromX, fromY);
    Sleep(300);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    Sleep(300);
    for (int step = 1; step <= 10; ++step) {
      moveMouse(fromX + drag.dx * step / 10, fromY + drag.dy * step / 10);
      Sleep(60);
    }
    Sleep(300);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    ASSERT_TRUE(WaitFor(
        [&] {
          const Geometry now = Find(kMainTitle);
          return now.width == drag.width && now.height == drag.height;
        },
        8000))
        << "the window is " << Find(kMainTitle).width << " x " << Find(kMainTitle).height;
    const Geometry now = Find(kMainTitle);
    EXPECT_EQ(now.x, before.x) << "the left edge stays";
    EXPECT_EQ(now.y, before.y) << "the top edge stays";
    moveMouse(now.x + 300, now.y + 200);
    // Each part where the layout puts it, drawn as at the smallest size.
    for (size_t i = 0; i < std::size(kAnchoredParts); ++i) {
      long misses = -1;
      WaitFor([&] { return (misses = Misses(PartOf(now, kAnchoredParts[i]), looks[i])) == 0; }, 8000);
      EXPECT_EQ(misses, 0) << kAnchoredParts[i].what << ": pixels unlike those at the smallest size";
    }
    EXPECT_EQ(BlackBlocks(Capture(now.x, now.y, now.width, now.height)), 0) << "black 8 x 8 blocks in the window";
  }
}

}  // namespace
