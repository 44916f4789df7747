/*
 * Lines children up in a row or a column, with a gap between them, and aligns each one across.
 * Collect turns their extends into pixels, and Reserve gives each child an outer size. Weights
 * then share out spare room along the line or, when placing with shrink on, take back what is
 * missing. A change of length along the line can alter a child's length across it, so Remeasure
 * asks the child again before the final positions or totals are worked out.
 */
#include "layout/SLinearLayout.h"

#include <algorithm>

#include "layout/IWindow.h"
#include "layout/LayoutPlaces.h"
#include "res.mgr/SResProviderMgr.h"

namespace ORIEL {
// The sizes are outer ones, including the extends on both sides, and are reduced to the window's
// own rectangle only when PlaceAll builds it. The param is not const because Remeasure changes it
// for a moment.
struct SLinearLayout::Child {
  IWindow* wnd;
  SLinearLayoutParam* param;
  int ext[4];   // extends in pixels: left, top, right, bottom
  int size[2];  // outer width and height
  int Ext(int axis) const { return ext[axis] + ext[axis + 2]; }
};

HRESULT SLinearLayout::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL) {
  if (AttrNameIs(name, L"orientation")) {
    if (value == L"horizontal") orientation = Horz;
    else if (value == L"vertical") orientation = Vert;
    else return E_FAIL;
    return S_FALSE;
  }
  if (AttrNameIs(name, L"gravity")) {
    const int g = ParseLinearGravity(value);
    // Unknown text leaves the former gravity in place.
    if (g == kGravityNone) return E_FAIL;
    gravity = g;
    return S_FALSE;
  }
  if (AttrNameIs(name, L"shrink")) {
    shrink = ParseAttrInt(value) != 0;
    return S_FALSE;
  }
  if (AttrNameIs(name, L"interval")) {
    interval = SResProviderMgr::LookupNamedDimension(value);
    return S_FALSE;
  }
  return E_NOTIMPL;
}

BOOL SLinearLayout::IsParamAcceptable(const ILayoutParam* param) const {
  return param && param->IsClass(SLinearLayoutParam::GetClassName());
}

ILayoutParam* SLinearLayout::CreateLayoutParam() const { return new SLinearLayoutParam; }

std::vector<SLinearLayout::Child> SLinearLayout::Collect(IWindow* window) const {
  std::vector<Child> children;
  for (IWindow* c = window->GetNextLayoutChild(nullptr); c; c = window->GetNextLayoutChild(c)) {
    auto* p = static_cast<SLinearLayoutParam*>(c->GetLayoutParam());
    if (!IsParamAcceptable(p)) continue;
    const int scale = c->GetScale();
    const SLinearLayoutParamStruct& d = p->data;
    children.push_back(Child{c,
                             p,
                             {d.extend_left.ToPixels(scale), d.extend_top.ToPixels(scale),
                              d.extend_right.ToPixels(scale), d.extend_bottom.ToPixels(scale)},
                             {0, 0}});
  }
  return children;
}

// Sets both outer lengths before any weight is applied. The width and height given are what a
// match-parent child takes; -1 there leaves the axis open, so the child is measured instead.
void SLinearLayout::Reserve(Child& c, int width, int height) const {
  const int scale = c.wnd->GetScale();
  const SLayoutSize* sizes[2] = {&c.param->data.width, &c.param->data.height};
  const int matchParent[2] = {width, height};
  for (int axis = 0; axis < 2; ++axis) {
    const SLayoutSize& s = *sizes[axis];
    // The parent's length already covers the extends, so they are not added here as they are for a
    // set or measured length.
    if (s.IsMatchParent()) c.size[axis] = matchParent[axis];
    else if (s.IsValid()) c.size[axis] = SaturatePlace(static_cast<long long>(s.ToPixels(scale)) + c.Ext(axis));
    else c.size[axis] = -1;
  }
  if (c.size[0] != -1 && c.size[1] != -1) return;
  const SIZE desired = c.wnd->MeasureDesiredSize(c.size[0], c.size[1]);
  if (c.size[0] == -1) c.size[0] = SaturatePlace(static_cast<long long>(desired.cx) + c.Ext(0));
  if (c.size[1] == -1) c.size[1] = SaturatePlace(static_cast<long long>(desired.cy) + c.Ext(1));
}

