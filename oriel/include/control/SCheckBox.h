// "check": a box of eight frames (unchecked and checked, four states each)
// beside its text; a click or Space flips it.
#pragma once

#include "control/SBoxWindow.h"

namespace ORIEL {

class SCheckBox : public SBoxWindow {
  SOBJ_CLASS(SCheckBox, SBoxWindow, L"check", kObjWindow)

 public:
  static LPCWSTR BaseClassName() { return L"window"; }
  SCheckBox();

  HRESULT ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::ApplyAttribute;
  BOOL HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  UINT GetDlgCode() const override { return 8; }
  RECT TextRectangle() const override;
  RECT BoxRect() const override;

 protected:
  void PaintFocusIndicator(IRenderTarget* rt) override;
  void OnLButtonUp(UINT keys, POINT pt) override;
};

}  // namespace ORIEL
