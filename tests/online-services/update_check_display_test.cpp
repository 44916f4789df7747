// The update check against a local update provider, with a stand-in
// updater that records its arguments. The tips are the program's tip
// dialog over its bundle: a timer inside their modal loop reads each one
// and answers it with real input.
#include <unistd.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "support/online/local_server.h"
#include "support/oriel/OrielAppTest.h"
#include "support/display/display_helper.h"
#include "base/UrlCoding.h"
#include "support/controls/program_look.h"
#include "controls/CDlgStack.h"
#include "controls/SDlgTip.h"
#include "online/UpdateCheck.h"
#include "online/UpdateTips.h"

namespace {

namespace fs = std::filesystem;

// A tip as it stood when the driver first met it. `buttons` holds only those the user could see,
// so comparing the whole map also proves that the others were hidden.
struct SeenTip {
  std::wstring title;
  std::wstring text;
  std::map<int, std::wstring> buttons;  // id → label
};

// What to do with each tip in turn: click a button, or press a key.
struct Answer {
  // Zero means that `key` is pressed instead.
  int button = 0;
  KeySym key = 0;
};

// The tip's buttons by answer.
constexpr std::pair<int, const wchar_t*> kButtons[] = {
    {kTipOk, L"btn_ok"}, {kTipNo, L"btn_no"}, {kTipClose, L"btn_close"}};

// Gives the topmost dialog if it is a tip that is laid out and visible, otherwise null. Until then
// its texts and button places can't be relied on, so OnTick waits for a later tick.
SDlgTip* OpenTip() {
  HWND top = CDlgStack::Instance().Top();
  auto* tip = top ? dynamic_cast<SDlgTip*>(CSimpleWnd::FromHandle(top)) : nullptr;
  return tip && tip->IsLayoutDone() && IsWindowVisible(tip->GetHwnd()) ? tip : nullptr;
}

// A button the user can see: shown and given room.
SWindow* ShownButton(SDlgTip* tip, int answer) {
  for (const auto& [code, name] : kButtons) {
    if (code != answer) continue;
    SWindow* button = tip->FindDescendantByName(SStringW(name));
    if (!button || !button->IsVisible(TRUE)) return nullptr;
    const RECT rc = button->GetWindowRect();
    // A button may count as visible and still have been given no area, where a click could not
    // reach it.
    return rc.right > rc.left && rc.bottom > rc.top ? button : nullptr;
  }
  return nullptr;
}

std::wstring TextOf(SWindow* window) { return window ? std::wstring(window->GetText().c_str()) : std::wstring(); }

// Answers tips from a timer while CheckForUpdate blocks in their modal loop. Each tip is recorded
// in `seen` on the tick that first finds it, and gets the answer at index `answered` a few ticks
// later. A tip with no answer left stays open. The state lasts from one Run to the next, so a test
// that runs the check again assigns a fresh driver first.
struct TipDriver {
  std::vector<Answer> answers;
  std::vector<SeenTip> seen;
  HWND current = nullptr;
  std::wstring currentText;
  int ticks = 0;
  size_t answered = 0;
  int actedAt = -1;  // the tick the current tip was answered at

  // The timer callback has no parameter for an object, so Run must set this before it starts the
  // timer.
  static TipDriver* active;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) { active->OnTick(); }

  void OnTick() {
    SDlgTip* tip = OpenTip();
    if (!tip) {
      // Forgetting the handle makes the next tip count as new, even if it gets the same handle and
      // shows the same text.
      current = nullptr;
      return;
    }
    SWindow* lines = tip->FindDescendantByName(SStringW(L"wnd_tip"));
    const std::wstring text = TextOf(lines ? lines->GetRelative(GSW_FIRSTCHILD) : nullptr);
    // The text is compared too, since a second tip may follow between two ticks under a reused
    // handle.
    if (tip->GetHwnd() != current || text != currentText) {  // a new tip
      current = tip->GetHwnd();
      currentText = text;
      ticks = 0;
      actedAt = -1;
      SeenTip s{TextOf(tip->FindDescendantByName(SStringW(L"title_name"))), text, {}};
      for (const auto& [code, name] : kButtons)
        if (SWindow* button = ShownButton(tip, code)) s.buttons[code] = TextOf(button);
      seen.push_back(s);
      return;
    }
    ++ticks;
    // A tip still there long after its answer missed it (a slow server):
    // the answer is given again.
    if (actedAt >= 0 && ticks - actedAt > 50) {
      --answered;
      actedAt = -1;
      ticks = 0;
    }
    if (actedAt >= 0 || answered >= seen.size() || answered >= answers.size()) return;
    const Answer& answer = answers[answered];
    // The pointer moves two ticks before the click, which leaves the modal loop time to handle the
    // move first.
    if (ticks == 3 && answer.button) {
      SWindow* button = ShownButton(tip, answer.button);
      if (!button) return;  // seen without it: the answer never comes, and the test fails
      const RECT r = button->GetWindowRect();
      POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      // The button's rectangle is relative to the tip's client area, while the mouse is moved in
      // screen coordinates.
      ClientToScreen(tip->GetHwnd(), &centre);
      moveMouse(centre.x, centre.y);
    }
    if (ticks == 5) {
      if (answer.button) {
        clickButton(1);
      } else {
        tapKey(answer.key);
      }
      ++answered;
      actedAt = ticks;
    }
  }
};
TipDriver* TipDriver::active = nullptr;

