/*
 * Base for controls that draw a state box along with their content. SBoxSkins keeps the box and
 * focus skins with their names, so that they can be looked up again when the scale changes, and
 * CheckFrameIndex turns the window state into a frame of the box skin. SBoxWindow paints that
 * frame and adds the box to its measured size; DrawBoxFocus draws the focus skin and is not part
 * of OnPaint here.
 */
#include "control/SBoxWindow.h"

#include <algorithm>

#include "res.mgr/SSkinPool.h"

namespace ORIEL {

// Frames 0 to 3 are normal, hover, pressed and disabled; 4 to 7 are the same with the check.
// Disabled wins over pressed and pressed over hover: a checked box under the mouse gives 1 + 4 =
// 5.
int CheckFrameIndex(DWORD state) {
  int frame = 0;
  if (state & WndState_Disable) frame = 3;
  else if (state & WndState_PushDown) frame = 2;
  else if (state & WndState_Hover) frame = 1;
  return (state & WndState_Check) ? frame + 4 : frame;
}

namespace {
ISkinObj* BoxSkinNamed(const SStringW& name, int scale) {
  SSkinPoolMgr* skins = SSkinPoolMgr::getSingletonPtr();
  return skins ? skins->GetSkin(name, scale) : nullptr;
}
}  // namespace

SBoxSkins::SBoxSkins(const wchar_t* skinDefault, const wchar_t* focusDefault)
    : skin(BoxSkinNamed(SStringW(skinDefault), 100)),
      focusSkin(BoxSkinNamed(SStringW(focusDefault), 100)),
      skinName(skinDefault),
      focusName(focusDefault) {}

bool SBoxSkins::ApplyAttribute(const SStringW& name, const SStringW& value, int scale) {
  if (AttrNameIs(name, L"skin")) {
    skinName = value;
    skin = BoxSkinNamed(value, scale);
    return true;
  }
  if (AttrNameIs(name, L"focusSkin")) {
    focusName = value;
    focusSkin = BoxSkinNamed(value, scale);
    return true;
  }
  return false;
}

void SBoxSkins::UpdateScale(int scale) {
  // A name that finds no skin at the new scale keeps the skin in use, whereas ApplyAttribute
  // stores the result of its lookup even when that is null.
  if (ISkinObj* s = BoxSkinNamed(skinName, scale)) skin = s;
  if (ISkinObj* s = BoxSkinNamed(focusName, scale)) focusSkin = s;
}

SBoxWindow::SBoxWindow(const wchar_t* skin, const wchar_t* focusSkin) : skins_(skin, focusSkin) {
  ApplyAttribute(SStringW(L"align"), SStringW(L"left"), TRUE);
  ApplyAttribute(SStringW(L"focusable"), SStringW(L"1"), TRUE);
}

int SBoxWindow::FrameIndex() const { return CheckFrameIndex(GetState()); }

void SBoxWindow::OnPaint(IRenderTarget* rt) {
  const RECT box = BoxRect();
  if (skins_.skin) skins_.skin->DrawByIndex(rt, &box, FrameIndex());
  SWindow::OnPaint(rt);
}

SIZE SBoxWindow::MeasureContent(const RECT* limit) {
  SIZE size = SWindow::MeasureContent(limit);
  if (!skins_.skin) return size;
  const SIZE box = skins_.skin->NaturalSize();
  // Only wrapped directions count the box. Content of 60 by 16 with a box of 13 by 13 becomes 60 +
  // 13 + 4 = 77 wide and stays 16 high.
  if (GetLayoutParam()->IsWrapContent(Horz)) size.cx += box.cx + 4;
  if (GetLayoutParam()->IsWrapContent(Vert)) size.cy = std::max(size.cy, box.cy);
  return size;
}

BOOL SBoxWindow::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The second press of a double click arrives as its own message; handing it on as a plain press
  // makes quick clicks count one by one.
  if (msg == WM_LBUTTONDBLCLK) return SWindow::HandleSwndMessage(WM_LBUTTONDOWN, wParam, lParam, result);
  return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
}

void SBoxWindow::UpdateScale(int scale) {
  SWindow::UpdateScale(scale);
  skins_.UpdateScale(scale);
}

void SBoxWindow::Colorize(COLORREF color) {
  if (skins_.skin) skins_.skin->ApplyColorize(color);
  if (skins_.focusSkin) skins_.focusSkin->ApplyColorize(color);
  SWindow::Colorize(color);
}

void DrawBoxFocus(IRenderTarget* rt, ISkinObj* focusSkin, const RECT& box, int frame) {
  if (!rt || !focusSkin) return;
  const SIZE s = focusSkin->NaturalSize();
  // Centres the skin at its natural size: 9 wide in a box from 0 to 13 starts at (0 + 13 - 9) / 2
  // = 2. A larger skin reaches past the box on both sides.
  const int x = (box.left + box.right - s.cx) / 2, y = (box.top + box.bottom - s.cy) / 2;
  const RECT rc{x, y, x + s.cx, y + s.cy};
  focusSkin->DrawByIndex(rt, &rc, frame);
}

}  // namespace ORIEL
