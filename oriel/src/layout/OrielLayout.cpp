/*
 * Places children by anchors: each near or far edge may be a distance from the area, from the
 * previous or next child, or from a sibling found by id. Solver holds one node for each child with
 * a matching param and fills in its edges by repeated passes, because an edge can depend on
 * another that is not known yet. Position passes turn the anchors into edges, and size passes then
 * measure wrapped children and apply fractional offsets, which can free further anchors. PlaceAll
 * and MeasureAll both run this solver; only PlaceAll moves the windows.
 */
#include "layout/OrielLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "layout/IWindow.h"
#include "layout/OrielLayoutParam.h"
#include "win32/user32.h"

namespace ORIEL {

namespace {

// The param pointer leads into the child's own layout param, so a node is good only while the
// child keeps that param. Edges are counted from the top left of the layout area, and PlaceAll
// adds the area's origin at the end.
struct Node {
  IWindow* wnd;
  const OrielLayoutParamStruct* param;
  int scale;
  int edge[4];  // left, top, right, bottom
  bool pendingOffset[2];
};

// The order matters: for axis 0 (across) or 1 (down) the near edge is edge[axis] and the far edge
// is edge[axis + 2].
enum { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

OrielPosItem DefaultItem(int kind) {
  OrielPosItem item;
  item.pit = kind;
  item.nPos = SLayoutSize(0.0f, SLayoutSize::px);
  return item;
}

class Solver {
 public:
  explicit Solver(IWindow* window) {
    for (IWindow* c = window->GetNextLayoutChild(nullptr); c; c = window->GetNextLayoutChild(c)) {
      auto* param = static_cast<OrielLayoutParam*>(c->GetLayoutParam());
      if (!param || !param->IsClass(OrielLayoutParam::GetClassName())) continue;
      Node n{c, &param->data, c->GetScale(), {}, {}};
      std::fill(n.edge, n.edge + 4, OrielLayout::kNotComputed);
      n.pendingOffset[0] = std::abs(n.param->fOffsetX) > 1e-8f;
      n.pendingOffset[1] = std::abs(n.param->fOffsetY) > 1e-8f;
      nodes.push_back(n);
    }
  }

  // An extent of -1 means unknown. Size passes run only after a position pass that placed
  // something, and the lengths they find may let the next position pass go further. The loop ends
  // when a position pass places nothing, so children that wait on each other stay unresolved and
  // do not keep it running.
  void Solve(int width, int height) {
    extent_[0] = width;
    extent_[1] = height;
    for (;;) {
      const bool placed = PositionPass();
      const bool sized = placed && SizePass();
      if (!placed && !sized) break;
    }
  }

  // Measuring in an extent that is itself unknown: give the nodes that
  // have a corner but no far edge their wanted size.
  void CompleteUnknown(bool horz, bool vert) {
    for (Node& n : nodes) {
      if (!Resolved(n.edge[kLeft]) || !Resolved(n.edge[kTop])) continue;
      const bool needW = horz && !Resolved(n.edge[kRight]);
      const bool needH = vert && !Resolved(n.edge[kBottom]);
      if (!needW && !needH) continue;
      // An axis still open is asked about with the extent as it was given, while a known axis is
      // passed as the child's real length, so that a height can follow from a width.
      const SIZE sz = n.wnd->MeasureDesiredSize(needW ? extent_[0] : n.edge[kRight] - n.edge[kLeft],
                                                needH ? extent_[1] : n.edge[kBottom] - n.edge[kTop]);
      if (needW) n.edge[kRight] = n.edge[kLeft] + sz.cx;
      if (needH) n.edge[kBottom] = n.edge[kTop] + sz.cy;
    }
  }

  std::vector<Node> nodes;

 private:
  static bool Resolved(int e) { return OrielLayout::IsResolved(e); }

  // Without a pos the child follows its predecessor: its left is the previous right and its top is
  // the previous top. Three such children 50, 60 and 70 wide start at 0, 50 and 110.
  const OrielPosItem& Item(const Node& n, int which) const {
    static const OrielPosItem kDefLeft = DefaultItem(PosPrevFar);
    static const OrielPosItem kDefTop = DefaultItem(PosPrevNear);
    const OrielLayoutParamStruct& p = *n.param;
    switch (which) {
      case kLeft: return p.nCount >= 2 ? p.posLeft : kDefLeft;
      case kTop: return p.nCount >= 2 ? p.posTop : kDefTop;
      case kRight: return p.posRight;
      default: return p.posBottom;
    }
  }

