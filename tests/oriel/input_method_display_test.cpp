// Chinese through a real input method into the framework's edit: ibus with
// its pinyin engine over XIM (started by the test on a bus of its own),
// keys typed by xdotool; then the same with fcitx5, in a child run of this
// program (one input method per process: it is chosen when the display
// opens). The test program never sets its locale: the
// display layer sets the character-type locale from the environment before
// it opens the input method, as it must for any program on the framework;
// opened in the "C" locale the input method hands over nothing, not even
// Latin letters.
#include <sys/wait.h>

#include <memory>
#include <vector>
#include <string>

#include "support/oriel/OrielTestApp.h"
#include "support/oriel/SwndWindowHost.h"
#include "control/SEdit.h"
#include "support/display/display_helper.h"
#include "support/display/input_method_session.h"
#include "support/Process.h"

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
test_support::Process StartXdotool(const char* text) {
  return test_support::Process(test_support::Command{{"xdotool", "type", "--delay", "120", "--", text}});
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
    test_support::Process typing = StartXdotool(keys);
    EXPECT_TRUE(typing.Started()) << "xdotool runs: " << typing.Error();
    pumpUntil(
        [&] {
          typing.Alive();
          return Text() == expected;
        },
        10000);
    if (typing.Started()) typing.Wait();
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
  test_support::Command command;
  command.args = {"/proc/self/exe", "--gtest_filter=InputMethodDisplayTest.*"};
  command.environment = {{"QUORVALE_TEST_INPUT_METHOD", "fcitx"}};
  test_support::Process child(command);
  ASSERT_TRUE(child.Started()) << child.Error();
  EXPECT_TRUE(child.Wait().Succeeded()) << "the child run under fcitx5 failed: " << child.HowItEnded().Describe();
}

}  // namespace
