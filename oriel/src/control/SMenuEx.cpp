// The framework menu's levels: loading, placing each level on its
// monitor, opening sub-levels by hover, click or key, and the private loop
// that runs while a menu is shown. The loop holds a pop-up pointer grab so
// that a press outside our windows reaches the top level and ends the menu.
#include "control/SMenuEx.h"

#include <algorithm>

#include "core/SApplication.h"
#include "core/SLog.h"
#include "strings/SStringSplit.h"

namespace ORIEL {
namespace {

// The run shared by the levels of a menu while it is shown: ShowPopup sets it, OnLastRelease
// clears it, and between menus it is null. Code that can be reached outside a run therefore tests
// it first, as GetScale and EndMenu do.
SMenuExRunData* g_run = nullptr;

bool IsPress(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN || msg == WM_NCLBUTTONDOWN ||
         msg == WM_NCRBUTTONDOWN;
}

bool IsKey(UINT msg) {
  return msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP ||
         msg == WM_IME_CHAR;
}

// The hot key character a virtual key types, 0 for keys that type none.
WCHAR KeyChar(UINT vk) {
  if (vk >= 'A' && vk <= 'Z') return static_cast<WCHAR>(vk - 'A' + 'a');
  if (vk >= '0' && vk <= '9') return static_cast<WCHAR>(vk);
  return 0;
}

WCHAR Lower(WCHAR c) { return c >= L'A' && c <= L'Z' ? static_cast<WCHAR>(c - L'A' + L'a') : c; }

}  // namespace

// --- run data -------------------------------------------------------------

SMenuExRunData* SMenuExRunData::Current() { return g_run; }

void SMenuExRunData::OnLastRelease() {
  if (g_run == this) g_run = nullptr;
  delete this;
}

// --- construction and loading -------------------------------------------

SMenuEx::SMenuEx() { GetHostAttr().ApplyAttribute(SStringW(L"translucent"), SStringW(L"1"), TRUE); }

SMenuEx::SMenuEx(SMenuExItem* parentItem) : parentItem_(parentItem) {}

SMenuEx::~SMenuEx() {
  if (GetHwnd()) DestroyHostWindow();
}

BOOL SMenuEx::LoadFromResource(const SStringW& id, HWND parent) {
  SStringWArray parts;
  ParseResName(id, parts);
  SStringW type(L"SMENUEX"), name = id;
  if (parts.GetCount() == 2) type = parts[0], name = parts[1];
  SApplication* app = SApplication::getSingletonPtr();
  SXmlDoc doc;
  if (!app || !app->LoadXmlDocByType(doc, name, type)) return FALSE;
  return LoadFromNode(doc.document_element(), parent);
}

// Builds the window, the root and the items from one element. It loads once, since an existing
// window makes it fail. A sub-level is loaded from the menuItem element of its parent item, so
// nested items build their own levels from inside LoadXmlNode below.
BOOL SMenuEx::LoadFromNode(pugi::xml_node element, HWND parent) {
  if (GetHwnd() || !element) return FALSE;
  if (!XmlNameIs(element.name(), L"menuRoot") && !XmlNameIs(element.name(), L"menuItem")) return FALSE;
  parentHwnd_ = parent;
  pugi::xml_node top = element.root().first_child();
  while (top && top.type() != pugi::node_element) top = top.next_sibling();
  if (!parentItem_) trCtx_ = XmlValue(XmlAttr(top, L"trCtx"));

  // The generated host element: a translucent pop-up without a frame.
  SXmlDoc hostDoc;
  pugi::xml_node host = hostDoc.append_child("ORIEL");
  host.append_attribute("translucent") = "1";
  if (!parentItem_ && !trCtx_.IsEmpty()) host.append_attribute("trCtx") = XmlUtf8(trCtx_).c_str();
  if (!Create(parent, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 1, 1)) return FALSE;
  if (!LoadHostXml(host, 1, 1)) {
    DestroyHostWindow();
    return FALSE;
  }

  root_ = new SMenuExRoot(this);
  AttachChild(root_);
  root_->SetContainer(this);
  // A sub-menu inherits the top menu's look, then applies its own.
  if (top && top != element)
    for (pugi::xml_attribute a = top.first_attribute(); a; a = a.next_attribute())
      root_->ApplyAttribute(XmlText(a.name()), XmlText(a.value()), TRUE);
  root_->LoadXmlNode(element);
  // For a sub-level the element is also the parent item's, so its caption may have been loaded
  // into the root, which must not paint it.
  root_->SetText(SStringW());
  root_->GetLayoutParam()->SetWrapContent(Both);
  root_->SetContainer(this);
  return TRUE;
}

// --- items ----------------------------------------------------------------

SMenuExItem* SMenuEx::ItemBy(int item, UINT flags) const {
  if (!root_) return nullptr;
  // Positions count from 0 and include separators: in Open, separator, Exit, position 2 is Exit.
  // Without MF_BYPOSITION the number is an id, looked up among this level's direct children and
  // not in sub-levels.
  if (flags & MF_BYPOSITION) {
    int i = 0;
    for (SWindow* c = root_->GetRelative(GSW_FIRSTCHILD); c; c = c->GetRelative(GSW_NEXTSIBLING), ++i)
      if (i == item) return dynamic_cast<SMenuExItem*>(c);
    return nullptr;
  }
  for (SWindow* c = root_->GetRelative(GSW_FIRSTCHILD); c; c = c->GetRelative(GSW_NEXTSIBLING))
    if (c->GetId() == item) return dynamic_cast<SMenuExItem*>(c);
  return nullptr;
}

SMenuExItem* SMenuEx::AddItem(int before, UINT flags, int id, const SStringW& text) {
  if (!root_) return nullptr;
  SApplication* app = SApplication::getSingletonPtr();
  SMenuExItem* item =
      (flags & MF_SEPARATOR) ? new SMenuExSep(this, root_->sepSkin) : new SMenuExItem(this, root_->itemSkin);
  if (app) app->ApplyDefaultAttributes(item);
  SMenuExItem* at = ItemBy(before, flags);
  // AttachChild wants the sibling to insert after, so the previous one is looked up: to go before
  // B in A, B it passes A, and to go before A it passes ICWND_FIRST.
  SWindow* after = at ? at->GetRelative(GSW_PREVSIBLING) : nullptr;
  root_->AttachChild(item, at ? (after ? after : ICWND_FIRST) : nullptr);
  item->SetContainer(this);
  if (!(flags & MF_SEPARATOR)) {
    item->SetText(text);
    item->ApplyAttribute(SStringW(L"ID"), SStringW().Format(L"%d", id), FALSE);
    if (flags & MF_POPUP) item->MakeEmptySubMenu();
    if (flags & MF_CHECKED) item->ApplyAttribute(SStringW(L"check"), SStringW(L"1"), FALSE);
  }
  root_->MarkRelayoutSelf();
  return item;
}

BOOL SMenuEx::DeleteItem(int item, UINT flags) {
  SMenuExItem* found = ItemBy(item, flags);
  if (!found) return FALSE;
  // Both pointers are dropped before the item is destroyed, or the next key or the sub-menu timer
  // would use a dead item.
  if (found == hotItem_) hotItem_ = nullptr;
  if (found == pendingItem_) pendingItem_ = nullptr;
  return found->Destroy() ? TRUE : FALSE;
}

BOOL SMenuEx::CheckItem(int item, UINT flags) {
  SMenuExItem* found = ItemBy(item, flags);
  if (!found) return FALSE;
  found->ApplyAttribute(SStringW(L"check"), SStringW((flags & MF_CHECKED) ? L"1" : L"0"), FALSE);
  return TRUE;
}

SMenuExItem* SMenuEx::GetMenuItem(int id) { return root_ ? root_->FindChildByID2<SMenuExItem>(id) : nullptr; }

SMenuEx* SMenuEx::GetSubMenu(int id) {
  SMenuExItem* item = GetMenuItem(id);
  return item ? item->GetSubMenu() : nullptr;
}

DWORD SMenuEx::GetContextHelpId() const { return root_ ? root_->contextHelpId : 0; }
void SMenuEx::SetContextHelpId(DWORD id) {
  if (root_) root_->contextHelpId = id;
}

SMenuEx* SMenuEx::ParentMenu() const { return parentItem_ ? parentItem_->GetOwnerMenu() : nullptr; }

// Counts separators too, like MF_BYPOSITION. A null item or one that is not found gives 0, the
// same as the first item.
int SMenuEx::PositionOf(SMenuExItem* item) const {
  int i = 0;
  for (SWindow* c = item ? item->GetParent()->GetRelative(GSW_FIRSTCHILD) : nullptr; c;
       c = c->GetRelative(GSW_NEXTSIBLING), ++i)
    if (c == item) return i;
  return 0;
}

BOOL SMenuEx::IsShown() const { return GetHwnd() && IsWindowVisible(GetHwnd()); }

// --- host overrides -------------------------------------------------------

SStringW SMenuEx::GetTrContext() const {
  if (parentItem_)
    return parentItem_->GetTrCtx().IsEmpty() ? parentItem_->GetContainer()->GetTrContext() : parentItem_->GetTrCtx();
  return trCtx_;
}

int SMenuEx::GetScale() const { return g_run ? g_run->scale : 100; }

// --- showing ----------------------------------------------------------------

void SMenuEx::SendInitPopup(int position) {
  // The flag is set before the send, so the second request made when a sub-level opens, from
  // PlaceAt after OpenSubMenu, does nothing. The send is synchronous: the owner can still add or
  // change items before the level is measured. wParam carries the SMenuEx pointer, not an HMENU.
  if (initSent_) return;
  initSent_ = true;
  if (g_run && g_run->owner) SendMessageW(g_run->owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(this), position);
}

// The order matters: the owner's changes come first, then the scale, which reloads the skins, then
// a reset of the scroll view left from an earlier showing, and then the measurement, which depends
// on items and skins.
void SMenuEx::PlaceAt(int x, int y, UINT flags) {
  SendInitPopup(parentItem_ ? PositionOf(parentItem_) : 0);
  root_->SendSwndMessage(SWM_UPDATESCALE, GetScale());
  root_->SetScrollView(0, 0);
  SIZE size = root_->MeasureDesiredSize(10000, 10000);
  if (flags & TPM_CENTERALIGN) x -= size.cx / 2;
  else if (flags & TPM_RIGHTALIGN) x -= size.cx;
  if (flags & TPM_VCENTERALIGN) y -= size.cy / 2;
  else if (flags & TPM_BOTTOMALIGN) y -= size.cy;

  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromWindow(GetHwnd(), MONITOR_DEFAULTTOPRIMARY), &mi);
  const RECT& m = mi.rcMonitor;
  const int offset = parentItem_ ? root_->subMenuOffset.ToPixels(GetScale()) : 0;
  const bool inside = x >= m.left && y >= m.top && x + size.cx <= m.right && y + size.cy <= m.bottom;
  if (inside) {
    x += offset;
  } else if (parentItem_) {
    // A sub-level that passes the right edge opens at its parent's left,
    // then the whole level is shifted back onto the monitor.
    if (x + size.cx > m.right) {
      RECT parent{};
      ::GetWindowRect(ParentMenu()->GetHwnd(), &parent);
      // The offset is mirrored on this side. With a parent from 1500 to 1800, a monitor ending at
      // 1920, a width of 200 and an offset of 2, 1800 + 200 passes the edge and x becomes 1500 - 2
      // - 200 = 1298.
      x = parent.left - offset - size.cx;
    } else {
      x += offset;
    }
    if (x < m.left) x += m.left - x;
    else if (x + size.cx > m.right) x -= x + size.cx - m.right;
    if (y < m.top) y += m.top - y;
    else if (y + size.cy > m.bottom) y -= y + size.cy - m.bottom;
  } else {
    // A top menu flips around its point instead of shifting. At y 1000 with a height of 300 on a
    // monitor ending at 1080 it moves to 700. Both vertical flips start from the same y0.
    const int y0 = y;
    if (x + size.cx > m.right) x -= size.cx;
    if (y < m.top) y = y0 + size.cy;
    if (y + size.cy > m.bottom) y = y0 - size.cy;
  }
  // Whatever the room around the point, the level stays on the work area:
  // one taller than it scrolls between two arrow bands.
  const RECT& work = mi.rcWork;
  int band = 0;
  if (size.cy > work.bottom - work.top) {
    size.cy = work.bottom - work.top;
    band = SLayoutSize(16.0f, SLayoutSize::dp).ToPixels(GetScale());
  }
  // Limiting the width here, and the height above, also keeps the upper bound of each clamp from
  // falling below its lower bound, which std::clamp does not allow.
  size.cx = std::min<LONG>(size.cx, work.right - work.left);
  x = std::clamp<int>(x, work.left, work.right - size.cx);
  y = std::clamp<int>(y, work.top, work.bottom - size.cy);
  const RECT rootRect{0, 0, size.cx, size.cy};
  // The root needs its final rectangle before SetScrollView, which lays out the items inside it
  // and decides which of them fit between the bands.
  root_->Move(&rootRect);
  root_->SetScrollView(band, 0);
  // Placed while hidden, then shown: a translucent level presents itself
  // at the place it has when it first paints.
  SetWindowPos(GetHwnd(), HWND_TOPMOST, x, y, size.cx, size.cy, SWP_NOACTIVATE);
  SetWindowPos(GetHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  // Levels are appended as they open, so the last entry is the deepest one. RunLoop sends keys
  // there and HideMenu pops from that end.
  if (g_run) g_run->shown.push_back(this);
}

void SMenuEx::ScrollTo(int first) {
  if (!root_ || root_->ScrollBand() <= 0) return;
  // The upper limit is the first index that just brings the last item into view: with 30 equal
  // items and room for 20 it is 10. Scrolling further would leave empty room.
  first = std::clamp(first, 0, root_->FirstShownToReveal(root_->ItemCount() - 1));
  if (first != root_->FirstShown()) root_->SetScrollView(root_->ScrollBand(), first);
}

void SMenuEx::ScrollIntoView(SMenuExItem* item) {
  if (!item || !root_ || root_->ScrollBand() <= 0) return;
  const int index = PositionOf(item);
  const RECT rc = item->GetWindowRect();
  const RECT view = root_->ClientRect();
  const bool shown = rc.top >= view.top + root_->ScrollBand() && rc.bottom <= view.bottom - root_->ScrollBand();
  if (shown) return;
  if (index < root_->FirstShown()) ScrollTo(index);
  else ScrollTo(root_->FirstShownToReveal(index));
}

// The result is a direction, -1 for up, 1 for down and 0 off the bands, which the scroll timer
// adds directly to the first shown index.
int SMenuEx::ScrollBandAt(POINT client) const {
  if (!root_ || root_->ScrollBand() <= 0) return 0;
  const RECT view = root_->ClientRect();
  if (client.y < view.top + root_->ScrollBand()) return -1;
  if (client.y >= view.bottom - root_->ScrollBand()) return 1;
  return 0;
}

// The highlight is the window's checked state, which the item's OnPaint draws like hover. It has
// nothing to do with the check mark kept in check_.
void SMenuEx::SetHotItem(SMenuExItem* item) {
  if (hotItem_ == item) return;
  if (hotItem_) hotItem_->SetChecked(FALSE);
  hotItem_ = item;
  if (hotItem_) hotItem_->SetChecked(TRUE);
}

// The hover timer, a click and the Right or Enter key end up here. Killing the timer makes the
// hover delay fire once; the item came by value, so clearing pendingItem_ does not lose it.
void SMenuEx::OpenSubMenu(SMenuExItem* item, bool fromKeyboard) {
  ::KillTimer(GetHwnd(), kSubMenuTimer);
  pendingItem_ = nullptr;
  SMenuEx* sub = item ? item->GetSubMenu() : nullptr;
  if (!sub || !sub->GetHwnd()) return;
  if (sub->IsShown()) {
    if (fromKeyboard) {
      sub->ScrollIntoView(sub->StepItem(nullptr, true));
      sub->SetHotItem(sub->StepItem(nullptr, true));
    }
    return;
  }
  // At most one sub-level stays open per level. HideMenu(false) also clears hotItem_ here, which
  // is why the new hot item is set further down.
  if (hotItem_ && hotItem_ != item && hotItem_->GetSubMenu() && hotItem_->GetSubMenu()->IsShown())
    hotItem_->GetSubMenu()->HideMenu(false);
  sub->SendInitPopup(PositionOf(item));
  RECT rc = item->GetWindowRect();
  const RECT whole = root_->GetWindowRect();
  rc.left = whole.left, rc.right = whole.right;
  POINT topRight{rc.right, rc.top};
  ClientToScreen(GetHwnd(), &topRight);
  // HideMenu finds an open sub-level through hotItem_, so the item must be hot while its sub-level
  // is shown.
  SetHotItem(item);
  SetWindowLongPtrW(sub->GetHwnd(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(GetHwnd()));
  sub->PlaceAt(topRight.x, topRight.y, 0);
  if (fromKeyboard) {
    sub->ScrollIntoView(sub->StepItem(nullptr, true));
    sub->SetHotItem(sub->StepItem(nullptr, true));
  }
}

// byKey leaves the parent's item highlighted so that the arrow keys go on from it. Deeper levels
// are hidden first, which makes this level the last entry of shown by the time it is popped.
void SMenuEx::HideMenu(bool byKey) {
  if (!IsShown()) return;
  if (hotItem_ && hotItem_->GetSubMenu()) hotItem_->GetSubMenu()->HideMenu(false);
  ::KillTimer(GetHwnd(), kSubMenuTimer);
  ::KillTimer(GetHwnd(), kScrollTimer);
  pendingItem_ = nullptr;
  ShowWindow(GetHwnd(), SW_HIDE);
  SetHotItem(nullptr);
  if (g_run && !g_run->shown.empty() && g_run->shown.back() == this) g_run->shown.pop_back();
  if (!byKey)
    if (SMenuEx* parent = ParentMenu(); parent && parent->hotItem_ == parentItem_) parent->SetHotItem(nullptr);
}

// A null start gives the first or last item that can be chosen, depending on the direction. The
// walk wraps: in A, separator, B, down from A gives B and down from B gives A. Null means that
// nothing can be chosen.
SMenuExItem* SMenuEx::StepItem(SMenuExItem* from, bool down) const {
  if (!root_) return nullptr;
  const int count = root_->GetChildrenCount();
  SWindow* c = from;
  // At most one full round; separators and disabled items are skipped.
  for (int n = 0; n <= count; ++n) {
    if (!c) c = root_->GetRelative(down ? GSW_FIRSTCHILD : GSW_LASTCHILD);
    else c = c->GetRelative(down ? GSW_NEXTSIBLING : GSW_PREVSIBLING);
    if (!c) c = root_->GetRelative(down ? GSW_FIRSTCHILD : GSW_LASTCHILD);
    if (!c) return nullptr;
    auto* item = dynamic_cast<SMenuExItem*>(c);
    if (item && !item->IsDisabled(TRUE) && item->IsVisible() && !item->IsClass(SMenuExSep::GetClassName())) return item;
  }
  return nullptr;
}

// Returns true for a key the menu uses up, including letters and digits without a matching item.
// Other keys return false and go on to the base class.
bool SMenuEx::OnMenuKey(UINT key) {
  switch (key) {
    case VK_RETURN:
      if (hotItem_) {
        EventCmd cmd(hotItem_);
        hotItem_->RaiseEvent(&cmd);
      }
      return true;
    case VK_ESCAPE:
    case VK_LEFT:
      if (parentItem_) HideMenu(true);
      else if (key == VK_ESCAPE) EndMenu(0);
      else return true;
      return true;
    case VK_UP:
    case VK_DOWN: {
      // Found before the sub-level is hidden, because HideMenu(false) clears this level's hotItem_
      // and the step would start over from the edge.
      SMenuExItem* next = StepItem(hotItem_, key == VK_DOWN);
      if (hotItem_ && hotItem_->GetSubMenu()) hotItem_->GetSubMenu()->HideMenu(false);
      ScrollIntoView(next);
      SetHotItem(next);
      return true;
    }
    case VK_RIGHT:
      if (hotItem_ && hotItem_->GetSubMenu()) OpenSubMenu(hotItem_, true);
      return true;
    default: break;
  }
  const WCHAR ch = KeyChar(key);
  if (!ch) return false;
  for (SWindow* c = root_->GetRelative(GSW_FIRSTCHILD); c; c = c->GetRelative(GSW_NEXTSIBLING)) {
    auto* item = dynamic_cast<SMenuExItem*>(c);
    if (item && item->GetHotKey() && Lower(item->GetHotKey()) == ch) {
      EventCmd cmd(item);
      item->RaiseEvent(&cmd);
      break;
    }
  }
  return true;
}

BOOL SMenuEx::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) {
  if (mapId == 0) {
    switch (msg) {
      // A click must not activate the level: RunLoop ends as soon as the foreground window
      // changes.
      case WM_MOUSEACTIVATE: result = MA_NOACTIVATE; return TRUE;
      case WM_TIMER:
        if (wParam == kSubMenuTimer) {
          OpenSubMenu(pendingItem_, false);
          result = 0;
          return TRUE;
        }
        if (wParam == kScrollTimer) {
          // Moves on while the pointer stays on the band and there is more.
          POINT at{};
          GetCursorPos(&at);
          ScreenToClient(GetHwnd(), &at);
          const int way = ScrollBandAt(at);
          const int before = root_ ? root_->FirstShown() : 0;
          if (way != 0) ScrollTo(before + way);
          if (way == 0 || !root_ || root_->FirstShown() == before) ::KillTimer(GetHwnd(), kScrollTimer);
          result = 0;
          return TRUE;
        }
        break;
      case WM_MOUSEMOVE:
        if (ScrollBandAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != 0)
          ::SetTimer(GetHwnd(), kScrollTimer, kScrollTickMs, nullptr);
        break;
      case WM_KEYDOWN:
        if (root_ && OnMenuKey(static_cast<UINT>(wParam))) {
          result = 0;
          return TRUE;
        }
        break;
      default: break;
    }
  }
  return SHostWnd::HandleWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
}

BOOL SMenuEx::OnHostEvent(EventArgs* e) {
  auto* sender = dynamic_cast<SWindow*>(e->sender);
  auto* item = dynamic_cast<SMenuExItem*>(sender);
  // Events from this menu's own items are handled below; others are passed to the run's owner by a
  // synchronous send, so the event pointer stays valid while the owner reads it.
  if (!item || item->GetOwnerMenu() != this) {
    if (g_run && g_run->owner) SendMessageW(g_run->owner, kMenuEventMessage, 0, reinterpret_cast<LPARAM>(e));
    return FALSE;
  }
  switch (e->GetId()) {
    case EventSwndMouseHover::EventID: {
      // Resting on another item closes the open sub-level; resting on an
      // item with its own opens that after the delay.
      if (hotItem_ && hotItem_ != item && hotItem_->GetSubMenu() && hotItem_->GetSubMenu()->IsShown())
        hotItem_->GetSubMenu()->HideMenu(false);
      if (item->GetSubMenu() && item != pendingItem_ && !(item == hotItem_ && item->GetSubMenu()->IsShown())) {
        pendingItem_ = item;
        ::SetTimer(GetHwnd(), kSubMenuTimer, kSubMenuDelayMs, nullptr);
      }
      break;
    }
    case EventSwndMouseLeave::EventID: {
      // A repaint of a translucent level may report a leave while the
      // pointer still rests on the item: only a real leave stops the wait.
      POINT at{};
      GetCursorPos(&at);
      ScreenToClient(GetHwnd(), &at);
      const RECT rc = item->GetWindowRect();
      if (item == pendingItem_ && PtInRect(&rc, at) && IsShown()) break;
      if (item->GetSubMenu()) {
        ::KillTimer(GetHwnd(), kSubMenuTimer);
        pendingItem_ = nullptr;
      }
      break;
    }
    case EventCmd::EventID:
      // An item with a sub-level does not end the menu. Id 0 is ignored because 0 is also the code
      // of a dismissal.
      if (item->GetSubMenu()) OpenSubMenu(item, false);
      else if (item->GetId() != 0) EndMenu(item->GetId());
      break;
    default: break;
  }
  return TRUE;
}

// Just marks the run as finished; RunLoop sees the flag at its next test and ShowPopup then hides
// the levels. The empty message wakes a loop that is waiting.
void SMenuEx::EndMenu(int code) {
  if (!g_run) return;
  g_run->exitCode = code;
  g_run->exitFlag = true;
  if (g_run->owner) PostMessageW(g_run->owner, WM_NULL, 0, 0);
}

// Blocks until the menu ends. It returns -1 if nothing is loaded; with TPM_RETURNCMD it returns
// the chosen id or 0, otherwise 1, a chosen id having gone out as WM_COMMAND.
int SMenuEx::ShowPopup(UINT flags, int x, int y, HWND owner, int scale) {
  if (!GetHwnd() || !root_) return -1;
  SMenuExRunData* run = g_run;
  if (run) run->AddRef();
  else run = g_run = new SMenuExRunData(owner, scale);

  HWND activate = owner && IsWindowEnabled(owner) ? owner : GetActiveWindow();
  // GetForegroundWindow reports top-level windows, so the outermost parent is what RunLoop has to
  // compare with.
  HWND top = activate;
  while (top && ::GetParent(top)) top = ::GetParent(top);
  if (top) SetForegroundWindow(top);

  PlaceAt(x, y, flags);
  const bool grabbed = Win32BeginPopupGrab(GetHwnd()) != FALSE;
  RunLoop(top);
  if (grabbed) Win32EndPopupGrab(GetHwnd());
  HideMenu(false);

  if (activate) {
    POINT pt{};
    GetCursorPos(&pt);
    ScreenToClient(activate, &pt);
    PostMessageW(activate, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
  }
  // Read before Release, which may delete the run.
  const int code = run->exitCode;
  run->Release();
  if (flags & TPM_RETURNCMD) return code > 0 ? code : 0;
  // Only a chosen item reaches the owner: a dismissal sends nothing.
  if (code > 0 && owner) SendMessageW(owner, WM_COMMAND, static_cast<WPARAM>(code & 0xFFFF), 0);
  return 1;
}

// Messages are examined while still queued, so that a press meant for another window can be left
// there. The loop ends on the exit flag, a change of foreground window, WM_QUIT or a press outside
// the levels.
void SMenuEx::RunLoop(HWND activeTop) {
  SMenuExRunData* run = g_run;
  HWND under = nullptr;
  bool quit = false;
  WPARAM quitCode = 0;
  while (!run->exitFlag && (!activeTop || GetForegroundWindow() == activeTop)) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      // The wait ends after 10 ms even without input, because a change of foreground window need
      // not put a message in this queue.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      continue;
    }
    if (msg.message == WM_QUIT) {
      // Taken out here and posted again after the loop, so that the loop outside the menu ends as
      // well.
      PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
      quit = true;
      quitCode = msg.wParam;
      break;
    }
    if (IsPress(msg.message)) {
      // Presses outside every level end the menu and stay queued for
      // their window; under the grab they arrive at the top level with
      // coordinates outside it.
      POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      if (msg.message == WM_NCLBUTTONDOWN || msg.message == WM_NCRBUTTONDOWN) {
        // Already in screen coordinates.
      } else {
        ClientToScreen(msg.hwnd, &pt);
      }
      SMenuEx* hit = nullptr;
      for (SMenuEx* m : run->shown) {
        RECT rc{};
        ::GetWindowRect(m->GetHwnd(), &rc);
        if (PtInRect(&rc, pt)) hit = m;
      }
      if (!hit) {
        // A press the grab brought to a level belongs to nobody else:
        // it goes; a press on another of our windows stays for it.
        bool toLevel = false;
        for (SMenuEx* m : run->shown) toLevel = toLevel || m->GetHwnd() == msg.hwnd;
        if (toLevel) PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        EndMenu(0);
        break;
      }
      if (hit->hotItem_ && hit->hotItem_->GetSubMenu() && hit->hotItem_->GetSubMenu()->IsShown()) {
        // The press on the open sub-level's own item keeps it open.
        RECT itemRc = hit->hotItem_->GetWindowRect();
        POINT local = pt;
        ScreenToClient(hit->GetHwnd(), &local);
        if (!PtInRect(&itemRc, local)) hit->hotItem_->GetSubMenu()->HideMenu(false);
      }
      if (msg.hwnd != hit->GetHwnd()) {
        // A press that the grab delivered elsewhere goes to the level under it.
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        POINT local = pt;
        ScreenToClient(hit->GetHwnd(), &local);
        msg.hwnd = hit->GetHwnd();
        msg.lParam = MAKELPARAM(local.x, local.y);
        DispatchMessageW(&msg);
        continue;
      }
    }
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      quit = true;
      quitCode = msg.wParam;
      break;
    }
    if (IsKey(msg.message) && !run->shown.empty()) msg.hwnd = run->shown.back()->GetHwnd();
    if (msg.message == WM_MOUSEMOVE) {
      HWND now = nullptr;
      for (SMenuEx* m : run->shown)
        if (m->GetHwnd() == msg.hwnd) now = msg.hwnd;
      // The level left by the pointer is told so explicitly, or its hovered item could stay
      // highlighted. IsWindow covers a level destroyed in the meantime.
      if (under && now != under && IsWindow(under)) SendMessageW(under, WM_MOUSELEAVE, 0, 0);
      under = now;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

}  // namespace ORIEL
