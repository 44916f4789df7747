#include "windows/SDlgFilelist.h"

#include <algorithm>

#include "controls/CDlgStack.h"
#include "logic/BllMain.h"
#include "windows/CAdpaterFilelist.h"
#include "windows/PaintWaiting.h"

using namespace ORIEL;

SDlgFilelist::SDlgFilelist(CAdpaterFilelist* adapter)
    : SDlgBaseWnd(L"LAYOUT:dlg_filelist"), adapter_(adapter ? adapter : &CAdpaterFilelist::Instance()) {}

SDlgFilelist::~SDlgFilelist() {
  if (adapter_->GetOwner() == this) adapter_->SetOwner(nullptr);
}

BOOL SDlgFilelist::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                       DWORD mapId) {
  if (mapId == 0) {
    if (msg == WM_INITDIALOG) {
      OnInitDialog();
    } else if (msg == WM_CLOSE) {
      ShowWindow(hwnd, SW_HIDE);
      result = 0;
      return TRUE;
    } else if (msg == WM_DESTROY) {
      OnDestroy();
    } else if (msg == kPlayFailed) {
      adapter_->OnPlayFailed(static_cast<int>(wParam));
      result = 0;
      return TRUE;
    } else if (msg == kShowStep) {
      // One step a turn of the loop, what waits to be painted first.
      PaintWaitingWindows();
      if (wParam == kPlaceStep) {
        Place();
        PostMessageW(hwnd, kShowStep, kRaiseStep, 0);
      } else {
        Raise();
      }
      result = 0;
      return TRUE;
    }
  }
  return SDlgBaseWnd::HandleWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
}

BOOL SDlgFilelist::OnHostEvent(EventArgs* e) {
  if (e && e->GetId() == EventCmd::EventID && e->nameFrom == L"btn_close") {
    ShowWindow(GetHwnd(), SW_HIDE);
    return TRUE;
  }
  return SDlgBaseWnd::OnHostEvent(e);
}

void SDlgFilelist::OnInitDialog() {
  list_ = FindChildByName2<SListView>(L"lv_test");
  pages_ = FindChildByName2<STabCtrl>(L"tab_main");
  adapter_->SetOwner(this);
  if (list_) list_->SetAdapter(adapter_);
  RefreshPage();
}

// The window's own teardown runs on after this (the host's WM_DESTROY),
// so the list lets go of the adapter while its rows still exist.
void SDlgFilelist::OnDestroy() {
  if (list_) list_->SetSel(-1, FALSE);
  if (adapter_->GetOwner() == this) adapter_->SetOwner(nullptr);
  if (list_) list_->SetAdapter(nullptr);
}

void SDlgFilelist::RefreshPage() {
  // While the rows are read the list shows, not "no recordings".
  if (pages_) pages_->SetCurSel(adapter_->GetCount() > 0 || adapter_->IsReadingList() ? 1 : 0);
}

void SDlgFilelist::KeepRowChosen(int removed) {
  const int count = adapter_->GetCount();
  if (!list_ || count <= 0) return;
  const int chosen = list_->GetSel();
  if (chosen >= 0 && chosen < count) return;
  list_->SetSel(std::min(std::max(removed, 0), count - 1), FALSE);
}

void SDlgFilelist::NewRowOnTop() {
  if (!list_ || adapter_->GetCount() <= 0) return;
  const int chosen = list_->GetSel();
  const bool noneChosen = chosen < 0 || chosen >= adapter_->GetCount();
  list_->SetSel(0, FALSE);
  if (noneChosen && IsWindowVisible(GetHwnd())) FocusList();
}

void SDlgFilelist::ShowAndActivate() {
  Place();
  Raise();
}

void SDlgFilelist::ShowAndActivateSoon() { PostMessageW(GetHwnd(), kShowStep, kPlaceStep, 0); }

// Centred before it shows: a shown window moved would be put on the
// screen twice.
void SDlgFilelist::Place() { CenterOnOwner(CDlgStack::Instance().Top()); }

void SDlgFilelist::Raise() {
  HWND hwnd = GetHwnd();
  if (IsWindow(hwnd)) {
    SetActiveWindow(hwnd);
    ::SetFocus(hwnd);
    if (IsIconic(hwnd)) SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    ShowWindow(hwnd, SW_SHOW);
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(hwnd);
  }
  RefreshPage();
  FocusList();
}

// The keys work on the list from the start: it takes the keyboard with a
// row chosen (the newest when none was), so the arrows, the page keys and
// the row's own keys act at once. Given while the window is not yet
// active, the focus waits for its activation.
void SDlgFilelist::FocusList() {
  if (!list_ || adapter_->GetCount() <= 0) return;
  if (list_->GetSel() < 0 || list_->GetSel() >= adapter_->GetCount()) list_->SetSel(0, FALSE);
  GetFocusManager().SetFocusedHwnd(list_->GetHandle());
}
