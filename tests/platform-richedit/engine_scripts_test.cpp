// Text in every script, through the keys and the mouse: for each text the
// caret's stops under Left and Right (moving on the screen, as Pango moves
// a cursor visually), the selections Shift makes, what Backspace and
// Delete take and where a click lands are those Pango gives for the same
// string in the engine's font. A long right-to-left paragraph keeps every
// line against the right margin, however its pieces begin.
#include <cairo.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "TextLayout.h"
#include "TextUnits.h"
#include "crt/utf8.h"
#include "gdi/GdiCairo.h"

namespace {

std::wstring Times(const std::wstring& unit, int n) {
  std::wstring out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

std::wstring TwentyFlags() {
  const char* const codes[] = {"DE", "FR", "JP", "CN", "GB", "US", "IT", "ES", "SE", "NO"};
  std::wstring out;
  for (int i = 0; i < 20; ++i)
    for (int k = 0; k < 2; ++k) out.push_back(static_cast<wchar_t>(0x1F1E6 + (codes[i % 10][k] - 'A')));
  return out;
}

struct ScriptCase {
  const char* name;
  std::wstring text;
};

const ScriptCase kTexts[] = {
    {"combining_marks", L"e\u0301a\u0308o\u0302 u\u0308\u0301x"},
    {"zwj_families",
     L"a\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466b\U0001F469\u200D\u2764\uFE0F"
     L"\u200D\U0001F468c"},
    {"skin_tones", L"x\U0001F44D\U0001F3FD\U0001F44B\U0001F3FFy"},
    {"twenty_flags", L"x" + TwentyFlags() + L"y"},
    {"cjk", L"录音软件把声音写进文件。"},
    {"thai", L"สวัสดีครับ ภาษาไทย"},
    {"devanagari", L"नमस्ते दुनिया क्षत्रिय"},
    {"arabic", L"مرحبا بالعالم"},
    {"hebrew", L"שלום עולם"},
    {"mixed", L"Hello مرحبا 123 שלום world"},
    {"forty_stacked_marks", L"a" + Times(L"\u0301\u0308\u0323\u0330", 10) + L"b"},
    {"latin_hebrew_numbers", L"abc שלום 123 def"},
};

// Pango's answers for a string laid out alone in the engine's font.
class PangoLine {
 public:
  PangoLine(const std::wstring& text, const CHARFORMAT2W& format) : text_(text), utf8_(crt::WideToUtf8(text)) {
    context_ = richedit::makeLayoutContext();
    layout_ = pango_layout_new(context_);
    PangoFontDescription* font = richedit::fontOfCharFormat(format);
    pango_layout_set_font_description(layout_, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout_, utf8_.data(), static_cast<int>(utf8_.size()));
  }
  ~PangoLine() {
    g_object_unref(layout_);
    g_object_unref(context_);
  }

  long length() const { return static_cast<long>(text_.size()); }
  int width() const {
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout_, &w, &h);
    return w;
  }
  int height() const {
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout_, &w, &h);
    return h;
  }
  bool isStop(long k) const {
    int n = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout_, &n);
    return attrs[k].is_cursor_position;
  }
  long nextStop(long k, int direction) const {
    for (long p = k + direction; p >= 0 && p <= length(); p += direction)
      if (isStop(p)) return p;
    return k;
  }
  // The strong cursor's x in pixels.
  int caretX(long offset) const {
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout_, byteOf(offset), &strong, nullptr);
    return PANGO_PIXELS(strong.x);
  }
  // The end of the line further left (-1) or right (+1) on the screen.
  long visualEnd(int direction) const {
    const bool endIsLeft = caretX(length()) < caretX(0);
    return (direction < 0) == endIsLeft ? length() : 0;
  }
  // Every position a cursor moving `direction` visits from `from`.
  std::vector<long> walk(long from, int direction) const {
    std::vector<long> stops;
    int index = byteOf(from), trailing = 0;
    for (;;) {
      int next = 0, nextTrailing = 0;
      pango_layout_move_cursor_visually(layout_, TRUE, index, trailing, direction, &next, &nextTrailing);
      if (next < 0 || next == G_MAXINT) return stops;
      stops.push_back(offsetOf(next) + nextTrailing);
      index = next;
      trailing = nextTrailing;
    }
  }
  long hit(int x, int y) const {
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(layout_, x * PANGO_SCALE, y * PANGO_SCALE, &index, &trailing);
    return offsetOf(index) + trailing;
  }

 private:
  int byteOf(long offset) const {
    return static_cast<int>(g_utf8_offset_to_pointer(utf8_.c_str(), offset) - utf8_.c_str());
  }
  long offsetOf(int index) const { return g_utf8_pointer_to_offset(utf8_.c_str(), utf8_.c_str() + index); }

  std::wstring text_;
  std::string utf8_;
  PangoContext* context_ = nullptr;
  PangoLayout* layout_ = nullptr;
};

