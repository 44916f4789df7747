// The host window's structure and life: creation, loading from the root
// element, relayout, destruction and the quit rule.
#include "core/SHostWnd.h"

#include "core/IToolTip.h"
#include "core/SApplication.h"
#include "core/SLog.h"
#include "core/SMessageLoop.h"
#include "core/SScriptTimer.h"
#include "strings/SStringSplit.h"
#include "res.mgr/SSkinPool.h"
#include "res.mgr/SStylePool.h"
#include "res.mgr/STemplatePool.h"

namespace ORIEL {

namespace {

// The first window of class `cls` at or below `w`, depth first in the
// layout's order.
SWindow* FirstOfClass(SWindow* w, LPCWSTR cls) {
  if (w->IsClass(cls)) return w;
  for (SWindow* child = w->GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING))
    if (SWindow* found = FirstOfClass(child, cls)) return found;
  return nullptr;
}

// The first window at or below `w` that has text, depth first.
SWindow* FirstWithText(SWindow* w) {
  if (!w->GetText(true).IsEmpty()) return w;
  for (SWindow* child = w->GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING))
    if (SWindow* found = FirstWithText(child)) return found;
  return nullptr;
}

// What the desktop calls the host window (its task list, its window
// switcher): the layout's `title`, else the text its caption shows; never a
// name of the program's own.
SStringW DesktopTitle(SWindow* host, const SStringW& title) {
  if (!title.IsEmpty()) return host->TranslateInContext(title);
  SWindow* caption = FirstOfClass(host, L"caption");
  SWindow* text = caption ? FirstWithText(caption) : nullptr;
  return text ? text->TranslateInContext(text->GetText(true)) : SStringW();
}

}  // namespace

SHostWnd::SHostWnd(LPCWSTR layoutName) : CSimpleWnd(nullptr), dummy_(this), layoutName_(layoutName ? layoutName : L"") {
  stylePool_.Attach(new SStylePool);
  skinPool_.Attach(new SSkinPool);
  templatePool_.Attach(new STemplatePool);
  SetContainer(this);
  GetEventSet()->AddEvent(EventInit::EventID, EventInit::EventName());
  GetEventSet()->AddEvent(EventExit::EventID, EventExit::EventName());
}

SHostWnd::~SHostWnd() {
  // Comes first, because the pools are popped from their stacks by the pointers this object still
  // holds.
  UnloadPools();
  script_.reset();
  queued_.clear();
  deferred_.clear();
  rt_.reset();
  dirty_.reset();
  stale_.reset();
  caret_.reset();
}

HWND SHostWnd::Create(HWND parent, DWORD style, DWORD exStyle, int x, int y, int cx, int cy) {
  // A second call returns the window that exists and ignores the new arguments.
  if (GetHwnd()) return GetHwnd();
  HWND hwnd = CSimpleWnd::Create(L"HOSTWND", style, exStyle, x, y, cx, cy, parent, nullptr);
  // A zero dimension leaves the size to the layout. The layout is loaded while the window is being
  // created, so the size is known by now and centring can work.
  if (hwnd && (cx == 0 || cy == 0)) CenterOnOwner(parent);
  return hwnd;
}

HWND SHostWnd::CreateDefault(HWND parent, int x, int y, int cx, int cy) {
  return Create(parent, WS_CLIPCHILDREN | WS_MAXIMIZEBOX, 0, x, y, cx, cy);
}

void SHostWnd::DestroyHostWindow() {
  if (GetHwnd()) DestroyWindow(GetHwnd());
}

BOOL SHostWnd::GetWindowRect(LPRECT rc) const { return ::GetWindowRect(GetHwnd(), rc); }

UINT_PTR SHostWnd::StartHostTimer(UINT_PTR id, UINT period) { return ::SetTimer(GetHwnd(), id, period, nullptr); }

UINT_PTR SHostWnd::StartScriptTimer(const SStringW& function, UINT period) {
  SScriptTimer* timers = SScriptTimer::getSingletonPtr();
  // Starts a repeating timer, where StartScriptTimeout asks for one that fires once. Both return 0
  // without a window or without the timer singleton.
  return timers && GetHwnd() ? timers->StartTimer(GetHwnd(), function, period, true) : 0;
}

