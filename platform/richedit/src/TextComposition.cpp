// The input method's composition inside the field: while the user composes
// ("ce shi" before it becomes 测试), it stands underlined at the caret
// inside the text, pushing what follows along, and the caret moves within
// it, so the input method's candidate list opens beside it. Nothing enters
// the text until the input method commits it as characters; cancelled, it
// leaves the text as it was.
#include <algorithm>
#include <vector>

#include "TextServices.h"
#include "win32/imm.h"

namespace richedit {

bool TextServices::onComposition(UINT msg, LPARAM changed) {
  // A field that takes no typing shows no composition either.
  if (has(TXTBIT_READONLY)) return false;
  if (msg == WM_IME_STARTCOMPOSITION) {
    endComposition();
    composing_ = true;
    return true;
  }
  if (msg == WM_IME_ENDCOMPOSITION) {
    endComposition();
    return true;
  }
  HIMC imc = host_->TxImmGetContext();
  if (!imc) return true;
  composing_ = true;
  if (changed & GCS_COMPSTR) {
    const LONG bytes = ImmGetCompositionStringW(imc, GCS_COMPSTR, nullptr, 0);
    std::vector<WCHAR> text(bytes > 0 ? static_cast<size_t>(bytes) / sizeof(WCHAR) : 0);
    const LONG read = text.empty() ? 0
                                   : ImmGetCompositionStringW(imc, GCS_COMPSTR, text.data(),
                                                              static_cast<DWORD>(text.size() * sizeof(WCHAR)));
    composition_.assign(text.data(), read > 0 ? static_cast<size_t>(read) / sizeof(WCHAR) : 0);
  }
  if (changed & GCS_CURSORPOS) {
    const LONG caret = ImmGetCompositionStringW(imc, GCS_CURSORPOS, nullptr, 0);
    if (caret >= 0) compositionCaret_ = static_cast<int>(caret);
  }
  host_->TxImmReleaseContext(imc);
  compositionCaret_ = std::clamp(compositionCaret_, 0, static_cast<int>(composition_.size()));
  showComposition();
  return true;
}

void TextServices::showComposition() {
  const size_t paragraph = text_.paragraphAt(caret_);
  const int heightBefore = layout_.paragraphHeight(paragraph);
  layout_.setComposition(text_, caret_, composition_);
  invalidateParagraphs(paragraph, paragraph, layout_.paragraphHeight(paragraph) != heightBefore);
  scrollToCaret();
  updateScrollBars();
  updateCaret();
}

void TextServices::endComposition() {
  composing_ = false;
  composition_.clear();
  compositionCaret_ = 0;
  if (!layout_.composing()) return;
  // The paragraph as it was, its height too: what stood below moves back.
  const size_t paragraph = text_.paragraphAt(caret_);
  const int heightBefore = layout_.paragraphHeight(paragraph);
  layout_.clearComposition(text_);
  invalidateParagraphs(paragraph, paragraph, layout_.paragraphHeight(paragraph) != heightBefore);
  scrollToCaret();
  updateScrollBars();
  updateCaret();
}

CaretBox TextServices::caretBox() const {
  return layout_.composing() ? layout_.compositionCaret(compositionCaret_) : layout_.caretAt(text_, caret_);
}

}  // namespace richedit