class Scripts : public EngineFixture, public ::testing::WithParamInterface<ScriptCase> {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    host.client = RECT{0, 0, 900, 40};
    Start(TXTBIT_HIDESELECTION);  // single line
    SetText(GetParam().text);
    Send(WM_SETFOCUS);
  }
  long Caret() { return Sel().second == Sel().first ? Sel().first : -1; }
};

// Right from the line's left end and Left from its right end visit Pango's
// visual stops in order, each further that way on the screen; at the far
// end the key stays put.
TEST_P(Scripts, LeftAndRightMoveAsPangosVisualCursor) {
  const PangoLine pango(GetParam().text, host.charFormat);
  for (int direction : {1, -1}) {
    const UINT key = direction > 0 ? VK_RIGHT : VK_LEFT;
    const long from = pango.visualEnd(-direction);
    const std::vector<long> expected = pango.walk(from, direction);
    ASSERT_FALSE(expected.empty());
    SetSel(from, from);
    int x = host.caretPos.x;
    for (size_t k = 0; k < expected.size(); ++k) {
      Key(key);
      ASSERT_EQ(Sel(), std::make_pair(expected[k], expected[k]))
          << "press " << k + 1 << " of " << (direction > 0 ? "Right" : "Left");
      ASSERT_EQ(host.caretPos.x > x, direction > 0) << "press " << k + 1 << " moved the caret the other way";
      ASSERT_NE(host.caretPos.x, x) << "press " << k + 1 << " left the caret where it was";
      x = host.caretPos.x;
    }
    Key(key);
    EXPECT_EQ(Sel(), std::make_pair(expected.back(), expected.back())) << "past the end";
  }
}

// Shift extends the selection along the same stops from a fixed anchor.
TEST_P(Scripts, ShiftExtendsAlongTheSameStops) {
  const PangoLine pango(GetParam().text, host.charFormat);
  for (int direction : {1, -1}) {
    const long from = pango.visualEnd(-direction);
    SetSel(from, from);
    for (long to : pango.walk(from, direction)) {
      Key(direction > 0 ? VK_RIGHT : VK_LEFT, {VK_SHIFT});
      ASSERT_EQ(Sel(), std::make_pair(std::min(from, to), std::max(from, to)));
    }
  }
}

// Backspace from the end and Delete from the start each take what lies
// between two of Pango's cursor positions.
TEST_P(Scripts, BackspaceAndDeleteTakeOneCursorStepEach) {
  const std::wstring text = GetParam().text;
  const PangoLine pango(text, host.charFormat);
  long end = pango.length();
  SetSel(end, end);
  while (end > 0) {
    const long before = pango.nextStop(end, -1);
    Key(VK_BACK);
    ASSERT_EQ(Text(), text.substr(0, static_cast<size_t>(before))) << "Backspace at " << end;
    end = before;
  }
  SetText(text);
  long start = 0;
  SetSel(0, 0);
  while (start < pango.length()) {
    const long after = pango.nextStop(start, 1);
    Key(VK_DELETE);
    ASSERT_EQ(Text(), text.substr(static_cast<size_t>(after))) << "Delete at " << start;
    start = after;
  }
}

