// The list of recordings in the running program, on the test servers:
// recordings made with the main window's buttons, the row buttons clicked
// for real, the modal dialogs driven while they run (a thread timer acts
// once each dialog is up, as the user would), the handlers the shell
// starts replaced by stand-ins that record what they get.
#include <sqlite3.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "support/shell/file_manager_standin.h"
#include "support/audio/decoded_file_helper.h"
#include "app_fixture.h"
#include "handler_standin.h"
#include "base/CodePage.h"
#include "base/PathHelpers.h"
#include "control/SCheckBox.h"
#include "control/SEdit.h"
#include "control/SListView.h"
#include "control/STabCtrl.h"
#include "core/SMessageLoop.h"
#include "core/STipCtrl.h"
#include "controls/CDlgStack.h"
#include "controls/SDlgBase.h"
#include "logic/DataFiles.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/Process.h"
#include "windows/CAdpaterFilelist.h"
#include "windows/FileListTexts.h"
#include "windows/SDlgFilelist.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace ORIEL;
namespace fs = std::filesystem;

namespace {

// Steps run one after the other from a thread timer, which keeps firing
// inside the modal loops the clicks start.
class Script {
 public:
  using Step = std::function<bool()>;  // true when done
  static Script& Get() {
    static Script s;
    return s;
  }
  void Start(std::deque<Step> steps, std::chrono::milliseconds limit = std::chrono::seconds(25)) {
    steps_ = std::move(steps);
    started_ = std::chrono::steady_clock::now();
    limit_ = limit;
    if (!timer_) timer_ = SetTimer(nullptr, 0, 100, &Script::Tick);
  }
  bool Done() const { return steps_.empty(); }
  void Stop() {
    if (timer_) KillTimer(nullptr, timer_);
    timer_ = 0;
    steps_.clear();
  }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    Script& s = Get();
    if (s.busy_) return;
    const bool late = std::chrono::steady_clock::now() - s.started_ > s.limit_;
    if (s.steps_.empty()) {
      // Done, yet a dialog stayed open: the test waits outside its loop.
      if (late && !CDlgStack::Instance().IsEmpty()) {
        ADD_FAILURE() << "a dialog stayed open after the last step";
        CDlgStack::Instance().RecallAll();
      }
      return;
    }
    // A step that never comes true must not leave a dialog open forever:
    // the test fails on the steps left, the dialogs are recalled.
    if (late) {
      ADD_FAILURE() << s.steps_.size() << " step(s) never came true";
      s.steps_.clear();
      CDlgStack::Instance().RecallAll();
      return;
    }
    s.busy_ = true;
    Step step = s.steps_.front();
    const bool done = step();
    if (done && !s.steps_.empty()) s.steps_.pop_front();
    s.busy_ = false;
  }
  std::deque<Step> steps_;
  UINT_PTR timer_ = 0;
  bool busy_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::milliseconds limit_{25000};
};

using audio_test::ProbeEntry;

struct DbRow {
  std::string path, size, duration;
};