UINT_PTR SHostWnd::StartScriptTimeout(const SStringW& function, UINT delay) {
  SScriptTimer* timers = SScriptTimer::getSingletonPtr();
  return timers && GetHwnd() ? timers->StartTimer(GetHwnd(), function, delay, false) : 0;
}

void SHostWnd::StopScriptTimer(UINT_PTR id) {
  if (SScriptTimer* timers = SScriptTimer::getSingletonPtr()) timers->StopTimer(id);
}

// Reports the event as not handled; a derived window such as SHostDialog overrides this to act on
// its commands.
BOOL SHostWnd::OnHostEvent(EventArgs*) { return FALSE; }

RECT SHostWnd::ClientRect() const {
  RECT rc{0, 0, 0, 0};
  if (GetHwnd()) ::GetClientRect(GetHwnd(), &rc);
  return rc;
}

// --- creation -------------------------------------------------------------

int SHostWnd::OnHostCreate() {
  SApplication* app = SApplication::getSingletonPtr();
  if (app) {
    IRenderTarget* rt = nullptr;
    // Each object here stays null when its creation fails, so code that uses it has to test for
    // that, as LoadHostXml does with dirty_.
    if (app->GetRenderFactory()->CreateRenderTarget(&rt, 0, 0)) rt_.Attach(rt);
    IRegion* rgn = nullptr;
    if (app->GetRenderFactory()->CreateRegion(&rgn)) dirty_.Attach(rgn);
    IRegion* stale = nullptr;
    if (app->GetRenderFactory()->CreateRegion(&stale)) stale_.Attach(stale);
    if (IToolTipFactory* tips = app->GetToolTipFactory()) {
      tooltip_ = tips->CreateToolTip(GetHwnd());
      // The loop now holds this pointer, so OnHostDestroy has to take the filter out before the
      // tip is destroyed.
      if (tooltip_ && GetMessageLoop()) GetMessageLoop()->AddMessageFilter(tooltip_);
    }
  }
  SetContainer(this);
  if (layoutName_.IsEmpty() || !app) return 0;
  SStringWArray parts;
  ParseResName(layoutName_, parts);
  // Two parts are a resource type and a name; a single part is a name of type LAYOUT.
  const SStringW type = parts.GetCount() == 2 ? parts[0] : SStringW(L"LAYOUT");
  const SStringW name = parts.GetCount() == 2 ? parts[1] : parts[0];
  SXmlDoc doc;
  pugi::xml_node root;
  if (app->LoadXmlDocument(doc, name, type)) root = XmlChild(doc, L"ORIEL");
  if (!root) {
    // The window still opens, empty; the log says which layout is missing.
    SLOGW(SLOG_LEVEL_WARN, "ORIEL::SHostWnd::OnCreate", L"layout [%s] could not be loaded; the window stays empty",
          layoutName_.c_str());
    return 0;
  }
  const CSimpleWnd::CurrentMessage* current = GetCurrentMessage();
  // The message being handled is the creation of the window, whose lParam carries the size passed
  // to Create. A zero there tells LoadHostXml to take that dimension from the layout.
  const auto* cs = current ? reinterpret_cast<const CREATESTRUCTW*>(current->lParam) : nullptr;
  LoadHostXml(root, cs ? cs->cx : 0, cs ? cs->cy : 0);
  return 0;
}

BOOL SHostWnd::LoadXmlNode(pugi::xml_node element) {
  // Loading another layout into a living window keeps its present size: a dimension that is not
  // zero wins over the one in the new layout.
  const RECT rc = SwndContainerImpl::GetWindowRect();
  return LoadHostXml(element, rc.right - rc.left, rc.bottom - rc.top);
}

void SHostWnd::UnloadPools() {
  // Only a pool that was pushed is popped. The managers are tested because the window may outlive
  // the application object that owns them.
  if (poolsPushed_[0] && SStylePoolMgr::getSingletonPtr()) SStylePoolMgr::getSingleton().PopStylePool(stylePool_);
  if (poolsPushed_[1] && SSkinPoolMgr::getSingletonPtr()) SSkinPoolMgr::getSingleton().PopPool(skinPool_);
  if (poolsPushed_[2] && STemplatePoolMgr::getSingletonPtr())
    STemplatePoolMgr::getSingleton().PopTemplatePool(templatePool_);
  poolsPushed_[0] = poolsPushed_[1] = poolsPushed_[2] = false;
}

