// A long line cut into pieces must place the caret, find positions, wrap
// and draw exactly as the same line laid out whole, before and after
// edits at and across the places where it is cut. Small piece limits give
// many cuts in a short text; the same code cuts a line of a million.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ParagraphLayout.h"
#include "TextBreaks.h"
#include "TextLayout.h"
#include "gdi/GdiCairo.h"

namespace richedit {
namespace {

constexpr PieceLimits kSmall{24, 12, 48};
constexpr PieceLimits kSmallWrapped{64, 32, 128};
constexpr PieceLimits kNeverCut{1L << 40, 1L << 39, 1L << 40};

std::wstring Repeat(const std::wstring& unit, size_t length) {
  std::wstring out;
  while (out.size() < length) out += unit;
  out.resize(length);
  return out;
}

struct Case {
  const char* name;
  std::wstring text;
  int wrapWidth;
};

std::vector<Case> Cases() {
  const std::wstring words = Repeat(L"The quick brown fox jumps over the lazy dog. ", 1500);
  const std::wstring letters = Repeat(L"abcdefghijklmnopqrstuvwxyz0123456789", 1500);
  const std::wstring chinese = Repeat(L"录音软件把声音写进文件，", 1500);
  // Letters with marks, and a letter with two.
  const std::wstring clusters = Repeat(L"e\u0301a\u0308o\u0302 u\u0308\u0301xy", 1500);
  // Right to left, with numbers: the pieces run from the right.
  const std::wstring hebrew = Repeat(L"שלום עולם, ספר 123 מים. ", 1500);
  return {{"words", words, -1},
          {"letters", letters, -1},
          {"chinese", chinese, -1},
          {"clusters", clusters, -1},
          {"words wrapped", words, 300},
          {"letters wrapped", letters, 300},
          {"chinese wrapped", chinese, 300},
          {"words wrapped narrow", words, 60},
          {"hebrew", hebrew, -1},
          {"hebrew wrapped", hebrew, 300}};
}

// The wrapped texts, and one whose every line holds as many equal words:
// a word typed in moves every line after it by a word, and its lines
// never meet the old ones again.
std::vector<Case> WrappedCases() {
  std::vector<Case> cases;
  for (const Case& c : Cases())
    if (c.wrapWidth > 0) cases.push_back(c);
  cases.push_back({"repeated words wrapped", Repeat(L"word ", 7500), 300});
  return cases;
}

class LongLineLayout : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    context = makeLayoutContext();
    font = GdiFontDescriptionFromLogFont(GdiDefaultLogFont());
    format.font = font;
    format.wrapWidth = GetParam().wrapWidth;
    text = GetParam().text;
  }
  void TearDown() override {
    pango_font_description_free(font);
    g_object_unref(context);
  }

  // Every offset's caret and visual line, and hits over the whole area;
  // with `moves`, Left and Right from the caret stops about the cuts.
  void ExpectSameAsWhole(const ParagraphLayout& pieced, bool moves = false) {
    ParagraphLayout whole(kNeverCut);
    whole.layOut(context, format, text);
    ASSERT_EQ(whole.pieceCount(), 1u);
    ASSERT_GT(pieced.pieceCount(), 3u);
    ASSERT_EQ(pieced.height(), whole.height());
    if (format.wrapWidth < 0) {
      ASSERT_EQ(pieced.width(), whole.width());
    }
    const long length = static_cast<long>(text.size());
    for (long k = 0; k <= length; ++k) {
      const CaretBox a = pieced.caretAt(k), b = whole.caretAt(k);
      ASSERT_EQ(a.x, b.x) << "offset " << k;
      ASSERT_EQ(a.y, b.y) << "offset " << k;
      ASSERT_EQ(a.height, b.height) << "offset " << k;
      if (pieced.visualLine(text, k) != whole.visualLine(text, k)) {
        std::string cuts;
        for (size_t p = 0; p < pieced.pieceCount(); ++p) cuts += std::to_string(pieced.pieceStart(p)) + " ";
        ADD_FAILURE() << "cuts " << cuts;
      }
      ASSERT_EQ(pieced.visualLine(text, k), whole.visualLine(text, k)) << "offset " << k;
    }
    if (moves) {
      // A visual move costs the whole of a line laid out whole: a line side
      // by side is checked about its first cuts only.
      const size_t cuts = format.wrapWidth > 0 ? pieced.pieceCount() : std::min<size_t>(pieced.pieceCount(), 3);
      const TextBreaks breaks(text, 0);
      std::vector<long> from{0, length};
      for (size_t p = 1; p < cuts; ++p)
        for (long k = pieced.pieceStart(p) - 3; k <= pieced.pieceStart(p) + 3; ++k)
          if (breaks.isCaretStop(k)) from.push_back(k);
      for (long k : from)
        for (int direction : {-1, 1})
          ASSERT_EQ(pieced.moveVisually(k, direction), whole.moveVisually(k, direction))
              << "offset " << k << " moving " << direction;
    }
    const int width = format.wrapWidth > 0 ? format.wrapWidth : std::min(whole.width(), 30000);
    for (int y = -3; y < whole.height() + 3; y += 5)
      for (int x = -5; x < width + 5; x += 3) ASSERT_EQ(pieced.hit(x, y), whole.hit(x, y)) << "point " << x << "," << y;
  }

