/*
 * Runs one item of an item view as a small container of its own, whose child windows use
 * coordinates that start at the item's top left corner. The item's place is asked from the item
 * container on each use, and requests to the host are passed on with that origin added. Input
 * enters through DispatchFrameMessage, which raises the item's own events around the normal
 * dispatch to the children. Events go out through DeliverEvent, wrapped so that the frame host can
 * tell which panel they came from. Painting is either called by the view through PaintItem or
 * started from inside through InvalidateHostRect.
 */
#include "control/SItemPanel.h"

#include "control/SControlPaint.h"
#include "core/SApplication.h"

namespace ORIEL {

SItemPanel::SItemPanel(SWindow* frameHost, IItemContainer* container)
    : frameHost_(frameHost), itemContainer_(container) {
  SEventSet* events = GetEventSet();
  events->AddEvent(EventItemPanelClick::EventID, EventItemPanelClick::EventName());
  events->AddEvent(EventItemPanelDbclick::EventID, EventItemPanelDbclick::EventName());
  events->AddEvent(EventItemPanelRclick::EventID, EventItemPanelRclick::EventName());
  events->AddEvent(EventItemPanelHover::EventID, EventItemPanelHover::EventName());
  events->AddEvent(EventItemPanelLeave::EventID, EventItemPanelLeave::EventName());
}

// The template is optional: an empty node gives a bare panel, which still gets the application's
// default attributes. The panel comes back as a plain pointer and nothing here keeps a reference
// to it, so the caller has to take it over.
SItemPanel* SItemPanel::Create(SWindow* frameHost, pugi::xml_node xmlTemplate, IItemContainer* container) {
  auto* panel = new SItemPanel(frameHost, container);
  if (xmlTemplate) {
    panel->LoadXmlNode(xmlTemplate);
    panel->BuildZOrder();
  }
  if (SApplication* app = SApplication::getSingletonPtr()) app->ApplyDefaultAttributes(panel);
  return panel;
}

HRESULT SItemPanel::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  // Null means the name is none of the three colours, and the base class decides about it.
  COLORREF* target = AttrNameIs(name, L"colorNormal")     ? &normal_
                     : AttrNameIs(name, L"colorSelected") ? &selected_
                     : AttrNameIs(name, L"colorHover")    ? &hover_
                                                          : nullptr;
  if (!target) return SwndContainerImpl::ApplyAttribute(name, value, loading);
  // An empty value is refused before the store, so the earlier colour stays.
  if (value.IsEmpty()) return E_FAIL;
  *target = SResProviderMgr::LookupNamedColor(value);
  return S_FALSE;
}

// --- geometry -----------------------------------------------------------

RECT SItemPanel::GetItemRect() const {
  RECT rc{0, 0, 0, 0};
  // When the container cannot place the item, the answer is all zeros, whatever the call left in
  // rc. InvalidateHostRect takes such a rectangle as "no place", and Origin then gives 0,0.
  if (!itemContainer_->OnItemQueryRect(const_cast<SItemPanel*>(this), rc)) return RECT{0, 0, 0, 0};
  return rc;
}

POINT SItemPanel::Origin() const {
  const RECT rc = GetItemRect();
  return POINT{rc.left, rc.top};
}

// Only the item's child windows become hover, capture or click targets:
// a point on the item's own background hits nothing.
SWND SItemPanel::HitTestChild(POINT pt, BOOL flag) {
  const SWND hit = SwndContainerImpl::HitTestChild(pt, flag);
  return hit == GetHandle() ? 0 : hit;
}

void SItemPanel::MarkRelayout(SWND source, bool resizable) {
  SwndContainerImpl::MarkRelayout(source, resizable);
  itemContainer_->OnItemRequestRelayout(this);
}

// --- the host's part ----------------------------------------------------

BOOL SItemPanel::DeliverEvent(EventArgs* e) {
  // The wrapper lives on the stack and only points at the original event, so a subscriber may use
  // both during the call but must not keep them. The result is that of the frame host's
  // subscribers.
  EventOfPanel wrapped(frameHost_);
  wrapped.pPanel = this;
  wrapped.pOrgEvt = e;
  return frameHost_->RaiseEvent(&wrapped);
}