// A click anywhere along the line lands where Pango puts that point.
TEST_P(Scripts, ClicksLandWherePangoPutsThePoint) {
  const PangoLine pango(GetParam().text, host.charFormat);
  // Where the engine puts the line: its left end's caret against Pango's.
  const long left = pango.visualEnd(-1);
  SetSel(left, left);
  const int dx = host.caretPos.x - pango.caretX(left);
  const int y = pango.height() / 2;
  for (int x = std::max(-4, -dx); x < pango.width() + 4; ++x) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(x + dx, y));
    Send(WM_LBUTTONUP, 0, Point(x + dx, y));
    const long expected = pango.hit(x, y);
    ASSERT_EQ(Sel(), std::make_pair(expected, expected)) << "click at x " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, Scripts, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

// Twenty flags in a row, past the break finder's usual reach: every flag is
// one step, one deletion and one place to click, the last as the first.
TEST_F(EngineFixture, TwentyFlagsAreTwentyStepsDeletionsAndClicks) {
  host.client = RECT{0, 0, 900, 40};
  Start(TXTBIT_HIDESELECTION);
  const std::wstring text = L"x" + TwentyFlags() + L"y";
  SetText(text);
  Send(WM_SETFOCUS);
  SetSel(0, 0);
  std::vector<int> edges;  // caret x at each flag's start, and the last one's end
  for (long k = 1; k <= 41; k += 2) {
    Key(VK_RIGHT);
    ASSERT_EQ(Sel(), std::make_pair(k, k));
    edges.push_back(host.caretPos.x);
  }
  for (long k = 39; k >= 1; k -= 2) {
    Key(VK_LEFT);
    ASSERT_EQ(Sel(), std::make_pair(k, k));
  }
  // A click a quarter into a flag lands before it, three quarters in after it.
  for (int flag = 0; flag < 20; ++flag) {
    const int a = edges[static_cast<size_t>(flag)], b = edges[static_cast<size_t>(flag) + 1];
    const long start = 1 + 2L * flag;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(a + (b - a) / 4, 8));
    Send(WM_LBUTTONUP, 0, Point(a + (b - a) / 4, 8));
    ASSERT_EQ(Sel(), std::make_pair(start, start)) << "flag " << flag + 1;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(b - (b - a) / 4, 8));
    Send(WM_LBUTTONUP, 0, Point(b - (b - a) / 4, 8));
    ASSERT_EQ(Sel(), std::make_pair(start + 2, start + 2)) << "flag " << flag + 1;
  }
  // Backspace after each flag and Delete before it take that flag whole.
  for (size_t flag = 0; flag < 20; ++flag) {
    const std::wstring without = std::wstring(text).erase(1 + 2 * flag, 2);
    SetText(text);
    SetSel(static_cast<long>(3 + 2 * flag), static_cast<long>(3 + 2 * flag));
    Key(VK_BACK);
    ASSERT_EQ(Text(), without) << "Backspace after flag " << flag + 1;
    SetText(text);
    SetSel(static_cast<long>(1 + 2 * flag), static_cast<long>(1 + 2 * flag));
    Key(VK_DELETE);
    ASSERT_EQ(Text(), without) << "Delete before flag " << flag + 1;
  }
}

// Left and Right end a selection at its left or right end on the screen.
TEST_F(EngineFixture, LeftAndRightEndASelectionWhereTheyPoint) {
  host.client = RECT{0, 0, 900, 40};
  Start(TXTBIT_HIDESELECTION);
  SetText(L"שלום עולם");
  SetSel(2, 6);
  Key(VK_LEFT);
  EXPECT_EQ(Sel(), std::make_pair(6L, 6L)) << "the later end stands further left";
  SetSel(2, 6);
  Key(VK_RIGHT);
  EXPECT_EQ(Sel(), std::make_pair(2L, 2L));
  // Word steps keep to the order of the text.
  SetSel(0, 0);
  Key(VK_RIGHT, {VK_CONTROL});
  EXPECT_EQ(Sel(), std::make_pair(5L, 5L));
}

