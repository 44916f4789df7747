/*
 * Keeps one modal tip up at a time and lets later news join it. Run records the tip and its group
 * while DoModal lasts. Meanwhile Join appends lines to that tip, and AfterAnswer queues callbacks
 * for Run to call once it closes.
 */
#include "windows/SharedTip.h"

#include <utility>

#include "controls/CDlgStack.h"
#include "controls/SDlgTip.h"

using namespace ORIEL;

CSharedTip& CSharedTip::Instance() {
  static CSharedTip tip;
  return tip;
}

bool CSharedTip::Join(uint64_t group, const SStringW& heading, const std::vector<SStringW>& lines) {
  if (!up_ || lines.empty()) return false;
  // The heading is added only when the group changes, so successive lines of one group share it.
  if (group != lastGroupShown_ && !heading.IsEmpty()) up_->AddText(heading);
  lastGroupShown_ = group;
  for (const SStringW& line : lines) up_->AddText(line);
  up_->CalcLayout();
  SetWindowPos(up_->GetHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

INT_PTR CSharedTip::Run(SDlgTip& tip, HWND owner, uint64_t group) {
  // One at a time: a caller with news while one is up joins it instead.
  SDlgTip* const outer = up_;
  const uint64_t outerGroup = lastGroupShown_;
  std::vector<std::function<void()>> outerAfter = std::move(afterAnswer_);
  afterAnswer_.clear();
  up_ = &tip;
  lastGroupShown_ = group;
  const INT_PTR answer = tip.DoModal(owner);
  std::vector<std::function<void()>> after = std::move(afterAnswer_);
  up_ = outer;
  lastGroupShown_ = outerGroup;
  afterAnswer_ = std::move(outerAfter);
  // The outer tip's state is already restored here. A recalled tip drops its callbacks uncalled.
  if (answer != CDlgStack::kRecalled)
    for (const std::function<void()>& then : after) then();
  return answer;
}

void CSharedTip::AfterAnswer(std::function<void()> then) {
  if (up_) afterAnswer_.push_back(std::move(then));
}
