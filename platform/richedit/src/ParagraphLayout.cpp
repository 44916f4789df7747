// A paragraph's pieces made, replaced and measured; its direction.
#include "ParagraphLayout.h"

#include <algorithm>
#include <tuple>

#include "FormatRuns.h"
#include "PangoMeasures.h"
#include "TextDirection.h"
#include "TextUnits.h"
#include "crt/utf8.h"

namespace richedit {
namespace {

// `base` with the same fonts and options, laying text out in the direction
// given rather than guessing it: kept on `base` for as long as it lives.
// Pango lays a layout out again whenever its context changes, so the
// direction is never switched on a context that layouts share.
PangoContext* directedContext(PangoContext* base, bool rtl) {
  static const char* const kKeys[] = {"richedit-ltr", "richedit-rtl"};
  const char* key = kKeys[rtl ? 1 : 0];
  if (auto* found = static_cast<PangoContext*>(g_object_get_data(G_OBJECT(base), key))) return found;
  PangoContext* twin = pango_font_map_create_context(pango_context_get_font_map(base));
  pango_cairo_context_set_font_options(twin, pango_cairo_context_get_font_options(base));
  pango_cairo_context_set_resolution(twin, pango_cairo_context_get_resolution(base));
  pango_context_set_language(twin, pango_context_get_language(base));
  pango_context_set_matrix(twin, pango_context_get_matrix(base));
  pango_context_set_round_glyph_positions(twin, pango_context_get_round_glyph_positions(base));
  pango_context_set_font_description(twin, pango_context_get_font_description(base));
  pango_context_set_base_dir(twin, rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
  g_object_set_data_full(G_OBJECT(base), key, twin, g_object_unref);
  return twin;
}

// The direction of the first strong character of `text` and where the
// stretch that held it ends; left to right and the text's end when none.
std::pair<bool, long> firstStrongDirection(const std::wstring& text) {
  constexpr long kChunk = 64;
  const long length = static_cast<long>(text.size());
  for (long from = 0; from < length; from += kChunk) {
    const long to = std::min(length, from + kChunk);
    const std::string utf8 =
        crt::WideToUtf8(std::wstring_view(text).substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    const PangoDirection dir = baseDirectionOf(utf8.data(), static_cast<int>(utf8.size()));
    if (dir != PANGO_DIRECTION_NEUTRAL) return {dir == PANGO_DIRECTION_RTL, to};
  }
  return {false, length};
}

// The runs' formats over the piece [from, to) of the paragraph, as Pango
// attributes over the piece's UTF-8 text. Runs count the text's
// characters: a composition in the paragraph moves those after it along
// and takes the format of the character before it, as typed text would.
void addRunAttributes(PangoAttrList* list, const LayoutFormat& format, const std::string& utf8, long from, long to) {
  const auto& runs = format.runs->runs();
  if (runs.size() == 1 && runs.front().format.mask == 0) return;  // plain all through
  const auto shown = [&](long textOffset) {
    const long offset = textOffset - format.textStart;
    return format.compositionAt >= 0 && offset >= format.compositionAt ? offset + format.compositionLength : offset;
  };
  const char* t = utf8.c_str();
  long at = 0;
  for (const FormatRun& run : runs) {
    const long a = std::max(shown(at), from), b = std::min(shown(at + run.length), to);
    at += run.length;
    if (b <= from) continue;
    if (a >= to) break;
    if (a >= b || run.format.mask == 0) continue;
    const guint start = static_cast<guint>(g_utf8_offset_to_pointer(t, a - from) - t);
    const guint end = static_cast<guint>(g_utf8_offset_to_pointer(t, b - from) - t);
    const CHARFORMAT2W f = effectiveFormat(run.format, *format.base);
    auto add = [&](PangoAttribute* attr) {
      attr->start_index = start;
      attr->end_index = end;
      pango_attr_list_insert(list, attr);
    };
    PangoFontDescription* desc = fontOfCharFormat(f);
    add(pango_attr_font_desc_new(desc));
    pango_font_description_free(desc);
    if (run.format.mask & CFM_UNDERLINE)
      add(pango_attr_underline_new((f.dwEffects & CFE_UNDERLINE) ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE));
    if (run.format.mask & CFM_STRIKEOUT) add(pango_attr_strikethrough_new((f.dwEffects & CFE_STRIKEOUT) != 0));
    if ((run.format.mask & CFM_COLOR) && !(f.dwEffects & CFE_AUTOCOLOR)) {
      const COLORREF c = f.crTextColor;
      add(pango_attr_foreground_new(static_cast<guint16>((c & 0xFF) * 257),
                                    static_cast<guint16>(((c >> 8) & 0xFF) * 257),
                                    static_cast<guint16>(((c >> 16) & 0xFF) * 257)));
    }
  }
}

// The composition's part of the piece [from, to), underlined as the input
// methods' own fields show it.
void addCompositionUnderline(PangoAttrList* list, const LayoutFormat& format, const std::string& utf8, long from,
                             long to) {
  if (format.compositionAt < 0) return;
  const long a = std::max(from, format.compositionAt);
  const long b = std::min(to, format.compositionAt + format.compositionLength);
  if (a >= b) return;
  const char* t = utf8.c_str();
  PangoAttribute* attr = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
  attr->start_index = static_cast<guint>(g_utf8_offset_to_pointer(t, a - from) - t);
  attr->end_index = static_cast<guint>(g_utf8_offset_to_pointer(t, b - from) - t);
  pango_attr_list_insert(list, attr);
}

bool isAsciiLetterOrDigit(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

// Whether what [from, to) of `text` shows is only ASCII letters and digits,
// among which the line-breaking rules allow no break. Pango wraps such a
// stretch between any two characters, as it does after looking for a word
// break on every line in vain, a search that costs it more per line the
// longer the stretch (a pasted key, hash or address).
bool breaksOnlyBetweenCharacters(const LayoutFormat& format, const std::wstring& text, long from, long to) {
  if (format.passwordChar) return isAsciiLetterOrDigit(format.passwordChar);
  for (long i = from; i < to; ++i)
    if (!isAsciiLetterOrDigit(text[static_cast<size_t>(i)])) return false;
  return true;
}

}  // namespace

PangoDirection strongDirection(wchar_t ch) {
  char utf8[8];
  const int bytes = g_unichar_to_utf8(static_cast<gunichar>(ch), utf8);
  return baseDirectionOf(utf8, bytes);
}

ParagraphLayout::~ParagraphLayout() { releaseAll(); }

ParagraphLayout::ParagraphLayout(ParagraphLayout&& other) noexcept { *this = std::move(other); }

ParagraphLayout& ParagraphLayout::operator=(ParagraphLayout&& other) noexcept {
  if (this == &other) return *this;
  releaseAll();
  pieces_ = std::move(other.pieces_);
  other.pieces_.clear();
  lengths_ = std::move(other.lengths_);
  extents_ = std::move(other.extents_);
  baseline_ = other.baseline_;
  width_ = other.width_;
  height_ = other.height_;
  limits_ = other.limits_;
  lineUnits_ = other.lineUnits_;
  pieced_ = other.pieced_;
  wrapped_ = other.wrapped_;
  seams_ = std::move(other.seams_);
  other.seams_.clear();
  context_ = other.context_;
  format_ = other.format_;
  rtl_ = other.rtl_;
  strongEnd_ = other.strongEnd_;
  laidOut_ = other.laidOut_;
  return *this;
}

void ParagraphLayout::release(Piece& piece) {
  if (piece.layout) g_object_unref(piece.layout);
  piece.layout = nullptr;
}

void ParagraphLayout::releaseAll() {
  for (auto& piece : pieces_) release(piece);
  pieces_.clear();
}

ParagraphLayout::Piece ParagraphLayout::makePiece(PangoContext* context, const LayoutFormat& format,
                                                  const std::wstring& text, long from, long to, bool rtl) {
  Piece piece;
  piece.layout = pango_layout_new(directedContext(context, rtl));
  PangoLayout* layout = piece.layout;
  // Every piece in the paragraph's direction, whatever it begins with.
  pango_layout_set_auto_dir(layout, FALSE);
  pango_layout_set_font_description(layout, format.font);
  PangoAttrList* list = pango_attr_list_new();
  if (format.underline) pango_attr_list_insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (format.strikeOut) pango_attr_list_insert(list, pango_attr_strikethrough_new(TRUE));
  // A word broken at the edge shows no hyphen: an edit field shows only
  // what is typed (and a piece's last line could not know to draw one).
  pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
  const size_t count = static_cast<size_t>(to - from);
  const std::string utf8 = format.passwordChar
                               ? crt::WideToUtf8(std::wstring(count, format.passwordChar))
                               : crt::WideToUtf8(std::wstring_view(text).substr(static_cast<size_t>(from), count));
  if (format.runs && format.base && !format.passwordChar) addRunAttributes(list, format, utf8, from, to);
  addCompositionUnderline(list, format, utf8, from, to);
  pango_layout_set_attributes(layout, list);
  pango_attr_list_unref(list);
  if (format.wrapWidth > 0) {
    pango_layout_set_width(layout, format.wrapWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout,
                          breaksOnlyBetweenCharacters(format, text, from, to) ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    // Alignment is mirrored in a right-to-left paragraph: "left" is
    // where its lines begin.
    const bool toRight = format.alignment == 2 ? !rtl : rtl;
    pango_layout_set_alignment(layout, format.alignment == 3 ? PANGO_ALIGN_CENTER
                                       : toRight             ? PANGO_ALIGN_RIGHT
                                                             : PANGO_ALIGN_LEFT);
  }
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  piece.width = logical.width;
  piece.height = logical.height;
  piece.baseline = pango_layout_get_baseline(layout);
  return piece;
}

void ParagraphLayout::layOut(PangoContext* context, const LayoutFormat& format, const std::wstring& text) {
  releaseAll();
  context_ = context;
  format_ = format;
  seams_.clear();
  decideDirection(format, text);
  const long length = static_cast<long>(text.size());
  wrapped_ = format.wrapWidth > 0;
  pieced_ = length > limits_.longest;
  std::vector<long> lengths;
  if (!pieced_) {
    pieces_.push_back(makePiece(context, format, text, 0, length));
    lengths.push_back(length);
  } else if (wrapped_) {
    cutAtLines(context, format, text, pieces_, lengths);
  } else {
    pieces_ = cut(context, format, text, 0, length, lengths);
  }
  std::vector<long> extents;
  for (const Piece& piece : pieces_) extents.push_back(wrapped_ ? piece.height : piece.width);
  lengths_.assign(lengths);
  extents_.assign(extents);
  measure();
}

void ParagraphLayout::edit(PangoContext* context, const LayoutFormat& format, const std::wstring& text, long offset,
                           long removed, long inserted) {
  if (!pieced_ || wrapped_ != (format.wrapWidth > 0) || static_cast<long>(text.size()) <= limits_.longest) {
    layOut(context, format, text);
    return;
  }
  // An edit in the text that decided the direction may turn it, and with
  // it every piece.
  if (offset < strongEnd_ && decideDirection(format, text)) {
    layOut(context, format, text);
    return;
  }
  context_ = context;
  format_ = format;
  if (wrapped_) {
    editWrapped(context, format, text, offset, removed, inserted);
    return;
  }
  // The piece before the change joins in: a mark typed at the start of a
  // piece belongs to the cluster that ends the one before. So does the
  // piece after the removed text, whose first character gets a new left
  // neighbour.
  size_t first = pieceAt(offset > 0 ? offset - 1 : 0);
  size_t last = pieceAt(offset + removed);
  long from = lengths_.prefix(first);
  long to = lengths_.prefix(last + 1) - removed + inserted;
  if (to - from < limits_.shortest) {
    if (last + 1 < pieces_.size()) to += lengths_.value(++last);
    else if (first > 0) from -= lengths_.value(--first);
  }
  std::vector<long> lengths;
  std::vector<Piece> fresh = cut(context, format, text, from, to, lengths);
  replacePieces(first, last, std::move(fresh), lengths);
  measure();
}

bool ParagraphLayout::decideDirection(const LayoutFormat& format, const std::wstring& text) {
  const bool before = rtl_;
  if (format.passwordChar) {
    rtl_ = false;
    strongEnd_ = static_cast<long>(text.size());
  } else {
    std::tie(rtl_, strongEnd_) = firstStrongDirection(text);
  }
  return rtl_ != before;
}

void ParagraphLayout::replacePieces(size_t first, size_t last, std::vector<Piece> pieces,
                                    const std::vector<long>& lengths) {
  for (size_t i = first; i <= last; ++i) release(pieces_[i]);
  auto extentOf = [this](const Piece& piece) { return long{wrapped_ ? piece.height : piece.width}; };
  if (pieces.size() == last - first + 1) {
    // The usual keystroke: as many pieces as before, so the running totals
    // change in place.
    for (size_t k = 0; k < pieces.size(); ++k) {
      pieces_[first + k] = pieces[k];
      lengths_.set(first + k, lengths[k]);
      extents_.set(first + k, extentOf(pieces[k]));
    }
    return;
  }
  std::vector<long> allLengths;
  allLengths.reserve(pieces_.size() + pieces.size());
  for (size_t i = 0; i < first; ++i) allLengths.push_back(lengths_.value(i));
  allLengths.insert(allLengths.end(), lengths.begin(), lengths.end());
  for (size_t i = last + 1; i < pieces_.size(); ++i) allLengths.push_back(lengths_.value(i));
  pieces_.erase(pieces_.begin() + static_cast<long>(first), pieces_.begin() + static_cast<long>(last) + 1);
  pieces_.insert(pieces_.begin() + static_cast<long>(first), pieces.begin(), pieces.end());
  std::vector<long> extents;
  extents.reserve(pieces_.size());
  for (const Piece& piece : pieces_) extents.push_back(extentOf(piece));
  lengths_.assign(allLengths);
  extents_.assign(extents);
}

void ParagraphLayout::measure() {
  if (!pieced_) {
    PangoRectangle logical;
    pango_layout_get_pixel_extents(pieces_[0].layout, nullptr, &logical);
    width_ = logical.width;
    height_ = logical.height;
    baseline_ = pieces_[0].baseline;
    return;
  }
  if (wrapped_) {
    int widest = 0;
    for (const Piece& piece : pieces_) widest = std::max(widest, piece.width);
    width_ = static_cast<int>(toPixelsUp(widest));
    height_ = static_cast<int>(toPixelsUp(extents_.total()));
    return;
  }
  int above = 0, below = 0;
  for (const Piece& piece : pieces_) {
    above = std::max(above, piece.baseline);
    below = std::max(below, piece.height - piece.baseline);
  }
  baseline_ = above;
  lineUnits_ = above + below;
  width_ = static_cast<int>(toPixelsUp(extents_.total()));
  height_ = static_cast<int>(toPixelsUp(lineUnits_));
}

}  // namespace richedit
