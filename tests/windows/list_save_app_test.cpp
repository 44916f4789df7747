// The program as its own process over a list of 10,000 recordings, played
// from outside with real X input: a row removed and a row renamed are saved
// while the list window goes on answering, the saved list is the one the
// user made after the exit and the next start, a kill during a save leaves
// the list as it was before it, and an exit asked for during a save waits
// for it.
//
// Each save is held at the store's gate (QUORVALE_LIST_SAVE_GATE) with its
// rows written and not committed; the test then moves the pointer over
// another row and waits for that row to be painted hovered. A window that
// saves on its own thread cannot answer before the save ends, so the order
// of events decides, not a time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "logic/DataFiles.h"
#include "logic/RecordFileStore.h"
#include "support/windows/program_recordings.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "recording_start.h"
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace program_process;
using namespace program_recordings;

constexpr int kRecordings = 10000;
const char kListTitle[] = "文件列表";
const char kRemoveTitle[] = "删除提醒";
const char kRenameTitle[] = "重命名文件";
const char kSavedLine[] = "the list of recordings was saved: ";
// The layout at 100 %: the rows start below the caption and its rule, 54
// pixels each with a 1-pixel divider; hovered, a row's background is this.
constexpr int kFirstRowTop = 51, kRowPitch = 55, kRowHeight = 54;
constexpr unsigned long kHoverColour = 0xf5f5f5;

// A named pipe the program's saves wait at: held, a save stays between its
// rows and its commit until released.
class SaveGate {
 public:
  explicit SaveGate(std::string path) : path_(std::move(path)) {
    fs::remove(path_);
    made_ = mkfifo(path_.c_str(), 0600) == 0;
  }
  ~SaveGate() {
    Release();
    fs::remove(path_);
  }
  bool Made() const { return made_; }
  const std::string& Path() const { return path_; }
  // Whether a save comes to the gate within `ms`; it then waits there
  // until Release.
  bool WaitHeld(int ms) {
    return WaitFor(
        [this] {
          writer_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          return writer_ >= 0;
        },
        ms);
  }
  void Release() {
    if (writer_ >= 0) close(writer_);
    writer_ = -1;
  }

 private:
  std::string path_;
  bool made_ = false;
  int writer_ = -1;
};

XImage* GrabRoot(int x, int y, int width, int height) {
  Display* d = userDisplay();
  return XGetImage(d, DefaultRootWindow(d), x, y, width, height, AllPlanes, ZPixmap);
}

// Pixels of the hover colour along a line near the top of row `row`, left
// of its buttons.
int HoveredPixels(int row) {
  const Geometry list = Find(kListTitle);
  if (!list.viewable) return 0;
  XImage* image = GrabRoot(list.x + 20, list.y + kFirstRowTop + row * kRowPitch + 3, 360, 1);
  if (!image) return 0;
  int count = 0;
  for (int i = 0; i < 360; ++i) count += (XGetPixel(image, i, 0) & 0xffffff) == kHoverColour;
  XDestroyImage(image);
  return count;
}

// The row's buttons from the right along row `row`'s middle: the centres
// of the runs of dark pixels, rightmost first, from left of the scroll bar
// (the window's shadow border, the bar and the row's right padding). Remove
// is the first, rename the second.
std::vector<int> RowButtonsFromTheRight(int row) {
  const Geometry list = Find(kListTitle);
  std::vector<int> centres;
  if (!list.viewable) return centres;
  const int left = list.x + 300, right = list.x + list.width - 26;
  XImage* image = GrabRoot(left, list.y + kFirstRowTop + row * kRowPitch + kRowHeight / 2, right - left, 1);
  if (!image) return centres;
  int end = -1, gap = 0;
  for (int i = right - left - 1; i >= 0; --i) {
    if ((XGetPixel(image, i, 0) & 0xffffff) < 0xd0d0d0) {
      if (end < 0) end = i;
      gap = 0;
    } else if (end >= 0 && ++gap > 3) {
      // A run ends after a few pale pixels (an icon has pale inner parts).
      centres.push_back(left + (i + gap + end) / 2);
      end = -1;
    }
  }
  XDestroyImage(image);
  return centres;
}