// Each pool starts empty for the new layout; one that the layout fills is
// put on its stack so the layout's own names win over the global ones.
void SHostWnd::LoadPools(pugi::xml_node root) {
  // Has to run before the members are replaced, or the pops would name the new pools and leave the
  // old ones on the stacks.
  UnloadPools();
  stylePool_.Attach(new SStylePool);
  skinPool_.Attach(new SSkinPool);
  templatePool_.Attach(new STemplatePool);
  if (pugi::xml_node n = XmlChild(root, L"style"); n && stylePool_->Init(n) > 0) {
    SStylePoolMgr::getSingleton().PushStylePool(stylePool_);
    poolsPushed_[0] = true;
  }
  if (pugi::xml_node n = XmlChild(root, L"skin"); n && skinPool_->AddSkinsFromXml(n) > 0) {
    SSkinPoolMgr::getSingleton().PushSkinPool(skinPool_);
    poolsPushed_[1] = true;
  }
  if (pugi::xml_node n = XmlChild(root, L"template"); n && templatePool_->Init(n) > 0) {
    STemplatePoolMgr::getSingleton().PushTemplatePool(templatePool_);
    poolsPushed_[2] = true;
  }
}

void SHostWnd::ApplyStyles(DWORD oldStyle, DWORD oldExStyle) {
  // Builds on the styles the window already has. A layout that sets both flags gets an application
  // window, since the tool window flag is looked at second.
  DWORD style = oldStyle | (attr_.Resizable() ? (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX) : WS_MINIMIZEBOX);
  DWORD exStyle = oldExStyle;
  if (attr_.AppWnd()) {
    style |= WS_SYSMENU;
    exStyle |= WS_EX_APPWINDOW;
  } else if (attr_.ToolWindow()) {
    exStyle |= WS_EX_TOOLWINDOW;
  }
  if (attr_.Translucent()) exStyle |= WS_EX_LAYERED;
  // An explicit style from the layout replaces everything worked out above, and 0 counts as not
  // given. WS_VISIBLE is masked out so that a layout cannot show the window while it is still
  // loading.
  if (attr_.WndStyle()) style = attr_.WndStyle() & ~WS_VISIBLE;
  if (attr_.WndStyleEx()) exStyle = attr_.WndStyleEx();
  ChangeStyle(0, style, 0);
  ChangeExStyle(0, exStyle, 0);
}

void SHostWnd::ApplyLayering() {
  HWND hwnd = GetHwnd();
  // A translucent host gets no overall alpha here, only the layered style and the helper window,
  // whose WM_PAINT calls back into the host's OnPaintWindowPaint.
  if (attr_.Translucent()) {
    ChangeExStyle(0, WS_EX_LAYERED, 0);
    if (!dummy_.GetHwnd()) dummy_.CreatePaintWindow();
    return;
  }
  // A window that is layered already gets its alpha even at 255, because Windows does not show a
  // layered window until its attributes or content have been set.
  if (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) {
    SetLayeredWindowAttributes(hwnd, 0, attr_.Alpha(), LWA_ALPHA);
  } else if (attr_.Alpha() != 255) {
    ChangeExStyle(0, WS_EX_LAYERED, 0);
    SetLayeredWindowAttributes(hwnd, 0, attr_.Alpha(), LWA_ALPHA);
  }
}

bool SHostWnd::WrapsContent() const { return attr_.Width().IsWrapContent() || attr_.Height().IsWrapContent(); }

