#include "control/SRadioBox.h"

#include "control/ControlCommand.h"
#include "control/SBoxWindow.h"
#include "core/SFocusManager.h"
#include "res.mgr/SSkinPool.h"

namespace ORIEL {

namespace {

constexpr WORD kCenter = 0x100, kRight = 0x200, kTop = 0, kMiddle = 0x1000, kBottom = 0x2000;

bool IsRadio(SWindow* w) { return w && w->IsClass(SRadioBox::GetClassName()); }

}  // namespace

SRadioBox::SRadioBox() : SBoxWindow(L"_skin.sys.radio", L"_skin.sys.focusradio") {
  // Checked from anywhere (SetChecked too), the box still clears its group.
  SubscribeEvent(EventSwndStateChanged::EventID, [this](EventArgs* e) {
    auto* change = static_cast<EventSwndStateChanged*>(e);
    if ((change->dwNewState & WndState_Check) && !(change->dwOldState & WndState_Check)) UncheckGroup();
    return false;
  });
}

HRESULT SRadioBox::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = S_FALSE;
  if (skins_.ApplyAttribute(name, value, GetScale())) {
  } else if (AttrNameIs(name, L"checked")) {
    // Layouts rely on this reading: only "0" leaves a radio box unchecked.
    const bool on = value != L"0";
    if (loading) {
      if (on) UncheckGroup();
      GetEventSet()->muted++;
      SetChecked(on);
      GetEventSet()->muted--;
    } else {
      SetChecked(on);
    }
  } else if (AttrNameIs(name, L"iconAlign")) {
    if (value == L"left") align_ = 0;
    else if (value == L"center") align_ = kCenter;
    else if (value == L"right") align_ = kRight;
    else return E_FAIL;
    hr = S_OK;
  } else if (AttrNameIs(name, L"iconValign")) {
    if (value == L"top") valign_ = kTop;
    else if (value == L"middle") valign_ = kMiddle;
    else if (value == L"bottom") valign_ = kBottom;
    else return E_FAIL;
    hr = S_OK;
  } else {
    return SWindow::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, hr);
}

SWindow* SRadioBox::GetGroupSelection() {
  SWindow* parent = GetParent();
  if (!parent) return IsChecked() ? this : nullptr;
  for (SWindow* w = parent->GetRelative(GSW_FIRSTCHILD); w; w = w->GetRelative(GSW_NEXTSIBLING))
    if (IsRadio(w) && w->IsChecked()) return w;
  return nullptr;
}

void SRadioBox::UncheckGroup() {
  SWindow* parent = GetParent();
  if (!parent) return;
  for (SWindow* w = parent->GetRelative(GSW_FIRSTCHILD); w; w = w->GetRelative(GSW_NEXTSIBLING)) {
    if (w == this || !IsRadio(w) || !w->IsChecked()) continue;
    w->GetEventSet()->muted++;
    w->SetChecked(FALSE);
    w->GetEventSet()->muted--;
  }
}

void SRadioBox::Check() {
  if (IsChecked()) return;
  UncheckGroup();
  SetChecked(TRUE);
}

RECT SRadioBox::BoxRect() const {
  const RECT c = ClientRect();
  const SIZE s = skins_.skin ? skins_.skin->NaturalSize() : SIZE{0, 0};
  int x = c.left, y = c.top;
  if (align_ == kCenter) x = c.left + (c.right - c.left - s.cx) / 2;
  else if (align_ == kRight) x = c.right - s.cx;
  if (valign_ == kMiddle) y = c.top + (c.bottom - c.top - s.cy) / 2;
  else if (valign_ == kBottom) y = c.bottom - s.cy;
  return RECT{x, y, x + s.cx, y + s.cy};
}

RECT SRadioBox::TextRectangle() const {
  RECT rc = SWindow::TextRectangle();
  if (!skins_.skin) return rc;
  const SIZE s = skins_.skin->NaturalSize();
  if (align_ == 0) rc.left += s.cx + 4;
  else if (align_ == kRight) rc.right -= s.cx + 4;
  if (valign_ == kTop) rc.top += s.cy + 4;
  else if (valign_ == kBottom) rc.bottom -= s.cy + 4;
  return rc;
}

void SRadioBox::PaintFocusIndicator(IRenderTarget* rt) {
  if (!skins_.focusSkin || !(GetFlags() & kFlagDrawFocusRect) || !TakesFocus()) return SWindow::PaintFocusIndicator(rt);
  DrawBoxFocus(rt, skins_.focusSkin, BoxRect(), FrameIndex());
}

void SRadioBox::OnLButtonUp(UINT keys, POINT pt) {
  SRefPtr<SRadioBox> self(this);  // the click's handlers may take the box down before it checks
  SWindow::OnLButtonUp(keys, pt);
  Check();
}

BOOL SRadioBox::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_SETFOCUS) {
    // Only the user's own focus (a click, a request, Tab or an arrow key)
    // chooses; focus given back on reactivation or given to a dialog's
    // first control as it opens leaves the choice as it was.
    // A box checked by the keyboard raises its command as a click does, so
    // whoever acts on the group's choice learns of it.
    const int reason = static_cast<int>(lParam);
    const bool wasChecked = IsChecked() != FALSE;
    if (reason == CFocusManager::kReasonDirect || reason == CFocusManager::kReasonKeyboard) Check();
    Invalidate();
    if (reason == CFocusManager::kReasonKeyboard && !wasChecked && IsChecked()) {
      SRefPtr<SRadioBox> self(this);  // the command's handlers may take the box down
      FireCommand(this);
    }
  }
  return SBoxWindow::HandleSwndMessage(msg, wParam, lParam, result);
}

}  // namespace ORIEL
