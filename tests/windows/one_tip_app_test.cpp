// Every message of the program goes through the one "提示" tip: a message
// that asks nothing (the update check's "当前已是最新版！") left up when a
// recording ends takes the recording's lines under its heading; a question
// up keeps its buttons with its own lines, the recording's going above
// them; and a question that comes while a recording's tip is up takes that
// tip's lines over, in one window. The program runs in-process; a thread
// timer plays the events while the tips' own loops run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "controls/CDlgStack.h"
#include "controls/SDlgTip.h"
#include "controls/SharedTip.h"
#include "logic/LogicMessages.h"
#include "online/UpdateTips.h"
#include "recorder-api/OutputCall.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "app_fixture.h"
#include "support/WindowTitles.h"

namespace {

const wchar_t kRecordingHeading[] = L"录音（未生成文件）：";
const wchar_t kUpdateHeading[] = L"检查更新：";

std::function<void()> g_onTick;
int g_ticks = 0;
// A test whose tips never come to what it waits for still ends: after
// 30 s of ticks every dialog is recalled, and the test fails on what it
// saw.
constexpr int kMostTicks = 600;
void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
  if (++g_ticks > kMostTicks) {
    ORIEL::CDlgStack::Instance().RecallAll();
    return;
  }
  if (g_onTick) g_onTick();
}

// The viewable top-levels titled "提示" on the test's display.
size_t ViewableTips() {
  Display* d = userDisplay();
  size_t found = 0;
  std::function<void(::Window, int)> walk = [&](::Window parent, int depth) {
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (test_support::WindowTitle(d, children[i]) == "提示" && XGetWindowAttributes(d, children[i], &a) &&
          a.map_state == IsViewable)
        ++found;
      if (depth > 0) walk(children[i], depth - 1);
    }
    if (children) XFree(children);
  };
  XSync(d, False);
  walk(DefaultRootWindow(d), 3);
  return found;
}

// What a test saw once the tips settled.
struct Seen {
  bool settled = false;
  size_t dialogs = 0;  // on the modal-dialog stack
  size_t viewable = 0;
  std::vector<std::wstring> lines;  // of the tip up
};

std::string Lines(const std::vector<std::wstring>& lines) {
  std::string text;
  for (const std::wstring& line : lines) text += "\n  " + WideToUtf8(line);
  return text;
}

class OneTip : public AppTest {
 protected:
  void TearDown() override {
    if (timer_) KillTimer(nullptr, timer_);
    g_onTick = nullptr;
    AppTest::TearDown();
  }

  void StartTicks() {
    g_ticks = 0;
    timer_ = SetTimer(nullptr, 0, 50, &OnTick);
  }

  // A recording that ended with the disk full, as the recorder posts it.
  void PostRecordingEndedInError() {
    auto* info = new COutputCallInfo;
    info->type = COutputCallInfo::kRecordingEnded;
    info->code = 2;
    info->text = L"磁盘空间不足。";
    PostMessageW(Hwnd(), UM_OUTPUT_EVENT, 0, reinterpret_cast<LPARAM>(info));
  }

  // Whether every dialog on the stack shows, and the display shows as
  // many tips: then what is up is noted in `seen`.
  static bool Settle(Seen& seen) {
    ORIEL::CDlgStack& stack = ORIEL::CDlgStack::Instance();
    ORIEL::SDlgTip* up = CSharedTip::Instance().Up();
    if (stack.IsEmpty() || !up) return false;
    const size_t viewable = ViewableTips();
    if (viewable != stack.Count() || !IsWindowVisible(stack.Top())) return false;
    seen.settled = true;
    seen.dialogs = stack.Count();
    seen.viewable = viewable;
    for (const SStringW& line : up->GetLines()) seen.lines.emplace_back(line.c_str());
    return true;
  }

  // A dialog is up and shows.
  static bool TipShows() {
    ORIEL::CDlgStack& stack = ORIEL::CDlgStack::Instance();
    return !stack.IsEmpty() && IsWindowVisible(stack.Top());
  }

  // Ends the one tip with OK; tips stacked are all recalled.
  static void AnswerOk(const Seen& seen) {
    if (seen.dialogs == 1) CSharedTip::Instance().Up()->EndDialog(ORIEL::SDlgTip::kOk);
    else ORIEL::CDlgStack::Instance().RecallAll();
  }

  // The tip up holds the recording's news.
  static bool RecordingTold() {
    ORIEL::SDlgTip* up = CSharedTip::Instance().Up();
    if (!up) return false;
    for (const SStringW& line : up->GetLines())
      if (std::wstring(line.c_str()) == kRecordingHeading) return true;
    return false;
  }

  UINT_PTR timer_ = 0;
};

