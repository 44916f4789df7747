/*
 * Divides its area among panes, side by side or stacked, with separators between them that the
 * user can drag. panes_ holds the layout order and the references, and priority_ holds the same
 * panes sorted by who is served first. A layout collects pixel sizes in PaneSize records, lets
 * AdjustPaneSizes spread the surplus or shortage, and has PlacePanes move the windows. The pane
 * rectangles themselves are the stored state: the next layout or drag reads its starting sizes
 * back from them.
 */
#include "control/SSplitWnd.h"

#include <algorithm>

#include "ControlSkins.h"

namespace ORIEL {

// --- pane ---------------------------------------------------------------

SSplitPane::SSplitPane() { GetEventSet()->AddEvent(EventSplitPaneMoved::EventID, EventSplitPaneMoved::EventName()); }

HRESULT SSplitPane::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"idealSize")) idealSize = SLayoutSize::FromString(value);
  else if (AttrNameIs(name, L"minSize")) minSize = SLayoutSize::FromString(value);
  else if (AttrNameIs(name, L"maxSize")) maxSize = SLayoutSize::FromString(value);
  else if (AttrNameIs(name, L"priority")) priority = ParseAttrInt(value);
  else return SWindow::ApplyAttribute(name, value, loading);
  return FinishAttribute(name, value, loading, 1);
}

// The event follows the move, so handlers find the pane in its new place. It is raised even if the
// rectangle did not change.
void SSplitPane::MoveTo(const RECT& rc) {
  Move(&rc);
  EventSplitPaneMoved e(this);
  e.rcPane = rc;
  RaiseEvent(&e);
}

// --- split window: attributes and panes ---------------------------------

SSplitWnd::~SSplitWnd() {
  // Gives back the references InsertPane took. priority_ holds the same pointers without
  // references of its own.
  for (SSplitPane* p : panes_) p->Release();
}

SSplitWnd_Col::SSplitWnd_Col() {
  // Vertical refers to the separators: the panes stand side by side and are sized along x.
  vertical_ = TRUE;
  sepSkinName_ = L"_skin.sys.split.vert";
  sepSkin_ = LookupControlSkin(sepSkinName_, 100);
}

SSplitWnd_Row::SSplitWnd_Row() {
  vertical_ = FALSE;
  sepSkinName_ = L"_skin.sys.split.horz";
  sepSkin_ = LookupControlSkin(sepSkinName_, 100);
}

HRESULT SSplitWnd::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"sepSize")) {
    sepSize_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"sepSkin")) {
    sepSkinName_ = value;
    sepSkin_ = LookupControlSkin(value, GetScale());
  } else if (AttrNameIs(name, L"adjustable")) {
    adjustable_ = ParseAttrInt(value) != 0;
  } else if (AttrNameIs(name, L"vertical")) {
    vertical_ = ParseAttrInt(value) != 0;
  } else {
    return SWindow::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, 0);
}

BOOL SSplitWnd::CreateChildren(pugi::xml_node element) {
  if (!element) return FALSE;
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || !XmlNameIs(c.name(), L"pane")) continue;
    auto* pane = new SSplitPane;
    AttachChild(pane);
    // Loading comes before inserting because InsertPane sorts by the pane's priority and reads its
    // sizes. A pane that fails to load gets no place in the layout.
    if (pane->LoadXmlNode(c)) InsertPane(pane, -1);
  }
  return TRUE;
}

int SSplitWnd::InsertPane(SSplitPane* pane, int index) {
  // A null pane or one already in the list gives -1; a second entry would take a second reference
  // and a second place.
  if (!pane || std::find(panes_.begin(), panes_.end(), pane) != panes_.end()) return -1;
  // An index out of range, such as the -1 passed by CreateChildren, appends the pane.
  if (index < 0 || index > GetPaneCount()) index = GetPaneCount();
  pane->AddRef();
  panes_.insert(panes_.begin() + index, pane);
  // Equal priorities keep their layout order, so a layout is repeatable.
  priority_ = panes_;
  std::stable_sort(priority_.begin(), priority_.end(),
                   [](const SSplitPane* a, const SSplitPane* b) { return a->priority > b->priority; });
  RECT area;
  GetLayoutArea(&area);
  // Without an area there is nothing to divide yet; ArrangeChildren lays the panes out later.
  if (!IsRectEmpty(&area)) {
    std::vector<PaneSize> sizes = GatherSizes();
    // The new pane starts from its ideal size, not from whatever rectangle it had before, and
    // LayoutPanes then makes the others fit. For a hidden pane the ideal is 0 here.
    sizes[index].current = sizes[index].ideal;
    LayoutPanes(sizes);
  }
  return index;
}