  // Another node's edge on an axis, or waiting while it (or its shift)
  // is not known.
  int EdgeOf(const Node& other, int axis, bool farEdge) const {
    const int e = other.edge[axis + (farEdge ? 2 : 0)];
    // An edge with a shift still to come counts as unknown. A neighbour placed from it now would
    // not be moved again when the shift is applied.
    if (!Resolved(e) || other.pendingOffset[axis]) return OrielLayout::kWaiting;
    return e;
  }

  // Gives the place of one item on one axis, or kWaiting when it needs an unknown extent or an
  // unresolved edge. A missing previous child stands for 0 and a missing next child for the
  // extent.
  int Evaluate(size_t index, const OrielPosItem& item, int axis) const {
    const int extent = extent_[axis];
    const int length = item.nPos.ToPixels(nodes[index].scale);
    const int signedLength = length * item.cMinus;
    const bool unknown = extent == -1;
    const Node* prev = index > 0 ? &nodes[index - 1] : nullptr;
    const Node* next = index + 1 < nodes.size() ? &nodes[index + 1] : nullptr;
    // The waiting mark must pass through unchanged; with a length added it would look like a real
    // place.
    auto fromEdge = [&](int ref) { return ref == OrielLayout::kWaiting ? ref : ref + signedLength; };
    switch (item.pit) {
      case PosAbsolute:
        if (item.cMinus > 0) return length;
        return unknown ? OrielLayout::kWaiting : extent - length;
      case PosCenter: return unknown ? OrielLayout::kWaiting : extent / 2 + signedLength;
      case PosPercent: {
        if (unknown) return OrielLayout::kWaiting;
        // A minus counts the percentage from the far side: in an extent of 400, 25 gives 100, and
        // -25 gives a share of 75 and so 300.
        const float p = std::clamp(item.nPos.fSize, 0.0f, 100.0f);
        const float share = item.cMinus > 0 ? p : 100.0f - p;
        return static_cast<int>(static_cast<float>(extent) * share / 100.0f);
      }
      case PosPrevFar: return fromEdge(prev ? EdgeOf(*prev, axis, true) : 0);
      case PosPrevNear: return fromEdge(prev ? EdgeOf(*prev, axis, false) : 0);
      case PosNextNear:
        if (!next && unknown) return OrielLayout::kWaiting;
        return fromEdge(next ? EdgeOf(*next, axis, false) : extent);
      case PosNextFar:
        if (!next && unknown) return OrielLayout::kWaiting;
        return fromEdge(next ? EdgeOf(*next, axis, true) : extent);
      case PosSiblingNear:
      case PosSiblingFar: {
        const bool farEdge = item.pit == PosSiblingFar;
        // The search covers only children that became nodes. A child that names itself just waits
        // on its own edge.
        for (const Node& n : nodes)
          if (n.wnd->GetId() == item.nRefID) return fromEdge(EdgeOf(n, axis, farEdge));
        // No such sibling: the layout area itself.
        if (farEdge && unknown) return OrielLayout::kWaiting;
        return fromEdge(farEdge ? extent : 0);
      }
      default:  // PosSize never gives a position
        return OrielLayout::kWaiting;
    }
  }

  bool Assign(int& edge, int value) {
    if (value == OrielLayout::kWaiting) return false;
    edge = value;
    return true;
  }

  // Tries the far edge by precedence: the parent's extent, then the near edge plus a set length,
  // then the far item of a four-item pos. A wrapped length is left to SizePass. The result says
  // whether the sweep should count this as progress.
  bool ResolveFar(size_t i, int axis) {
    Node& n = nodes[i];
    int& farEdge = n.edge[axis + 2];
    const SLayoutSize& size = axis == 0 ? n.param->width : n.param->height;
    if (size.IsMatchParent()) {
      farEdge = extent_[axis];  // known, but it resolves nothing by itself
      return false;
    }
    if (size.IsValid() && Resolved(n.edge[axis])) {
      farEdge = n.edge[axis] + size.ToPixels(n.scale);
      return true;
    }
    if (!size.IsWrapContent() && n.param->nCount == 4) return Assign(farEdge, Evaluate(i, Item(n, axis + 2), axis));
    return false;
  }

  // Sweeps until nothing more resolves. Nodes are visited in order, so an anchor to an earlier
  // child often resolves in the same sweep, while one to a later child needs another.
  bool PositionPass() {
    bool any = false;
    for (bool sweep = true; sweep;) {
      sweep = false;
      for (size_t i = 0; i < nodes.size(); ++i) {
        Node& n = nodes[i];
        for (int axis = 0; axis < 2; ++axis)
          if (!Resolved(n.edge[axis])) sweep |= Assign(n.edge[axis], Evaluate(i, Item(n, axis), axis));
        for (int axis = 0; axis < 2; ++axis)
          if (!Resolved(n.edge[axis + 2])) sweep |= ResolveFar(i, axis);
      }
      any |= sweep;
    }
    return any;
  }

