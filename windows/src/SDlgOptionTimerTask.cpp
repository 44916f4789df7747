/*
 * Lets the user add timed recording tasks and shows the list of those that exist. AddTask gathers
 * the fields, checks them, hands the task to the timer manager and refreshes the list, and the
 * dialog stays open for the next one. The mode and the output settings are edited directly in the
 * timer option of CBllMain and saved on change, so they outlast the window. The list's adapter
 * comes from CBllMain too and must be detached before the window is destroyed.
 */
#include "windows/SDlgOptionTimerTask.h"

#include "controls/SMCListViewEx.h"
#include "event/SWndEvents.h"
#include "logic/BllMain.h"
#include "online/UsageEvents.h"
#include "richedit/richedit.h"
#include "shell/shellapi.h"
#include "windows/TaskTip.h"

using namespace ORIEL;

namespace {
// Hour, minute, second: the same order as the entries of DurationTexts, since Fields and SetFields
// copy by position.
const wchar_t* const kFieldNames[3] = {L"edit_duration_hour", L"edit_duration_minute", L"edit_duration_second"};

int FieldIndex(const SStringW& name) {
  for (int i = 0; i < 3; ++i)
    if (name == kFieldNames[i]) return i;
  return -1;
}

// Null when there is no adapter or it is of another type, so the result has to be tested before
// use.
CAdpaterTimerList* TaskAdapter() {
  return dynamic_cast<CAdpaterTimerList*>(CBllMain::Instance().GetTimerListAdapter());
}
}  // namespace

SDlgOptionTimerTask::SDlgOptionTimerTask(const CArgOutput& output, LPCWSTR layout) : SDlgBase(layout) {
  template_.output = output;
}

// An edit the layout does not have leaves its entry as it was constructed.
DurationTexts SDlgOptionTimerTask::Fields() const {
  DurationTexts fields;
  for (int i = 0; i < 3; ++i)
    if (duration_[i]) fields[static_cast<size_t>(i)] = duration_[i]->GetText().c_str();
  return fields;
}

void SDlgOptionTimerTask::SetFields(const DurationTexts& fields) {
  for (int i = 0; i < 3; ++i)
    if (duration_[i]) duration_[i]->SetText(fields[static_cast<size_t>(i)].c_str());
}

// Called at the start and after each added task, so the next task is offered a name made from the
// current time instead of the one just used.
void SDlgOptionTimerTask::PutDefaultName() {
  if (name_) name_->SetText(DefaultTaskName(CBllMain::Instance().GetClock().LocalNow()).c_str());
}

void SDlgOptionTimerTask::NotifyList() {
  if (CAdpaterTimerList* adapter = TaskAdapter()) {
    adapter->NotifyChanged();
    adapter->notifyDataSetInvalidated();
  }
}

// The output part gets its owner, root, record and change handler before its own OnInit, which
// needs them to find and fill its controls.
void SDlgOptionTimerTask::OnInit() {
  initialised_ = false;
  CBllMain& bll = CBllMain::Instance();
  start_ = FindChildByName2<SDateTimePicker>(L"dtp_start");
  list_ = FindDescendantByName(L"lv_task");
  mode_ = FindChildByName2<SComboBox>(L"cbb_mode");
  for (int i = 0; i < 3; ++i) duration_[i] = FindChildByName2<SEdit>(kFieldNames[i]);
  log_ = FindChildByName2<SLink>(L"link_log");
  name_ = FindChildByName2<SEdit>(L"edit_name");

  if (mode_) {
    mode_->SetCurSel(-1);
    mode_->ResetContent();
    mode_->InsertItem(-1, L"定时", -1, 0);
    mode_->InsertItem(-1, L"每日", -1, 1);
    // Row 0 is the one-time mode and row 1 the daily one. The rows carry the same numbers as item
    // data, which OnHostEvent reads back.
    mode_->SetCurSel(bll.GetTimerOption().option_everyday ? 1 : 0);
  }
  if (auto* view = dynamic_cast<SMCListViewEx*>(list_)) {
    if (CAdpaterTimerList* adapter = TaskAdapter()) view->SetAdapter(adapter);
  }
  NotifyList();
  if (start_) {
    SYSTEMTIME now = bll.GetClock().LocalNow();
    // Proposes a start one hour from now. Adding in timer units carries over midnight: opened at
    // 23:30, it offers 00:30 of the next day, which adding 1 to the hour field would not.
    start_->SetTime(TimerTimeOfUnits(TimerUnits(now) + 3600ULL * 1000 * kTimerMsUnits));
  }
  // Ten minutes. OnDurationChanged ignores these texts because initialised_ is still false.
  SetFields({L"00", L"10", L"00"});
  if (log_) {
    const bool failed = !bll.GetTimerManager().Logger().GetLastText().empty();
    log_->ApplyAttribute(L"class", failed ? L"style.link.highlight" : L"style.link.normal", FALSE);
  }
  PutDefaultName();
  outputPart_.SetOwner(this);
  outputPart_.SetRoot(this);
  // Points at the live timer option, the same object AddTask takes the output settings from.
  outputPart_.SetRecord(&bll.GetTimerOption().m_arg);
  outputPart_.SetChangeHandler([] { CBllMain::Instance().SaveSettings(); });
  outputPart_.OnInit();
  initialised_ = true;
}