// The window's size from the attributes, or measured from the content
// where a dimension wraps it.
void SHostWnd::ApplySize(int& cx, int& cy) {
  // A size given by the caller wins and is written back to the attributes in pixels, so later
  // layouts keep it. A zero takes the layout's value, and -1 marks a dimension to measure. With cx
  // 0, cy 300 and a width that wraps its content, the content is measured as (-1, 300) and only
  // the width comes from the result.
  if (cx == 0) {
    cx = attr_.Width().ToPixels(scale_);
    if (cx <= 0) cx = -1;
  } else {
    attr_.Width() = SLayoutSize(static_cast<float>(cx), SLayoutSize::px);
  }
  if (cy == 0) {
    cy = attr_.Height().ToPixels(scale_);
    if (cy <= 0) cy = -1;
  } else {
    attr_.Height() = SLayoutSize(static_cast<float>(cy), SLayoutSize::px);
  }
  if (cx > 0 && cy > 0) return;
  const SIZE measured = MeasureDesiredSize(cx, cy);
  if (cx <= 0) cx = measured.cx;
  if (cy <= 0) cy = measured.cy;
  // The flag outlives a reload, so the handler is subscribed once however many layouts are loaded.
  if (!resizeSubscribed_) {
    SubscribeEvent(EventSwndSize::EventID, [this](EventArgs* e) { return ResizeToRoot(e) != FALSE; });
    resizeSubscribed_ = true;
  }
  if (attr_.Width().IsWrapContent()) attr_.ClearHorizontalMargins();
  if (attr_.Height().IsWrapContent()) attr_.ClearVerticalMargins();
}

BOOL SHostWnd::LoadHostXml(pugi::xml_node root, int cx, int cy) {
  HWND hwnd = GetHwnd();
  // Refuses before anything is touched, so a missing element leaves the present layout as it was.
  if (!root || !hwnd || !IsWindow(hwnd)) return FALSE;
  SApplication* app = SApplication::getSingletonPtr();
  // The old script hears the exit event while its module is still loaded and the old windows still
  // exist.
  if (script_) {
    EventExit exit(this);
    RaiseEvent(&exit);
    script_.reset();
  }
  // Tells the old window tree to go before the pools it was built from are replaced.
  SendSwndMessage(SWM_DESTROY);
  if (app) {
    IObjRef* module = nullptr;
    if (SUCCEEDED(app->CreateScriptModule(&module)) && module) script_.Attach(module);
  }
  // Before the attributes and children are read, so that names looked up while loading them find
  // the layout's own styles, skins and templates.
  LoadPools(root);
  // No script engine is installed in this program: a script element only
  // runs when a module exists, and none does.

  const DWORD oldStyle = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  const DWORD oldExStyle = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
  // Without this, an attribute that the new layout leaves out would keep its value from the
  // previous one.
  attr_.ResetDefaults();
  LoadXmlAttributes(&attr_, root);
  ApplyStyles(oldStyle, oldExStyle);
  ApplyLayering();
  if (attr_.SmallIcon()) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(attr_.SmallIcon()));
  if (attr_.BigIcon()) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(attr_.BigIcon()));

  // The base class is named because this class's own LoadXmlNode leads back into LoadHostXml and
  // would start the whole load again.
  SWindow::LoadXmlNode(XmlChild(root, L"root"));
  // Once the caption exists: a layout without a title is named by it.
  SetWindowTextW(hwnd, DesktopTitle(this, attr_.Title()).c_str());
  BuildZOrder();
  // Needs the children in place, as a wrapping dimension is measured from them.
  ApplySize(cx, cy);
  inSize_ = true;  // the WM_SIZE below sizes the root; "on_size" must not resize back
  SetWindowPos(hwnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  inSize_ = false;
  // Laid out here as well, because Windows sends no WM_SIZE when the new size equals the old one.
  const RECT client = ClientRect();
  RelayoutTo(&client);
  // The next paint covers the whole window, so the separate dirty areas gathered so far can be
  // dropped.
  needsPaint_ = fullRepaint_ = true;
  if (dirty_) dirty_->Clear();
  // Raised last, so that handlers find the new children created, sized and laid out.
  EventInit init(this);
  RaiseEvent(&init);
  return TRUE;
}