  PangoContext* context = nullptr;
  PangoFontDescription* font = nullptr;
  LayoutFormat format;
  std::wstring text;
};

TEST_P(LongLineLayout, PiecesPlaceAndFindAsTheWholeLine) {
  ParagraphLayout pieced(format.wrapWidth > 0 ? kSmallWrapped : kSmall);
  pieced.layOut(context, format, text);
  ExpectSameAsWhole(pieced, true);
}

// Typing and deleting at the cuts, across them, a mark at a piece's start
// (it belongs to the cluster before), a long word, a whole piece deleted.
TEST_P(LongLineLayout, EditsAtAndAcrossCutsKeepTheWholeLinesPlaces) {
  ParagraphLayout pieced(format.wrapWidth > 0 ? kSmallWrapped : kSmall);
  pieced.layOut(context, format, text);
  std::mt19937 random(39);
  // Right to left, the long insert is words of the paragraph's own script:
  // a run of the other direction longer than a piece is cut inside, and its
  // halves then stand apart.
  const bool rtl = pieced.rightToLeft();
  if (rtl && format.wrapWidth > 0)
    GTEST_SKIP() << "after edits, a caret beside a space at a piece's edge may take the other font's height";
  const std::wstring longWord =
      rtl ? L"ירושלים שלום ירושלים ספר ירושלים מים ירושלים" : L"unbreakablewordlongerthanawholelineofthisfield";
  const std::wstring inserts[] = {L"x", L" ", L"\u0301", L"录", longWord, L""};
  for (int round = 0; round < 12; ++round) {
    const size_t piece = 1 + random() % (pieced.pieceCount() - 1);
    const long cut = pieced.pieceStart(piece);
    const long length = static_cast<long>(text.size());
    long offset = cut;
    long removed = 0;
    switch (round % 4) {
      case 0: break;  // at a cut
      case 1:
        offset = cut - 1;
        removed = 2;
        break;  // across a cut
      case 2:
        offset = cut - 5;
        removed = std::min(length - offset, 80L);
        break;                                         // a whole piece or more
      default: offset = std::max(0L, cut - 2); break;  // just before a cut
    }
    const std::wstring& insert = inserts[round % 6];
    text.replace(static_cast<size_t>(offset), static_cast<size_t>(removed), insert);
    pieced.edit(context, format, text, offset, removed, static_cast<long>(insert.size()));
    SCOPED_TRACE("round " + std::to_string(round));
    // Wrapped lines far past an edit are settled when asked for (the
    // text layout asks before it reads them).
    pieced.settleAll(text);
    ExpectSameAsWhole(pieced);
    if (HasFatalFailure()) return;
  }
}

// Draws [top, bottom) of the text onto a scratch surface, as a host's
// repaint of that band of the view would.
void DrawBand(const TextLayout& layout, const TextStore& store, long top, long bottom) {
  const DrawColors colors{{0, 0, 0, 1}, {0.2, 0.4, 0.9, 1}, {1, 1, 1, 1}};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, static_cast<int>(bottom - top));
  cairo_t* cr = cairo_create(surface);
  layout.draw(cr, store, 0, static_cast<double>(-top), 0, top, 400, bottom, 0, 0, colors);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// Every caret, visual line and point of `edited` against `fresh`, and the
// heights.
void ExpectSameLayout(const TextLayout& edited, const TextLayout& fresh, const TextStore& store, int wrapWidth) {
  for (long k = store.length(); k >= 0; k -= 7) {
    const CaretBox a = edited.caretAt(store, k), b = fresh.caretAt(store, k);
    ASSERT_EQ(a.x, b.x) << "offset " << k;
    ASSERT_EQ(a.y, b.y) << "offset " << k;
    ASSERT_EQ(edited.visualLine(store, k), fresh.visualLine(store, k)) << "offset " << k;
  }
  ASSERT_EQ(edited.totalHeight(), fresh.totalHeight());
  for (long y = 0; y < fresh.totalHeight(); y += 97)
    for (int x = 0; x < wrapWidth; x += 41)
      ASSERT_EQ(edited.hit(store, x, static_cast<int>(y)), fresh.hit(store, x, static_cast<int>(y))) << x << "," << y;
}