bool HasFocus(::Window top) {
  Display* d = userDisplay();
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  return focus == top;
}

void Key(KeySym key, bool withControl = false) {
  Display* d = userDisplay();
  if (withControl) XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), True, CurrentTime);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), True, CurrentTime);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), False, CurrentTime);
  if (withControl) XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), False, CurrentTime);
  XSync(d, False);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::vector<std::string> SavedPaths() {
  CRecordFileStore store;
  std::vector<std::string> paths;
  for (const CRecordFileInfo& info : store.m_records) paths.push_back(WideToUtf8(info.FilePath.c_str()));
  return paths;
}

std::string IntegrityOfList() {
  sqlite3* db = nullptr;
  std::string result = "unopened";
  if (sqlite3_open_v2(WideToUtf8(GetFileListDbPath()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** v, char**) {
          *static_cast<std::string*>(out) = v[0] ? v[0] : "";
          return 0;
        },
        &result, nullptr);
  sqlite3_close(db);
  return result;
}

// One run of the program with the list window open and its rows shown.
class ListRun {
 public:
  ListRun(const std::string& home, const SaveGate* gate, const std::string& name)
      : program_(WideToUtf8(std::wstring(GetExeDir().c_str())) + "/quorvale", {},
                 gate ? Program::Environment{{"QUORVALE_LIST_SAVE_GATE", gate->Path()}} : Program::Environment{},
                 home + "/" + name + "-stderr.log") {}
  Program& Process() { return program_; }

  ::testing::AssertionResult OpenList() {
    if (!program_.Started()) return ::testing::AssertionFailure() << "quorvale did not start";
    if (::testing::AssertionResult up = MainWindowUp(program_); !up) return up << "\n" << program_.Log();
    const Geometry main = Find(kMainTitle);
    ClickAt(main.x + 698, main.y + 555);  // "录音列表"
    if (!WaitFor([] { return Find(kListTitle).viewable; }, 15000))
      return ::testing::AssertionFailure() << "the list window did not open";
    if (!WaitFor([] { return RowButtonsFromTheRight(0).size() >= 2; }, 30000))
      return ::testing::AssertionFailure() << "the rows never showed";
    return ::testing::AssertionSuccess();
  }

  // Clicks button `fromRight` of row 0 (0 remove, 1 rename) and waits for
  // the dialog titled `title` to have the keyboard.
  ::testing::AssertionResult OpenRowDialog(int fromRight, const char* title) {
    const std::vector<int> buttons = RowButtonsFromTheRight(0);
    if (buttons.size() <= static_cast<size_t>(fromRight))
      return ::testing::AssertionFailure() << "row 0 shows " << buttons.size() << " buttons";
    const Geometry list = Find(kListTitle);
    ClickAt(buttons[fromRight], list.y + kFirstRowTop + kRowHeight / 2);
    if (!WaitFor([title] { return Find(title).viewable && HasFocus(Find(title).xid); }, 15000))
      return ::testing::AssertionFailure() << "no dialog " << title << " with the keyboard";
    return ::testing::AssertionSuccess();
  }

  // With a save held at `gate`: the window paints row `row` hovered when
  // the pointer comes over it, before the save ends; then the save is let
  // go and its end logged, the `saves`-th.
  ::testing::AssertionResult AnswersWhileSaving(SaveGate& gate, int row, size_t saves, size_t rows) {
    if (!gate.WaitHeld(30000)) return ::testing::AssertionFailure() << "no save came to the gate";
    const Geometry list = Find(kListTitle);
    // The pointer moves within the row at each look: a move that comes
    // while the dialog's window is still going only enters the list.
    const int y = list.y + kFirstRowTop + row * kRowPitch + kRowHeight / 2;
    int step = 0;
    const bool answered = WaitFor(
        [&] {
          moveMouse(list.x + 190 + (step++ % 2) * 10, y);
          return HoveredPixels(row) > 300;
        },
        20000);
    const size_t endedMeanwhile = Count(program_.Log(), kSavedLine);
    gate.Release();
    const std::string line = kSavedLine + std::to_string(rows) + " rows";
    const bool saved = WaitFor([&] { return Count(program_.Log(), line) >= saves; }, 60000);
    if (!answered)
      return ::testing::AssertionFailure() << "the window did not paint while the list was saved\n" << program_.Log();
    if (endedMeanwhile >= saves) return ::testing::AssertionFailure() << "the save ended before the gate let it go";
    if (!saved) return ::testing::AssertionFailure() << "no \"" << line << "\" logged\n" << program_.Log();
    return ::testing::AssertionSuccess();
  }

 private:
  Program program_;
};

TEST(ListSave, RemoveAndRenameSaveWhileTheWindowAnswersAndTheListStaysWholeThroughAKillAndAnExit) {
  ASSERT_NE(userDisplay(), nullptr) << "this test needs an X display";
  const std::string home = getenv("HOME");
  const std::vector<std::string> seeded = SeedListedRecordings(home + "/seeded", kRecordings);
  ASSERT_EQ(seeded.size(), static_cast<size_t>(kRecordings));
  SaveGate gate(home + "/list-save-gate");
  ASSERT_TRUE(gate.Made());
  std::vector<std::string> expected(seeded.begin(), seeded.end());

  {
    ListRun run(home, &gate, "edits");
    ASSERT_TRUE(run.OpenList());
    // Remove the top row, Enter confirming.
    ASSERT_TRUE(run.OpenRowDialog(0, kRemoveTitle));
    Key(XK_Return);
    expected.erase(expected.begin());
    EXPECT_TRUE(run.AnswersWhileSaving(gate, 3, 1, expected.size()));
    // Rename the new top row: all of the field's text replaced.
    ASSERT_TRUE(run.OpenRowDialog(1, kRenameTitle));
    Key(XK_a, true);
    const test_support::Result typed =
        test_support::Run({"xdotool", "type", "--delay", "100", "--", "renamed-by-test"});
    ASSERT_TRUE(typed.Succeeded()) << typed.Explain();
    Key(XK_Return);
    expected.front() = home + "/seeded/renamed-by-test.mp3";
    EXPECT_TRUE(run.AnswersWhileSaving(gate, 4, 2, expected.size()));
    EXPECT_TRUE(fs::exists(expected.front()));

    // Killed while the next removal's rows are written and not committed:
    // the list on disk is the one before it, whole.
    ASSERT_TRUE(run.OpenRowDialog(0, kRemoveTitle));
    Key(XK_Return);
    ASSERT_TRUE(gate.WaitHeld(30000)) << "no save came to the gate";
    run.Process().Kill();
    ASSERT_TRUE(WaitFor([&] { return !run.Process().Alive(); }, 15000));
    gate.Release();
  }
  EXPECT_EQ(IntegrityOfList(), "ok");
  EXPECT_EQ(SavedPaths(), expected) << "the kill left another list than the last one saved";

  {
    // An exit asked for while a removal's save is held waits for it.
    ListRun run(home, &gate, "exit");
    ASSERT_TRUE(run.OpenList());
    ASSERT_TRUE(run.OpenRowDialog(0, kRemoveTitle));
    Key(XK_Return);
    ASSERT_TRUE(gate.WaitHeld(30000)) << "no save came to the gate";
    expected.erase(expected.begin());
    run.Process().Signal(SIGTERM);
    Sleep(1000);
    EXPECT_TRUE(run.Process().Alive()) << "the exit did not wait for the save";
    gate.Release();
    ASSERT_TRUE(run.Process().EndsCleanly(60000)) << run.Process().HowItEnded() << "\n" << run.Process().Log();
  }
  EXPECT_EQ(SavedPaths(), expected);

  {
    // The next start shows the list as saved, and its exit keeps it.
    fs::remove(gate.Path());
    ListRun run(home, nullptr, "restart");
    ASSERT_TRUE(run.OpenList());
    run.Process().Signal(SIGTERM);
    ASSERT_TRUE(run.Process().EndsCleanly(60000)) << run.Process().HowItEnded() << "\n" << run.Process().Log();
  }
  EXPECT_EQ(IntegrityOfList(), "ok");
  EXPECT_EQ(SavedPaths(), expected);
}

}  // namespace
