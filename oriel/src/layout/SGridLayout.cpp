/*
 * Lays children out in a table of rows and columns, where a child may span several cells. Build
 * does the shared work for placing and measuring: it fixes the table's size, drops the children
 * into free cells in order, measures them, and reduces the cells to one length and one weight per
 * track. PlaceAll then hands spare room to the weighted tracks and aligns each child in its span
 * box. MeasureAll only adds up the unweighted tracks and their gaps.
 */
#include "layout/SGridLayout.h"

#include <algorithm>
#include <vector>

#include "layout/IWindow.h"
#include "layout/LayoutPlaces.h"
#include "layout/SGridLayoutParam.h"
#include "core/SLog.h"
#include "res.mgr/SResProviderMgr.h"

namespace ORIEL {

namespace {

struct Cell {
  bool used = false;
  int width = 0;  // the per-cell share of the last child over it
  int height = 0;
  float columnWeight = 0.0f;
  float rowWeight = 0.0f;
};

// A child with its first cell and the spans it really got, which may be smaller than those its
// param asks for.
struct Placed {
  IWindow* wnd;
  const SGridLayoutParamStruct* param;
  int row, col, rowSpan, colSpan;
  int cellWidth, cellHeight;
};

// The most rows or columns a grid has: its cells are kept as a table of
// rows × columns, which a count meant for something else would make huge.
constexpr int kLargestGridCount = 1024;

// A row or column count as written, within kLargestGridCount (a larger one
// is taken as that, with a warning).
int ReadGridCount(const SStringW& value, const wchar_t* name) {
  const int count = ParseAttrInt(value);
  if (count <= kLargestGridCount) return count;
  SLOGW(SLOG_LEVEL_WARN, "ORIEL::SGridLayout::ApplyAttribute",
        L"the grid's %s \"%s\" is out of range (at most %d): taken as %d", name, value.c_str(), kLargestGridCount,
        kLargestGridCount);
  return kLargestGridCount;
}

// A count as the grid uses it: 0 counts as 1 (a table needs a row and a
// column) and any other negative number as "derived".
int NormalCount(int count) {
  if (count == 0) return 1;
  return count < 0 ? -1 : count;
}

// Hands `rest` out over the tracks in order by weight, the last weighted
// track taking what is left.
void DistributeByWeight(std::vector<int>& sizes, const std::vector<float>& weights, int rest) {
  // Each share is taken from what remains, so rounding does not add up. A rest of 100 over three
  // weights of 1 gives 33, then 34 of the remaining 67, then 33.
  float sum = 0.0f;
  for (float w : weights) sum += w;
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (sum == 0.0f) break;
    if (weights[i] <= 0.0f) continue;
    const int share = static_cast<int>(static_cast<float>(rest) * weights[i] / sum + 0.5f);
    rest -= share;
    sum -= weights[i];
    sizes[i] = SaturatePlace(static_cast<long long>(sizes[i]) + share);
  }
}

// The tracks' lengths with the gaps between them.
int Span(const std::vector<int>& v, size_t from, size_t count, int gap) {
  // There is one gap fewer than there are tracks, and none for a single track or an empty span.
  long long s = count > 1 ? static_cast<long long>(count - 1) * gap : 0;
  for (size_t i = from; i < from + count && i < v.size(); ++i) s += v[i];
  return SaturatePlace(s);
}

}  // namespace

// Lives for one layout or measure call. Cells are stored row by row, so At is valid only for r
// below rows and c below cols.
struct SGridLayout::Table {
  int rows = 0, cols = 0;
  std::vector<Cell> cells;
  std::vector<Placed> placed;
  std::vector<int> colWidth, rowHeight;
  std::vector<float> colWeight, rowWeight;
  Cell& At(int r, int c) { return cells[static_cast<size_t>(r) * cols + c]; }
};

HRESULT SGridLayout::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL) {
  if (AttrNameIs(name, L"columnCount")) {
    nCols = ReadGridCount(value, L"columnCount");
  } else if (AttrNameIs(name, L"rowCount")) {
    nRows = ReadGridCount(value, L"rowCount");
  } else if (AttrNameIs(name, L"xInterval")) {
    xInterval = SResProviderMgr::LookupNamedDimension(value);
  } else if (AttrNameIs(name, L"yInterval")) {
    yInterval = SResProviderMgr::LookupNamedDimension(value);
  } else if (AttrNameIs(name, L"interval")) {
    xInterval = yInterval = SResProviderMgr::LookupNamedDimension(value);
  } else if (AttrNameIs(name, L"xGravity")) {
    xGravity = ParseGridGravity(value);
  } else if (AttrNameIs(name, L"yGravity")) {
    yGravity = ParseGridGravity(value);
  } else if (AttrNameIs(name, L"gravity")) {
    xGravity = yGravity = ParseGridGravity(value);
  } else {
    return E_NOTIMPL;
  }
  return S_OK;
}