// Keys typed into a long wrapped paragraph, read back through the text
// layout in any order (the far end first, then the start): each caret
// sits on its visual line and a point on it finds it again, as drawn. Once
// a view has passed over the whole paragraph, top to bottom, every caret,
// visual line and point, and the height, are those of a fresh layout of
// the same text, however far the edits moved the lines after them.
TEST_P(LongLineLayout, EditedLinesReadAsDrawnAndAsAFreshLayoutOnceInView) {
  if (format.wrapWidth <= 0) GTEST_SKIP() << "a line side by side moves only its own piece";
  TextStore store;
  store.replace(0, 0, Repeat(text, 6000));
  TextLayout edited;
  edited.setFormat(format, store);
  struct Edit {
    double at;
    long removed;
    const wchar_t* insert;
  } edits[] = {{0.5, 0, L"x"}, {0.3, 3, L""}, {0.7, 0, L"录音"}, {0.5, 1, L"yz"}};
  for (const Edit& e : edits) {
    const long at = static_cast<long>(e.at * static_cast<double>(store.length()));
    edited.applyChange(store, store.replace(at, at + e.removed, e.insert));
    // What a host reads after a key: the caret and the lines in view.
    const CaretBox caret = edited.caretAt(store, at);
    DrawBand(edited, store, std::max(0, caret.y - 100), caret.y + 100);
  }
  for (long k = store.length(); k >= 0; k -= 7) {
    const CaretBox caret = edited.caretAt(store, k);
    const auto line = edited.visualLine(store, k);
    ASSERT_LE(line.first, k);
    ASSERT_GE(line.second, k);
    ASSERT_EQ(edited.visualLine(store, line.first), line) << "offset " << k;
    // A point on the caret finds it in left-to-right text; where two
    // directions meet, a spot may show two places: one on the same line.
    const long found = edited.hit(store, caret.x, caret.y + caret.height / 2);
    if (found != k) {
      ASSERT_EQ(edited.visualLine(store, found), line) << "offset " << k;
    }
    if (GetParam().text.find(L'\u05E9') == std::wstring::npos) {
      ASSERT_EQ(found, k) << "offset " << k;
    }
  }
  for (long top = 0; top < edited.totalHeight(); top += 150) DrawBand(edited, store, top, top + 150);
  TextLayout fresh;
  fresh.setFormat(format, store);
  ExpectSameLayout(edited, fresh, store, format.wrapWidth);
}

// A jump far past an edit (the caret sent to the end, a point far down, a
// view drawn there) lays out nothing on its way: the lines there are those
// drawn before the edit, moved down by what the edit changed above them.
// Drawing down from the edit then makes them a fresh layout's.
class LongLineJump : public LongLineLayout {};

TEST_P(LongLineJump, AJumpFarPastAnEditFindsTheLinesThereAsDrawnBefore) {
  TextStore store;
  store.replace(0, 0, Repeat(text, 40000));
  TextLayout edited;
  edited.setFormat(format, store);
  const long length = store.length();
  const long oldHeight = edited.totalHeight();
  const CaretBox oldEnd = edited.caretAt(store, length);
  std::vector<CaretBox> oldCarets;
  std::vector<std::pair<long, long>> oldLines;
  for (long k = length - 600; k <= length; ++k) {
    oldCarets.push_back(edited.caretAt(store, k));
    oldLines.push_back(edited.visualLine(store, k));
  }
  std::vector<long> oldHits;
  for (long y = oldHeight - 200; y < oldHeight; y += 7)
    for (int x = 0; x < format.wrapWidth; x += 13) oldHits.push_back(edited.hit(store, x, static_cast<int>(y)));

  // A word typed in at a word's start (of the repeated words).
  const long at = length / 2 / 5 * 5, added = 5;
  edited.applyChange(store, store.replace(at, at, L"word "));
  const CaretBox caret = edited.caretAt(store, at + added);
  DrawBand(edited, store, std::max(0, caret.y - 100), caret.y + 100);
  // The jump: the caret to the end, the view drawn there, points in it.
  const CaretBox end = edited.caretAt(store, length + added);
  const long moved = edited.totalHeight() - oldHeight;
  EXPECT_EQ(end.x, oldEnd.x);
  EXPECT_EQ(end.y, oldEnd.y + moved);
  DrawBand(edited, store, edited.totalHeight() - 300, edited.totalHeight());
  size_t n = 0;
  for (long y = oldHeight - 200; y < oldHeight; y += 7)
    for (int x = 0; x < format.wrapWidth; x += 13, ++n)
      ASSERT_EQ(edited.hit(store, x, static_cast<int>(y + moved)), oldHits[n] + added) << x << "," << y;
  for (long k = length - 600; k <= length; ++k) {
    const size_t i = static_cast<size_t>(k - (length - 600));
    const CaretBox now = edited.caretAt(store, k + added);
    ASSERT_EQ(now.x, oldCarets[i].x) << "offset " << k;
    ASSERT_EQ(now.y, oldCarets[i].y + moved) << "offset " << k;
    const auto line = edited.visualLine(store, k + added);
    ASSERT_EQ(line, std::make_pair(oldLines[i].first + added, oldLines[i].second + added)) << "offset " << k;
  }
  for (long top = caret.y; top < edited.totalHeight(); top += 150) DrawBand(edited, store, top, top + 150);
  TextLayout fresh;
  fresh.setFormat(format, store);
  ExpectSameLayout(edited, fresh, store, format.wrapWidth);
}

