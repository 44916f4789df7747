/*
 * Keeps the rows of a task list in a growable array and fills item windows from them on request.
 * BindItemView writes one row into an item and stores the row's position in its remove button; a
 * click comes back through OnRemove, which reads that position and hands it to RemoveRowAt. A row
 * leaves only when the ask_ callback agrees and the same row is still at that index. Adding and
 * removing both end in notifyDataSetChanged.
 */
#include "windows/CAdpaterTimerTasks.h"

#include <utility>

#include "control/SButton.h"
#include "control/SStatic.h"
#include "event/SWndEvents.h"

namespace ORIEL {
namespace {

// The user data of a remove button whose row shows no task.
constexpr ULONG_PTR kNoRow = static_cast<ULONG_PTR>(-1);

const wchar_t* SourceText(int source) {
  switch (source) {
    case 0: return L"麦克风";
    case 1: return L"系统声音";
    case 2: return L"麦克风和系统声音";
    default: return nullptr;
  }
}

const wchar_t* StateText(int state) {
  switch (state) {
    case 0: return L"未执行";
    case 1: return L"执行中";
    case 3: return L"有冲突";
    default: return L"已完成";
  }
}

void SetText(SWindow* item, const wchar_t* name, const SStringW& text) {
  if (SWindow* window = item->FindDescendantByName(name)) window->SetText(text);
}

}  // namespace

CAdpaterTimerTasks::~CAdpaterTimerTasks() { ReleaseObservers(); }

void CAdpaterTimerTasks::Grow() {
  // Below 32 rows the array grows by 4, up to 8199 by an eighth, and beyond that by 1024: 0
  // becomes 4 and 64 becomes 72. At 8199 the eighth is already 1024, so the step does not jump
  // there.
  const size_t step = capacity_ < 32 ? 4 : capacity_ <= 8199 ? capacity_ / 8 : 1024;
  std::unique_ptr<Row[]> grown(new Row[capacity_ + step]);
  for (size_t i = 0; i < count_; ++i) grown[i] = std::move(rows_[i]);
  rows_ = std::move(grown);
  capacity_ += step;
}

void CAdpaterTimerTasks::AddRow(const SStringW& name, const SStringW& start, int lengthSeconds, int state, int source) {
  if (count_ == capacity_) Grow();
  Row& row = rows_[count_++];
  row.name = name;
  row.start = start;
  // 3725 seconds give 01:02:05. Hours are not wrapped at a day: 90000 seconds give 25:00:00.
  row.length.Format(L"%02d:%02d:%02d", lengthSeconds / 3600, lengthSeconds % 3600 / 60, lengthSeconds % 60);
  row.state = state;
  row.source = source;
  notifyDataSetChanged();
}

SStringW CAdpaterTimerTasks::GetColumnName(int column) const {
  SStringW name;
  name.Format(L"col%d", column + 1);
  return name;
}

void CAdpaterTimerTasks::BindItemView(int position, SWindow* item, pugi::xml_node xmlTemplate) {
  if (!item) return;
  // The template is loaded only into an item without children; an item used before keeps its
  // windows and just gets new contents.
  if (item->GetChildrenCount() == 0) item->LoadXmlNode(xmlTemplate);
  const Row* row = position >= 0 ? RowAt(static_cast<size_t>(position)) : nullptr;
  SWindow* remove = item->FindDescendantByName(L"btn_remove");
  if (!row) {
    // A row bound after the list shrank: nothing to show or remove.
    for (const wchar_t* name : {L"name_txt", L"start_txt", L"length_txt", L"moshi_txt", L"state_txt"})
      SetText(item, name, SStringW());
    if (remove) remove->SetUserData(kNoRow);
    return;
  }
  SetText(item, L"name_txt", row->name);
  SetText(item, L"start_txt", row->start);
  SetText(item, L"length_txt", row->length);
  if (const wchar_t* source = SourceText(row->source)) SetText(item, L"moshi_txt", source);
  if (SWindow* state = item->FindDescendantByName(L"state_txt")) {
    state->SetText(StateText(row->state));
    // The colour is set for every state, as an item used before may still carry the red of a row
    // in state 3.
    state->ApplyAttribute(SStringW(L"colorText"), SStringW(row->state == 3 ? L"#dd2421" : L"#555555"), FALSE);
  }
  if (remove) {
    remove->SetUserData(static_cast<ULONG_PTR>(position));
    // One subscriber however often the row is bound again.
    remove->GetEventSet()->SubscribeEvent(EventCmd::EventID, Subscriber(&CAdpaterTimerTasks::OnRemove, this));
  }
}

bool CAdpaterTimerTasks::OnRemove(EventArgs* e) {
  auto* button = e ? dynamic_cast<SWindow*>(e->sender) : nullptr;
  if (!button || button->GetUserData() == kNoRow) return true;
  RemoveRowAt(static_cast<size_t>(button->GetUserData()));
  return true;
}

bool CAdpaterTimerTasks::RemoveRowAt(size_t index) {
  if (index >= count_ || !ask_) return false;
  // The owner may show a dialog: it is asked with copies, in case the rows
  // change meanwhile.
  const SStringW name = rows_[index].name;
  const SStringW start = rows_[index].start;
  if (!ask_(name, start)) return false;
  // The index may be past the end or name another row by now; then nothing is removed.
  if (index >= count_ || rows_[index].name != name || rows_[index].start != start) return false;
  for (size_t i = index + 1; i < count_; ++i) rows_[i - 1] = std::move(rows_[i]);
  // The last slot is emptied so that it holds no leftover row: removing index 0 of 3 moves rows 1
  // and 2 down and clears slot 2.
  rows_[--count_] = Row();
  notifyDataSetChanged();
  return true;
}

}  // namespace ORIEL