std::vector<DbRow> ReadDb() {
  std::vector<DbRow> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(WideToUtf8(GetFileListDbPath()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    sqlite3_exec(
        db, "select FilePath, Size, Duration from RecordInfo order by RecordFileID",
        [](void* out, int, char** v, char**) {
          static_cast<std::vector<DbRow>*>(out)->push_back({v[0], v[1], v[2]});
          return 0;
        },
        &rows, nullptr);
  sqlite3_close(db);
  return rows;
}

std::string Slurp(const std::string& path) { return HandlerStandIn::Slurp(path); }

class FileListApp : public AppTest {
 protected:
  void SetUp() override {
    home = getenv("HOME");
    work = home + "/list/";
    handler = std::make_unique<HandlerStandIn>(work);
    record = handler->Record();
    // Each test starts with no recordings listed.
    fs::remove(WideToUtf8(GetFileListDbPath()));
    AppTest::SetUp();
    if (program.MainWindow())
      Bll().GetOutput().output_dir =
          Utf8ToWide(home + "/录音/" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    Script::Get().Stop();
    AppTest::TearDown();
    handler.reset();
  }

  SDlgFilelist& List() { return *Main().GetFileListWindow(); }
  CAdpaterFilelist& Adapter() { return CAdpaterFilelist::Instance(); }
  std::vector<CRecordFileInfo>& Records() { return Bll().GetStore().m_records; }
  int Page() { return List().GetPages() ? List().GetPages()->GetCurSel() : -1; }

  // A small mp3 made by ffmpeg, `seconds` long, in the work folder.
  std::wstring MakeFile(const std::string& name, double seconds, const std::vector<std::string>& extra = {}) {
    const std::string path = work + name;
    fs::create_directories(fs::path(path).parent_path());
    MakeTone(path, seconds, extra);
    return Utf8ToWide(path);
  }
  // Shown and active, with the server's keyboard focus: a key typed next
  // goes to the list window.
  void Show() {
    List().ShowAndActivate();
    ASSERT_TRUE(waitViewable(List().GetHwnd()));
    ASSERT_TRUE(pumpUntil([&] { return hasInputFocus(List().GetHwnd()); }, 20000)) << "the list has no focus";
  }
  // The row element's centre on the screen.
  POINT RowPoint(int row, const wchar_t* name) {
    SListView* view = List().GetListView();
    SItemPanel* panel = view ? view->GetItemPanelByIndex(row) : nullptr;
    EXPECT_NE(panel, nullptr) << "row " << row << " is not shown";
    if (!panel) return {0, 0};
    SWindow* w = panel->FindDescendantByName(name);
    EXPECT_NE(w, nullptr);
    if (!w) return {0, 0};
    const RECT item = panel->GetItemRect();
    const RECT rc = w->GetWindowRect();
    POINT pt{item.left + (rc.left + rc.right) / 2, item.top + (rc.top + rc.bottom) / 2};
    ClientToScreen(List().GetHwnd(), &pt);
    return pt;
  }
  // Clicked once the element shows the pointer over it (a loaded machine
  // may take a while over the move), the pointer moved onto it from beside
  // it again while it does not: a save's end lays the rows out afresh,
  // and a row made anew under a resting pointer has no hover.
  void ClickWhenHovered(const std::function<SWindow*()>& element, const std::function<POINT()>& centre,
                        const std::string& what) {
    const auto hovered = [&] {
      SWindow* w = element();
      return w && (w->GetState() & WndState_Hover);
    };
    bool over = false;
    for (int tries = 0; tries < 20 && !over; ++tries) {
      const POINT pt = centre();
      moveMouse(pt.x - 2, pt.y - 2);
      moveMouse(pt.x, pt.y);
      over = pumpUntil(hovered, 1000);
    }
    EXPECT_TRUE(over) << "the pointer never showed over " << what;
    clickButton(1);
  }
  void ClickRow(int row, const wchar_t* name) {
    ClickWhenHovered(
        [&]() -> SWindow* {
          SListView* view = List().GetListView();
          SItemPanel* panel = view ? view->GetItemPanelByIndex(row) : nullptr;
          return panel ? panel->FindDescendantByName(name) : nullptr;
        },
        [&] { return RowPoint(row, name); }, "row " + std::to_string(row) + "'s " + WideToUtf8(name));
  }
  // An element of the list's own window (not of a row).
  void ClickInList(const wchar_t* name) {
    ClickWhenHovered([&] { return List().FindDescendantByName(name); },
                     [&] {
                       SWindow* w = List().FindDescendantByName(name);
                       const RECT rc = w ? w->GetWindowRect() : RECT{};
                       POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
                       ClientToScreen(List().GetHwnd(), &pt);
                       return pt;
                     },
                     WideToUtf8(name));
  }
  // The top modal dialog's element (none open: null).
  static bool DialogUp() { return !CDlgStack::Instance().IsEmpty() && IsWindowVisible(CDlgStack::Instance().Top()); }
  // A step that clicks an element of the top dialog.
  static Script::Step ClickInDialog(const wchar_t* name) {
    return [name] {
      if (!DialogUp()) return false;
      HWND top = CDlgStack::Instance().Top();
      SHostWnd* host = HostOf(top);
      SWindow* w = host ? host->FindDescendantByName(name) : nullptr;
      if (!w) return false;
      const RECT rc = w->GetWindowRect();
      POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
      ClientToScreen(top, &pt);
      // Clicked once it shows the pointer over it; else the step is tried
      // again, the pointer moved onto it afresh.
      moveMouse(pt.x - 2, pt.y - 2);
      moveMouse(pt.x, pt.y);
      if (!pumpUntil([&] { return IsWindow(top) && (w->GetState() & WndState_Hover); }, 1000)) return false;
      clickButton(1);
      return true;
    };
  }
  static Script::Step Key(KeySym key) {
    return [key] {
      // Typed keys go where the server's focus is: wait for the dialog to have it.
      if (!DialogUp() || !hasInputFocus(CDlgStack::Instance().Top())) return false;
      tapKey(key);
      return true;
    };
  }
  static SHostWnd* HostOf(HWND hwnd);
  // Runs the steps, clicks the row's button and waits until the steps are
  // done and no dialog is open.
  bool Act(int row, const wchar_t* button, std::deque<Script::Step> steps, int timeoutMs = 20000) {
    Script::Get().Start(std::move(steps), std::chrono::milliseconds(std::max(timeoutMs, 25000)));
    ClickRow(row, button);
    const bool ok = pumpUntil([] { return Script::Get().Done() && CDlgStack::Instance().IsEmpty(); }, timeoutMs);
    if (!ok) CDlgStack::Instance().RecallAll();
    pumpFor(200);
    return ok;
  }

  std::string home, work, record;
  std::unique_ptr<HandlerStandIn> handler;
};

SHostWnd* FileListApp::HostOf(HWND hwnd) { return dynamic_cast<SHostWnd*>(CSimpleWnd::FromHandle(hwnd)); }

TEST_F(FileListApp, RecordingsListNewestFirstAndTheDatabaseHoldsThem) {
  EXPECT_EQ(Page(), 0);
  Show();
  Click(L"rb_speaker", 8);
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  // The files in the order they were made: how long each lasts depends on
  // when a loaded machine gets to the clicks, so that order is the one held.
  std::vector<std::string> made;
  for (int seconds : {2, 3, 4}) {
    ASSERT_TRUE(KeptSystemSoundHeard()) << "the tone never reached the kept system sound";
    Click(L"btn_start");
    ASSERT_TRUE(pumpUntil([&] { return Recording(); }));
    pumpFor(seconds * 1000);
    Click(L"btn_stop");
    ASSERT_TRUE(pumpUntil([&] { return !Recording(); }));
    ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(List().GetHwnd()) != FALSE; }));
    const std::vector<std::string> files = OutputFiles(".mp3");
    ASSERT_EQ(files.size(), made.size() + 1);
    for (const std::string& file : files)
      if (std::find(made.begin(), made.end(), file) == made.end()) made.push_back(file);
    pumpFor(1100);  // the next file gets a name of its own second
  }
  ASSERT_EQ(Records().size(), 3u);
  EXPECT_EQ(Page(), 1);
  // Read while the program runs, once the last stop's save (made off the
  // window's thread) is done: every row is there already.
  Adapter().FinishListing();
  const std::vector<DbRow> db = ReadDb();
  ASSERT_EQ(db.size(), 3u);
  ASSERT_EQ(made.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(db[i].path);
    EXPECT_EQ(db[i].path, made[2 - i]) << "newest first";
    EXPECT_EQ(db[i].path, WideToUtf8(Records()[i].FilePath.c_str()));
    const double duration = std::stod(ProbeEntry(db[i].path, "format=duration"));
    EXPECT_EQ(db[i].duration, WideToUtf8(FormatRecordDuration(duration)));
    EXPECT_GT(duration, 1.0) << "seconds of tone were recorded";
    EXPECT_EQ(db[i].size, WideToUtf8(FormatRecordSize(fs::file_size(db[i].path))));
  }
  // Removing every row (Enter confirms) ends on the empty page; the files stay.
  for (int n = 3; n > 0; --n) ASSERT_TRUE(Act(0, L"btn_remove", {Key(XK_Return)}));
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(Page(), 0);
  EXPECT_EQ(OutputFiles(".mp3").size(), 3u);
  Adapter().FinishListing();  // the last removal's save
  EXPECT_TRUE(ReadDb().empty());
}