// Adds spare room along the line. The weightSum passed in must match the children's weights,
// because each share is a part of what remains: 100 over weights 1 and 2 gives 33, then the
// remaining 67.
void SLinearLayout::Distribute(std::vector<Child>& children, int rest, float weightSum, bool measuring) const {
  const int main = orientation == Vert ? 1 : 0;
  for (Child& c : children) {
    if (weightSum == 0.0f) break;
    const float g = c.param->data.weight;
    if (g <= 0.0f) continue;
    const int share = static_cast<int>(static_cast<float>(rest) * g / weightSum + 0.5f);
    rest -= share;
    weightSum -= g;
    c.size[main] = SaturatePlace(static_cast<long long>(c.size[main]) + share);
    Remeasure(c, measuring);
  }
}

// Takes length back from weighted children only. With lengths of 10 and 100, no extends, equal
// weights and a shortfall of 40, the shares are 20 each, but the first child can give only 10. The
// next round takes the last 10 from the second, leaving 0 and 70.
void SLinearLayout::Reclaim(std::vector<Child>& children, int shortfall) const {
  const int main = orientation == Vert ? 1 : 0;
  // In rounds: a child down to its extends gives no more, and the others
  // share what it could not give.
  while (shortfall > 0) {
    float weightSum = 0.0f;
    for (const Child& c : children)
      if (c.param->data.weight > 0.0f && c.size[main] > c.Ext(main)) weightSum += c.param->data.weight;
    if (weightSum == 0.0f) return;
    int rest = shortfall;
    for (Child& c : children) {
      const float g = c.param->data.weight;
      if (g <= 0.0f || c.size[main] <= c.Ext(main)) continue;
      const int share = static_cast<int>(static_cast<float>(rest) * g / weightSum + 0.5f);
      // The full share leaves the rest even if the child gives less; the unpaid part stays in
      // shortfall for the next round.
      rest -= share;
      weightSum -= g;
      const int given = std::min(share, c.size[main] - c.Ext(main));
      if (given <= 0) continue;
      c.size[main] -= given;
      shortfall -= given;
      Remeasure(c, false);
    }
  }
}

void SLinearLayout::Remeasure(Child& c, bool measuring) const {
  const int main = orientation == Vert ? 1 : 0;
  const int cross = 1 - main;
  // When measuring, any length across that is not fixed is asked for again. When placing, only a
  // wrapped one is, so a match-parent child keeps the area's length. The casts rely on Horz being
  // 0 and Vert 1, in step with the axis indexes.
  const bool remeasure = measuring ? !c.param->HasFixedSize(static_cast<ORIENTATION>(cross))
                                   : c.param->IsWrapContent(static_cast<ORIENTATION>(cross));
  if (!remeasure) return;
  // Measure across again at the new length: the child's own size is set
  // to it for the question, then put back. The length handed over is the
  // inner one, in pixels, as the child will really get it.
  const SLinearLayoutParamStruct saved = c.param->data;
  const int inner = std::max(0, c.size[main] - c.Ext(main));
  c.param->SetSpecifiedSize(static_cast<ORIENTATION>(main), SLayoutSize(static_cast<float>(inner), SLayoutSize::px));
  if (measuring) c.param->SetWrapContent(static_cast<ORIENTATION>(cross));
  const SIZE desired = main == 0 ? c.wnd->MeasureDesiredSize(inner, -1) : c.wnd->MeasureDesiredSize(-1, inner);
  // This must follow the measuring and restore the whole struct, or the length set for the
  // question would stay as the child's own.
  c.param->data = saved;
  c.size[cross] = SaturatePlace(static_cast<long long>(cross == 0 ? desired.cx : desired.cy) + c.Ext(cross));
}