  // Works only on nodes whose left and top are both known, since a measured length is added to the
  // near edge.
  bool SizePass() {
    bool any = false;
    for (bool sweep = true; sweep;) {
      sweep = false;
      for (Node& n : nodes) {
        if (!Resolved(n.edge[kLeft]) || !Resolved(n.edge[kTop])) continue;
        // This must agree with OrielLayoutParam::IsWrapContent: without a pos, a length that is
        // not specified wraps.
        const bool wrapW = n.param->width.IsWrapContent() || (n.param->nCount == 0 && !n.param->width.IsSpecified());
        const bool wrapH = n.param->height.IsWrapContent() || (n.param->nCount == 0 && !n.param->height.IsSpecified());
        const bool openW = !Resolved(n.edge[kRight]);
        const bool openH = !Resolved(n.edge[kBottom]);
        if ((openW && wrapW) || (openH && wrapH)) {
          const SIZE sz = n.wnd->MeasureDesiredSize(openW ? extent_[0] : n.edge[kRight] - n.edge[kLeft],
                                                    openH ? extent_[1] : n.edge[kBottom] - n.edge[kTop]);
          if (wrapW && openW) n.edge[kRight] = n.edge[kLeft] + sz.cx, sweep = true;
          if (wrapH && openH) n.edge[kBottom] = n.edge[kTop] + sz.cy, sweep = true;
        }
        const float offset[2] = {n.param->fOffsetX, n.param->fOffsetY};
        for (int axis = 0; axis < 2; ++axis) {
          if (!n.pendingOffset[axis] || !Resolved(n.edge[axis + 2])) continue;
          // The offset is a fraction of the child's own length, hence the wait for both edges.
          // With edges 100 and 300 and an offset of -0.5 the shift is -100, giving 0 and 200.
          // Clearing the flag keeps the shift from being applied twice.
          const int shift = static_cast<int>(static_cast<float>(n.edge[axis + 2] - n.edge[axis]) * offset[axis]);
          n.edge[axis] += shift;
          n.edge[axis + 2] += shift;
          n.pendingOffset[axis] = false;
          sweep = true;
        }
      }
      any |= sweep;
    }
    return any;
  }

  int extent_[2] = {0, 0};
};

}  // namespace

BOOL OrielLayout::IsParamAcceptable(const ILayoutParam* param) const {
  return param && param->IsClass(OrielLayoutParam::GetClassName());
}

ILayoutParam* OrielLayout::CreateLayoutParam() const { return new OrielLayoutParam; }

void OrielLayout::PlaceAll(IWindow* window) {
  Solver solver(window);
  if (solver.nodes.empty()) return;
  RECT area{};
  window->GetLayoutArea(&area);
  solver.Solve(area.right - area.left, area.bottom - area.top);
  for (const Node& n : solver.nodes) {
    RECT rc{n.edge[kLeft], n.edge[kTop], n.edge[kRight], n.edge[kBottom]};
    OffsetRect(&rc, area.left, area.top);
    n.wnd->RelayoutTo(&rc);
  }
}

SIZE OrielLayout::MeasureAll(IWindow* window, int width, int height) {
  Solver solver(window);
  solver.Solve(width, height);
  const bool unknownW = !IsResolved(width);
  const bool unknownH = !IsResolved(height);
  if (unknownW || unknownH) solver.CompleteUnknown(unknownW, unknownH);
  SIZE content{0, 0};
  for (const Node& n : solver.nodes) {
    const OrielLayoutParamStruct& p = *n.param;
    // A child anchored some distance from the far edge keeps that distance.
    if (IsResolved(n.edge[kRight])) {
      int right = n.edge[kRight];
      // With an unknown width, a child at left 20 that measures 100 has its right edge at 120; a
      // right item of "-10" makes that 130, so the gap of 10 has room.
      if (p.nCount == 4 && p.posRight.cMinus == -1) right += p.posRight.nPos.ToPixels(n.scale);
      content.cx = std::max<LONG>(content.cx, right);
    }
    if (IsResolved(n.edge[kBottom])) {
      int bottom = n.edge[kBottom];
      if (p.nCount == 4 && p.posBottom.cMinus == -1) bottom += p.posBottom.nPos.ToPixels(n.scale);
      content.cy = std::max<LONG>(content.cy, bottom);
    }
  }
  return SIZE{unknownW ? width : content.cx, unknownH ? height : content.cy};
}

}  // namespace ORIEL