// The stop brings the hidden list up in turns of the loop, not within its
// own message: once they have run, the list is shown where it belongs (on
// the main window, not left where it was), has the keys with its newest row
// chosen, and holds the recording that just ended.
TEST_F(FileListApp, AStopBringsTheHiddenListUpCentredWithTheKeysAndTheNewRow) {
  ASSERT_FALSE(IsWindowVisible(List().GetHwnd()));
  // Out of the way first, as a window the user moved would be.
  SetWindowPos(List().GetHwnd(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Click(L"rb_speaker", 8);
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(KeptSystemSoundHeard()) << "the tone never reached the kept system sound";
  Click(L"btn_start");
  ASSERT_TRUE(pumpUntil([&] { return Recording(); }));
  pumpFor(1500);
  Click(L"btn_stop");
  ASSERT_TRUE(pumpUntil([&] { return !Recording(); }));
  ASSERT_TRUE(waitViewable(List().GetHwnd()));
  ASSERT_TRUE(pumpUntil([&] { return Records().size() == 1u; }, 20000)) << "the recording is not listed";
  ASSERT_TRUE(pumpUntil([&] { return hasInputFocus(List().GetHwnd()); }, 20000)) << "the list has no focus";
  EXPECT_EQ(Page(), 1);
  ASSERT_NE(List().GetListView(), nullptr);
  EXPECT_EQ(List().GetListView()->GetSel(), 0) << "the newest row is chosen";
  const std::vector<std::string> files = OutputFiles(".mp3");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(WideToUtf8(Records().front().FilePath.c_str()), files.front());
  RECT mainRect{}, listRect{};
  GetWindowRect(Main().GetHwnd(), &mainRect);
  GetWindowRect(List().GetHwnd(), &listRect);
  EXPECT_NEAR((listRect.left + listRect.right) / 2, (mainRect.left + mainRect.right) / 2, 2);
  EXPECT_NEAR((listRect.top + listRect.bottom) / 2, (mainRect.top + mainRect.bottom) / 2, 2);
}

// A recording listed after the list showed (its file read after a stop's
// list came up) is chosen, with the keys; so is one listed after it, the
// newest, as the list chooses the newest when it opens.
TEST_F(FileListApp, ARowListedWhileTheListShowsIsChosenWithTheKeys) {
  Show();
  SListView* view = List().GetListView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->GetSel(), -1);
  ASSERT_TRUE(Adapter().AddRecord(MakeFile("a.mp3", 0.5)));
  EXPECT_EQ(view->GetSel(), 0) << "the row that came is chosen";
  EXPECT_EQ(List().GetFocusWindow(), view->GetHandle()) << "the list has the keys";
  const std::wstring b = MakeFile("b.mp3", 0.5);
  ASSERT_TRUE(Adapter().AddRecord(b));
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_EQ(view->GetSel(), 0);
  EXPECT_EQ(Records()[0].FilePath.c_str(), b) << "the chosen row is the newest";
}

TEST_F(FileListApp, RemoveKeepsOrDeletesTheFileAndCancelChangesNothing) {
  const std::wstring a = MakeFile("a.mp3", 1), b = MakeFile("b.mp3", 1);
  ASSERT_TRUE(Adapter().AddRecord(a));
  ASSERT_TRUE(Adapter().AddRecord(b));
  Show();
  // Esc, the close button and cancel: nothing changes.
  ASSERT_TRUE(Act(0, L"btn_remove", {Key(XK_Escape)}));
  ASSERT_TRUE(Act(0, L"btn_remove", {ClickInDialog(L"btn_close")}));
  ASSERT_TRUE(Act(0, L"btn_remove", {ClickInDialog(L"chk_auto"), ClickInDialog(L"btn_cancel")}));
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_TRUE(fs::exists(WideToUtf8(b)));
  // Checked and confirmed: the row and its file go.
  ASSERT_TRUE(Act(0, L"btn_remove", {ClickInDialog(L"chk_auto"), ClickInDialog(L"btn_ok")}));
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_FALSE(fs::exists(WideToUtf8(b)));
  // Enter with the box clear: the row goes, the file stays.
  ASSERT_TRUE(Act(0, L"btn_remove", {Key(XK_Return)}));
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(fs::exists(WideToUtf8(a)));
  EXPECT_EQ(Page(), 0);
}

// The list's tip: the whole name over a name cut at its start, wherever
// the pointer rests on it, and none over a name shown whole.
TEST_F(FileListApp, ACutNameShowsWholeInATipAndAWholeNameHasNone) {
  const std::wstring longName = L"客户会议记录第一季度预算讨论张经理王总监李主任.mp3";
  ASSERT_TRUE(Adapter().AddRecord(MakeFile(WideToUtf8(longName), 0.5)));
  ASSERT_TRUE(Adapter().AddRecord(MakeFile("短.mp3", 0.5)));
  Show();
  ASSERT_TRUE(WaitPainted(List().GetHwnd()));
  auto* tip = dynamic_cast<STipCtrl*>(List().GetHostToolTip());
  ASSERT_NE(tip, nullptr);
  SMessageLoop* loop = List().GetMessageLoop();
  auto pump = [loop](const std::function<bool()>& done) {
    return pumpUntilVia([loop](MSG* msg) { loop->DispatchOne(msg); }, done, 10000);
  };
  SListView* view = List().GetListView();
  ASSERT_NE(view, nullptr);
  SItemPanel* cutRow = view->GetItemPanelByIndex(1);
  ASSERT_NE(cutRow, nullptr);
  SWindow* cut = cutRow->FindDescendantByName(L"filename");
  ASSERT_NE(cut, nullptr);
  const RECT item = cutRow->GetItemRect();
  const RECT rc = cut->GetWindowRect();
  // Three points along the cut name: its ellipsis, its middle, its end.
  for (int tenth : {1, 5, 9}) {
    SCOPED_TRACE(tenth);
    moveMouse(1, 1);
    ASSERT_TRUE(pump([&] { return !IsWindowVisible(tip->GetHwnd()); }));
    POINT pt{item.left + rc.left + (rc.right - rc.left) * tenth / 10, item.top + (rc.top + rc.bottom) / 2};
    ClientToScreen(List().GetHwnd(), &pt);
    moveMouse(pt.x, pt.y);
    EXPECT_TRUE(pump([&] { return IsWindowVisible(tip->GetHwnd()) && tip->GetText() == longName.c_str(); }))
        << "tip \"" << WideToUtf8(tip->GetText().c_str()) << "\"";
  }
  // The short name: the pointer is on it (its row's hover), and no tip
  // is named for it, so none is waiting to show.
  SItemPanel* wholeRow = view->GetItemPanelByIndex(0);
  ASSERT_NE(wholeRow, nullptr);
  SWindow* whole = wholeRow->FindDescendantByName(L"filename");
  ASSERT_NE(whole, nullptr);
  const POINT pt = RowPoint(0, L"filename");
  moveMouse(pt.x, pt.y);
  ASSERT_TRUE(pump([&] { return wholeRow->GetHover() == whole->GetHandle(); })) << "the name never had the pointer";
  EXPECT_FALSE(IsWindowVisible(tip->GetHwnd()));
  EXPECT_TRUE(tip->GetText().IsEmpty()) << WideToUtf8(tip->GetText().c_str());
  // A click on the name still chooses its row.
  clickButton(1);
  EXPECT_TRUE(pump([&] { return view->GetSel() == 0; }));
  moveMouse(1, 1);

  // The rename field's grey hint of that name gives up its start too: it
  // begins with the ellipsis, a few rows of dots low in the line, not with
  // the first character's full height cut off at the field's end.
  int firstGlyphRows = -1, fontPixels = 0;
  ASSERT_TRUE(Act(1, L"btn_rename",
                  {[&] {
                     SHostWnd* host = DialogUp() ? HostOf(CDlgStack::Instance().Top()) : nullptr;
                     SWindow* edit = host ? host->FindDescendantByName(L"edit_filename") : nullptr;
                     if (!edit || !WaitPainted(host->GetHwnd())) return false;
                     const RECT rc = edit->GetWindowRect();
                     POINT tl{rc.left, rc.top};
                     ClientToScreen(host->GetHwnd(), &tl);
                     fontPixels = 14 * edit->GetScale() / 100;
                     // From the left padding, one character wide.
                     const int padding = 8 * edit->GetScale() / 100;
                     Display* d = userDisplay();
                     XImage* image = XGetImage(d, DefaultRootWindow(d), tl.x + padding, tl.y, fontPixels,
                                               rc.bottom - rc.top, AllPlanes, ZPixmap);
                     if (!image) return false;
                     int top = -1, bottom = -1;
                     const int border = 3 * edit->GetScale() / 100;  // the field's frame
                     for (int y = border; y < image->height - border; ++y)
                       for (int x = 0; x < image->width; ++x) {
                         const unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
                         if (p != 0xFFFFFF && (p >> 16) > 0x80) {
                           if (top < 0) top = y;
                           bottom = y;
                         }
                       }
                     XDestroyImage(image);
                     firstGlyphRows = top < 0 ? 0 : bottom - top + 1;
                     return true;
                   },
                   Key(XK_Escape)}));
  EXPECT_GT(firstGlyphRows, 0) << "no hint drawn";
  EXPECT_LT(firstGlyphRows, fontPixels / 2) << "the hint begins with a whole character: its end is cut off";
}

// The row's keys after the last row was removed by keys: a row is chosen
// again (the new last), so Delete, F2 and Enter act on it.
TEST_F(FileListApp, KeysKeepWorkingAfterTheLastRowIsRemovedByKeys) {
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) ASSERT_TRUE(Adapter().AddRecord(MakeFile(name, 0.5)));
  Show();
  SListView* view = List().GetListView();
  ASSERT_NE(view, nullptr);
  auto focused = [&] { return pumpUntil([&] { return hasInputFocus(List().GetHwnd()); }, 10000); };
  tapKey(XK_End);
  ASSERT_TRUE(pumpUntil([&] { return view->GetSel() == 2; }));
  // Delete, then Enter in the confirmation: the last row goes.
  Script::Get().Start({Key(XK_Return)});
  tapKey(XK_Delete);
  ASSERT_TRUE(pumpUntil(
      [&] { return Script::Get().Done() && CDlgStack::Instance().IsEmpty() && Records().size() == 2u; }, 15000));
  EXPECT_EQ(view->GetSel(), 1) << "the new last row is chosen";
  // Each key opens its dialog, which Esc closes; what dialog it was is
  // read by the element only it has.
  const struct {
    KeySym key;
    const wchar_t* element;
  } keys[] = {{XK_Delete, L"chk_auto"}, {XK_F2, L"edit_filename"}};
  for (const auto& k : keys) {
    SCOPED_TRACE(WideToUtf8(k.element));
    ASSERT_TRUE(focused());
    bool opened = false;
    Script::Get().Start({[&] {
                           if (!DialogUp()) return false;
                           SHostWnd* host = HostOf(CDlgStack::Instance().Top());
                           opened = host && host->FindDescendantByName(k.element);
                           return true;
                         },
                         Key(XK_Escape)});
    tapKey(k.key);
    const bool done = pumpUntil([] { return Script::Get().Done() && CDlgStack::Instance().IsEmpty(); }, 15000);
    if (!done) CDlgStack::Instance().RecallAll();
    Script::Get().Stop();
    EXPECT_TRUE(done) << "the key opened nothing";
    EXPECT_TRUE(opened);
  }
  EXPECT_EQ(Records().size(), 2u) << "Esc removed nothing";
  // Enter plays the chosen row: the desktop gets its file.
  ASSERT_TRUE(focused());
  tapKey(XK_Return);
  ASSERT_TRUE(pumpUntil([&] { return fs::exists(record); }, 10000)) << "Enter played nothing";
  EXPECT_EQ(Slurp(record), WideToUtf8(Records()[1].FilePath.c_str()) + "\n");
  fs::remove(record);  // the next test waits for a play of its own
}

