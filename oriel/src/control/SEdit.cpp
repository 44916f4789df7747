/*
 * A plain-text edit field that shows a cue text while it is empty. The cue is painted over the
 * rich edit's own output and never becomes part of the text. Whether it shows depends on the
 * length reported by the text services and, unless cueWhenFocused is set, on the focus, so focus
 * changes may need a repaint.
 */
#include "control/SEdit.h"

#include "control/SStatic.h"
#include "res.mgr/SResProviderMgr.h"

namespace ORIEL {

SEdit::SEdit() {
  SRichEdit::ApplyAttribute(SStringW(L"rich"), SStringW(L"0"), TRUE);
  SRichEdit::HandleUnknownAttribute(SStringW(L"autoSel"), SStringW(L"1"), TRUE);
}

HRESULT SEdit::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = S_OK;
  if (AttrNameIs(name, L"cueColor")) {
    if (value.IsEmpty()) return E_FAIL;
    cueColor_ = SResProviderMgr::LookupNamedColor(value);
  } else if (AttrNameIs(name, L"cueText")) {
    cueText_.SetText(SResProviderMgr::LookupNamedString(value));
  } else if (AttrNameIs(name, L"cueWhenFocused")) {
    cueWhenFocused_ = value != L"0" && !value.IsEmpty();
  } else {
    return SRichEdit::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, hr);
}

void SEdit::OnPaint(IRenderTarget* rt) {
  SRichEdit::OnPaint(rt);
  const SStringW cue = cueText_.GetText();
  if (cue.IsEmpty() || (IsFocused() && !cueWhenFocused_)) return;
  LRESULT length = 0;
  // If the length cannot be had, no cue is drawn, so it cannot cover real text.
  if (!SendToServices(WM_GETTEXTLENGTH, 0, 0, &length) || length != 0) return;
  IRenderObj* oldFont = nullptr;
  IFont* font = GetStyle().GetFontForState(StateIndex());
  if (font) rt->SelectObject(font, &oldFont);
  const COLORREF oldColor = rt->SetTextColor(cueColor_);
  RECT rc = ClientRect();
  const RECT padding = GetStyle().GetScaledPadding();
  rc.left += padding.left;
  rc.top += padding.top;
  rc.right -= padding.right;
  rc.bottom -= padding.bottom;
  const DWORD style = GetEditStyle();
  const UINT align = (style & ES_CENTER) ? DT_CENTER : (style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
  // The cue follows the alignment of the edit style, which replaces the horizontal flags of the
  // window style.
  const UINT format = (GetStyle().GetDrawTextFormat() & ~(DT_CENTER | DT_RIGHT)) | align;
  // A hint longer than the field gives up its start, as the list shows a
  // long name: the end that tells names apart stays in sight.
  const int first = SStatic::ElidedStart(rt, cue, rc.right - rc.left);
  // With a start of 3, "Search name" is shown as an ellipsis and "rch name".
  const SStringW shown = first > 0 ? SStringW(L"\u2026") + cue.Mid(first) : cue;
  rt->DrawText(shown.c_str(), shown.GetLength(), &rc, format);
  rt->SetTextColor(oldColor);
  if (font) rt->SelectObject(oldFont, nullptr);
}

bool SEdit::CueVisibilityMayChange() const {
  // Without a cue, or with text in the field, a focus change makes no difference to the cue and
  // the repaint is saved.
  if (cueText_.GetText().IsEmpty()) return false;
  ITextServices* services = GetTextServices();
  LRESULT length = 0;
  return services && services->TxSendMessage(WM_GETTEXTLENGTH, 0, 0, &length) == S_OK && length == 0;
}

void SEdit::OnSetFocus() {
  SRichEdit::OnSetFocus();
  if (CueVisibilityMayChange()) Invalidate();
}

void SEdit::OnKillFocus() {
  SRichEdit::OnKillFocus();
  if (CueVisibilityMayChange()) Invalidate();
}

BOOL SEdit::RefreshTranslation() {
  const BOOL done = SRichEdit::RefreshTranslation();
  // The cue is held apart from the edit's text, so it has to be translated separately.
  cueText_.Translate();
  return done;
}

}  // namespace ORIEL
