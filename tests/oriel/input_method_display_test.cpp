// Chinese through a real input method into the framework's edit: ibus with
// its pinyin engine over XIM (started by the test on a bus of its own),
// keys typed by xdotool. The test program never sets its locale: the
// display layer sets the character-type locale from the environment before
// it opens the input method, as it must for any program on the framework;
// opened in the "C" locale the input method hands over nothing, not even
// Latin letters.
#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <string>

#include "OrielTestApp.h"
#include "SwndWindowHost.h"
#include "control/SEdit.h"
#include "../platform-display/display_helper.h"
#include "../platform-display/input_method_session.h"

namespace {

input_method::IbusSession* g_ibus = nullptr;

// Before any test opens the display: the input method must be there when
// the display layer opens its connection.
class IbusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    session_ = std::make_unique<input_method::IbusSession>();
    g_ibus = session_.get();
  }
  void TearDown() override {
    g_ibus = nullptr;
    session_.reset();
  }

 private:
  std::unique_ptr<input_method::IbusSession> session_;
};
[[maybe_unused]] ::testing::Environment* const kIbus = ::testing::AddGlobalTestEnvironment(new IbusEnvironment);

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
    ASSERT_TRUE(g_ibus && g_ibus->ready()) << (g_ibus ? g_ibus->problem() : "no ibus session");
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
  ASSERT_TRUE(input_method::IbusSession::SetEngine("libpinyin"));
  pumpFor(300);
  // The engine holds "luyin" as its composition; space takes the first
  // candidate.
  EXPECT_EQ(Type("luyin ", L"录音"), L"录音");
  EXPECT_EQ(Type("ceshi ", L"录音测试"), L"录音测试");
  // The keyboard engine hands every key on as text.
  ASSERT_TRUE(input_method::IbusSession::SetEngine("xkb:us::eng"));
  pumpFor(300);
  EXPECT_EQ(Type(" Rec 42", L"录音测试 Rec 42"), L"录音测试 Rec 42");
}

}  // namespace