// A recording under a second has sound: its length reads apart from an
// empty file's.
TEST_F(FileListApp, ARecordingUnderASecondShowsOneSecondNotZero) {
  const std::wstring path = MakeFile("short.mp3", 0.6);
  const double seconds = std::stod(ProbeEntry(WideToUtf8(path), "format=duration"));
  ASSERT_GT(seconds, 0.5);
  ASSERT_LT(seconds, 1.0);
  ASSERT_TRUE(Adapter().AddRecord(path));
  Show();
  SListView* view = List().GetListView();
  SItemPanel* row = view ? view->GetItemPanelByIndex(0) : nullptr;
  ASSERT_NE(row, nullptr);
  SWindow* length = row->FindDescendantByName(L"filetime");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(WideToUtf8(length->GetText().c_str()), "00:00:01");
  Adapter().FinishListing();
  const std::vector<DbRow> db = ReadDb();
  ASSERT_EQ(db.size(), 1u);
  EXPECT_EQ(db[0].duration, "00:00:01");
}

// Where no program is set for the file, the desktop's launcher says so on
// its standard error and ends with status 3; the user is told so too, not
// left with a click that did nothing.
TEST_F(FileListApp, PlayWithNoProgramForTheFileTellsTheUser) {
  const std::wstring path = MakeFile("无人打开.mp3", 1);
  ASSERT_TRUE(Adapter().AddRecord(path));
  const std::string ran = work + "launcher-ran";
  {
    std::ofstream launcher(work + "bin/xdg-open");
    launcher << "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\n"
             << "touch '" << ran << "'\nexit 3\n";
  }
  Show();
  std::wstring tipText;
  ASSERT_TRUE(Act(0, L"btn_play",
                  {[&] {
                     SHostWnd* host = DialogUp() ? HostOf(CDlgStack::Instance().Top()) : nullptr;
                     SWindow* lines = host ? host->FindDescendantByName(L"wnd_tip") : nullptr;
                     SWindow* first = lines ? lines->GetRelative(GSW_FIRSTCHILD) : nullptr;
                     if (!first) return false;
                     tipText = first->GetText().c_str();
                     return true;
                   },
                   Key(XK_Return)}))
      << "no word of the failed play";
  EXPECT_TRUE(fs::exists(ran)) << "the launcher was not run";
  fs::remove(ran);
  EXPECT_EQ(WideToUtf8(tipText), "没有可以打开该录音文件的程序。");
}

