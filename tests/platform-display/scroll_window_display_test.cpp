// ScrollWindowEx moves a window's pixels: what the screen shows afterwards
// is the painted picture moved, inside the scroll rectangle only, whether
// the server copies them (the window wholly visible) or they are presented
// again from what was painted (the window partly covered); what the move
// leaves behind is reported and, when asked, invalidated.
#include "support/display/display_helper.h"

#include <cairo.h>

#include "gdi/gdi.h"

namespace {

constexpr int kX = 140, kY = 120, kW = 240, kH = 120;
constexpr RECT kArea{20, 10, 220, 110};

// A colour of its own for each column, so a move by any count shows.
unsigned long ColumnColour(int x) {
  return (static_cast<unsigned long>((x * 5) & 0xFF) << 16) | (static_cast<unsigned long>((x * 11) & 0xFF) << 8) |
         static_cast<unsigned long>((x * 3 + 40) & 0xFF);
}

class ScrollWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    cls_.handler = [this](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message != WM_PAINT) return std::nullopt;
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      painted_ = ps.rcPaint;
      cairo_t* cr = cairo_create(static_cast<cairo_surface_t*>(Win32SurfaceOfDC(hdc)));
      for (int x = 0; x < kW; ++x) {
        const unsigned long c = ColumnColour(x);
        cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
        cairo_rectangle(cr, x, 0, 1, kH);
        cairo_fill(cr);
      }
      cairo_destroy(cr);
      EndPaint(hwnd, &ps);
      return 0;
    };
    hwnd_ =
        CreateWindowExW(0, cls_.name(), L"scroll probe", WS_POPUP, kX, kY, kW, kH, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
    ASSERT_TRUE(waitViewable(hwnd_));
    pumpFor(200);
  }
  void TearDown() override {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  // Columns of row y in [from, to) whose screen pixel is not `expected(x)`,
  // but those in [skipFrom, skipTo), as text.
  std::string WrongColumns(int y, int from, int to, const std::function<unsigned long(int)>& expected, int skipFrom = 0,
                           int skipTo = 0) {
    std::string wrong;
    for (int x = from; x < to; ++x) {
      if (x >= skipFrom && x < skipTo) continue;
      const unsigned long seen = screenPixel(kX + x, kY + y);
      if (seen != expected(x)) wrong += " " + std::to_string(x);
    }
    return wrong;
  }
  // What row y of the area shows after a move by dx, but for the skipped
  // columns; empty when the screen shows it (waiting for the server).
  std::string Unmoved(int y, int dx, int skipFrom = 0, int skipTo = 0) {
    auto moved = [&](int x) {
      const int from = x - dx;
      return from >= kArea.left && from < kArea.right ? ColumnColour(from) : ColumnColour(x);
    };
    std::string wrong;
    pumpUntil(
        [&] {
          XSync(userDisplay(), False);
          wrong = WrongColumns(y, kArea.left, kArea.right, moved, skipFrom, skipTo);
          return wrong.empty();
        },
        2000);
    return wrong;
  }

  RecordingClass cls_{L"ScrollProbe"};
  HWND hwnd_ = nullptr;
  RECT painted_{};
};

struct MoveCase {
  int dx;
  bool covered;  // a window of another client over a corner, away from the area
};

class ScrollWindowMoves : public ScrollWindow, public ::testing::WithParamInterface<MoveCase> {};

// Covered, the cover lies over a part of what moves (window columns
// 100-130, rows 30-50): the server holds no pixels there to copy, and the
// columns beside the cover that receive them must still show them.
constexpr RECT kCover{100, 30, 130, 50};