BOOL SGridLayout::IsParamAcceptable(const ILayoutParam* param) const {
  return param && param->IsClass(SGridLayoutParam::GetClassName());
}

ILayoutParam* SGridLayout::CreateLayoutParam() const { return new SGridLayoutParam; }

// Fills the table from the window's children. It returns false when both counts are negative, as
// one of them must be known to derive the other.
bool SGridLayout::Build(IWindow* window, Table& t) const {
  int cols = NormalCount(nCols);
  int rows = NormalCount(nRows);
  if (cols == -1 && rows == -1) return false;

  std::vector<std::pair<IWindow*, const SGridLayoutParamStruct*>> children;
  long long cellsNeeded = 0;
  for (IWindow* c = window->GetNextLayoutChild(nullptr); c; c = window->GetNextLayoutChild(c)) {
    auto* p = static_cast<SGridLayoutParam*>(c->GetLayoutParam());
    // The test also rejects null, so it has to come before the param's data is used.
    if (!IsParamAcceptable(p)) continue;
    children.emplace_back(c, &p->data);
    // Spans below 1 count as 1: a child always covers its own cell.
    cellsNeeded += static_cast<long long>(std::clamp(p->data.iColumnSpan, 1, kLargestGridCount)) *
                   std::clamp(p->data.iRowSpan, 1, kLargestGridCount);
  }
  // Rounds up: 7 cells in 3 columns give (7 - 1 + 3) / 3 = 3 rows. The lower bound of 1 covers a
  // grid without children, where the division gives 0.
  auto derived = [&](int other) {
    return static_cast<int>(
        std::clamp((cellsNeeded - 1 + other) / other, 1LL, static_cast<long long>(kLargestGridCount)));
  };
  if (rows == -1) rows = derived(cols);
  else if (cols == -1) cols = derived(rows);
  t.rows = rows;
  t.cols = cols;
  t.cells.assign(static_cast<size_t>(rows) * cols, Cell());

  int r = 0, c = 0;
  bool haveFree = true;
  for (const auto& [wnd, p] : children) {
    if (!haveFree) break;  // the rest keep their previous rectangles
    // The cell at r, c is free here and inside the table, so both spans come out as at least 1
    // after being cut at the table's edge.
    int colSpan = std::min(std::max(1, p->iColumnSpan), cols - c);
    int rowSpan = std::min(std::max(1, p->iRowSpan), rows - r);
    // The span stops at the first cell already taken; that cell stays in
    // it and is shared with the child that took it.
    for (int k = 0; k < rowSpan; ++k) {
      bool hit = false;
      for (int m = 0; m < colSpan; ++m) {
        if (!t.At(r + k, c + m).used) continue;
        // A taken cell in the first row cuts the child to that one row and to the columns up to
        // the cell. One found lower down leaves the width alone and only ends the rows there.
        rowSpan = k + 1;
        if (k == 0) colSpan = m + 1;
        hit = true;
        break;
      }
      if (hit) break;
    }
    // Asked with both lengths open: the tracks are sized from the children's wishes, before any
    // room is handed out.
    const SIZE desired = wnd->MeasureDesiredSize(-1, -1);
    const Placed placed{wnd, p, r, c, rowSpan, colSpan, desired.cx / colSpan, desired.cy / rowSpan};
    for (int k = 0; k < rowSpan; ++k) {
      for (int m = 0; m < colSpan; ++m) {
        // A shared cell is overwritten, so its lengths and weights come from the later child. A
        // column weight of 2 over two columns puts 1 in each.
        Cell& cell = t.At(r + k, c + m);
        cell.used = true;
        cell.width = placed.cellWidth;
        cell.height = placed.cellHeight;
        cell.columnWeight = p->fColumnWeight / colSpan;
        cell.rowWeight = p->fRowWeight / rowSpan;
      }
    }
    t.placed.push_back(placed);

    // The next free cell: further along this row, else in the rows below.
    haveFree = false;
    for (int m = c + 1; m < cols && !haveFree; ++m)
      if (!t.At(r, m).used) c = m, haveFree = true;
    for (int k = r + 1; k < rows && !haveFree; ++k)
      for (int m = 0; m < cols && !haveFree; ++m)
        if (!t.At(k, m).used) r = k, c = m, haveFree = true;
  }

  t.colWidth.assign(cols, 0);
  t.colWeight.assign(cols, 0.0f);
  t.rowHeight.assign(rows, 0);
  t.rowWeight.assign(rows, 0.0f);
  // A track is as long as its longest cell share, and its weight is the largest in it, not the
  // sum.
  for (int k = 0; k < rows; ++k) {
    for (int m = 0; m < cols; ++m) {
      const Cell& cell = t.At(k, m);
      t.colWidth[m] = std::max(t.colWidth[m], cell.width);
      t.colWeight[m] = std::max(t.colWeight[m], cell.columnWeight);
      t.rowHeight[k] = std::max(t.rowHeight[k], cell.height);
      t.rowWeight[k] = std::max(t.rowWeight[k], cell.rowWeight);
    }
  }
  return true;
}

