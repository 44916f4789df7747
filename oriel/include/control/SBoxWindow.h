// The base of the check and radio boxes: a box drawn from a skin beside
// the text, its skins kept by name, and the frame of each state.
#pragma once

#include "core/SWnd.h"

namespace ORIEL {

// A box's skin and focus skin, kept by name: taken from the pools at the
// box's scale, and again at each new scale, where a name the pools lack
// keeps the skin it has.
struct SBoxSkins {
  SBoxSkins(const wchar_t* skin, const wchar_t* focus);
  // "skin" and "focusSkin"; true when `name` is one of them.
  bool ApplyAttribute(const SStringW& name, const SStringW& value, int scale);
  void UpdateScale(int scale);

  ISkinObj* skin = nullptr;  // skins belong to their pools
  ISkinObj* focusSkin = nullptr;
  SStringW skinName;
  SStringW focusName;
};

// What the check box and the radio box share: a box drawn from a skin
// beside the text, both skins following the scale and the colour, room for
// the box when the size wraps the content, a double click taken as a
// press. Each box says where its box lies.
class SBoxWindow : public SWindow {
 public:
  SBoxWindow(const wchar_t* skin, const wchar_t* focusSkin);

  BOOL HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  BOOL NeedRedrawOnStateChange() const override { return TRUE; }
  void UpdateScale(int scale) override;
  void Colorize(COLORREF color) override;

  virtual RECT BoxRect() const = 0;
  // The box's frame for the current state: 0-3 unchecked, 4-7 checked.
  int FrameIndex() const;

 protected:
  void OnPaint(IRenderTarget* rt) override;
  SIZE MeasureContent(const RECT* limit) override;

  SBoxSkins skins_;
};

// The frame of a two-valued box by state: disabled, pushed, hover, normal;
// plus 4 when checked.
int CheckFrameIndex(DWORD state);

// A focus skin holds the box of every state with a focus mark around it:
// the box's own frame is drawn from it, centred on the box at the skin's
// size, so the mark may reach past the box while the choice stays visible.
void DrawBoxFocus(IRenderTarget* rt, ISkinObj* focusSkin, const RECT& box, int frame);

}  // namespace ORIEL