// These forwards fall back to a neutral answer while the panel has no host: null, an empty string,
// FALSE, or a scale of 100.
HWND SItemPanel::GetHostHwnd() { return HostContainer() ? HostContainer()->GetHostHwnd() : nullptr; }
SStringW SItemPanel::GetTrContext() const { return HostContainer() ? HostContainer()->GetTrContext() : SStringW(); }
BOOL SItemPanel::IsTranslucent() const { return HostContainer() && HostContainer()->IsTranslucent(); }
BOOL SItemPanel::WheelGoesToHover() const { return HostContainer() && HostContainer()->WheelGoesToHover(); }
int SItemPanel::GetScale() const { return HostContainer() ? HostContainer()->GetScale() : 100; }
BOOL SItemPanel::CreateCaret(SWND window, HBITMAP bitmap, int width, int height) {
  return HostContainer() && HostContainer()->CreateCaret(window, bitmap, width, height);
}
BOOL SItemPanel::ShowCaret(BOOL show) { return HostContainer() && HostContainer()->ShowCaret(show); }
BOOL SItemPanel::SetCaretPos(int x, int y) {
  // The children give caret positions relative to the item, but the host expects its own. For an
  // item at 0,40 a caret at 5,3 goes to the host as 5,43.
  const POINT o = Origin();
  return HostContainer() && HostContainer()->SetCaretPos(x + o.x, y + o.y);
}
BOOL SItemPanel::UpdateNow() { return HostContainer() && HostContainer()->UpdateNow(); }
void SItemPanel::RefreshToolTip() {
  if (HostContainer()) HostContainer()->RefreshToolTip();
}
SMessageLoop* SItemPanel::GetMessageLoop() { return HostContainer() ? HostContainer()->GetMessageLoop() : nullptr; }
void* SItemPanel::GetScriptModule() { return HostContainer() ? HostContainer()->GetScriptModule() : nullptr; }

IRenderTarget* SItemPanel::AcquireRenderTarget(const RECT& rc, DWORD flags) {
  ISwndContainer* host = HostContainer();
  if (!host) return nullptr;
  const POINT o = Origin();
  RECT moved = rc;
  OffsetRect(&moved, o.x, o.y);
  IRenderTarget* rt = host->AcquireRenderTarget(moved, flags);
  if (!rt) return nullptr;
  // The erase message has to go out before the origin is shifted, because the frame host draws its
  // background in its own coordinates.
  if (flags == 2) frameHost_->SendSwndMessage(SWM_ERASEBKGND, reinterpret_cast<WPARAM>(rt));
  // From here on 0,0 is the item's corner, which is where the children expect it.
  // ReleaseRenderTarget takes the shift back.
  rt->OffsetViewportOrg(o.x, o.y, nullptr);
  return rt;
}

void SItemPanel::ReleaseRenderTarget(IRenderTarget* rt, const RECT& rc, DWORD flags) {
  // The origin is asked for again here, so the item must keep its place between acquire and
  // release; otherwise the shift taken back differs from the one made. The shift is undone before
  // the host gets its target back.
  const POINT o = Origin();
  rt->OffsetViewportOrg(-o.x, -o.y, nullptr);
  RECT moved = rc;
  OffsetRect(&moved, o.x, o.y);
  if (ISwndContainer* host = HostContainer()) host->ReleaseRenderTarget(rt, moved, flags);
}

// A redraw inside the item becomes an invalidation of the view, collected
// into the view's next paint; with immediate redraw the item paints now.
void SItemPanel::InvalidateHostRect(const RECT& rc) {
  if (frameHost_->IsUpdateLocked() || !frameHost_->IsVisible(TRUE)) return;
  const RECT item = GetItemRect();
  // An all-zero rectangle is GetItemRect's answer for an item without a place, so there is nothing
  // to redraw.
  if (item.left == 0 && item.top == 0 && item.right == 0 && item.bottom == 0) return;
  RECT moved = rc;
  OffsetRect(&moved, item.left, item.top);
  if (itemContainer_->IsItemRedrawDelay()) {
    RECT box, client = frameHost_->ClientRect();
    // The area is cut to the item and then to the view. With an item at {0,40,100,60}, a redraw of
    // {0,10,100,30} moves to {0,50,100,70} and is cut to {0,50,100,60}, so neighbouring items are
    // not invalidated.
    if (!IntersectRect(&box, &moved, &item) || !IntersectRect(&box, &box, &client)) return;
    frameHost_->InvalidateRect(box, false);
    return;
  }
  // PaintAtOnce takes the area in view coordinates, while PaintInRegion needs rc in the item's
  // own, hence the origin shift around the call.
  PaintAtOnce(frameHost_, moved, true, [&](IRenderTarget* rt) {
    rt->OffsetViewportOrg(item.left, item.top, nullptr);
    PaintInRegion(rt, &rc);
    rt->OffsetViewportOrg(-item.left, -item.top, nullptr);
  });
}

