// A framework window's life (creation, timers, text), its scale, language,
// colour and tool tip, and how its events reach their handlers.
#include "core/SWnd.h"

#include "core/IScriptModule.h"
#include "core/SApplication.h"
#include "strings/SStringConvert.h"
#include "core/STimer2.h"
#include "core/SwndContainer.h"
#include "res.mgr/SSkinPool.h"
#include "layout/OrielLayout.h"

namespace ORIEL {

// The source is kept beside the translation so that a change of language can translate it again.
void SLocalizedText::SetText(const SStringW& source) {
  source_ = source;
  Translate();
}

void SLocalizedText::Translate() { translated_ = owner_->TranslateInContext(source_); }

namespace {
// Gives STimer2 a plain function to call; the timer message then takes the same path as the
// window's other messages.
void DeliverTimer2(SWindow* window, UINT message, WPARAM wParam, LPARAM lParam) {
  window->SendSwndMessage(message, wParam, lParam);
}
}  // namespace

SWindow::SWindow() {
  // The static's initialiser runs once, at the first window built, so delivery is in place before
  // a window can ask for a timer.
  static const bool deliverInstalled = (STimer2::SetDeliver(&DeliverTimer2), true);
  (void)deliverInstalled;
  handle_ = SWindowMgr::getSingleton().NewWindow(this);
  style_.Attach(new SwndStyle);
  layout_.Attach(new OrielLayout);
  // The layout has to exist first, since it makes the parameter object; until attributes say
  // otherwise the window fills its parent both ways.
  param_.Attach(layout_->CreateLayoutParam());
  param_->SetMatchParent(Both);
  AddWindowEvents(&events_);
}

SWindow::~SWindow() {
  // The manager may already be gone at shutdown. Otherwise this also ends the window's STimer2
  // timers.
  if (SWindowMgr* windows = SWindowMgr::getSingletonPtr()) windows->DestroyWindow(handle_);
}

void SWindow::SetTimer(UINT id, UINT elapse) {
  HWND host = container_ ? container_->GetHostHwnd() : nullptr;
  // The timer belongs to the host's HWND, so its id packs this window's handle beside the caller's
  // id. Without a container or host the call does nothing.
  if (host) ::SetTimer(host, SwndTimerId(id, handle_), elapse, nullptr);
}

void SWindow::KillTimer(UINT id) {
  HWND host = container_ ? container_->GetHostHwnd() : nullptr;
  if (host) ::KillTimer(host, SwndTimerId(id, handle_));
}

bool SWindow::SetTimer2(UINT id, UINT elapse) {
  // Unlike SetTimer this needs no host window, so it also works before the window has a container.
  STimer2* timers = STimer2::getSingletonPtr();
  return timers && timers->SetTimer(handle_, id, elapse);
}

void SWindow::KillTimer2(UINT id) {
  if (STimer2* timers = STimer2::getSingletonPtr()) timers->KillTimer2(handle_, id);
}

SStringW SWindow::TranslateInContext(const SStringW& text) const {
  SApplication* app = SApplication::getSingletonPtr();
  return app ? app->Translate(text, trCtx_) : text;
}

void SWindow::SetText(const SStringW& text) {
  text_.SetText(text);
  NotifyContentChange();
}

// --- scale, language, colour, tool tips ---------------------------------

int SWindow::GetScale() const { return container_ ? container_->GetScale() : 100; }

void SWindow::BroadcastMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  SRefPtr<SWindow> self(this);  // a child's handler may take the window down
  SendSwndMessage(msg, wParam, lParam);
  for (SWindow* c = firstChild_; c;) {
    // Read before the child gets the message, because its handler may remove it from the list.
    SWindow* next = c->nextSibling_;
    c->BroadcastMessage(msg, wParam, lParam);
    c = next;
  }
}

void SWindow::UpdateScale(int scale) {
  style_->SetScale(scale);
  // Skins come again from the pools at the new scale when they have them.
  if (SSkinPoolMgr* skins = SSkinPoolMgr::getSingletonPtr()) {
    if (bkgndSkin_)
      if (ISkinObj* scaled = skins->GetSkin(bkgndSkinName_, scale)) bkgndSkin_ = scaled;
    if (ncSkin_)
      if (ISkinObj* scaled = skins->GetSkin(ncSkinName_, scale)) ncSkin_ = scaled;
  }
  // Only marks the window; the new sizes take effect at the next layout pass.
  layoutDirty_ = 1;
}

BOOL SWindow::RefreshTranslation() {
  text_.Translate();
  tip_.Translate();
  // TRUE means the new text cannot change the window's size, as neither axis wraps its content;
  // FALSE leaves the caller to lay out again.
  return !param_->IsWrapContent(Any);
}

void SWindow::Colorize(COLORREF color) {
  if (color == colorize_) return;
  colorize_ = color;
  if (ncSkin_) ncSkin_->ApplyColorize(color);
  if (bkgndSkin_) bkgndSkin_->ApplyColorize(color);
  Invalidate();
}

void SWindow::SetTipText(const SStringW& text) {
  tip_.SetText(text);
  // A tip already on screen would keep the old text, so it is refreshed when the pointer is over
  // this window.
  if (container_ && container_->GetHover() == handle_) container_->RefreshToolTip();
}

BOOL SWindow::QueryToolTipInfo(POINT, SwndToolTipInfo* info) {
  info->swnd = handle_;
  info->cookie = 0;
  info->rcTarget = rect_;
  EventSwndUpdateTooltip e(this);
  RaiseEvent(&e);
  // A handler that updated the tip has the last word: its empty text suppresses the tip even when
  // the window has one of its own.
  if (e.bUpdated) {
    info->strTip = e.strToolTip;
    return !info->strTip.IsEmpty();
  }
  info->strTip = tip_.GetText();
  return !info->strTip.IsEmpty();
}

// --- events -------------------------------------------------------------

IScriptModule* SWindow::GetScriptModule() const {
  return container_ ? static_cast<IScriptModule*>(container_->GetScriptModule()) : nullptr;
}

BOOL SWindow::RaiseEvent(EventArgs* e) {
  // The event goes to subscribed handlers, then the script, then the owner or, without one, the
  // container. A handler that clears bubbleUp ends the journey, and the result is then whether the
  // event was handled. A muted window stops it before the first step, so its owner hears nothing
  // either.
  if (events_.muted) return FALSE;
  events_.DispatchEvent(e);
  if (!e->bubbleUp) return e->handled != 0;
  if (IScriptModule* script = GetScriptModule()) {
    const SStringA handler = events_.GetEventScriptHandler(e->GetName());
    if (!handler.IsEmpty()) {
      script->ExecuteEvent(handler, e);
      if (!e->bubbleUp) return e->handled != 0;
    }
  }
  if (owner_) return owner_->RaiseEvent(e);
  if (container_) return container_->DeliverEvent(e);
  return e->handled != 0;
}

// An event name as an attribute names the script handler of that event;
// without a script module there is nothing to run it, so it is refused.
HRESULT SWindow::HandleUnknownAttribute(const SStringW& name, const SStringW& value, BOOL) {
  if (!GetScriptModule()) return E_FAIL;
  return events_.SetEventScriptHandler(name, ConvertW2A(value, CP_UTF8)) ? S_FALSE : E_FAIL;
}

}  // namespace ORIEL
