#include "windows/TaskTip.h"

#include "controls/SharedTip.h"

namespace {

// In the one tip: joined to the tip that is up, under the tasks' heading.
void ShowTipDialog(HWND owner, const std::vector<SStringW>& lines) {
  CSharedTip::Instance().Tell(owner, SStringW(L"定时任务："), lines);
}

TaskTipShower& Shower() {
  static TaskTipShower shower = ShowTipDialog;
  return shower;
}

}  // namespace

void ShowTaskTip(HWND owner, const std::vector<SStringW>& lines) {
  if (Shower()) Shower()(owner, lines);
}

TaskTipShower SetTaskTipShower(TaskTipShower shower) {
  TaskTipShower previous = Shower();
  Shower() = shower ? std::move(shower) : TaskTipShower(ShowTipDialog);
  return previous;
}