// The adapter is not the window's own, so the view has to let go of it while the view still
// exists.
void SDlgOptionTimerTask::Detach() {
  if (auto* view = dynamic_cast<SMCListViewEx*>(list_)) view->SetAdapter(nullptr);
}

// The order matters: the list is detached while its view is alive, and the window is destroyed
// last because nothing may use its handle afterwards.
void SDlgOptionTimerTask::Close(INT_PTR code) {
  Detach();
  EndDialog(code);
  DestroyWindow(GetHwnd());
}

INT_PTR SDlgOptionTimerTask::Recall() {
  Close(8);
  return 100;
}

// Skips the texts set by OnInit and OnStep. An empty replacement means the typed text can stand.
void SDlgOptionTimerTask::OnDurationChanged(int field) {
  if (!initialised_ || stepping_ || field < 0) return;
  const std::wstring replacement = CheckDurationField(Fields(), field);
  if (!replacement.empty() && duration_[field]) duration_[field]->SetText(replacement.c_str());
}

// The new duration is computed from all three fields before one is written. While they are written
// one by one, stepping_ keeps the check from judging a mixture of old and new values.
void SDlgOptionTimerTask::OnStep(int delta) {
  const DurationTexts next = StepDuration(Fields(), delta);
  stepping_ = true;
  SetFields(next);
  stepping_ = false;
}

