// The input method's composition inside the field: while the user composes
// ("lu yin" before it becomes Chinese), the text stands underlined at the
// caret, over whatever the field shows there, and the caret moves within
// it, so the input method's candidate list opens just below. Nothing enters
// the text itself until the input method commits it as characters.
#include <algorithm>
#include <vector>

#include "control/SControlPaint.h"
#include "control/SRichEdit.h"
#include "core/SApplication.h"
#include "core/SwndContainer.h"
#include "win32/imm.h"
#include "win32/user32.h"

namespace ORIEL {

BOOL SRichEdit::OnComposition(UINT msg, LPARAM changed) {
  // A field that takes no typing shows no composition either.
  if (!host_ || (style_ & ES_READONLY)) return FALSE;
  if (msg == WM_IME_STARTCOMPOSITION) {
    composing_ = true;
    composition_.Empty();
    compositionCaret_ = 0;
    return TRUE;
  }
  if (msg == WM_IME_ENDCOMPOSITION) {
    EndComposition();
    return TRUE;
  }
  ISwndContainer* container = GetContainer();
  HWND hwnd = container ? container->GetHostHwnd() : nullptr;
  HIMC imc = hwnd ? ImmGetContext(hwnd) : nullptr;
  if (!imc) return TRUE;
  composing_ = true;
  if (changed & GCS_COMPSTR) {
    const LONG bytes = ImmGetCompositionStringW(imc, GCS_COMPSTR, nullptr, 0);
    std::vector<WCHAR> text(bytes > 0 ? static_cast<size_t>(bytes) / sizeof(WCHAR) : 0);
    const LONG read = text.empty() ? 0
                                   : ImmGetCompositionStringW(imc, GCS_COMPSTR, text.data(),
                                                              static_cast<DWORD>(text.size() * sizeof(WCHAR)));
    composition_ = read > 0 ? SStringW(text.data(), static_cast<int>(read / sizeof(WCHAR))) : SStringW();
  }
  if (changed & GCS_CURSORPOS) {
    const LONG caret = ImmGetCompositionStringW(imc, GCS_CURSORPOS, nullptr, 0);
    if (caret >= 0) compositionCaret_ = static_cast<int>(caret);
  }
  ImmReleaseContext(hwnd, imc);
  compositionCaret_ = std::clamp(compositionCaret_, 0, composition_.GetLength());
  // The caret within the composition; the input method's spot follows it.
  const POINT at = host_->GetCaretPos();
  if (container && at.x >= 0) container->SetCaretPos(at.x + MeasureComposition(compositionCaret_).cx, at.y);
  Invalidate();
  return TRUE;
}

void SRichEdit::EndComposition() {
  if (!composing_) return;
  composing_ = false;
  composition_.Empty();
  compositionCaret_ = 0;
  const POINT at = host_ ? host_->GetCaretPos() : POINT{-1, -1};
  if (GetContainer() && at.x >= 0) GetContainer()->SetCaretPos(at.x, at.y);
  Invalidate();
}

// The first `length` characters of the composition in the field's font.
SIZE SRichEdit::MeasureComposition(int length) {
  SIZE size{0, 0};
  SApplication* app = SApplication::getSingletonPtr();
  IRenderTarget* rt = nullptr;
  if (app) app->GetRenderFactory()->CreateRenderTarget(&rt, 1, 1);
  if (!rt) return size;
  IRenderObj* oldFont = nullptr;
  IFont* font = FontInEffect(GetScale());
  if (font) rt->SelectObject(font, &oldFont);
  if (length > 0) rt->MeasureText(composition_.c_str(), length, &size);
  if (font) rt->SelectObject(oldFont, nullptr);
  rt->Release();
  return size;
}

void SRichEdit::PaintComposition(IRenderTarget* rt) {
  const POINT at = host_ ? host_->GetCaretPos() : POINT{-1, -1};
  if (!composing_ || composition_.IsEmpty() || at.x < 0) return;
  const SPaintState saved = ApplyPaintState(this, rt);
  IRenderObj* oldFont = nullptr;
  IFont* font = FontInEffect(GetScale());
  if (font) rt->SelectObject(font, &oldFont);
  SIZE size{0, 0};
  rt->MeasureText(composition_.c_str(), composition_.GetLength(), &size);
  RECT rc{at.x, at.y, at.x + size.cx, at.y + std::max<LONG>(size.cy, lineHeight_)};
  // What the field shows there gives way to the composition.
  rt->PushClipRect(&rc, kCombineAnd);
  SendSwndMessage(SWM_ERASEBKGND, reinterpret_cast<WPARAM>(rt));
  rt->PopClip();
  rt->DrawText(composition_.c_str(), composition_.GetLength(), &rc, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP);
  const int thickness = std::max(1, GetScale() / 100);
  const RECT underline{rc.left, at.y + size.cy - thickness, rc.right, at.y + size.cy};
  rt->FillSolidRect(&underline, rt->GetTextColor());
  if (font) rt->SelectObject(oldFont, nullptr);
  RestorePaintState(rt, saved);
}

}  // namespace ORIEL