BOOL SItemPanel::ReleaseMouseCapture() {
  // This must be read before the base class drops the capture. The container is told only if
  // something was captured, so a needless release cannot take the capture from another item.
  const bool had = GetCapture() != 0;
  SwndContainerImpl::ReleaseMouseCapture();
  if (!had) return FALSE;
  itemContainer_->OnItemSetCapture(this, false);
  return TRUE;
}

SWND SItemPanel::SetSwndCapture(SWND window) {
  // The container is told first; in SItemViewBase this makes the view send its mouse messages to
  // this panel.
  itemContainer_->OnItemSetCapture(this, true);
  return SwndContainerImpl::SetSwndCapture(window);
}

// --- input --------------------------------------------------------------

LRESULT SItemPanel::DispatchFrameMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  SRefPtr<SItemPanel> self(this);  // a subscriber may drop the panel's last other reference
  // A disabled item raises none of these events, but the message still goes on to the base class
  // below.
  if (!IsDisabled(FALSE)) {
    switch (msg) {
      case WM_LBUTTONDOWN: {
        // Remembers that the press began here, for the command at release. A double click does not
        // set it, so the sequence down, up, double click, up gives one command and not two.
        pressed_ = true;
        EventItemPanelClick e(this);
        e.wParam = wParam;
        e.lParam = lParam;
        RaiseEvent(&e);
        break;
      }
      case WM_LBUTTONDBLCLK: {
        EventItemPanelDbclick e(this);
        e.wParam = wParam;
        e.lParam = lParam;
        RaiseEvent(&e);
        break;
      }
      case WM_RBUTTONDOWN: {
        EventItemPanelRclick e(this);
        e.wParam = wParam;
        e.lParam = lParam;
        RaiseEvent(&e);
        break;
      }
      case WM_MOUSEHOVER: {
        // The state changes before the event is raised, so subscribers already see the item as
        // hovered.
        ChangeState(WndState_Hover, 0, TRUE);
        EventItemPanelHover e(this);
        e.wParam = wParam;
        e.lParam = lParam;
        RaiseEvent(&e);
        break;
      }
      case WM_MOUSELEAVE: {
        // Leaving the item cancels a pending press: a later release here raises no command.
        pressed_ = false;
        ChangeState(0, WndState_Hover, TRUE);
        EventItemPanelLeave e(this);
        RaiseEvent(&e);
        break;
      }
      default: break;
    }
  }
  // The release raises the item's command itself, after its children
  // saw it, and only for a press that began in this item.
  const bool release = msg == WM_LBUTTONUP && !GetEventSet()->muted;
  // The event set is muted only while the base class handles the release. If someone else had
  // already muted it, this branch is skipped, so their mute is not lifted and no command is
  // raised.
  if (release) GetEventSet()->muted = 1;
  const LRESULT result = SwndContainerImpl::DispatchFrameMessage(msg, wParam, lParam);
  if (release) {
    GetEventSet()->muted = 0;
    if (pressed_) {
      EventCmd cmd(this);
      RaiseEvent(&cmd);
    }
    pressed_ = false;
  }
  return result;
}

BOOL SItemPanel::QueryToolTipInfo(POINT pt, SwndToolTipInfo* info) {
  const SWND hovered = GetHover();
  if (!hovered || hovered == GetHandle()) {
    // With no child under the pointer the item answers with its own text. Its target is
    // GetItemRect, which is already in the view's coordinates.
    info->swnd = GetHandle();
    info->rcTarget = GetItemRect();
    info->strTip = GetToolTipText();
    return !info->strTip.IsEmpty();
  }
  SWindow* w = SWindowMgr::getSingleton().LookupWindow(hovered);
  if (!w) {
    // The hovered handle no longer belongs to a window, so the query is answered with no target.
    info->swnd = 0;
    return TRUE;
  }
  if (!w->QueryToolTipInfo(pt, info)) return FALSE;
  const POINT o = Origin();
  // The child reports its rectangle relative to the item. It is moved so that the caller gets view
  // coordinates in both cases.
  OffsetRect(&info->rcTarget, o.x, o.y);
  return TRUE;
}

