#include "control/SStatic.h"

#include <algorithm>
#include <cwchar>

#include "core/SApplication.h"
#include "core/SWndTextMeasure.h"

namespace ORIEL {

SStatic::SStatic() {
  // Texts let the mouse through to what lies under them.
  ApplyAttribute(SStringW(L"msgTransparent"), SStringW(L"1"), TRUE);
  ApplyAttribute(SStringW(L"align"), SStringW(L"left"), TRUE);
}

HRESULT SStatic::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"multiLines")) {
    multiLines_ = ParseAttrInt(value);
    return FinishAttribute(name, value, loading, S_FALSE);
  }
  if (AttrNameIs(name, L"interHeight")) {
    interHeight_ = ParseAttrInt(value);
    return FinishAttribute(name, value, loading, S_FALSE);
  }
  if (AttrNameIs(name, L"elide")) {
    if (value != L"start" && value != L"none") return E_INVALIDARG;
    elideStart_ = value == L"start";
    return FinishAttribute(name, value, loading, S_FALSE);
  }
  return SWindow::ApplyAttribute(name, value, loading);
}

void SStatic::OnPaint(IRenderTarget* rt) {
  const SStringW text = GetText();
  if (text.IsEmpty()) return;
  const int index = StateIndex();
  IRenderObj* oldFont = nullptr;
  IFont* font = GetStyle().GetFontForState(index);
  if (font) rt->SelectObject(font, &oldFont);
  const COLORREF color = GetStyle().GetTextColorForState(index);
  const COLORREF oldColor = color != kRenderNoColor ? rt->SetTextColor(color) : kRenderNoColor;
  RECT rc = TextRectangle();
  DrawTextBlock(rt, text, &rc, GetStyle().GetDrawTextFormat());
  if (color != kRenderNoColor) rt->SetTextColor(oldColor);
  if (font) rt->SelectObject(oldFont, nullptr);
}

void SStatic::DrawTextLine(IRenderTarget* rt, const SStringW& text, int first, int count, RECT* rc, UINT format) {
  rt->DrawText(text.c_str() + first, count, rc, format);
}

namespace {
constexpr wchar_t kEllipsis[] = L"\u2026";
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

int SStatic::ElidedStart(IRenderTarget* rt, const SStringW& text, int width) {
  SIZE size{};
  const int len = text.GetLength();
  if (FAILED(rt->MeasureText(text.c_str(), len, &size)) || size.cx <= width) return 0;
  auto fits = [&](int first) {
    const SStringW shown = SStringW(kEllipsis) + text.Mid(first);
    SIZE s{};
    return SUCCEEDED(rt->MeasureText(shown.c_str(), shown.GetLength(), &s)) && s.cx <= width;
  };
  // The fewest characters dropped that make it fit (the ellipsis alone when
  // nothing does).
  int low = 1, high = len;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (fits(mid)) high = mid;
    else low = mid + 1;
  }
  while (low < len && IsLowSurrogate(text[low])) ++low;  // never half a character
  return low;
}

void SStatic::DrawTextBlock(IRenderTarget* rt, const SStringW& text, RECT* rc, UINT format) {
  if (!multiLines_) {
    const int first = elideStart_ && !(format & DT_CALCRECT) ? ElidedStart(rt, text, rc->right - rc->left) : 0;
    if (first > 0) {
      const SStringW shown = SStringW(kEllipsis) + text.Mid(first);
      DrawTextLine(rt, shown, 0, shown.GetLength(), rc, format & ~(DT_END_ELLIPSIS | DT_PATH_ELLIPSIS));
      return;
    }
    DrawTextLine(rt, text, 0, text.GetLength(), rc, format);
    return;
  }
  if ((format & (DT_VCENTER | DT_BOTTOM)) && !(format & DT_CALCRECT)) {
    RECT measured = *rc;
    DrawLines(rt, text, &measured, format | DT_CALCRECT);
    const int textHeight = measured.bottom - measured.top;
    const int height = rc->bottom - rc->top;
    if (format & DT_VCENTER) {
      const int shrink = (height - textHeight) / 2;
      rc->top += shrink;
      rc->bottom -= shrink;
    } else {
      rc->top += height - textHeight;
    }
  }
  DrawLines(rt, text, rc, format);
}