// Every way the play of a row can fail is told in a tip: no launcher on
// PATH at all, one that may not be run, one that ends with a failure of
// its own. Enter plays the chosen row, as the user plays it.
TEST_F(FileListApp, EveryFailedPlayIsToldInATip) {
  const std::wstring path = MakeFile("放不出.mp3", 1);
  ASSERT_TRUE(Adapter().AddRecord(path));
  const struct {
    const char* what;
    const char* launcher;  // the script of PATH's only xdg-open; none when null
    mode_t mode;
    const char* line1;
    const char* line2;
  } cases[] = {
      {"no launcher on PATH", nullptr, 0, "没有可以打开该录音文件的程序。",
       "系统中没有打开文件的工具 xdg-open，请安装 xdg-utils 后再试。"},
      {"a launcher that may not be run", "#!/bin/sh\nexit 0\n", 0644, "未能打开该录音文件。",
       "打开文件的工具 xdg-open 没有运行的权限。"},
      {"a launcher whose action failed", "#!/bin/sh\nexit 4\n", 0755, "未能打开该录音文件。",
       "打开它的程序报告了错误。"},
  };
  Show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // PATH holds one folder: the stand-in's is put back as the test ends.
    const std::string bin = work + "only-bin-" + std::to_string(&c - cases) + "/";
    fs::create_directories(bin);
    if (c.launcher) {
      std::ofstream(bin + "xdg-open") << c.launcher;
      chmod((bin + "xdg-open").c_str(), c.mode);
    }
    setenv("PATH", bin.c_str(), 1);
    std::wstring lines[2];
    Script::Get().Start({[&] {
                           SHostWnd* host = DialogUp() ? HostOf(CDlgStack::Instance().Top()) : nullptr;
                           SWindow* tip = host ? host->FindDescendantByName(L"wnd_tip") : nullptr;
                           SWindow* first = tip ? tip->GetRelative(GSW_FIRSTCHILD) : nullptr;
                           SWindow* second = first ? first->GetRelative(GSW_NEXTSIBLING) : nullptr;
                           if (!second) return false;
                           lines[0] = first->GetText().c_str();
                           lines[1] = second->GetText().c_str();
                           return true;
                         },
                         Key(XK_Return)});
    ASSERT_TRUE(pumpUntil([&] { return hasInputFocus(List().GetHwnd()); }, 20000)) << "the list has no focus";
    tapKey(XK_Return);
    const bool told = pumpUntil([] { return Script::Get().Done() && CDlgStack::Instance().IsEmpty(); }, 20000);
    Script::Get().Stop();
    if (!told) CDlgStack::Instance().RecallAll();
    EXPECT_TRUE(told) << "no word of the failed play";
    EXPECT_EQ(WideToUtf8(lines[0]), c.line1);
    EXPECT_EQ(WideToUtf8(lines[1]), c.line2);
  }
  EXPECT_EQ(Records().size(), 1u) << "a failed play keeps its row";
}

// A failed play's tip still up when a recording ends with something to say
// (its output folder removed under it): the recording's lines join that
// tip, under the recording's name. One tip at a time, never two over each
// other.
TEST_F(FileListApp, ARecordingsNewsArrivingOverAFailedPlaysTipJoinsIt) {
  const std::wstring path = MakeFile("放不出.mp3", 1);
  ASSERT_TRUE(Adapter().AddRecord(path));
  std::ofstream(work + "bin/xdg-open") << "#!/bin/sh\nexit 4\n";  // the action fails
  const std::string folder = WideToUtf8(Bll().GetOutput().output_dir);
  fs::create_directories(folder);
  Bll().GetOutput().output_format = 1;  // wav
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  ASSERT_TRUE(KeptSystemSoundHeard()) << "the tone never reached the kept system sound";
  Click(L"btn_start");
  ASSERT_TRUE(pumpUntil([&] { return Recording(); }, 10000));
  std::string file;
  ASSERT_TRUE(pumpUntil(
      [&] {
        for (const auto& entry : fs::directory_iterator(folder)) file = entry.path().filename().string();
        return !file.empty();
      },
      10000));
  pumpFor(1000);
  Show();

  const auto tipLines = [] {
    std::vector<std::wstring> lines;
    SHostWnd* host = DialogUp() ? HostOf(CDlgStack::Instance().Top()) : nullptr;
    SWindow* box = host ? host->FindDescendantByName(L"wnd_tip") : nullptr;
    for (SWindow* c = box ? box->GetRelative(GSW_FIRSTCHILD) : nullptr; c; c = c->GetRelative(GSW_NEXTSIBLING)) {
      std::wstring text = c->GetText().c_str();
      std::erase(text, L'\n');
      lines.push_back(text);
    }
    return lines;
  };
  const std::wstring failed = L"录制过程出现异常！";
  std::vector<std::wstring> lines;
  size_t dialogs = 0, tips = 0;
  ASSERT_TRUE(Act(0, L"btn_play",
                  {[&] {
                     // The failed play's tip: the recording loses its folder.
                     const std::vector<std::wstring> shown = tipLines();
                     if (shown.empty() || shown.front() != L"未能打开该录音文件。") return false;
                     fs::remove_all(folder);
                     return true;
                   },
                   [&] {
                     // The recording's news: in that tip, or in one of its own.
                     lines = tipLines();
                     dialogs = CDlgStack::Instance().Count();
                     if (dialogs < 2 && std::find(lines.begin(), lines.end(), failed) == lines.end()) return false;
                     tips = viewableWindowsTitled("提示").size();
                     return true;
                   },
                   [] {
                     // Every tip answered, however many there are.
                     if (CDlgStack::Instance().IsEmpty()) return true;
                     if (hasInputFocus(CDlgStack::Instance().Top())) tapKey(XK_Return);
                     return false;
                   }},
                  40000))
      << "the tips were not answered";
  std::string shown;
  for (const std::wstring& line : lines) shown += "\n  " + WideToUtf8(line);
  EXPECT_EQ(dialogs, 1u) << "the recording's news opened a tip of its own over the failed play's:" << shown;
  EXPECT_EQ(tips, 1u) << "tips on the screen";
  const auto heading = std::find(lines.begin(), lines.end(), L"录音“" + Utf8ToWide(file) + L"”：");
  ASSERT_NE(heading, lines.end()) << "the recording's lines are not under its name:" << shown;
  EXPECT_NE(std::find(heading, lines.end(), failed), lines.end()) << shown;
  EXPECT_EQ(lines.front(), L"未能打开该录音文件。") << shown;
  EXPECT_FALSE(Recording());
}