// --- painting -----------------------------------------------------------

COLORREF SItemPanel::BackgroundColor() const {
  const DWORD state = GetState();
  // Selection outranks hover, but a colour counts only if it was set. A selected item under the
  // pointer with no selected colour therefore shows the hover colour.
  if ((state & WndState_Check) && selected_ != kRenderNoColor) return selected_;
  if ((state & WndState_Hover) && hover_ != kRenderNoColor) return hover_;
  return normal_;
}

void SItemPanel::OnEraseBkgnd(IRenderTarget* rt) {
  const COLORREF color = BackgroundColor();
  // Without a colour the base class does the whole erase; otherwise the skin is drawn here, on top
  // of the fill.
  if (color == kRenderNoColor) {
    SwndContainerImpl::OnEraseBkgnd(rt);
    return;
  }
  const RECT client = ClientRect();
  rt->FillSolidRect(&client, color);
  // A state the skin has no picture for falls back to the first: state 3 with a skin of two states
  // draws index 0.
  if (ISkinObj* skin = GetBkgndSkin())
    skin->DrawByIndex(rt, &client, StateIndex() < skin->StateCount() ? StateIndex() : 0);
}

void SItemPanel::SetSkin(ISkinObj* skin) {
  // The skin is set by its name through the attribute path. Null is ignored, so this call cannot
  // remove a skin.
  if (skin) ApplyAttribute(SStringW(L"skin"), skin->GetName(), TRUE);
}

void SItemPanel::PaintItem(IRenderTarget* rt, const RECT& rc) {
  // The layout must be settled before anything is drawn, since the children are painted at the
  // places it gives them.
  ApplyLayout();
  const SPaintState saved = ApplyPaintState(this, rt);
  rt->OffsetViewportOrg(rc.left, rc.top, nullptr);
  RECT local{0, 0, rc.right - rc.left, rc.bottom - rc.top};
  // The clip is pushed after the shift, so its rectangle is in item coordinates. Combined with the
  // clip already set, it leaves only the part of the item being repainted, which is read back as
  // box.
  rt->PushClipRect(&local, kCombineAnd);
  RECT box;
  rt->GetClipBox(&box);
  BuildZOrder();
  PaintInRegion(rt, &box);
  // Clip, origin and paint state are undone in the reverse order of their setting, so the target
  // is ready for the next item.
  rt->PopClip();
  rt->OffsetViewportOrg(-rc.left, -rc.top, nullptr);
  RestorePaintState(rt, saved);
}

// --- lifecycle ----------------------------------------------------------

void SItemPanel::OnShowWindow(BOOL show, UINT status) {
  SwndContainerImpl::OnShowWindow(show, status);
  UpdateHostTimeline();
}

BOOL SItemPanel::AddTimelineHandler(ITimelineHandler* handler) {
  // The list changes first, because UpdateHostTimeline decides by the number of handlers left in
  // it.
  const BOOL added = SwndContainerImpl::AddTimelineHandler(handler);
  UpdateHostTimeline();
  return added;
}

BOOL SItemPanel::RemoveTimelineHandler(ITimelineHandler* handler) {
  const BOOL removed = SwndContainerImpl::RemoveTimelineHandler(handler);
  UpdateHostTimeline();
  return removed;
}

void SItemPanel::UpdateHostTimeline() {
  // Animations inside visible items receive frames; an item without any
  // keeps the host's frame timer from running for nothing.
  ISwndContainer* host = HostContainer();
  if (!host) return;
  // This runs after each show, add or remove, so it may ask the host again for what already holds.
  if (IsVisible(TRUE) && TimelineHandlerCount() > 0) host->AddTimelineHandler(this);
  else host->RemoveTimelineHandler(this);
}

void SItemPanel::OnDestroy() {
  // The host must let go of the panel before the teardown, or its frame timer could call a
  // destroyed item.
  if (ISwndContainer* host = HostContainer()) host->RemoveTimelineHandler(this);
  SwndContainerImpl::OnDestroy();
}

}  // namespace ORIEL
