// Chinese through a real input method into the framework's edit: ibus with
// its pinyin engine over XIM (started by the test on a bus of its own),
// keys typed by xdotool; then the same with fcitx5, in a child run of this
// program (one input method per process: it is chosen when the display
// opens). The test program never sets its locale: the
// display layer sets the character-type locale from the environment before
// it opens the input method, as it must for any program on the framework;
// opened in the "C" locale the input method hands over nothing, not even
// Latin letters.
#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <vector>
#include <string>

#include "support/oriel/OrielTestApp.h"
#include "support/oriel/SwndWindowHost.h"
#include "control/SEdit.h"
#include "support/display/display_helper.h"
#include "support/display/input_method_session.h"

namespace {

// The input method of this run: fcitx5 in the child run, else ibus.
bool FcitxRun() {
  const char* which = std::getenv("QUORVALE_TEST_INPUT_METHOD");
  return which && std::string(which) == "fcitx";
}

input_method::Session* g_im = nullptr;

// Before any test opens the display: the input method must be there when
// the display layer opens its connection.
class InputMethodEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    session_ = std::make_unique<input_method::Session>(FcitxRun() ? input_method::Kind::kFcitx
                                                                  : input_method::Kind::kIbus);
    g_im = session_.get();
  }
  void TearDown() override { End(); }
  void End() {
    g_im = nullptr;
    session_.reset();
  }

 private:
  std::unique_ptr<input_method::Session> session_;
};
InputMethodEnvironment* const kInputMethod = static_cast<InputMethodEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new InputMethodEnvironment));

// xdotool types while this thread goes on handling its messages.
pid_t StartXdotool(const char* text) {
  const char* argv[] = {"xdotool", "type", "--delay", "120", "--", text, nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return 0;
  return pid;
}

class InputMethodDisplayTest : public OrielAppTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_im && g_im->ready()) << (g_im ? g_im->problem() : "no input method");
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    OrielAppTest::SetUp();
    host = new SwndWindowHost(160, 120, 360, 60);
    host->CreateChildrenFromString(L"<edit name='a' pos='10,10,350,42' font='size:16'/>");
    moveMouse(10, 10);
    ShowWindow(host->Hwnd(), SW_SHOW);
    ASSERT_TRUE(waitViewable(host->Hwnd()));
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == host->Hwnd(); }));
    const RECT rc = Edit()->GetWindowRect();
    moveMouse(160 + rc.left + 8, 120 + (rc.top + rc.bottom) / 2);
    pumpFor(30);
    clickButton(1);
    pumpFor(300);
  }
  void TearDown() override {
    if (host) {
      host->SendSwndMessage(SWM_DESTROY);
      host->Release();
    }
    OrielAppTest::TearDown();
  }
  SEdit* Edit() { return static_cast<SEdit*>(host->FindDescendantByName(L"a")); }
  std::wstring Text() { return std::wstring(Edit()->GetText().c_str()); }
  // Types `keys`; the edit's text once it reads `expected` or the typing
  // and a moment after it are over.
  std::wstring Type(const char* keys, const std::wstring& expected) {
    const pid_t typing = StartXdotool(keys);
    EXPECT_GT(typing, 0) << "xdotool runs";
    bool done = false;
    pumpUntil([&] {
      if (!done && typing > 0) done = waitpid(typing, nullptr, WNOHANG) == typing;
      return Text() == expected;
    }, 10000);
    if (!done && typing > 0) waitpid(typing, nullptr, 0);
    pumpFor(200);
    return Text();
  }
  SwndWindowHost* host = nullptr;
};

TEST_F(InputMethodDisplayTest, PinyinBecomesChineseAndLatinLettersArrive) {
  ASSERT_TRUE(g_im->Pinyin(true));
  pumpFor(300);
  // The engine holds "luyin" as its composition; space takes the first
  // candidate.
  EXPECT_EQ(Type("luyin ", L"录音"), L"录音");
  EXPECT_EQ(Type("ceshi ", L"录音测试"), L"录音测试");
  // The keyboard engine hands every key on as text.
  ASSERT_TRUE(g_im->Pinyin(false));
  pumpFor(300);
  EXPECT_EQ(Type(" Rec 42", L"录音测试 Rec 42"), L"录音测试 Rec 42");
}

TEST(InputMethodFcitx, PinyinBecomesChineseAndLatinLettersArrive) {
  if (FcitxRun()) GTEST_SKIP() << "this is the child run";
  // One XIM server at a time: ibus's bridge would take fcitx5's place in
  // the root's list of servers.
  kInputMethod->End();
  const char* argv[] = {"/proc/self/exe", "--gtest_filter=InputMethodDisplayTest.*", nullptr};
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  environment.emplace_back("QUORVALE_TEST_INPUT_METHOD=fcitx");
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, const_cast<char**>(argv), envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child run under fcitx5 failed";
}

}  // namespace