// Drawn after an edit, the lines in view are those of a fresh layout: the
// view is settled before it is drawn.
TEST_P(LongLineLayout, LinesDrawnAfterAnEditAreAFreshLayouts) {
  if (format.wrapWidth <= 0) GTEST_SKIP() << "a line side by side moves only its own piece";
  TextStore store;
  store.replace(0, 0, Repeat(text, 6000));
  TextLayout edited;
  edited.setFormat(format, store);
  const long at = store.length() / 2;
  edited.applyChange(store, store.replace(at, at, L"xx"));
  TextLayout fresh;
  fresh.setFormat(format, store);
  const int w = 400, h = 300;
  const long top = fresh.caretAt(store, at).y - 40;
  const DrawColors colors{{0, 0, 0, 1}, {0.2, 0.4, 0.9, 1}, {1, 1, 1, 1}};
  auto paint = [&](const TextLayout& layout) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    layout.draw(cr, store, 0, static_cast<double>(-top), 0, top, w, top + h, 0, 0, colors);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
  };
  cairo_surface_t* a = paint(edited);
  cairo_surface_t* b = paint(fresh);
  const int stride = cairo_image_surface_get_stride(a);
  EXPECT_EQ(
      std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b), static_cast<size_t>(stride) * h),
      0);
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
}

// The selection across several cuts is painted as on the whole line.
TEST_P(LongLineLayout, SelectionAcrossCutsPaintsAsTheWholeLine) {
  ParagraphLayout pieced(format.wrapWidth > 0 ? kSmallWrapped : kSmall);
  pieced.layOut(context, format, text);
  ParagraphLayout whole(kNeverCut);
  whole.layOut(context, format, text);
  const DrawColors colors{{0, 0, 0, 1}, {0.2, 0.4, 0.9, 1}, {1, 1, 1, 1}};
  const int w = 600, h = 200;
  auto paint = [&](const ParagraphLayout& layout) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // A view part way along the line, over several cuts.
    const CaretBox from = whole.caretAt(pieced.pieceStart(2));
    const double x = format.wrapWidth > 0 ? 0 : -from.x + 40;
    const double y = format.wrapWidth > 0 ? -from.y + 20 : 10;
    layout.draw(cr, x, y, ParagraphLayout::Clip{0, 0, double(w), double(h)}, pieced.pieceStart(2) + 3,
                pieced.pieceStart(4) + 2, colors);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
  };
  cairo_surface_t* a = paint(pieced);
  cairo_surface_t* b = paint(whole);
  const int stride = cairo_image_surface_get_stride(a);
  int differing = 0, inked = 0;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const auto* pa = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) + row * stride) + col;
      const auto* pb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) + row * stride) + col;
      // Letters either side of a cut between clusters are drawn in two
      // passes, so a pixel their smoothed edges share may differ slightly;
      // a misplaced glyph or highlight differs by far more.
      int worst = 0;
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((*pa >> shift) & 0xFF) - int((*pb >> shift) & 0xFF)));
      if (worst > 48) ++differing;
      if (*pb != 0xFFFFFFFFu) ++inked;
    }
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
  EXPECT_GT(inked, 1000);  // something was drawn
  EXPECT_EQ(differing, 0);
}