// The root's own rectangle gives the size: the size event reports the
// root's client area, which is the window's (not yet resized) client area.
BOOL SHostWnd::ResizeToRoot(EventArgs*) {
  // Stops the circle of root size, window size and root size again: inSize_ covers a resize that
  // is under way, and the comparison below ends one that has settled.
  if (inSize_ || !GetHwnd()) return TRUE;
  const RECT root = SwndContainerImpl::GetWindowRect();
  const SIZE size{root.right - root.left, root.bottom - root.top};
  RECT now{};
  ::GetClientRect(GetHwnd(), &now);
  if (now.right == size.cx && now.bottom == size.cy) return TRUE;
  SetWindowPos(GetHwnd(), nullptr, 0, 0, size.cx, size.cy, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
  return TRUE;
}

// --- relayout -------------------------------------------------------------

void SHostWnd::MarkRelayout(SWND source, bool resizable) {
  SwndContainerImpl::MarkRelayout(source, resizable);
  // A window with an empty rectangle, such as one not laid out yet, has no area to repaint. The
  // nearest ancestor with an area stands in for it, and the whole host if there is none.
  SWindow* w = source ? SWindowMgr::getSingleton().LookupWindow(source) : nullptr;
  while (w) {
    const RECT rc = w->GetWindowRect();
    if (!IsRectEmpty(&rc)) {
      InvalidateHostRect(rc);
      return;
    }
    w = w->GetParent();
  }
  InvalidateHostRect(SwndContainerImpl::GetWindowRect());
}

void SHostWnd::ApplyLayout() {
  if (GetLayoutDirty() == 0) return;
  // With both dimensions fixed the content has no say in the window's size, so the container's
  // layout is enough.
  if (!WrapsContent()) {
    SwndContainerImpl::ApplyLayout();
    return;
  }
  const int w = attr_.Width().ToPixels(scale_), h = attr_.Height().ToPixels(scale_);
  // Fixed dimensions are passed in pixels and open ones as -1. A width of 400 pixels with content
  // 250 high lays the root out in {0, 0, 400, 250}; the root's size event then brings the window
  // itself to that size through ResizeToRoot.
  const SIZE measured = MeasureDesiredSize(attr_.Width().IsValid() ? w : -1, attr_.Height().IsValid() ? h : -1);
  const RECT rc{0, 0, attr_.Width().IsValid() ? w : measured.cx, attr_.Height().IsValid() ? h : measured.cy};
  RelayoutTo(&rc);
}

void SHostWnd::UpdateScale(int scale) {
  // Stored first, since ApplyLayout converts the attributes with it. The layout is only marked
  // here and the whole host invalidated.
  scale_ = scale;
  SwndContainerImpl::UpdateScale(scale);
  SwndContainerImpl::MarkRelayout(GetHandle(), true);
  InvalidateHostRect(SwndContainerImpl::GetWindowRect());
}

BOOL SHostWnd::RefreshTranslation() {
  // The title bar text belongs to the system window, so it has to be set again when the language
  // changes.
  if (GetHwnd()) SetWindowTextW(GetHwnd(), DesktopTitle(this, attr_.Title()).c_str());
  return 3;
}

// --- destruction ----------------------------------------------------------

void SHostWnd::OnHostDestroy() {
  // Raised first, while the children, the script and the render objects can still be used by
  // handlers.
  EventExit exit(this);
  RaiseEvent(&exit);
  SendSwndMessage(SWM_DESTROY);
  if (tooltip_) {
    // Out of the loop before the tip is destroyed, so that the loop never calls a filter that is
    // gone.
    if (GetMessageLoop()) GetMessageLoop()->RemoveMessageFilter(tooltip_);
    if (SApplication* app = SApplication::getSingletonPtr()) app->GetToolTipFactory()->DestroyToolTip(tooltip_);
    tooltip_ = nullptr;
  }
  // The helper window was created without a parent or owner, so Windows does not destroy it along
  // with the host.
  if (dummy_.GetHwnd()) DestroyWindow(dummy_.GetHwnd());
  rt_.reset();
  dirty_.reset();
  stale_.reset();
  const DWORD style = static_cast<DWORD>(GetWindowLongW(GetHwnd(), GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(GetHwnd(), GWL_EXSTYLE));
  // Decides whether closing this window ends the program. A main window does and a normal one does
  // not. With no type given the styles decide: a window that is neither child, popup nor tool
  // window counts as a main window, so an untyped popup closes without quitting.
  switch (attr_.Type()) {
    case SHostWndAttr::kAppMain: PostQuitMessage(1); break;
    case SHostWndAttr::kUndefine:
      if (!(style & (WS_CHILD | WS_POPUP)) && !(exStyle & WS_EX_TOOLWINDOW)) PostQuitMessage(1);
      break;
    case SHostWndAttr::kNormal: break;
  }
}

// The application's loop, or null without an application. A dialog's own loop is a different one,
// so a filter added here is not put on that.
SMessageLoop* SHostWnd::GetMessageLoop() {
  SApplication* app = SApplication::getSingletonPtr();
  return app ? app->GetMsgLoop() : nullptr;
}

}  // namespace ORIEL