void SLinearLayout::PlaceAll(IWindow* window) {
  std::vector<Child> children = Collect(window);
  if (children.empty()) return;
  RECT area{};
  window->GetLayoutArea(&area);
  const int extent[2] = {area.right - area.left, area.bottom - area.top};
  const int main = orientation == Vert ? 1 : 0;
  const int gap = interval.ToPixels(window->GetScale());

  float weightSum = 0.0f;
  long long used = 0;
  for (Child& c : children) {
    Reserve(c, extent[0], extent[1]);
    if (c.param->data.weight > 0.0f) weightSum += c.param->data.weight;
    // Summed for all children before any sharing, since the spare room or shortfall is known only
    // once each has its first size.
    used += c.size[main];
  }
  used += static_cast<long long>(gap) * (static_cast<long long>(children.size()) - 1);
  // Spare room goes to the weights. Too long a line is cut only when shrink is on, and otherwise
  // runs past the area.
  if (weightSum > 0.0f && used < extent[main])
    Distribute(children, static_cast<int>(extent[main] - used), weightSum, false);
  else if (shrink && weightSum > 0.0f && used > extent[main]) Reclaim(children, SaturatePlace(used - extent[main]));

  long long offset = 0;
  for (Child& c : children) {
    // This gravity works across the line only; along it children follow one another from the
    // start.
    int align = c.param->data.gravity != kGravityNone ? c.param->data.gravity : gravity;
    const long long w = c.size[0];
    const long long h = c.size[1];
    // left, top, right, bottom
    long long edge[4];
    if (main == 1) {
      const long long shift =
          align == kGravityCenter ? (extent[0] - w) / 2 : (align == kGravityRight ? extent[0] - w : 0);
      edge[0] = area.left + shift;
      edge[1] = area.top + offset;
      edge[2] = edge[0] + w;
      edge[3] = edge[1] + h;
    } else {
      const long long shift =
          align == kGravityCenter ? (extent[1] - h) / 2 : (align == kGravityRight ? extent[1] - h : 0);
      edge[0] = area.left + offset;
      edge[1] = area.top + shift;
      edge[2] = edge[0] + w;
      edge[3] = edge[1] + h;
    }
    // The extends come off last, so they act as margins: an outer box from 0 to 100 with extends
    // of 5 and 10 gives a window from 5 to 90.
    RECT rc{SaturatePlace(edge[0] + c.ext[0]), SaturatePlace(edge[1] + c.ext[1]), SaturatePlace(edge[2] - c.ext[2]),
            SaturatePlace(edge[3] - c.ext[3])};
    c.wnd->RelayoutTo(&rc);
    offset = std::min(offset + c.size[main] + gap, kLargestPlace);
  }
}

SIZE SLinearLayout::MeasureAll(IWindow* window, int width, int height) {
  std::vector<Child> children = Collect(window);
  if (children.empty()) return SIZE{0, 0};
  const int main = orientation == Vert ? 1 : 0;
  const int gap = interval.ToPixels(window->GetScale());
  const ILayoutParam* own = window->GetLayoutParam();
  // A parent that wraps on an axis has no length there for its children to match, so they are
  // measured instead.
  const int matchW = own && own->IsWrapContent(Horz) ? -1 : width;
  const int matchH = own && own->IsWrapContent(Vert) ? -1 : height;
  const int given[2] = {width, height};

  float weightSum = 0.0f;
  for (Child& c : children) {
    Reserve(c, matchW, matchH);
    weightSum += c.param->data.weight;
  }
  auto usedLength = [&] {
    long long used = static_cast<long long>(gap) * (static_cast<long long>(children.size()) - 1);
    for (const Child& c : children) used += c.size[main];
    return SaturatePlace(used);
  };
  // Done while measuring too, because a child that gets longer along the line may need a different
  // length across. Nothing is taken back here when the line is too long.
  if (weightSum != 0.0f && given[main] != -1) {
    const int used = usedLength();
    if (used < given[main]) Distribute(children, given[main] - used, weightSum, true);
  }
  int largestCross = 0;
  for (const Child& c : children) largestCross = std::max(largestCross, c.size[1 - main]);
  // The length is summed again, as Distribute may have changed it. Across the line the largest
  // child decides.
  return main == 0 ? SIZE{usedLength(), largestCross} : SIZE{largestCross, usedLength()};
}

}  // namespace ORIEL