// Returns true once the manager has taken the task. Each refusal shows its tip and leaves the
// dialog's fields as they are, so the user can correct them and try again.
bool SDlgOptionTimerTask::AddTask() {
  CBllMain& bll = CBllMain::Instance();
  CTimertaskInfo task = template_;
  const SYSTEMTIME now = bll.GetClock().LocalNow();
  SYSTEMTIME start = start_ ? start_->GetTime() : now;
  // Tasks start on a whole second; the picker's milliseconds would otherwise slip into the
  // comparisons below.
  start.wMilliseconds = 0;
  const int64_t duration = DurationMs(Fields());
  const SStringW name = name_ ? name_->GetText() : SStringW();
  if (name.IsEmpty()) {
    ShowTaskTip(GetHwnd(), {SStringW(L"任务名字不能为空。")});
    if (name_) name_->SetFocus();
    return false;
  }
  const bool everyDay = bll.GetTimerOption().option_everyday != 0;
  // These two checks are for one-time tasks. A daily task whose time has passed today still has
  // tomorrow, so its start may lie before now.
  if (!everyDay) {
    if (StartHasPassed(start, now)) {
      ShowTaskTip(GetHwnd(), {SStringW(L"添加任务失败！"), SStringW(L"定时任务的开始时间必须大于当前系统时间。")});
      return false;
    }
    // A start at 23:30 with a duration of one hour would run past midnight and is refused; the
    // same hour from 22:00 fits.
    if (EndsAfterStartDay(start, duration)) {
      ShowTaskTip(GetHwnd(), {SStringW(L"添加任务失败！"), SStringW(L"定时任务的任务时长不得超过当天日期。")});
      return false;
    }
  }
  task.date.everyday = everyDay ? 1 : 0;
  task.date.start = start;
  task.date.duration = duration;
  task.name = name;
  task.output = bll.GetTimerOption().m_arg;

  CTimertaskManager& manager = bll.GetTimerManager();
  std::vector<CTimerDate> sameName, overlapping;
  // Both kinds of conflict are collected before anything is shown, so a task that clashes by name
  // and by time is explained in one tip.
  manager.FindConflicts(task.date, task, sameName, overlapping);
  if (!sameName.empty() || !overlapping.empty()) {
    std::vector<ConflictingTask> named, overlaps;
    for (const CTimerDate& d : sameName) named.push_back({manager.GetTask(d).name.c_str(), d});
    for (const CTimerDate& d : overlapping) overlaps.push_back({manager.GetTask(d).name.c_str(), d});
    const ConflictLines lines = BuildConflictLines(task.date.start, named, overlaps);
    std::vector<SStringW> shown;
    for (const std::wstring* line : {&lines.name, &lines.start, &lines.time})
      if (!line->empty()) shown.emplace_back(line->c_str());
    ShowTaskTip(GetHwnd(), shown);
    return false;
  }
  CTimerDate date = task.date;
  if (!manager.AddTask(date, task)) {
    // The manager refused it after all (its start passed meanwhile, or a
    // task filed since the check): the user hears of it, nothing changes.
    std::vector<SStringW> lines{SStringW(L"添加任务失败！")};
    // The clock is read again: the time taken at the top may be older than the moment the manager
    // refused.
    if (!everyDay && StartHasPassed(start, bll.GetClock().LocalNow()))
      lines.emplace_back(L"定时任务的开始时间必须大于当前系统时间。");
    ShowTaskTip(GetHwnd(), lines);
    return false;
  }
  NotifyList();
  PutDefaultName();
  ReportTaskWindowEvent(true, false);
  return true;
}

void SDlgOptionTimerTask::OpenLog() {
  const std::wstring path = CBllMain::Instance().GetTimerManager().Logger().GetFile();
  ShellExecuteW(GetHwnd(), L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

BOOL SDlgOptionTimerTask::OnHostEvent(EventArgs* e) {
  if (!e) return FALSE;
  const SStringW& name = e->nameFrom;
  const int id = e->GetId();
  if (id == EventCmd::EventID) {
    if (name == L"btn_close" || name == L"btn_no") Close(8);
    else if (name == L"btn_ok") AddTask();
    else if (name == L"link_log") OpenLog();
    else if (name == L"btn_duration_up") OnStep(1);
    else if (name == L"btn_duration_down") OnStep(-1);
    else return SDlgBase::OnHostEvent(e);
  } else if (id == EventRENotify::EventID && FieldIndex(name) >= 0) {
    // The field's index also tells the check which of the three texts was just edited.
    if (static_cast<EventRENotify*>(e)->iNotify == EN_CHANGE) OnDurationChanged(FieldIndex(name));
  } else if (id == EventCBSelChange::EventID && name == L"cbb_mode") {
    if (initialised_ && mode_) {
      const int sel = mode_->GetCurSel();
      // No selection counts as the one-time mode.
      CBllMain::Instance().GetTimerOption().option_everyday = sel >= 0 && mode_->GetItemData(sel) == 1 ? 1 : 0;
      CBllMain::Instance().SaveSettings();
    }
  } else {
    return SDlgBase::OnHostEvent(e);
  }
  e->handled++;
  return TRUE;
}

// WM_CLOSE is answered here and goes no further; the window is closed through Close, by its
// buttons or by Recall. kRefreshList lets code outside the dialog have the list brought up to
// date.
BOOL SDlgOptionTimerTask::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                              DWORD mapId) {
  if (mapId == 0) {
    if (msg == WM_INITDIALOG) {
      OnInit();
    } else if (msg == WM_CLOSE) {
      result = 0;
      return TRUE;
    } else if (msg == kRefreshList) {
      NotifyList();
      result = 0;
      return TRUE;
    }
  }
  return SDlgBase::HandleWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
}
