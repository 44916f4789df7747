// The caret at either end of a line, in a real host window on the X server:
// right to left and left to right, aligned left and right, in the
// single-line edit, the unwrapped and the wrapped rich edit. The caret is
// read back from the screen (the columns that blink) and must stand inside
// its field, against the edge the line stands against; a real click at its
// column gives the same position back.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "base/CodePage.h"
#include "control/SRichEdit.h"
#include "support/oriel/OrielAppTest.h"
#include "support/oriel/TestHost.h"
// After the framework: Xlib's macros clash with its names.
#include "support/display/display_helper.h"

namespace {

constexpr int kX = 60, kY = 60;

// Fields of one width (pixels 10..609 of the host), one line high enough for
// the font, three kinds each aligned as their text and aligned right.
const char* kLayout =
    "<ORIEL width='620' height='330'>"
    "<root colorBkgnd='#ffffff'>"
    "<edit name='edit' pos='10,10,610,42' font='size:16' colorText='#000000'/>"
    "<edit name='edit_right' pos='10,50,610,82' align='right' font='size:16' colorText='#000000'/>"
    "<richedit name='unwrapped' pos='10,90,610,140' multiLines='1' font='size:16' colorText='#000000'/>"
    "<richedit name='unwrapped_right' pos='10,150,610,200' multiLines='1' align='right' font='size:16' "
    "colorText='#000000'/>"
    "<richedit name='wrapped' pos='10,210,610,260' multiLines='1' wordWrap='1' font='size:16' colorText='#000000'/>"
    "<richedit name='wrapped_right' pos='10,270,610,320' multiLines='1' wordWrap='1' align='right' font='size:16' "
    "colorText='#000000'/>"
    "</root></ORIEL>";

// Where a caret should stand: against the field's left or right edge (the
// few columns of its inset allowed), or inside the line, clear of both.
enum class Edge { kLeft, kRight, kInside };

struct CaretCase {
  const wchar_t* field;
  const wchar_t* text;
  bool atStart;  // the line's logical start, else its end
  Edge edge;
};

const wchar_t kHebrew[] = L"שלום עולם";
const wchar_t kArabic[] = L"مرحبا بالعالم";
const wchar_t kLatin[] = L"hello world";

// The columns of the screen rectangle whose pixels changed between two
// pictures, and the rows they changed in; nothing when none did.
struct Change {
  int left = 0, right = 0, top = 0, bottom = 0;  // inclusive
  bool operator==(const Change&) const = default;
};

std::optional<Change> Changed(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b, int width) {
  std::optional<Change> out;
  if (a.size() != b.size() || a.empty()) return out;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const int x = static_cast<int>(i % static_cast<size_t>(width)),
              y = static_cast<int>(i / static_cast<size_t>(width));
    if (!out) out = Change{x, x, y, y};
    out->left = std::min(out->left, x);
    out->right = std::max(out->right, x);
    out->top = std::min(out->top, y);
    out->bottom = std::max(out->bottom, y);
  }
  return out;
}

class CaretLineEndsDisplayTest : public OrielAppTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    OrielAppTest::SetUp();
    moveMouse(5, 5);
    host_ = new TestHost;
    ASSERT_TRUE(MakeHost(*host_, kLayout, kX, kY));
    ShowWindow(host_->GetHwnd(), SW_SHOW);
    ASSERT_TRUE(waitViewable(host_->GetHwnd()));
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == host_->GetHwnd(); }));
  }
  void TearDown() override {
    if (host_) {
      host_->DestroyHostWindow();
      delete host_;
    }
    OrielAppTest::TearDown();
  }
  SRichEdit* Field(const wchar_t* name) { return static_cast<SRichEdit*>(host_->FindDescendantByName(name)); }
  // The field's client area on the screen.
  RECT OnScreen(SRichEdit* e) {
    const RECT rc = e->ClientRect();
    POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    ClientToScreen(host_->GetHwnd(), &tl);
    ClientToScreen(host_->GetHwnd(), &br);
    return RECT{tl.x, tl.y, br.x, br.y};
  }
  std::pair<long, long> Sel(SRichEdit* e) {
    DWORD s = 0, t = 0;
    e->SendSwndMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&t));
    return {static_cast<long>(s), static_cast<long>(t)};
  }
  // The caret of `area` (screen coordinates): the change that comes back
  // as the caret blinks, seen twice (on and off), so that a caret taken
  // away from its last place once is not it. Nothing when no change comes
  // back within the wait.
  std::optional<Change> BlinkingCaret(const RECT& area) {
    const int width = area.right - area.left;
    std::vector<std::optional<Change>> seen;
    std::optional<Change> caret;
    std::vector<unsigned long> last = screenPixels(area);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!caret && std::chrono::steady_clock::now() < deadline) {
      pumpFor(40);
      XSync(userDisplay(), False);
      std::vector<unsigned long> now = screenPixels(area);
      const std::optional<Change> change = Changed(last, now, width);
      if (change) {
        if (std::find(seen.begin(), seen.end(), change) != seen.end()) caret = change;
        seen.push_back(change);
      }
      last = std::move(now);
    }
    if (caret) {
      caret->left += area.left;
      caret->right += area.left;
      caret->top += area.top;
      caret->bottom += area.top;
    }
    return caret;
  }

  TestHost* host_ = nullptr;
};