TEST_F(FileListApp, PlayAndFolderReachTheDesktopAndTheEditorStarts) {
  const std::wstring path = MakeFile("周一 会议/录音 1.mp3", 1);
  ASSERT_TRUE(Adapter().AddRecord(path));
  Show();
  ClickRow(0, L"btn_play");
  ASSERT_TRUE(pumpUntil([&] { return fs::exists(record); }, 10000));
  EXPECT_EQ(Slurp(record), WideToUtf8(path) + "\n");

  // Folder: the file manager on the session bus gets the file's URI.
  {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.Running());
    FileManagerStandIn manager(bus.Address());
    ASSERT_TRUE(manager.Ready());
    ClickRow(0, L"btn_folder");
    ASSERT_TRUE(pumpUntil([&] { return !manager.Calls().empty(); }, 10000));
    gchar* uri = g_filename_to_uri(WideToUtf8(path).c_str(), nullptr, nullptr);
    EXPECT_EQ(manager.Calls().front(), std::string(uri) + "#");
    g_free(uri);
  }
  // Without one, xdg-open gets the folder.
  fs::remove(record);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + work + "no-bus").c_str(), 1);
  ClickRow(0, L"btn_folder");
  ASSERT_TRUE(pumpUntil([&] { return fs::exists(record); }, 10000));
  EXPECT_EQ(Slurp(record), work + "周一 会议\n");

  // The editor: a stand-in in the program's folder gets the recording.
  std::wstring programDir;
  ASSERT_TRUE(GetModuleDir(programDir));
  const std::string editorDir = WideToUtf8(programDir) + "Tarnwell";
  fs::create_directories(editorDir);
  const std::string editorRecord = work + "editor.txt";
  HandlerStandIn::Write(editorDir + "/Tarnwell", editorRecord);
  ClickRow(0, L"btn_edit");
  const bool started = pumpUntil([&] { return fs::exists(editorRecord); }, 10000);
  fs::remove_all(editorDir);
  ASSERT_TRUE(started);
  EXPECT_EQ(Slurp(editorRecord), WideToUtf8(path) + "\n");
}

TEST_F(FileListApp, RenameByTypingMovesTheFileTheRowAndTheDatabaseRow) {
  const std::wstring path = MakeFile("x.mp3", 1);
  MakeFile("taken.mp3", 1);
  ASSERT_TRUE(Adapter().AddRecord(path));
  Show();
  // Types `text` into the dialog's name field a character at a time, as
  // xdotool types what it has no key for: a spare key code mapped to the
  // character, pressed and released. The next character waits until the
  // field shows this one, however long a loaded machine takes to read it
  // (xdotool takes the mapping back after a fixed time, and a key read
  // after that was typed as the key's own character).
  auto type = [](const char* text) -> Script::Step {
    struct Typing {
      std::wstring chars;
      size_t next = 0, base = 0;
      bool pressed = false, started = false;
      KeyCode spare = 0;
      int perCode = 0;
      std::vector<KeySym> original;
    };
    auto typing = std::make_shared<Typing>();
    typing->chars = Utf8ToWide(text);
    return [typing] {
      SHostWnd* host = DialogUp() ? HostOf(CDlgStack::Instance().Top()) : nullptr;
      SWindow* field = host ? host->FindDescendantByName(L"edit_filename") : nullptr;
      if (!field || !hasInputFocus(CDlgStack::Instance().Top())) return false;
      Display* d = userDisplay();
      if (!typing->started) {
        int minCode = 0, maxCode = 0;
        XDisplayKeycodes(d, &minCode, &maxCode);
        typing->spare = static_cast<KeyCode>(maxCode - 1);
        KeySym* saved = XGetKeyboardMapping(d, typing->spare, 1, &typing->perCode);
        typing->original.assign(saved, saved + typing->perCode);
        XFree(saved);
        typing->base = field->GetText().GetLength();
        typing->started = true;
      }
      if (typing->pressed) {
        // Not typed yet: the field has not shown the last character.
        if (static_cast<size_t>(field->GetText().GetLength()) < typing->base + typing->next) return false;
        typing->pressed = false;
      }
      if (typing->next == typing->chars.size()) {
        XChangeKeyboardMapping(d, typing->spare, typing->perCode, typing->original.data(), 1);
        XSync(d, False);
        return true;
      }
      const wchar_t ch = typing->chars[typing->next++];
      const KeySym sym = ch >= 0x20 && ch <= 0xFF ? static_cast<KeySym>(ch) : static_cast<KeySym>(0x1000000 + ch);
      std::vector<KeySym> remapped(static_cast<size_t>(typing->perCode), sym);
      XChangeKeyboardMapping(d, typing->spare, typing->perCode, remapped.data(), 1);
      XTestFakeKeyEvent(d, typing->spare, True, CurrentTime);
      XTestFakeKeyEvent(d, typing->spare, False, CurrentTime);
      XSync(d, False);
      typing->pressed = true;
      return false;
    };
  };
  auto errorText = [](std::wstring* out) -> Script::Step {
    return [out] {
      SHostWnd* host = DialogUp() ? HostOf(CDlgStack::Instance().Top()) : nullptr;
      SWindow* e = host ? host->FindDescendantByName(L"edit_error") : nullptr;
      if (!e || e->GetText().IsEmpty()) return false;
      *out = e->GetText().c_str();
      return true;
    };
  };
  // Both edits emptied: the next refusal's text is its own.
  const Script::Step clear = [] {
    SHostWnd* host = HostOf(CDlgStack::Instance().Top());
    for (const wchar_t* name : {L"edit_filename", L"edit_error"})
      static_cast<SEdit*>(host->FindDescendantByName(name))->SetText(SStringW());
    return true;
  };
  std::wstring illegal, exists, hidden;
  ASSERT_TRUE(Act(0, L"btn_rename",
                  {ClickInDialog(L"edit_filename"), type("a:b"), Key(XK_Return), errorText(&illegal), clear,
                   type("taken"), Key(XK_Return), errorText(&exists), clear, type("."), Key(XK_Return),
                   errorText(&hidden), ClickInDialog(L"btn_no")},
                  60000));
  EXPECT_EQ(illegal, L"重命名失败，文件名含有非法字符");
  EXPECT_EQ(exists, L"重命名失败，已存在该文件");
  EXPECT_EQ(hidden, L"重命名失败，文件名不能以点开头");
  EXPECT_TRUE(fs::exists(WideToUtf8(path)));
  EXPECT_FALSE(fs::exists(work + "..mp3"));

  // Typed whole: xdotool puts each Chinese character on a spare key.
  ASSERT_TRUE(Act(0, L"btn_rename", {ClickInDialog(L"edit_filename"), type("周一's 会议"), Key(XK_Return)}, 60000));
  const std::string renamed = work + "周一's 会议.mp3";
  EXPECT_TRUE(fs::exists(renamed));
  EXPECT_FALSE(fs::exists(WideToUtf8(path)));
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(WideToUtf8(Records()[0].FilePath.c_str()), renamed);
  EXPECT_EQ(WideToUtf8(Records()[0].FileName.c_str()), "周一's 会议.mp3");
  Adapter().FinishListing();  // the rename's save
  const std::vector<DbRow> db = ReadDb();
  ASSERT_EQ(db.size(), 1u);
  EXPECT_EQ(db[0].path, renamed);
}