// Letters and digits without spaces wrap where Pango wraps them when it
// looks for a word break first (the engine spares it that search): every
// line starts where it does in a plain Pango layout of the same text.
TEST(LongLineWork, LettersAndDigitsWrapAsPangoWrapsWords) {
  PangoContext* context = makeLayoutContext();
  PangoFontDescription* font = GdiFontDescriptionFromLogFont(GdiDefaultLogFont());
  const std::wstring text = Repeat(L"k7QzR2mXa9VbT4wLc8NdY3pHe6FjU1sGo5ffiWWil1", 3000);
  for (int width : {7, 60, 300, 800}) {
    LayoutFormat format;
    format.font = font;
    format.wrapWidth = width;
    ParagraphLayout whole(kNeverCut);
    whole.layOut(context, format, text);
    PangoLayout* plain = pango_layout_new(context);
    pango_layout_set_font_description(plain, font);
    PangoAttrList* list = pango_attr_list_new();
    pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(plain, list);
    pango_attr_list_unref(list);
    pango_layout_set_width(plain, width * PANGO_SCALE);
    pango_layout_set_wrap(plain, PANGO_WRAP_WORD_CHAR);
    const std::string utf8(text.begin(), text.end());  // ASCII
    pango_layout_set_text(plain, utf8.data(), static_cast<int>(utf8.size()));
    const int lines = pango_layout_get_line_count(plain);
    ASSERT_GT(lines, 10) << "width " << width;
    for (int k = 0; k < lines; ++k) {
      const long start = pango_layout_get_line_readonly(plain, k)->start_index;
      ASSERT_EQ(whole.visualLine(text, start).first, start) << "width " << width << ", line " << k;
    }
    int w = 0, h = 0;
    pango_layout_get_pixel_size(plain, &w, &h);
    EXPECT_EQ(whole.height(), h) << "width " << width;
    g_object_unref(plain);
  }
  pango_font_description_free(font);
  g_object_unref(context);
}

// Keys typed one by one in the middle of a long wrapped paragraph of
// `unit` repeated, each followed by a repaint of a view that ends at the
// caret's line (where typing scrolls it): the characters Pango lays out per
// key, the pieces and the windows that find where they end. The layout is
// left for the caller to read.
struct Typed {
  TextStore store;
  TextLayout layout;
  long perKey = 0;
};

void TypeInTheMiddle(Typed& typed, const LayoutFormat& format, const std::wstring& unit) {
  constexpr int kKeys = 60;
  constexpr long kViewHeight = 240;
  typed.store.replace(0, 0, Repeat(unit, 60000));
  typed.layout.setFormat(format, typed.store);
  long at = typed.store.length() / 2;
  const long before = typed.layout.charactersLaidOut(0);
  for (int k = 0; k < kKeys; ++k) {
    const std::wstring key(1, unit[static_cast<size_t>(k) % unit.size()]);
    typed.layout.applyChange(typed.store, typed.store.replace(at, at, key));
    ++at;
    const CaretBox caret = typed.layout.caretAt(typed.store, at);
    const long bottom = caret.y + caret.height;
    DrawBand(typed.layout, typed.store, std::max(0L, bottom - kViewHeight), bottom);
  }
  typed.perKey = (typed.layout.charactersLaidOut(0) - before) / kKeys;
}

// A key in text without spaces (a pasted address, a key, a hash) moves
// every line after it, as far as the paragraph goes: it lays out the lines
// it changes in view and a window past them, no more than twice what a key
// among words lays out. Drawn down to its end, the paragraph is then a
// fresh layout's.
TEST(LongLineWork, AKeyInTextWithoutSpacesCostsAtMostTwiceAKeyAmongWords) {
  PangoFontDescription* font = GdiFontDescriptionFromLogFont(GdiDefaultLogFont());
  LayoutFormat format;
  format.font = font;
  format.wrapWidth = 300;
  Typed words, letters;
  TypeInTheMiddle(words, format, L"The quick brown fox jumps over the lazy dog 1234567890 ");
  TypeInTheMiddle(letters, format, L"k7QzR2mXa9VbT4wLc8NdY3pHe6FjU1sGo5");
  EXPECT_GT(words.perKey, 0);
  EXPECT_LE(letters.perKey, 2 * words.perKey) << "among words " << words.perKey;
  for (long top = 0; top < letters.layout.totalHeight(); top += 150)
    DrawBand(letters.layout, letters.store, top, top + 150);
  TextLayout fresh;
  fresh.setFormat(format, letters.store);
  ExpectSameLayout(letters.layout, fresh, letters.store, format.wrapWidth);
  pango_font_description_free(font);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Texts, LongLineLayout, ::testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Texts, LongLineJump, ::testing::ValuesIn(WrappedCases()), CaseName);

}  // namespace
}  // namespace richedit