TEST_P(ScrollWindowMoves, TheScreenShowsThePictureMovedInsideTheAreaOnly) {
  const MoveCase c = GetParam();
  CoveringWindow cover;
  if (c.covered) {
    cover.Place(RECT{kX + kCover.left, kY + kCover.top, kX + kCover.right, kY + kCover.bottom});
    pumpFor(300);  // the window hears it is partly obscured
  }
  RECT behind{};
  EXPECT_EQ(ScrollWindowEx(hwnd_, c.dx, 0, &kArea, &kArea, nullptr, &behind, 0), SIMPLEREGION);
  const RECT expectedBehind = c.dx < 0 ? RECT{kArea.right + c.dx, kArea.top, kArea.right, kArea.bottom}
                                       : RECT{kArea.left, kArea.top, kArea.left + c.dx, kArea.bottom};
  EXPECT_TRUE(EqualRect(&behind, &expectedBehind))
      << behind.left << "," << behind.top << "," << behind.right << "," << behind.bottom;
  EXPECT_EQ(Unmoved(kArea.top + 5, c.dx), "") << "wrong columns";
  EXPECT_EQ(Unmoved(40, c.dx, kCover.left, kCover.right), "") << "wrong columns beside the cover";
  // Outside the area nothing moved: left and right of it, above and below.
  EXPECT_EQ(WrongColumns(kArea.top + 5, 0, kArea.left, ColumnColour), "");
  EXPECT_EQ(WrongColumns(kArea.top + 5, kArea.right, kW, ColumnColour), "");
  EXPECT_EQ(WrongColumns(kArea.top - 3, 0, kW, ColumnColour), "");
  EXPECT_EQ(WrongColumns(kArea.bottom + 2, 0, kW, ColumnColour), "");
  // What was painted moved too: the part the cover leaves is shown from it.
  cover.Remove();
  EXPECT_EQ(Unmoved(40, c.dx), "") << "what was painted was not moved with the screen";
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrollWindowMoves,
                         ::testing::Values(MoveCase{-5, false}, MoveCase{7, false}, MoveCase{-1, false},
                                           MoveCase{-5, true}, MoveCase{9, true}),
                         [](const ::testing::TestParamInfo<MoveCase>& info) {
                           return std::string(info.param.covered ? "PartlyCovered" : "WhollyVisible") +
                                  (info.param.dx < 0 ? "Left" : "Right") + std::to_string(std::abs(info.param.dx));
                         });

TEST_F(ScrollWindow, WithInvalidateWhatIsLeftBehindIsPaintedAgain) {
  painted_ = RECT{};
  EXPECT_EQ(ScrollWindowEx(hwnd_, -6, 0, &kArea, nullptr, nullptr, nullptr, SW_INVALIDATE), SIMPLEREGION);
  RECT waiting{};
  ASSERT_TRUE(GetUpdateRect(hwnd_, &waiting, FALSE));
  const RECT strip{kArea.right - 6, kArea.top, kArea.right, kArea.bottom};
  EXPECT_TRUE(EqualRect(&waiting, &strip)) << waiting.left << "," << waiting.right;
  ASSERT_TRUE(pumpUntil([&] { return !IsRectEmpty(&painted_); }));
  EXPECT_TRUE(EqualRect(&painted_, &strip));
}

TEST_F(ScrollWindow, NothingMovesForNoDistanceAnUpdateRegionOrNoWindow) {
  RECT behind{1, 1, 2, 2};
  EXPECT_EQ(ScrollWindowEx(hwnd_, 0, 0, &kArea, nullptr, nullptr, &behind, 0), NULLREGION);
  EXPECT_TRUE(IsRectEmpty(&behind));
  HRGN region = CreateRectRgn(0, 0, 1, 1);
  EXPECT_EQ(ScrollWindowEx(hwnd_, -3, 0, &kArea, nullptr, region, nullptr, 0), ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
  DeleteObject(region);
  EXPECT_EQ(Unmoved(kArea.top + 5, 0), "") << "a refused move moved pixels";
  EXPECT_EQ(ScrollWindowEx(reinterpret_cast<HWND>(0x7654321), -3, 0, nullptr, nullptr, nullptr, nullptr, 0), ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