// On a Russian layout ("ru" alone, as `setxkbmap ru` leaves it) the field's
// Ctrl+A, Ctrl+C, End and Ctrl+V double its text; they typed "фсм" when the
// keys were taken for their Cyrillic letters.
TEST_F(FileListApp, RenameFieldShortcutsWorkOnARussianLayout) {
  const std::wstring path = MakeFile("abc.mp3", 1);
  ASSERT_TRUE(Adapter().AddRecord(path));
  Show();
  Display* d = userDisplay();
  // The keys' places, read while the layout is the US one.
  std::map<KeySym, KeyCode> code;
  for (KeySym k : {XK_a, XK_c, XK_v, XK_End, XK_Control_L}) code[k] = XKeysymToKeycode(d, k);
  const test_support::Result set = test_support::Run({"setxkbmap", "-layout", "ru"});
  ASSERT_TRUE(set.Succeeded()) << set.Explain();
  auto field = [] {
    SHostWnd* host = DialogUp() ? HostOf(CDlgStack::Instance().Top()) : nullptr;
    return host ? static_cast<SEdit*>(host->FindDescendantByName(L"edit_filename")) : nullptr;
  };
  auto press = [&code](KeySym held, KeySym key) -> Script::Step {
    return [&code, held, key] {
      if (!DialogUp() || !hasInputFocus(CDlgStack::Instance().Top())) return false;
      Display* d = userDisplay();
      if (held) XTestFakeKeyEvent(d, code[held], True, CurrentTime);
      XTestFakeKeyEvent(d, code[key], True, CurrentTime);
      XTestFakeKeyEvent(d, code[key], False, CurrentTime);
      if (held) XTestFakeKeyEvent(d, code[held], False, CurrentTime);
      XSync(d, False);
      return true;
    };
  };
  std::wstring text;
  int ticks = 0;
  const bool acted =
      Act(0, L"btn_rename",
          {ClickInDialog(L"edit_filename"),
           [&] {
             if (!field()) return false;
             field()->SetText(L"abc");
             return true;
           },
           press(XK_Control_L, XK_a), press(XK_Control_L, XK_c), press(0, XK_End), press(XK_Control_L, XK_v),
           // The field as it settles (five seconds of ticks at most).
           [&] {
             text = field() ? field()->GetText().c_str() : L"";
             return text == L"abcabc" || ++ticks >= 50;
           },
           Key(XK_Return)});
  test_support::Run({"setxkbmap", "-layout", "us"});
  ASSERT_TRUE(acted);
  EXPECT_EQ(WideToUtf8(text), "abcabc");
  EXPECT_TRUE(fs::exists(work + "abcabc.mp3"));
}

TEST_F(FileListApp, Id3TagsAreShownRewrittenAndReadBackWithTheAudioUnchanged) {
  const std::wstring mp3 =
      MakeFile("tags.mp3", 2, {"-ar", "44100", "-metadata", "title=旧标题", "-metadata", "artist=Someone"});
  const std::wstring amr = MakeFile("voice.amr", 1, {"-c:a", "libopencore_amrnb", "-ar", "8000"});
  const std::string before = ProbeEntry(WideToUtf8(mp3), "packet=size");
  ASSERT_TRUE(Adapter().AddRecord(amr));
  ASSERT_TRUE(Adapter().AddRecord(mp3));
  Show();
  std::wstring shownTitle, shownGenreCue, shownGenre;
  auto edit = [](const wchar_t* name) {
    SHostWnd* host = HostOf(CDlgStack::Instance().Top());
    return host ? static_cast<SEdit*>(host->FindDescendantByName(name)) : nullptr;
  };
  ASSERT_TRUE(Act(0, L"btn_id3",
                  {[&] {
                     if (!DialogUp() || !edit(L"edit_title")) return false;
                     shownTitle = edit(L"edit_title")->GetText().c_str();
                     shownGenre = edit(L"edit_genre")->GetText().c_str();
                     shownGenreCue = edit(L"edit_genre")->GetCueText().c_str();
                     const struct {
                       const wchar_t* name;
                       const wchar_t* text;
                     } rows[] = {{L"edit_title", L"新标题"},
                                 {L"edit_artist", L"作者甲"},
                                 {L"edit_genre", L"Speech"},
                                 {L"edit_album", L"会议录音"},
                                 {L"edit_year", L"2024"}};
                     for (const auto& r : rows) edit(r.name)->SetText(SStringW(r.text));
                     return true;
                   },
                   Key(XK_Return)},
                  30000));
  EXPECT_EQ(shownTitle, L"旧标题");
  EXPECT_EQ(shownGenre, L"");
  EXPECT_EQ(shownGenreCue, L"无");
  const std::string file = WideToUtf8(mp3);
  EXPECT_EQ(ProbeEntry(file, "format_tags=title"), "新标题");
  EXPECT_EQ(ProbeEntry(file, "format_tags=artist"), "作者甲");
  EXPECT_EQ(ProbeEntry(file, "format_tags=genre"), "Speech");
  EXPECT_EQ(ProbeEntry(file, "format_tags=album"), "会议录音");
  EXPECT_EQ(ProbeEntry(file, "format_tags=date"), "2024");
  EXPECT_EQ(ProbeEntry(file, "packet=size"), before) << "the audio packets are copied as they were";

  // The amr row: the refusal tip, and the dialog closes itself.
  std::wstring tipText;
  ASSERT_TRUE(Act(1, L"btn_id3",
                  {[&] {
                     SHostWnd* host = DialogUp() ? HostOf(CDlgStack::Instance().Top()) : nullptr;
                     if (!host) return false;
                     SWindow* lines = host->FindDescendantByName(L"wnd_tip");
                     if (!lines) return false;
                     SWindow* first = lines->GetRelative(GSW_FIRSTCHILD);
                     tipText = first ? first->GetText().c_str() : L"";
                     return true;
                   },
                   Key(XK_Return)}));
  EXPECT_EQ(tipText, L"该文件格式不支持ID3信息");
}

TEST_F(FileListApp, Id3OfAFileThatCannotBeProbedShowsNoTagsAndSavingFailsWithTheTip) {
  // Listed while it was sound, damaged afterwards.
  const std::wstring path = MakeFile("damaged/broken.mp3", 1, {"-metadata", "title=旧标题"});
  ASSERT_TRUE(Adapter().AddRecord(path));
  const std::string file = WideToUtf8(path);
  const std::string garbage(4096, 'x');
  { std::ofstream(file, std::ios::binary | std::ios::trunc) << garbage; }
  Show();
  auto host = [] { return DialogUp() ? HostOf(CDlgStack::Instance().Top()) : nullptr; };
  auto edit = [&](const wchar_t* name) {
    SHostWnd* h = host();
    return h ? dynamic_cast<SEdit*>(h->FindDescendantByName(name)) : nullptr;
  };
  const wchar_t* names[] = {L"edit_title", L"edit_artist", L"edit_genre", L"edit_album", L"edit_year"};
  std::vector<std::wstring> shown, cues;
  std::wstring tipText, titleAfter;
  bool overlayAfter = true;
  ASSERT_TRUE(Act(0, L"btn_id3",
                  {[&] {
                     if (!edit(L"edit_title")) return false;
                     for (const wchar_t* n : names) {
                       shown.push_back(edit(n)->GetText().c_str());
                       cues.push_back(edit(n)->GetCueText().c_str());
                     }
                     edit(L"edit_title")->SetText(SStringW(L"新标题"));
                     return true;
                   },
                   Key(XK_Return),
                   // The rewrite fails: the tip comes up over the dialog.
                   [&] {
                     SHostWnd* h = host();
                     SWindow* lines = h ? h->FindDescendantByName(L"wnd_tip") : nullptr;
                     SWindow* first = lines ? lines->GetRelative(GSW_FIRSTCHILD) : nullptr;
                     if (!first) return false;
                     tipText = first->GetText().c_str();
                     return true;
                   },
                   Key(XK_Return),
                   // Back in the dialog: still open, the edited text kept,
                   // the overlay gone.
                   [&] {
                     if (!edit(L"edit_title")) return false;
                     titleAfter = edit(L"edit_title")->GetText().c_str();
                     SWindow* loading = host()->FindDescendantByName(L"wnd_loading");
                     overlayAfter = loading && loading->IsVisible();
                     return true;
                   },
                   ClickInDialog(L"btn_close")},
                  30000));
  EXPECT_EQ(shown, std::vector<std::wstring>(5, L""));
  EXPECT_EQ(cues, std::vector<std::wstring>(5, L"无"));
  EXPECT_EQ(tipText, L"修改ID3信息失败。");
  EXPECT_EQ(titleAfter, L"新标题");
  EXPECT_FALSE(overlayAfter);
  // The file is left as it was, and no partial rewrite beside it.
  EXPECT_EQ(Slurp(file), garbage);
  std::vector<std::string> names_on_disk;
  for (const auto& e : fs::directory_iterator(fs::path(file).parent_path()))
    names_on_disk.push_back(e.path().filename().string());
  EXPECT_EQ(names_on_disk, std::vector<std::string>{"broken.mp3"});
}

void AltF4() {
  pressKey(XK_Alt_L);
  tapKey(XK_F4);
  releaseKey(XK_Alt_L);
}

TEST_F(FileListApp, ClosingHidesShowingAgainKeepsRowsAndCentresOnADialog) {
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(Adapter().AddRecord(MakeFile("r" + std::to_string(i) + ".mp3", 0.5)));
  Show();
  SListView* view = List().GetListView();
  ASSERT_NE(view, nullptr);
  view->HandleScrollCode(true, SB_BOTTOM, 0);
  const int scrolled = view->GetScrollPos(true);
  ASSERT_GT(scrolled, 0);
  const struct {
    const char* how;
    std::function<void()> close;
  } ways[] = {
      {"close button", [&] { ClickInList(L"btn_close"); }}, {"Esc", [] { tapKey(XK_Escape); }}, {"Alt+F4", AltF4}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    Show();
    way.close();
    EXPECT_TRUE(pumpUntil([&] { return !IsWindowVisible(List().GetHwnd()); }));
    EXPECT_TRUE(IsWindow(List().GetHwnd())) << "hidden, not destroyed";
  }
  Show();
  EXPECT_EQ(Records().size(), 8u);
  EXPECT_EQ(view->GetScrollPos(true), scrolled);
  EXPECT_FALSE(GetWindowLongW(List().GetHwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) << "raised, not left above";
  view->HandleScrollCode(true, SB_TOP, 0);
  pumpFor(200);

  // Shown under a modal dialog: centred on it.
  RECT dialogRect{}, listRect{};
  Script::Get().Start({[&] {
    if (!DialogUp()) return false;
    GetWindowRect(CDlgStack::Instance().Top(), &dialogRect);
    List().ShowAndActivate();
    GetWindowRect(List().GetHwnd(), &listRect);
    // The list is active now; the dialog ends as cancelled.
    if (auto* dialog = dynamic_cast<SDlgBase*>(HostOf(CDlgStack::Instance().Top()))) dialog->EndDialog(2);
    return true;
  }});
  ClickRow(0, L"btn_remove");
  ASSERT_TRUE(pumpUntil([] { return Script::Get().Done() && CDlgStack::Instance().IsEmpty(); }, 15000));
  EXPECT_NEAR((listRect.left + listRect.right) / 2, (dialogRect.left + dialogRect.right) / 2, 2);
  EXPECT_NEAR((listRect.top + listRect.bottom) / 2, (dialogRect.top + dialogRect.bottom) / 2, 2);
}

}  // namespace