namespace {

// Letters, digits and the signs that join them (as in "Ctrl+F3"): a line
// is not broken between two of them while a break elsewhere on the line
// will do. Ideographs, kana and other wide characters may be broken
// between.
bool JoinsItsNeighbour(wchar_t c) {
  if (c <= L' ') return false;
  if (c < 0x2000) return c != 0x00A0 && c != 0x1680;
  return c >= 0xD800 && c <= 0xDFFF;  // a character outside the basic plane
}

// Punctuation that does not start a line, and that does not end one.
bool StaysAfterItsNeighbour(wchar_t c) {
  return std::wcschr(L",.;:!?)]}%\u2019\u201D\u3001\u3002\u300B\u300D\u300F\u3011\uFF01\uFF09\uFF0C\uFF1A\uFF1B\uFF1F",
                     c) != nullptr &&
         c != 0;
}
bool StaysBeforeItsNeighbour(wchar_t c) {
  return std::wcschr(L"([{\u2018\u201C\u300A\u300C\u300E\u3010\uFF08", c) != nullptr && c != 0;
}

// Whether a wrapped line may end before `c`, after `before`.
bool MayBreakBetween(wchar_t before, wchar_t c) {
  if (c == L' ') return false;  // spaces stay on the line they end
  if (before == L' ') return true;
  if (StaysAfterItsNeighbour(c) || StaysBeforeItsNeighbour(before)) return false;
  return !(JoinsItsNeighbour(before) && JoinsItsNeighbour(c));
}

}  // namespace

std::vector<SStatic::Line> SStatic::WrapLines(IRenderTarget* rt, const SStringW& text, int width) {
  std::vector<Line> lines;
  const wchar_t* const begin = text.c_str();
  const wchar_t* const end = begin + text.GetLength();
  const wchar_t* lineStart = begin;
  const wchar_t* lastBreak = nullptr;  // the latest place the line may end
  int x = 0, xAtBreak = 0;
  const wchar_t* p = begin;
  auto endLine = [&](const wchar_t* stop, int lineWidth) {
    lines.push_back(Line{static_cast<int>(lineStart - begin), static_cast<int>(stop - lineStart), lineWidth});
  };
  while (p < end) {
    const wchar_t* next = CharNextW(p);
    const bool escapedBreak = *p == L'\\' && next < end && *next == L'n';
    if (escapedBreak || *p == L'\n') {
      endLine(p, x);
      p = escapedBreak ? CharNextW(next) : next;
      lineStart = p;
      lastBreak = nullptr;
      x = 0;
      continue;
    }
    if (p > lineStart && MayBreakBetween(p[-1], *p)) {
      lastBreak = p;
      xAtBreak = x;
    }
    SIZE ch{0, 0};
    rt->MeasureText(p, static_cast<int>(next - p), &ch);
    if (x + ch.cx <= width || p == lineStart) {
      x += ch.cx;
      p = next;
      continue;
    }
    if (*p == L' ') {  // a space past the end hangs there, unseen
      p = next;
      continue;
    }
    // Wrapped: at the latest break of the line, or where the next
    // character no longer fits when a word alone is wider than the line.
    const wchar_t* stop = lastBreak ? lastBreak : p;
    endLine(stop, lastBreak ? xAtBreak : x);
    x = lastBreak ? x - xAtBreak : 0;
    lineStart = stop;
    lastBreak = nullptr;
  }
  endLine(end, x);
  return lines;
}