// The update check's "当前已是最新版！" left up; a recording ends with an
// error: its lines join the one tip under the recording's heading, the
// update's under its own.
TEST_F(OneTip, AMessageUpTakesARecordingsLinesInTheOneTip) {
  Seen seen;
  int stage = 0;
  g_onTick = [&] {
    if (stage == 0 && TipShows()) {
      PostRecordingEndedInError();
      stage = 1;
    } else if (stage == 1 && RecordingTold() && Settle(seen)) {
      stage = 2;
      ORIEL::CDlgStack::Instance().RecallAll();
    }
  };
  StartTicks();
  UpdateTip latest;
  latest.text = L"当前已是最新版！";
  ShowUpdateTip(Hwnd(), latest);
  ASSERT_TRUE(pumpUntil([&] { return ORIEL::CDlgStack::Instance().IsEmpty(); }, 40000));
  ASSERT_TRUE(seen.settled) << "the recording's news never reached a tip (stage " << stage << ")";
  EXPECT_EQ(seen.viewable, 1u) << "提示 windows stacked";
  EXPECT_EQ(seen.dialogs, 1u);
  const std::vector<std::wstring> expected = {kUpdateHeading, L"当前已是最新版！", kRecordingHeading,
                                              L"录制过程出现异常！", L"错误详情：磁盘空间不足。"};
  EXPECT_EQ(seen.lines, expected) << Lines(seen.lines);
}

// The update question up when a recording ends: one tip, the recording's
// lines above the question's, which stand last, next to its buttons; its
// OK still answers the question.
TEST_F(OneTip, AQuestionKeepsItsLinesNextToItsButtons) {
  Seen seen;
  int stage = 0;
  g_onTick = [&] {
    if (stage == 0 && TipShows()) {
      PostRecordingEndedInError();
      stage = 1;
    } else if (stage == 1 && RecordingTold() && Settle(seen)) {
      stage = 2;
      AnswerOk(seen);
    } else if (stage == 2 && !ORIEL::CDlgStack::Instance().IsEmpty()) {
      ORIEL::CDlgStack::Instance().RecallAll();
    }
  };
  StartTicks();
  UpdateTip question;
  question.text = L"检测到新版本，是否更新？";
  question.okText = L"更新";
  question.noText = L"取消";
  const int answer = ShowUpdateTip(Hwnd(), question);
  ASSERT_TRUE(pumpUntil([&] { return ORIEL::CDlgStack::Instance().IsEmpty(); }, 40000));
  ASSERT_TRUE(seen.settled) << "the recording's news never reached a tip (stage " << stage << ")";
  EXPECT_EQ(seen.viewable, 1u) << "提示 windows stacked";
  const std::vector<std::wstring> expected = {kRecordingHeading, L"录制过程出现异常！", L"错误详情：磁盘空间不足。",
                                              kUpdateHeading, L"检测到新版本，是否更新？"};
  EXPECT_EQ(seen.lines, expected) << Lines(seen.lines);
  EXPECT_EQ(answer, kTipOk) << "the question's OK did not answer it";
}

// A recording's error tip up when the update question comes: the question
// takes the recording's lines over and is the one tip; answered, nothing
// is left up.
TEST_F(OneTip, AQuestionTakesOverTheMessageUp) {
  Seen seen;
  int stage = 0;
  int answer = -1;
  HWND recordingTip = nullptr;
  g_onTick = [&] {
    if (stage == 0 && RecordingTold() && TipShows()) {
      stage = 1;
      recordingTip = ORIEL::CDlgStack::Instance().Top();
      UpdateTip question;
      question.text = L"检测到新版本，是否更新？";
      question.okText = L"更新";
      question.noText = L"取消";
      answer = ShowUpdateTip(Hwnd(), question);  // the ticks go on in its loop
    } else if (stage == 1 && TipShows() && ORIEL::CDlgStack::Instance().Top() != recordingTip && Settle(seen)) {
      stage = 2;
      AnswerOk(seen);
    } else if (stage == 2 && answer >= 0 && !ORIEL::CDlgStack::Instance().IsEmpty()) {
      stage = 3;
      // Left up after the question's answer: not the one tip.
      seen.dialogs = ORIEL::CDlgStack::Instance().Count() + 100;
      ORIEL::CDlgStack::Instance().RecallAll();
    }
  };
  StartTicks();
  PostRecordingEndedInError();
  ASSERT_TRUE(pumpUntil([&] { return answer >= 0 && ORIEL::CDlgStack::Instance().IsEmpty(); }, 40000))
      << "stage " << stage;
  ASSERT_TRUE(seen.settled);
  EXPECT_EQ(seen.viewable, 1u) << "提示 windows stacked";
  EXPECT_EQ(seen.dialogs, 1u) << "dialogs on the stack (over 100: one was left up after the answer)";
  const std::vector<std::wstring> expected = {kRecordingHeading, L"录制过程出现异常！", L"错误详情：磁盘空间不足。",
                                              kUpdateHeading, L"检测到新版本，是否更新？"};
  EXPECT_EQ(seen.lines, expected) << Lines(seen.lines);
  EXPECT_EQ(answer, kTipOk);
}

}  // namespace