bool SSplitWnd::RemovePane(SSplitPane* pane) {
  auto it = std::find(panes_.begin(), panes_.end(), pane);
  if (it == panes_.end()) return false;
  // Both lists must drop the pane before Release, which may destroy it.
  panes_.erase(it);
  priority_.erase(std::find(priority_.begin(), priority_.end(), pane));
  pane->Release();
  Relayout();
  return true;
}

bool SSplitWnd::ShowPane(int index) {
  if (index < 0 || index >= GetPaneCount()) return false;
  panes_[index]->SetVisible(TRUE, FALSE);
  // The pane comes back with the extent its window still has, or its minimum if that is 0, and the
  // others make room.
  Relayout();
  return true;
}

bool SSplitWnd::HidePane(int index) {
  if (index < 0 || index >= GetPaneCount()) return false;
  panes_[index]->SetVisible(FALSE, FALSE);
  // A hidden pane counts as size 0 and loses its separator, so its space goes to the panes still
  // visible.
  Relayout();
  return true;
}

SSplitPane* SSplitWnd::GetPane(int index) const {
  return index >= 0 && index < GetPaneCount() ? panes_[index] : nullptr;
}

int SSplitWnd::FindPaneByName(const SStringW& name) const {
  for (int i = 0; i < GetPaneCount(); ++i)
    if (panes_[i]->GetName() == name) return i;
  return -1;
}

// --- layout -------------------------------------------------------------

int SSplitWnd::AdjustPaneSizes(std::vector<PaneSize*> byPriority, int delta) {
  // First, highest priority first: towards the ideal sizes.
  for (PaneSize* s : byPriority) {
    // delta is the space still to hand out, negative when panes must shrink. This pass moves panes
    // towards their ideal size and no further.
    if (delta == 0) return 0;
    if (delta < 0) {
      // Shrinking would take this pane further from its ideal, so it is left for the second pass.
      if (s->current < s->ideal) continue;
      const int excess = s->current - s->ideal;
      if (excess >= -delta) {
        s->current += delta;
        return 0;
      }
      s->current = s->ideal;
      delta += excess;
    } else {
      if (s->current > s->ideal) continue;
      const int shortfall = s->ideal - s->current;
      if (shortfall >= delta) {
        s->current += delta;
        return 0;
      }
      s->current = s->ideal;
      delta -= shortfall;
    }
  }
  // Take delta -30, a first pane at 100 with ideal 80, and a second at its ideal 60 with minimum
  // 40. The first pass takes 20 from the first pane, and the second pass takes the other 10 from
  // the second, leaving 80 and 50.
  if (delta == 0) return 0;
  // Then, lowest priority first: as far as the limits allow.
  for (auto it = byPriority.rbegin(); it != byPriority.rend(); ++it) {
    PaneSize* s = *it;
    if (delta < 0) {
      // For a pane below its minimum, excess is negative: it is raised to the minimum and the
      // panes after it have more to give up, so the total still comes out right.
      const int excess = s->current - s->minimum;
      if (excess >= -delta) {
        s->current += delta;
        return 0;
      }
      s->current = s->minimum;
      delta += excess;
    } else {
      // Likewise, a pane above its maximum is cut back to it, and what it loses is added to delta
      // for the others.
      const int room = s->maximum - s->current;
      if (room >= delta) {
        s->current += delta;
        return 0;
      }
      s->current = s->maximum;
      delta -= room;
    }
  }
  // Not zero when the panes have reached their limits; this is the part that could not be placed.
  return delta;
}

// The records use the same indexes as panes_, hidden panes included, so callers can address both
// with one index.
std::vector<SSplitWnd::PaneSize> SSplitWnd::GatherSizes() const {
  const int scale = GetScale();
  std::vector<PaneSize> sizes(panes_.size());
  for (size_t i = 0; i < panes_.size(); ++i) {
    const SSplitPane* p = panes_[i];
    if (!p->IsVisible()) continue;  // a hidden pane's record stays all 0
    PaneSize& s = sizes[i];
    s.ideal = p->idealSize.ToPixels(scale);
    s.minimum = p->minSize.ToPixels(scale);
    s.maximum = p->maxSize.ToPixels(scale);
    // Starting from the present extent is what lets sizes set by dragging survive a new layout.
    s.current = Extent(p->GetWindowRect());
    // A pane that has not been placed yet has no extent and starts from its minimum.
    if (s.current == 0) s.current = s.minimum;
  }
  return sizes;
}