// Lines end at "\n" (backslash and n, as layouts write it) and at line
// feeds, and wrap where WrapLines breaks them; a line that would start
// below the bottom is not drawn.
void SStatic::DrawLines(IRenderTarget* rt, const SStringW& text, RECT* rc, UINT format) {
  const bool measuring = (format & DT_CALCRECT) != 0;
  SIZE letter{0, 0};
  rt->MeasureText(L"A", 1, &letter);
  const int lineHeight = letter.cy;
  const std::vector<Line> lines = WrapLines(rt, text, rc->right - rc->left);
  const UINT lineFormat = format & ~(DT_CALCRECT | DT_VCENTER | DT_BOTTOM);
  int top = rc->top;
  int widest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      if (top + interHeight_ + lineHeight > rc->bottom) break;
      top += lineHeight + interHeight_;
    }
    widest = std::max(widest, lines[i].width);
    if (measuring || lines[i].count == 0) continue;
    RECT line{rc->left, top, rc->right, top + lineHeight};
    DrawTextLine(rt, text, lines[i].first, lines[i].count, &line, lineFormat);
  }
  if (measuring) {
    const int lastBottom = top + lineHeight;
    if (lastBottom < rc->bottom) rc->bottom = lastBottom;
    rc->right = rc->left + widest;
  }
}

bool SStatic::IsElided() {
  SApplication* app = SApplication::getSingletonPtr();
  const SStringW text = GetText();
  if (!elideStart_ || multiLines_ || text.IsEmpty() || !app) return false;
  IRenderTarget* rt = nullptr;
  if (!app->GetRenderFactory()->CreateRenderTarget(&rt, 0, 0)) return false;
  if (IFont* font = GetStyle().GetFontForState(StateIndex())) rt->SelectObject(font, nullptr);
  const RECT rc = TextRectangle();
  const bool elided = ElidedStart(rt, text, rc.right - rc.left) > 0;
  rt->Release();
  return elided;
}

// A name cut at its start is read whole in the tip; one shown whole needs
// no tip repeating it.
BOOL SStatic::QueryToolTipInfo(POINT pt, SwndToolTipInfo* info) {
  if (!elideStart_) return SWindow::QueryToolTipInfo(pt, info);
  if (!IsElided()) return FALSE;
  if (!SWindow::QueryToolTipInfo(pt, info)) info->strTip = GetText();
  return !info->strTip.IsEmpty();
}

SIZE SStatic::MeasureContent(const RECT* limit) {
  SApplication* app = SApplication::getSingletonPtr();
  const SStringW text = GetText();
  if (!multiLines_ || text.IsEmpty() || !app || !GetLayoutParam()->IsWrapContent(Any))
    return SWindow::MeasureContent(limit);
  // In the font it paints with: its own, or the one its ancestors pass
  // down (a text without a font of its own measured in the target's
  // default came out short at a higher scale).
  IRenderTarget* rt = CreateMeasuringTarget(this);
  if (!rt) return SWindow::MeasureContent(limit);
  const RECT m = GetStyle().GetScaledMargin();
  const RECT pad = GetStyle().GetScaledPadding();
  const int bandX = m.left + m.right + pad.left + pad.right;
  const int bandY = m.top + m.bottom + pad.top + pad.bottom;
  constexpr int kUnbounded = 0x7FFFFF;
  const int maxWidth = GetMaxWidth().IsValid() ? GetMaxWidth().ToPixels(GetScale()) : -1;
  int width = kUnbounded;
  if (!GetLayoutParam()->IsWrapContent(Horz) && limit) width = limit->right - limit->left;
  else if (maxWidth >= 0) width = maxWidth;
  RECT rc{0, 0, std::max(width - bandX, 1), kUnbounded};
  DrawLines(rt, text, &rc, GetStyle().GetDrawTextFormat() | DT_CALCRECT);
  rt->Release();
  const SIZE base = SWindow::MeasureContent(limit);
  SIZE size = base;
  if (GetLayoutParam()->IsWrapContent(Horz)) size.cx = rc.right - rc.left + bandX;
  if (GetLayoutParam()->IsWrapContent(Vert)) size.cy = rc.bottom - rc.top + bandY;
  return size;
}

}  // namespace ORIEL
