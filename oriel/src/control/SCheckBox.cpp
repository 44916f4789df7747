/*
 * Toggles a checked state by click or space bar and lays out the box at the left with the text
 * beside it. Both routes change the state before the release is passed on or the command is fired,
 * so code that runs after them sees the new value.
 */
#include "control/SCheckBox.h"

#include "control/ControlCommand.h"

namespace ORIEL {

SCheckBox::SCheckBox() : SBoxWindow(L"_skin.sys.checkbox", L"_skin.sys.focuscheckbox") {}

HRESULT SCheckBox::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (skins_.ApplyAttribute(name, value, GetScale())) {
  } else if (AttrNameIs(name, L"checked")) {
    SetChecked(ParseAttrBool(value));
  } else {
    return SWindow::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, S_FALSE);
}

RECT SCheckBox::BoxRect() const {
  const RECT client = ClientRect();
  const SIZE size = skins_.skin ? skins_.skin->NaturalSize() : SIZE{0, 0};
  const int top = client.top + (client.bottom - client.top - size.cy) / 2;
  return RECT{client.left, top, client.left + size.cx, top + size.cy};
}

RECT SCheckBox::TextRectangle() const {
  RECT rc = SWindow::TextRectangle();
  // A box 16 pixels wide moves the text 20 pixels to the right, leaving a gap of 4.
  if (skins_.skin) rc.left += skins_.skin->NaturalSize().cx + 4;
  return rc;
}

void SCheckBox::PaintFocusIndicator(IRenderTarget* rt) {
  if (!skins_.focusSkin) return SWindow::PaintFocusIndicator(rt);
  DrawBoxFocus(rt, skins_.focusSkin, BoxRect(), FrameIndex());
}

void SCheckBox::OnLButtonUp(UINT keys, POINT pt) {
  const RECT rc = GetWindowRect();
  // Both tests are needed: a release outside the window, after the pointer was dragged off, leaves
  // the state alone.
  if ((GetState() & WndState_PushDown) && PtInRect(&rc, pt)) SetChecked(!IsChecked());
  SWindow::OnLButtonUp(keys, pt);
}

BOOL SCheckBox::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Space toggles; every other key goes on, so Enter and Esc still reach
  // the dialog's buttons while the box has the focus.
  if (msg == WM_KEYDOWN && wParam == VK_SPACE) {
    SetChecked(!IsChecked());
    FireCommand(this);
    result = 0;
    return TRUE;
  }
  return SBoxWindow::HandleSwndMessage(msg, wParam, lParam, result);
}

}  // namespace ORIEL
