// "text": a static text, on one line or wrapped over several lines with a
// fixed gap between them (between words and wide characters, never inside
// a word that fits a line). With elide="start" a line
// too long for its room gives up its start, so that its end stays, and
// its tip (the whole text when it has none of its own) shows only while
// it is cut; a text that should show that tip takes the mouse
// (msgTransparent="0").
#pragma once

#include <vector>

#include "core/SWnd.h"

namespace ORIEL {

class SStatic : public SWindow {
  SOBJ_CLASS(SStatic, SWindow, L"text", kObjWindow)

 public:
  static LPCWSTR BaseClassName() { return L"window"; }
  SStatic();

  HRESULT ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::ApplyAttribute;

  // Draws (or with DT_CALCRECT measures into `rc`) the text: the whole text
  // on one line, or line by line when multi-line.
  void DrawTextBlock(IRenderTarget* rt, const SStringW& text, RECT* rc, UINT format);
  // One stretch of the text into a rectangle.
  virtual void DrawTextLine(IRenderTarget* rt, const SStringW& text, int first, int count, RECT* rc, UINT format);
  bool IsMultiLine() const { return multiLines_ != 0; }
  // Whether the one line drawn now gives up its start for lack of room.
  bool IsElided();
  // The first character of `text` that leaves "…" and the rest within
  // `width` in the target's font; 0 when the whole text fits.
  static int ElidedStart(IRenderTarget* rt, const SStringW& text, int width);
  int GetLineSpacing() const { return interHeight_; }

 protected:
  void OnPaint(IRenderTarget* rt) override;
  SIZE MeasureContent(const RECT* limit) override;
  BOOL QueryToolTipInfo(POINT pt, SwndToolTipInfo* info) override;

 private:
  // A line of a multi-line text: where it starts, its length and its width.
  struct Line {
    int first;
    int count;
    int width;
  };
  // The lines `text` makes at `width` pixels in the target's font.
  static std::vector<Line> WrapLines(IRenderTarget* rt, const SStringW& text, int width);
  void DrawLines(IRenderTarget* rt, const SStringW& text, RECT* rc, UINT format);

  int multiLines_ = 0;
  int interHeight_ = 5;
  bool elideStart_ = false;
};

}  // namespace ORIEL