// A wrapped right-to-left paragraph of 3,000 characters with Latin words,
// long enough to be laid out in pieces: every line's ink ends at the right
// margin, whatever the line or its piece begins with.
TEST_F(EngineFixture, ALongRightToLeftParagraphKeepsEveryLineAtTheRight) {
  const int width = 320, height = 1600;
  host.client = RECT{0, 0, width, height};
  Start(TXTBIT_HIDESELECTION | TXTBIT_MULTILINE | TXTBIT_WORDWRAP | TXTBIT_RICHTEXT);
  std::wstring text;
  const wchar_t* const words[] = {L"שלום", L"Latin", L"עולם", L"ספר", L"words", L"מים", L"here", L"ירושלים", L"and"};
  std::mt19937 random(65);
  text = L"שלום ";
  while (text.size() < 3000) text += std::wstring(words[random() % 9]) + L" ";
  text.resize(3000);
  SetText(text);
  Send(WM_SETFOCUS);
  // The lines, read back from the caret: a caret stands as high as the
  // font of its letter, so tops a few pixels apart are one line's.
  std::set<int> tops;
  int bottom = 0;
  for (long k = 0; k <= 3000; ++k) {
    SetSel(k, k);
    tops.insert(host.caretPos.y);
    bottom = std::max(bottom, host.caretPos.y + host.caretHeight);
  }
  std::vector<std::pair<int, int>> lines;  // top and bottom of each line
  for (int top : tops) {
    if (!lines.empty() && top < lines.back().first + 8) continue;
    if (!lines.empty()) lines.back().second = top;
    lines.emplace_back(top, bottom);
  }
  ASSERT_GT(lines.size(), 20u);
  ASSERT_LE(bottom, height) << "the whole paragraph in view";
  SetSel(0, 0);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  HDC dc = GdiCreateSurfaceDC(surface);
  RECTL bounds{0, 0, width, height};
  ASSERT_EQ(services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr, nullptr, nullptr, 0,
                             TXTVIEW_ACTIVE),
            S_OK);
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int shortOfTheMargin = 0, line = 0;
  for (const auto& [top, lineBottom] : lines) {
    int right = -1;
    for (int y = top; y < lineBottom; ++y)
      for (int x = 0; x < width; ++x)
        if (reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 24) right = std::max(right, x);
    EXPECT_GE(right, width - 6) << "line " << line << " (top " << top << ") ends short of the right margin";
    if (right < width - 6) ++shortOfTheMargin;
    ++line;
  }
  EXPECT_EQ(shortOfTheMargin, 0) << "of " << lines.size() << " lines";
  DeleteDC(dc);
  cairo_surface_destroy(surface);
}

// Right-to-left text stands against the right edge of its field, whether
// the field is one line, many lines unwrapped or wrapped; as a field is
// made with no size and given its rectangle afterwards, the text must
// follow the rectangle it is given. Its caret stays inside the field.
TEST_F(EngineFixture, RightToLeftTextStandsAtTheRightEdgeOfEveryKindOfField) {
  struct Field {
    const char* name;
    DWORD bits;
  };
  const Field fields[] = {{"single_line", TXTBIT_HIDESELECTION},
                          {"multi_line_unwrapped", TXTBIT_HIDESELECTION | TXTBIT_MULTILINE},
                          {"wrapped", TXTBIT_HIDESELECTION | TXTBIT_MULTILINE | TXTBIT_WORDWRAP}};
  const std::wstring texts[] = {L"שלום עולם", L"مرحبا بالعالم"};
  const int width = 596, height = 40;
  for (const Field& field : fields) {
    for (const std::wstring& text : texts) {
      SCOPED_TRACE(field.name);
      if (services) services->Release();
      services = nullptr;
      host.client = RECT{0, 0, 0, 0};
      Start(field.bits);
      SetText(text);
      host.client = RECT{0, 0, width, height};
      services->OnTxPropertyBitsChange(TXTBIT_CLIENTRECTCHANGE | TXTBIT_EXTENTCHANGE, 0);
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
      HDC dc = GdiCreateSurfaceDC(surface);
      RECTL bounds{0, 0, width, height};
      ASSERT_EQ(services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr, nullptr, nullptr,
                                 0, TXTVIEW_ACTIVE),
                S_OK);
      cairo_surface_flush(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      const unsigned char* data = cairo_image_surface_get_data(surface);
      int left = width, right = -1;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          if (reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 24) {
            left = std::min(left, x);
            right = std::max(right, x);
          }
      EXPECT_GE(right, width - 6) << "the ink ends " << width - 1 - right << " px short of the right edge";
      EXPECT_GT(left, width / 2) << "the ink begins at " << left;
      DeleteDC(dc);
      cairo_surface_destroy(surface);
      // The caret, one column wide, stands in the field's columns at either
      // end of the line: the start against the right edge, the end where
      // the ink begins; a click in its column puts it back there.
      Send(WM_SETFOCUS);
      const long length = static_cast<long>(text.size());
      for (const long at : {0L, length}) {
        SetSel(at, at);
        const POINT caret = host.caretPos;
        EXPECT_GE(caret.x, 0) << "the caret at " << at;
        EXPECT_LT(caret.x, width) << "the caret at " << at << " stands past the right edge";
        if (at == 0) EXPECT_GE(caret.x, width - 6) << "the start's caret";
        else EXPECT_NEAR(caret.x, left, 3) << "the end's caret";
        SetSel(length - at, length - at);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(caret.x, caret.y + 2));
        Send(WM_LBUTTONUP, 0, Point(caret.x, caret.y + 2));
        EXPECT_EQ(Sel(), std::make_pair(at, at)) << "a click at " << caret.x;
      }
    }
  }
}