void SGridLayout::PlaceAll(IWindow* window) {
  Table t;
  if (!Build(window, t)) return;
  RECT area{};
  window->GetLayoutArea(&area);
  const int scale = window->GetScale();
  const int xi = xInterval.ToPixels(scale);
  const int yi = yInterval.ToPixels(scale);

  // The gaps come off first: a width of 320 with 3 columns and a gap of 10 leaves 300 for the
  // tracks. That is why the used lengths below are summed with a gap of 0.
  const int roomX =
      SaturatePlace(static_cast<long long>(area.right - area.left) - static_cast<long long>(t.cols - 1) * xi);
  const int roomY =
      SaturatePlace(static_cast<long long>(area.bottom - area.top) - static_cast<long long>(t.rows - 1) * yi);
  const int usedX = Span(t.colWidth, 0, t.cols, 0);
  const int usedY = Span(t.rowHeight, 0, t.rows, 0);
  float weightX = 0.0f, weightY = 0.0f;
  for (float w : t.colWeight) weightX += w;
  for (float w : t.rowWeight) weightY += w;
  // Weights only hand out spare room. When the tracks already fill the area they keep their
  // lengths, and no track is shrunk.
  if (usedX < roomX && weightX > 0.0f) DistributeByWeight(t.colWidth, t.colWeight, roomX - usedX);
  if (usedY < roomY && weightY > 0.0f) DistributeByWeight(t.rowHeight, t.rowWeight, roomY - usedY);

  std::vector<int> colX(t.cols), rowY(t.rows);
  // The step expression reads colWidth[m] before m is raised, so the two must stay in this order.
  for (int m = 0, x = area.left; m < t.cols; x = SaturatePlace(static_cast<long long>(x) + t.colWidth[m] + xi), ++m)
    colX[m] = x;
  for (int k = 0, y = area.top; k < t.rows; y = SaturatePlace(static_cast<long long>(y) + t.rowHeight[k] + yi), ++k)
    rowY[k] = y;

  // One axis of a child in its span box.
  auto align = [](int gravity, int start, int box, int& pos, int& size) {
    long long place = start;
    switch (gravity) {
      // A child larger than its box gives a negative shift and sticks out on both sides: 120 in a
      // box of 100 starts 10 early.
      case kGridCenter: place += (static_cast<long long>(box) - size) / 2; break;
      case kGridRight: place += static_cast<long long>(box) - size; break;
      case kGridFill: size = box; break;
      default: break;
    }
    pos = SaturatePlace(place);
  };
  for (const Placed& p : t.placed) {
    // The box includes the gaps inside the span, whereas the child's own length below is only its
    // cell shares added up. Only the fill gravity makes the child take the whole box.
    const int boxW = Span(t.colWidth, p.col, p.colSpan, xi);
    const int boxH = Span(t.rowHeight, p.row, p.rowSpan, yi);
    int width = SaturatePlace(static_cast<long long>(p.colSpan) * p.cellWidth);
    int height = SaturatePlace(static_cast<long long>(p.rowSpan) * p.cellHeight);
    int left = 0, top = 0;
    // The child's own gravity wins, and kGridNone hands the choice to the grid.
    align(p.param->layoutGravityX != kGridNone ? p.param->layoutGravityX : xGravity, colX[p.col], boxW, left, width);
    align(p.param->layoutGravityY != kGridNone ? p.param->layoutGravityY : yGravity, rowY[p.row], boxH, top, height);
    const RECT rc{left, top, SaturatePlace(static_cast<long long>(left) + width),
                  SaturatePlace(static_cast<long long>(top) + height)};
    p.wnd->RelayoutTo(&rc);
  }
}

// The offered lengths are not used, and neither are the weights, as there is no room to share out
// here.
SIZE SGridLayout::MeasureAll(IWindow* window, int, int) {
  Table t;
  if (!Build(window, t)) return SIZE{0, 0};
  const int scale = window->GetScale();
  return SIZE{Span(t.colWidth, 0, t.cols, xInterval.ToPixels(scale)),
              Span(t.rowHeight, 0, t.rows, yInterval.ToPixels(scale))};
}

}  // namespace ORIEL