// Returns indexes into panes_ for the visible panes in [first, last), highest priority first.
// DragSeparator uses it to treat the two sides of a separator apart.
std::vector<int> SSplitWnd::ByPriority(int first, int last) const {
  std::vector<int> order;
  for (const SSplitPane* p : priority_) {
    const int i = static_cast<int>(std::find(panes_.begin(), panes_.end(), p) - panes_.begin());
    if (i >= first && i < last && p->IsVisible()) order.push_back(i);
  }
  return order;
}

void SSplitWnd::LayoutPanes(std::vector<PaneSize>& sizes) {
  RECT area;
  GetLayoutArea(&area);
  int total = 0, visible = 0;
  for (size_t i = 0; i < panes_.size(); ++i) {
    total += sizes[i].current;
    if (panes_[i]->IsVisible()) ++visible;
  }
  std::vector<PaneSize*> order;
  // The pointers lead into sizes, so the adjustments show up there; the vector must not be resized
  // while they are in use.
  for (int i : ByPriority(0, GetPaneCount())) order.push_back(&sizes[i]);
  // An area of 400 with three visible panes of 100 and separators of 5 leaves 400 - 10 - 300 = 90
  // to hand out. The max keeps the separator count from becoming -1 when no pane is visible.
  AdjustPaneSizes(order, Extent(area) - std::max(visible - 1, 0) * sepSize_ - total);
  PlacePanes(sizes, 0, GetPaneCount(), vertical_ ? area.left : area.top);
}

// Returns where the next pane would start, with the separator already counted: from 0, panes of
// 100 and 50 with separators of 5 give 160.
int SSplitWnd::PlacePanes(const std::vector<PaneSize>& sizes, int first, int last, int start) {
  RECT area;
  GetLayoutArea(&area);
  int p = start;
  for (int i = first; i < last; ++i) {
    SSplitPane* pane = panes_[i];
    if (!pane->IsVisible()) continue;
    RECT rc = area;
    if (vertical_) rc.left = p, rc.right = p + sizes[i].current;
    else rc.top = p, rc.bottom = p + sizes[i].current;
    pane->MoveTo(rc);
    p += sizes[i].current + sepSize_;
  }
  return p;
}

void SSplitWnd::Relayout() {
  std::vector<PaneSize> sizes = GatherSizes();
  LayoutPanes(sizes);
  // The separators are painted by this window, not by the panes, so it needs a repaint when they
  // shift.
  Invalidate();
}

void SSplitWnd::ArrangeChildren() {
  // With no panes, the base class arranges the children.
  if (panes_.empty()) {
    SWindow::ArrangeChildren();
    return;
  }
  std::vector<PaneSize> sizes = GatherSizes();
  LayoutPanes(sizes);
}

// --- painting and cursor ------------------------------------------------

void SSplitWnd::OnPaint(IRenderTarget* rt) {
  if (!sepSkin_) return;
  RECT area;
  GetLayoutArea(&area);
  // A separator is drawn behind each visible pane but the last, so that one has to be known first.
  int lastVisible = -1;
  for (int i = 0; i < GetPaneCount(); ++i)
    if (panes_[i]->IsVisible()) lastVisible = i;
  // Separator positions are not stored. They are found by adding up pane extents in the same order
  // as PlacePanes.
  int p = vertical_ ? area.left : area.top;
  for (int i = 0; i < lastVisible; ++i) {
    if (!panes_[i]->IsVisible()) continue;
    p += Extent(panes_[i]->GetWindowRect());
    RECT sep = area;
    if (vertical_) sep.left = p, sep.right = p + sepSize_;
    else sep.top = p, sep.bottom = p + sepSize_;
    sepSkin_->DrawByIndex(rt, &sep, 0);
    p += sepSize_;
  }
}

BOOL SSplitWnd::ApplyStyleCursor(POINT pt) {
  // pt is not tested: while the panes are adjustable, a point that reaches this window gets the
  // sizing cursor.
  if (!adjustable_) return SWindow::ApplyStyleCursor(pt);
  ::SetCursor(LoadCursorW(nullptr, vertical_ ? IDC_SIZEWE : IDC_SIZENS));
  return TRUE;
}

// --- dragging a separator -----------------------------------------------

BOOL SSplitWnd::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_MOUSEMOVE) {
    OnMouseMove(PointOf(lParam));
    result = 0;
    return TRUE;
  }
  return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
}