// The framework's application with the program's bundle and global look,
// as start-up makes it, and a scratch folder made current.
class UpdateCheckTest : public OrielAppTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay());
    OrielAppTest::SetUp();
    ASSERT_TRUE(LoadProgramLook(*app, BundleProvider(), global_));
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which then
    // holds the folder's real name.
    std::string scratch = (fs::temp_directory_path() / "quorvale-update-XXXXXX").string();
    ASSERT_NE(mkdtemp(scratch.data()), nullptr);
    root_ = scratch;
    ASSERT_TRUE(server.running());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previousDir = cwd;
    ASSERT_EQ(chdir(root_.c_str()), 0);  // start-up makes the program's folder current
    record = Path("hovrane-argv.txt");
    setenv("HOVRANE_RECORD", record.c_str(), 1);
    setenv("QUORVALE_PRODUCT_INI", Path("product.ini").c_str(), 1);
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that failed half-way; an empty `previousDir` means the
    // folder was never changed. The old folder is restored before the scratch folder is removed.
    if (!previousDir.empty()) {
      EXPECT_EQ(chdir(previousDir.c_str()), 0);
    }
    unsetenv("HOVRANE_RECORD");
    unsetenv("QUORVALE_PRODUCT_INI");
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
    DropProgramLook(global_);
    OrielAppTest::TearDown();
  }

  fs::path Path(const std::string& name) const { return root_ / name; }

  // copy_file fails if the target exists, so call this once per test.
  void InstallUpdater() { fs::copy_file(QUORVALE_TEST_HOVRANE, Path("hovrane")); }
  void Provider(const std::string& url) {
    std::ofstream(Path("product.ini")) << "[product]\nupdate_url=" << url << "\n";
  }
  // The reply travels inside the query string, so it is encoded; a bare "&" in the JSON would end
  // the body early.
  void Answers(const std::string& json) { Provider(server.url("/status?code=200&body=" + UrlEncode(json, false))); }

  // The timer belongs to no window, so its ticks come through this thread's message loop, here the
  // one the tip runs. It is killed once the check returns, before `driver` can go away.
  bool Run(bool notify, std::vector<Answer> answers) {
    driver.answers = std::move(answers);
    TipDriver::active = &driver;
    const UINT_PTR timer = SetTimer(nullptr, 0, 40, &TipDriver::Tick);
    const bool result = CheckForUpdate(nullptr, notify);
    KillTimer(nullptr, timer);
    return result;
  }

  // The updater's arguments, once it has written them; empty when it did
  // not run within the time.
  std::vector<std::string> UpdaterArguments(int waitMs = 10000) {
    for (int waited = 0; waited < waitMs && !fs::exists(record); waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  SGlobalUiResources global_;
  fs::path root_;
  online_test::LocalServer server;
  std::string previousDir;
  fs::path record;
  TipDriver driver;
};

// The close button is a picture: it has no text.
const std::map<int, std::wstring> kQuestionButtons = {{kTipOk, L"更新"}, {kTipNo, L"取消"}, {kTipClose, L""}};

TEST_F(UpdateCheckTest, ANewerVersionIsOfferedAndUpdateStartsTheUpdaterWithThreeArguments) {
  InstallUpdater();
  Answers(R"({"version":"3.7.0","ForceUpdate":0,"verinfo":"notes \"q\" & more"})");
  EXPECT_TRUE(Run(true, {{kTipOk, 0}}));
  ASSERT_EQ(driver.seen.size(), 1u);
  EXPECT_EQ(driver.seen[0].title, L"提示");
  EXPECT_EQ(driver.seen[0].text, L"检测到新版本，是否更新？");
  EXPECT_EQ(driver.seen[0].buttons, kQuestionButtons);
  // readlink adds no terminator; the zeroed buffer and the spare byte supply it.
  char exe[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  EXPECT_EQ(UpdaterArguments(),
            (std::vector<std::string>{std::string("/appfile=") + exe, "/ppid=" + std::to_string(getpid()),
                                      "/verinfo=notes \"q\" & more"}));
}

TEST_F(UpdateCheckTest, DecliningStartsNothing) {
  InstallUpdater();
  Answers(R"({"version":"3.10.0","ForceUpdate":"0","verinfo":"x"})");  // newer by number, older by text
  for (int button : {kTipNo, kTipClose}) {
    driver = {};
    EXPECT_FALSE(Run(true, {{button, 0}})) << button;
    ASSERT_EQ(driver.seen.size(), 1u);
    EXPECT_EQ(driver.seen[0].buttons, kQuestionButtons);
  }
  driver = {};
  EXPECT_FALSE(Run(true, {{0, XK_Escape}}));
  // One wait covers all three ways of declining, as no round removes the record.
  EXPECT_TRUE(UpdaterArguments(500).empty());
}

// The check runs with `notify` false, yet the tip appears, and with the update button alone.
TEST_F(UpdateCheckTest, AForcedUpdateCannotBeDeclinedAndEscStillStartsIt) {
  InstallUpdater();
  Answers(R"({"version":"4.0","ForceUpdate":1,"verinfo":"forced"})");
  EXPECT_TRUE(Run(false, {{0, XK_Escape}}));
  ASSERT_EQ(driver.seen.size(), 1u);
  EXPECT_EQ(driver.seen[0].buttons, (std::map<int, std::wstring>{{kTipOk, L"更新"}}));
  const auto arguments = UpdaterArguments();
  ASSERT_EQ(arguments.size(), 3u);
  EXPECT_EQ(arguments[2], "/verinfo=forced");
}

TEST_F(UpdateCheckTest, TheSameOrAnOlderVersionTellsOnlyWhenAskedTo) {
  InstallUpdater();
  for (const char* version : {"3.6.0", "3.6", "3.5.9"}) {
    SCOPED_TRACE(version);
    // ForceUpdate is 1 in each reply, which shows that the flag alone does not make an update of a
    // version that isn't newer.
    Answers(std::string(R"({"version":")") + version + R"(","ForceUpdate":1})");
    driver = {};
    EXPECT_FALSE(Run(true, {{kTipOk, 0}}));
    ASSERT_EQ(driver.seen.size(), 1u);
    EXPECT_EQ(driver.seen[0].text, L"当前已是最新版！");
    EXPECT_EQ(driver.seen[0].buttons, (std::map<int, std::wstring>{{kTipOk, L"确定"}, {kTipClose, L""}}));
    driver = {};
    EXPECT_FALSE(Run(false, {}));
    EXPECT_TRUE(driver.seen.empty());
  }
  EXPECT_TRUE(UpdaterArguments(300).empty());
}

// Each case fails at a different stage: no address, no connection, an HTTP error, a body that
// can't be parsed. With `notify` set the tip names the reason; without it the same failure stays
// silent.
TEST_F(UpdateCheckTest, NoProviderOrNoAnswerIsTheErrorTip) {
  InstallUpdater();
  struct Case {
    std::string url;
    std::wstring reasonPart;
  } cases[] = {
      {"none", L"未配置更新地址"},
      {"http://127.0.0.1:" + std::to_string(online_test::UnusedPort()) + "/update", L"Couldn't connect to server"},
      {server.url("/status?code=404&body=gone"), L"HTTP 404"},
      {server.url("/status?code=200&body=not%20json"), L"更新信息无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Provider(c.url);
    driver = {};
    EXPECT_FALSE(Run(true, {{kTipOk, 0}}));
    ASSERT_EQ(driver.seen.size(), 1u);
    EXPECT_EQ(driver.seen[0].text.rfind(L"Error:无法获取更新信息,", 0), 0u);
    EXPECT_NE(driver.seen[0].text.find(c.reasonPart), std::wstring::npos);
    driver = {};
    EXPECT_FALSE(Run(false, {}));
    EXPECT_TRUE(driver.seen.empty());
  }
  EXPECT_TRUE(UpdaterArguments(300).empty());
}

// No updater is installed here. The first answer accepts the offer, the second closes the error
// tip that follows, and the check returns false although the user agreed.
TEST_F(UpdateCheckTest, AMissingUpdaterIsReportedWithTheShellsCode) {
  Answers(R"({"version":"3.7.0","ForceUpdate":0,"verinfo":"x"})");
  EXPECT_FALSE(Run(true, {{kTipOk, 0}, {kTipOk, 0}}));
  ASSERT_EQ(driver.seen.size(), 2u);
  EXPECT_EQ(driver.seen[1].text, L"Error:无法启动更新器,2");
  EXPECT_EQ(driver.seen[1].buttons.at(kTipOk), L"确定");
}

}  // namespace