// Hebrew words, spaces between, `length` characters.
std::wstring HebrewWords(size_t length) {
  const wchar_t* const words[] = {L"שלום", L"עולם", L"ספר", L"מים", L"ירושלים", L"בית"};
  std::wstring out;
  for (size_t i = 0; out.size() < length; ++i) out += std::wstring(words[i % 6]) + L" ";
  out.resize(length);
  if (out.back() != L' ') out.back() = L' ';
  return out;
}

// An English quote of forty words in a right-to-left line of 680
// characters, too long to be laid out as one piece: the quote reads left to
// right inside the line, each of its carets where Pango puts it in the
// whole line laid out at once.
TEST_F(EngineFixture, ALongLeftToRightQuoteInARightToLeftLineKeepsItsOrder) {
  const wchar_t* const english[] = {L"recording", L"every", L"sound", L"the",    L"computer", L"plays",
                                    L"keeps",     L"words", L"and",   L"music",  L"together", L"while",
                                    L"nothing",   L"of",    L"what",  L"people", L"hear"};
  std::wstring quote = L"\"";
  for (int w = 0; w < 40; ++w) quote += std::wstring(english[(w * 7) % 17]) + (w < 39 ? L" " : L"");
  quote += L"\" ";
  const std::wstring text = HebrewWords(200) + quote + HebrewWords(680 - 200 - quote.size());
  ASSERT_EQ(text.size(), 680u);
  ASSERT_GT(quote.size(), 250u) << "a quote longer than the pieces a long line is cut into";
  host.client = RECT{0, 0, 8000, 40};
  Start(TXTBIT_HIDESELECTION | TXTBIT_MULTILINE);
  SetText(text);
  Send(WM_SETFOCUS);
  const PangoLine pango(text, host.charFormat);
  ASSERT_GT(pango.caretX(0), pango.caretX(680)) << "Pango reads the line right to left";
  auto engineX = [&](long k) {
    SetSel(k, k);
    return host.caretPos.x;
  };
  // Pango's x for the line standing where the engine's does: the line's
  // start at the same place.
  const int shift = engineX(0) - pango.caretX(0);
  EXPECT_LT(engineX(251), engineX(256)) << "offset 251 stands left of 256, one word further on in the quote";
  int misplaced = 0;
  for (long k = 0; k <= 680; ++k) {
    if (!pango.isStop(k)) continue;
    const int a = engineX(k), b = pango.caretX(k) + shift;
    if (std::abs(a - b) > 2 && misplaced++ < 5) ADD_FAILURE() << "offset " << k << " at x " << a << ", Pango's " << b;
  }
  EXPECT_EQ(misplaced, 0);
}

}  // namespace