void SSplitWnd::OnLButtonDown(UINT keys, POINT pt) {
  SWindow::OnLButtonDown(keys, pt);
  dragSep_ = -1;
  if (!adjustable_) return;
  lastPoint_ = pt;
  // The separator is the one before the first visible pane that starts
  // beyond the point: a hidden pane has no place and no separator.
  int previous = -1;
  for (int i = 0; i < GetPaneCount(); ++i) {
    if (!panes_[i]->IsVisible()) continue;
    const RECT rc = panes_[i]->GetWindowRect();
    if ((vertical_ ? rc.left : rc.top) > Along(pt)) {
      // With panes at 0 to 100 and 105 to 200, a press at 102 stops at the second pane and picks
      // index 0, the pane before the separator. Before the first visible pane this stores -1,
      // which means no drag.
      dragSep_ = previous;
      return;
    }
    previous = i;
  }
}

void SSplitWnd::OnLButtonUp(UINT keys, POINT pt) {
  SWindow::OnLButtonUp(keys, pt);
  dragSep_ = -1;
}

void SSplitWnd::OnMouseMove(POINT pt) {
  if (dragSep_ < 0) return;
  const int delta = Along(pt) - Along(lastPoint_);
  // The distance is counted from the last move, because DragSeparator reads the sizes anew from
  // the panes, where the earlier moves are already included.
  lastPoint_ = pt;
  DragSeparator(delta);
}

void SSplitWnd::DragSeparator(int delta) {
  std::vector<PaneSize> sizes = GatherSizes();
  const int split = dragSep_ + 1;  // panes [0, split) before, [split, n) after
  int nearBefore = -1, nearAfter = -1;
  for (int i = 0; i < split; ++i)
    if (panes_[i]->IsVisible()) nearBefore = i;
  // This loop runs backwards so that it ends on the first visible pane after the separator.
  for (int i = GetPaneCount() - 1; i >= split; --i)
    if (panes_[i]->IsVisible()) nearAfter = i;
  // A separator needs a visible pane on both sides to trade space between.
  if (nearBefore < 0 || nearAfter < 0) return;

  // Moving forward the before side grows and the after side shrinks;
  // moving back, the other way round.
  const bool forward = delta >= 1;
  const int growFirst = forward ? 0 : split, growLast = forward ? split : GetPaneCount();
  const int shrinkFirst = forward ? split : 0, shrinkLast = forward ? GetPaneCount() : split;
  const int grower = forward ? nearBefore : nearAfter, shrinker = forward ? nearAfter : nearBefore;
  const std::vector<int> growers = ByPriority(growFirst, growLast);
  const std::vector<int> shrinkers = ByPriority(shrinkFirst, shrinkLast);
  // The max keeps a pane already outside its limits from lowering what the others can take or
  // give.
  int room = 0, give = 0;
  for (int i : growers) room += std::max(0, sizes[i].maximum - sizes[i].current);
  for (int i : shrinkers) give += std::max(0, sizes[i].current - sizes[i].minimum);
  // Both sides change by the same amount, so the total stays the same. A move of 50 with room for
  // 30 and 80 to give is cut to 30.
  const int amount = std::min({forward ? delta : -delta, room, give});
  if (amount <= 0) return;

  auto others = [&sizes](const std::vector<int>& group, int except) {
    std::vector<PaneSize*> out;
    for (int i : group)
      if (i != except) out.push_back(&sizes[i]);
    return out;
  };
  PaneSize& g = sizes[grower];
  // The pane next to the separator changes first. At 100 with maximum 120 and an amount of 30, it
  // goes to 120, and the remaining 10 go to the other panes on its side.
  if (g.maximum - g.current > amount) {
    g.current += amount;
  } else {
    const int rest = amount - (g.maximum - g.current);
    g.current = g.maximum;
    AdjustPaneSizes(others(growers, grower), rest);
  }
  PaneSize& s = sizes[shrinker];
  if (s.current - s.minimum > amount) {
    s.current -= amount;
  } else {
    const int rest = amount - (s.current - s.minimum);
    s.current = s.minimum;
    // The rest is passed as a negative delta because this side has to shrink.
    AdjustPaneSizes(others(shrinkers, shrinker), -rest);
  }
  RECT area;
  GetLayoutArea(&area);
  // The second group starts where the first one ended, so the dragged separator lies exactly
  // between them.
  const int end = PlacePanes(sizes, 0, split, vertical_ ? area.left : area.top);
  PlacePanes(sizes, split, GetPaneCount(), end);
  Invalidate();
}

}  // namespace ORIEL