TEST_F(CaretLineEndsDisplayTest, TheCaretStandsInsideTheFieldAtEitherEndOfALineAndAClickThereFindsIt) {
  const CaretCase cases[] = {
      // Right to left: the start against the right edge, the end inside.
      {L"edit", kHebrew, true, Edge::kRight},
      {L"edit", kHebrew, false, Edge::kInside},
      {L"unwrapped", kArabic, true, Edge::kRight},
      {L"unwrapped", kArabic, false, Edge::kInside},
      {L"wrapped", kHebrew, true, Edge::kRight},
      {L"wrapped", kHebrew, false, Edge::kInside},
      // Left to right: the start against the left edge, the end inside.
      {L"edit", kLatin, true, Edge::kLeft},
      {L"edit", kLatin, false, Edge::kInside},
      {L"unwrapped", kLatin, true, Edge::kLeft},
      {L"unwrapped", kLatin, false, Edge::kInside},
      {L"wrapped", kLatin, true, Edge::kLeft},
      {L"wrapped", kLatin, false, Edge::kInside},
      // Aligned right, a left-to-right line ends against the right edge; a
      // right-to-left one mirrors to the left and ends against it.
      {L"edit_right", kLatin, false, Edge::kRight},
      {L"edit_right", kHebrew, false, Edge::kLeft},
      {L"unwrapped_right", kLatin, false, Edge::kRight},
      {L"wrapped_right", kLatin, false, Edge::kRight},
      {L"wrapped_right", kArabic, false, Edge::kLeft},
  };
  // The edges' columns a caret may stand in: the field's inset, if any.
  constexpr int kEdgeColumns = 4;
  for (const CaretCase& c : cases) {
    const long length = static_cast<long>(std::wcslen(c.text));
    const long at = c.atStart ? 0 : length, away = c.atStart ? length : 0;
    SCOPED_TRACE(WideToUtf8(c.field) + " \"" + WideToUtf8(c.text) + "\" at " + (c.atStart ? "the start" : "the end"));
    SRichEdit* e = Field(c.field);
    ASSERT_NE(e, nullptr);
    e->SetText(c.text);
    e->SetFocus();
    e->SendSwndMessage(EM_SETSEL, static_cast<WPARAM>(at), static_cast<LPARAM>(at));
    const RECT field = OnScreen(e);
    // A few columns either side, so that a caret drawn outside is seen there.
    const RECT around{field.left - 3, field.top, field.right + 3, field.bottom};
    const std::optional<Change> caret = BlinkingCaret(around);
    if (!caret) {
      ADD_FAILURE() << "no caret blinks in or beside the field " << field.left << ".." << field.right - 1;
      continue;
    }
    EXPECT_LE(caret->right - caret->left, 1) << "a caret one column wide, not " << caret->left << ".." << caret->right;
    EXPECT_GE(caret->left, field.left) << "the caret stands left of the field";
    EXPECT_LT(caret->right, field.right) << "the caret stands right of the field, at " << caret->right;
    switch (c.edge) {
      case Edge::kLeft: EXPECT_LT(caret->left, field.left + kEdgeColumns) << "away from the left edge"; break;
      case Edge::kRight: EXPECT_GE(caret->right, field.right - kEdgeColumns) << "away from the right edge"; break;
      case Edge::kInside:
        EXPECT_GE(caret->left, field.left + kEdgeColumns) << "against the left edge";
        EXPECT_LT(caret->right, field.right - kEdgeColumns) << "against the right edge";
        break;
    }

    // A click in the caret's column, with the caret at the other end first,
    // gives the caret's position back.
    e->SendSwndMessage(EM_SETSEL, static_cast<WPARAM>(away), static_cast<LPARAM>(away));
    pumpFor(20);
    moveMouse(caret->left, (caret->top + caret->bottom) / 2);
    pumpFor(20);
    clickButton(1);
    EXPECT_TRUE(pumpUntil([&] { return Sel(e) == std::make_pair(at, at); }))
        << "a click at " << caret->left << " put the caret at " << Sel(e).first << ".." << Sel(e).second;
  }
}

}  // namespace
