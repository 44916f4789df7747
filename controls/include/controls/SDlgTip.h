// The message and confirmation box: a title, lines of text, an optional
// icon, OK, an optional second button and a close button. Its size follows
// its content: 340 x 164 empty, +24 a line, +65 with an icon, widened by a
// long line up to the owner monitor's work area less 40 px, past which the
// line wraps. It grows no taller than that work area less 40 px either: the
// lines then scroll between the title and the buttons. Results: 1 OK, 2 No
// (and window close), 8 the close button, 100 recalled by the dialog stack.
#pragma once

#include <optional>
#include <vector>

#include "controls/SDlgBase.h"

namespace ORIEL {

class SDlgTip : public SDlgBase {
 public:
  enum : INT_PTR { kOk = 1, kNo = 2, kClose = 8 };
  // Sizes of the layout at scale 100 that the content is laid out against.
  static constexpr int kLineHeight = 24;
  static constexpr int kIconHeight = 65;
  static constexpr int kTextMargin = 80;   // room beside the text in the layout
  static constexpr int kWidenMargin = 90;  // what a widened dialog adds to its longest line
  static constexpr int kScreenMargin = 40;
  static constexpr int kLinePadding = 2;  // the lines' style pads each side

  SDlgTip(const SStringW& title, const SStringW& line1, const SStringW& line2, const SStringW& iconSkin,
          const SStringW& okText, const SStringW& noText);
  SDlgTip(const SStringW& title, const SStringW& okText, const SStringW& noText);
  SDlgTip();
  ~SDlgTip() override;

  // Each setter stores and returns the dialog, for chaining. An empty line is
  // dropped; an empty No text hides the second button; an empty icon skin
  // shows no icon.
  SDlgTip& AddText(const SStringW& text);
  // The same, as line `at` (counted among the lines so far; past the last,
  // the last).
  SDlgTip& InsertText(size_t at, const SStringW& text);
  SDlgTip& SetTitle(const SStringW& text);
  SDlgTip& SetOkText(const SStringW& text);
  SDlgTip& SetNoText(const SStringW& text);
  SDlgTip& SetIconSkin(const SStringW& name);
  // Hides the close button when cleared; set before the dialog runs.
  bool closable = true;
  // What its lines stand under once other messages join them in the one
  // tip (none: they stand as they are).
  SStringW heading;
  // Shown through the one tip (CSharedTip): a tip that asks nothing (OK
  // alone, closable) joins the tip that is up, if any, and answers OK at
  // once; one that asks is the one tip, taking over a message that asks
  // nothing.
  INT_PTR DoModal(HWND owner = nullptr) override;
  // The dialog's own modal loop, for the one tip to run it.
  INT_PTR RunModal(HWND owner) { return SDlgBase::DoModal(owner); }
  // Whether its answer is asked for: a second button, or no close button.
  bool AsksSomething() const { return !noText_.IsEmpty() || !closable; }

  // Applies the texts to the layout and sizes the dialog around them (run at
  // WM_INITDIALOG, before the DPI scaling of the base). Run again after the
  // texts change, it starts over from the dialog's first size, at the scale
  // the dialog has then, and centres it on its owner again.
  void CalcLayout();
  // Whether the lines are more than the screen lets the dialog show at once
  // (they scroll).
  bool LinesScroll() const { return linesScroll_; }
  bool IsLayoutDone() const { return layoutDone_; }
  const std::vector<SStringW>& GetLines() const { return lines_; }

  // The window's text and tooltip; its size follows the text, 0,0 for none.
  static void SetLabelText(SWindow* window, const SStringW& text);
  // One line's text control under "wnd_tip", as CalcLayout makes it.
  SWindow* AddTextControl(const SStringW& text);

  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) override;
  BOOL OnHostEvent(EventArgs* e) override;

 private:
  void FindChildren();
  // The widest and the tallest the dialog may grow at scale 100 (0 when
  // the monitor is not known).
  int WidthLimit() const;
  int HeightLimit() const;
  // The work area of the owner's monitor (or the dialog's own), false when
  // none is known.
  bool WorkArea(RECT* area) const;
  // The dialog's scale now, in per cent: 100 until the base scales it.
  int CurrentScale() const;
  // Makes a text control for each line and widens rect_ for them, leaving
  // `reserve` pixels (scale 100) beside the text; the rows they take.
  int LayOutLines(int widthLimit, int reserve);
  // The line with line breaks where it would pass `width` pixels in the
  // control's font; the number of lines through `count`.
  static SStringW WrapLine(SWindow* control, const SStringW& line, int width, int* count);
  // The button's text and size for text measured at `scale` per cent.
  static void SetButtonText(SWindow* button, const SStringW& text, int scale);
  // The control's text and size, given at scale 100 whatever the scale the
  // text is measured at.
  void SetLineText(SWindow* control, const SStringW& text);

  std::vector<SStringW> lines_;
  SStringW title_, iconSkin_, okText_, noText_;
  RECT rect_{0, 0, 0, 0};
  // Where the dialog stood when it initialised, before any content.
  std::optional<RECT> layoutBase_;
  bool layoutDone_ = false;
  bool linesScroll_ = false;
  SWindow* wndTip_ = nullptr;
  SWindow* viewTip_ = nullptr;
  SWindow* winTxt_ = nullptr;
  SWindow* winPadding_ = nullptr;
  SWindow* borderLeft_ = nullptr;
  SWindow* borderRight_ = nullptr;
  SWindow* titleName_ = nullptr;
  SWindow* btnOk_ = nullptr;
  SWindow* btnNo_ = nullptr;
  SWindow* btnClose_ = nullptr;
  SWindow* imgTip_ = nullptr;
};

}  // namespace ORIEL
