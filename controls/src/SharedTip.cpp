/*
 * Shows messages in a shared tip dialog. Tell first offers its lines to the dialog that is up
 * through Join, and opens a modal one through Run only when that fails. up_ describes the dialog
 * now running; Run sets the outer one aside and puts it back when its own modal loop ends.
 */
#include "controls/SharedTip.h"

#include <utility>

#include "controls/CDlgStack.h"
#include "controls/SDlgTip.h"

using namespace ORIEL;

CSharedTip& CSharedTip::Instance() {
  static CSharedTip tip;
  return tip;
}

void CSharedTip::HeadOwnLines() {
  if (up_.headed || up_.heading.IsEmpty()) return;
  // ownAt is not moved on, so lines that join a question later go in above this heading, which
  // stays directly over the question's own lines.
  up_.tip->InsertText(up_.ownAt, up_.heading);
  up_.headed = true;
}

bool CSharedTip::Join(uint64_t group, const SStringW& heading, const std::vector<SStringW>& lines) {
  if (!up_.tip || up_.ended || lines.empty()) return false;
  if (group != up_.group) HeadOwnLines();
  // A heading is repeated when groups alternate: lines of groups 6, 6, 5 joining a dialog of group
  // 5 get the heading of 6 once, then that of 5 again.
  const bool newGroup = group != up_.lastGroupShown && !heading.IsEmpty();
  up_.lastGroupShown = group;
  if (up_.question) {
    // Above the question's own lines, which stay next to its buttons.
    size_t at = up_.ownAt;
    if (newGroup) up_.tip->InsertText(at++, heading);
    for (const SStringW& line : lines) up_.tip->InsertText(at++, line);
    up_.ownAt = at;
  } else {
    if (newGroup) up_.tip->AddText(heading);
    for (const SStringW& line : lines) up_.tip->AddText(line);
  }
  up_.tip->CalcLayout();
  SetWindowPos(up_.tip->GetHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

INT_PTR CSharedTip::Run(SDlgTip& tip, HWND owner, uint64_t group, const SStringW& heading, bool question) {
  Shown shown;
  shown.tip = &tip;
  shown.group = shown.lastGroupShown = group;
  shown.heading = heading;
  shown.question = question;
  if (question && up_.tip && !up_.question && !up_.ended && IsWindow(up_.tip->GetHwnd())) {
    // The message up asks nothing: its lines come along, above the
    // question's, and its window goes; it counts as closed.
    HeadOwnLines();
    const std::vector<SStringW> carried = up_.tip->GetLines();
    for (size_t i = 0; i < carried.size(); ++i) tip.InsertText(i, carried[i]);
    shown.ownAt = carried.size();
    shown.lastGroupShown = up_.lastGroupShown;
    if (!heading.IsEmpty()) {
      tip.InsertText(shown.ownAt, heading);
      shown.headed = true;
    }
    ShowWindow(up_.tip->GetHwnd(), SW_HIDE);
    up_.tip->EndDialog(SDlgTip::kClose);
    // The closed dialog's Run is still on the call stack, so this flag keeps Join from adding
    // lines nobody would see.
    up_.ended = true;
  }
  // One at a time: a caller with news while this is up joins it instead.
  Shown outer = std::move(up_);
  up_ = std::move(shown);
  const INT_PTR answer = tip.RunModal(owner);
  // Taken out before up_ is overwritten, and called only after the outer state is back, so a
  // callback that calls Tell finds the right dialog.
  std::vector<std::function<void()>> after = std::move(up_.after);
  up_ = std::move(outer);
  if (answer != CDlgStack::kRecalled)
    for (const std::function<void()>& then : after) then();
  return answer;
}

INT_PTR CSharedTip::Tell(HWND owner, const SStringW& heading, const std::vector<SStringW>& lines,
                         const SStringW& okText, const SStringW& title) {
  const uint64_t group = NewGroup();
  // A joined message returns kOk at once, without waiting for the user.
  if (Join(group, heading, lines)) return SDlgTip::kOk;
  SDlgTip tip(title, okText, SStringW());
  for (const SStringW& line : lines) tip.AddText(line);
  return Run(tip, owner, group, heading);
}

void CSharedTip::AfterAnswer(std::function<void()> then) {
  if (up_.tip) up_.after.push_back(std::move(then));
}
