// A layout size below -2 (a mistaken "-4") in the about box's web-site row,
// whose link takes the rest of the row: the size is taken as 0, with a
// warning, and the link stays inside its window. The text engine, handed a
// rectangle wider than Pango's int can hold in its units, still draws and
// measures without overflowing. Built with the undefined-behaviour
// sanitizer, the text engine (the GDI layer) included: an overflow ends the
// test where it happens.
#include <climits>
#include <string>

#include "core/SWnd.h"
#include "gdi/gdi.h"
#include "support/oriel/OrielAppTest.h"
#include "support/oriel/SwndTestHost.h"

namespace {

constexpr int kWidth = 460, kHeight = 278;

class NegativeLayoutSize : public OrielAppTest {
 protected:
  void SetUp() override {
    OrielAppTest::SetUp();
    log = new CapturingLog;
    app->SetLogger(log);
    host = new SwndTestHost(kWidth, kHeight);
  }
  void TearDown() override {
    host->SendSwndMessage(SWM_DESTROY);
    host->Release();
    app->SetLogger(nullptr);
    log->Release();
    OrielAppTest::TearDown();
  }
  CapturingLog* log = nullptr;
  SwndTestHost* host = nullptr;
};

TEST_F(NegativeLayoutSize, TheAboutBoxsWebSiteRowKeepsItsLinkInTheWindow) {
  host->CreateChildrenFromString(
      L"<window pos='0,0,-0,-0' layout='vbox' padding='40,16,40,0'>"
      L"<window size='-4,28' layout='hbox' gravity='center'>"
      L"<text size='-1,-1' font='size:14' text='官方网址 :'/>"
      L"<link name='website' size='0,-1' weight='1' extend_left='10' font='size:14' dotted='1'"
      L" text='https://www.example.invalid/quorvale/download'/>"
      L"</window></window>");
  ASSERT_TRUE(host->Paint());
  SWindow* link = host->FindDescendantByName(SStringW(L"website"));
  ASSERT_NE(link, nullptr);
  const RECT rc = link->GetWindowRect();
  EXPECT_GE(rc.right, rc.left);
  EXPECT_GE(rc.left, 0);
  EXPECT_LE(rc.right, kWidth) << "the link is " << (static_cast<long long>(rc.right) - rc.left) << " px wide";
  EXPECT_NE(log->lines.find("\"-4\""), std::string::npos) << log->lines;
}

// Rectangles as a broken layout hands them over: wider than 2^31 / 1024
// pixels, wider than the int range, or placed at its edge.
TEST(TextEngine, RectanglesPastTheIntRangeAreDrawnAndMeasured) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 100, 40);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const struct {
    const char* what;
    RECT rc;
    UINT format;
  } cases[] = {
      {"8,388,532 px wide, ellipsised", {0, 0, 8388532, 28}, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS},
      {"wrapped and ellipsised, 3e6 px high", {0, 0, 3000000, 3000000}, DT_WORDBREAK | DT_END_ELLIPSIS},
      {"a path across the int range", {INT_MIN / 2 - 10, 0, INT_MAX / 2 + 10, 28}, DT_SINGLELINE | DT_PATH_ELLIPSIS},
      {"centred across the int range", {INT_MIN + 1, 0, INT_MAX, 28}, DT_SINGLELINE | DT_CENTER | DT_END_ELLIPSIS},
      {"at the bottom of a tall one", {0, INT_MIN + 1, 100, INT_MAX}, DT_SINGLELINE | DT_BOTTOM | DT_RIGHT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RECT drawn = c.rc;
    EXPECT_GT(DrawTextW(dc, L"https://www.example.invalid/quorvale", -1, &drawn, c.format), 0);
    RECT measured = c.rc;
    EXPECT_GT(DrawTextW(dc, L"https://www.example.invalid/quorvale", -1, &measured, c.format | DT_CALCRECT), 0);
    EXPECT_GE(measured.right, measured.left);
    EXPECT_GE(measured.bottom, measured.top);
  }
  RECT edge{INT_MAX - 5, INT_MAX - 5, INT_MAX, INT_MAX};
  EXPECT_GT(DrawTextW(dc, L"text at the edge", -1, &edge, DT_SINGLELINE | DT_CALCRECT), 0);
  EXPECT_EQ(edge.right, INT_MAX) << "measured past the int range, kept at its end";
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace
