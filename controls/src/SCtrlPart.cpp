/*
 * Gives a caption window a drag mode that moves it inside its parent, and builds on it a part that
 * loads its children from a named layout and shares its messages with a handler. On WM_CREATE the
 * base runs first and the layout is loaded after it. Commands, timers, copied data and user
 * messages are later offered to the handler, and the base gets whatever the handler leaves
 * unhandled.
 */
#include "controls/SCtrlPart.h"

#include "core/SApplication.h"
#include "strings/SStringSplit.h"
#include "res.mgr/SResProviderMgr.h"

namespace ORIEL {

BOOL SCaptionEx::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  const bool mouse = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP;
  if (!mouse || dragMode_ == kDragHost) return SCaption::HandleSwndMessage(msg, wParam, lParam, result);
  result = 0;
  if (dragMode_ != kDragInParent) return TRUE;  // an unknown mode swallows the mouse
  // The casts to SHORT keep the sign: a low word of 0xFFFB means -5, where an unsigned reading
  // would give 65531 and throw the window far off.
  const POINT pt{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
  switch (msg) {
    case WM_LBUTTONDOWN:
      last_ = pt;
      dragging_ = true;
      break;
    case WM_MOUSEMOVE:
      // A release that never reached us (taken by another window) ends
      // the drag as well: it moves only while the button is down.
      if (!(wParam & MK_LBUTTON)) dragging_ = false;
      if (dragging_) {
        RECT rc = GetWindowRect();
        // Moves by the distance since the last mouse position: from (100,40) to (103,38) is 3
        // right and 2 up. last_ must then follow, or the same distance would be added again on the
        // next move.
        OffsetRect(&rc, pt.x - last_.x, pt.y - last_.y);
        Move(&rc);
        last_ = pt;
      }
      break;
    case WM_LBUTTONUP: dragging_ = false; break;
    default:  // a double click does nothing here
      break;
  }
  return TRUE;
}

void ISCtrlPartHandler::OnTimer(UINT_PTR) {}

SWindow* ISCtrlPartHandler::FindChildByName(const SStringW& name, int depth) const {
  return part_ ? part_->FindDescendantByName(name, depth) : nullptr;
}

SWindow* ISCtrlPartHandler::FindChildByID(int id, int depth) const {
  return part_ ? part_->FindDescendantById(id, depth) : nullptr;
}

void ISCtrlPartHandler::InvalidatePart() {
  if (part_) part_->Invalidate();
}

HRESULT SCtrlPart::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (!AttrNameIs(name, L"src")) return SCaptionEx::ApplyAttribute(name, value, loading);
  source_ = SResProviderMgr::LookupNamedString(value);
  // The window itself has no use for it: nothing to redraw.
  return FinishAttribute(name, value, loading, S_FALSE);
}

void SCtrlPart::SetHandler(ISCtrlPartHandler* handler) {
  handler_ = handler;
  // The handler gets its OnInit from this message, so handler_ must be set first. With a null
  // handler the message simply goes on to the base.
  SendSwndMessage(WM_INITDIALOG, 0, 0);
}

void SCtrlPart::LoadPartLayout() {
  if (source_.IsEmpty()) return;
  SStringWArray parts;
  const int n = ParseResName(source_, parts);
  // A source that splits into two parts gives type and name; with any other count the whole string
  // is the name of a LAYOUT resource.
  const SStringW type = n == 2 ? parts[0] : SStringW(L"LAYOUT");
  const SStringW name = n == 2 ? parts[1] : source_;
  SApplication* app = SApplication::getSingletonPtr();
  SXmlDoc doc;
  // Each failure here just leaves the part without children from the layout; the caller is not
  // told.
  if (!app || name.IsEmpty() || !app->LoadXmlDocByType(doc, name, type)) return;
  if (pugi::xml_node include = XmlChild(doc, L"include")) CreateChildren(include);
}

BOOL SCtrlPart::OfferToHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Cleared before every dispatch, so a claim left from an earlier message cannot swallow this
  // one. If it is still FALSE after the handler's call, the base gets the message too.
  msgHandled_ = FALSE;
  if (!handler_) return FALSE;
  result = 0;
  switch (msg) {
    case WM_COPYDATA: handler_->OnCopyData(wParam, lParam); break;
    // The high word goes first: a wParam of 0x00010005 arrives as OnCommand(1, 5, lParam).
    case WM_COMMAND: handler_->OnCommand(HIWORD(wParam), LOWORD(wParam), lParam); break;
    case WM_TIMER: handler_->OnTimer(wParam); break;
    case WM_INITDIALOG: handler_->OnInit(); break;
    default: result = handler_->OnUserMessage(msg, wParam, lParam); break;
  }
  return msgHandled_;
}

BOOL SCtrlPart::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_CREATE) {
    const BOOL handled = SCaptionEx::HandleSwndMessage(msg, wParam, lParam, result);
    // A window that failed to be created is not given children.
    if (handled && result != 0) return TRUE;
    LoadPartLayout();
    result = 0;
    return TRUE;
  }
  // There is no upper bound, so WM_APP and registered window messages reach OnUserMessage as well.
  const bool routed =
      msg == WM_COPYDATA || msg == WM_COMMAND || msg == WM_TIMER || msg == WM_INITDIALOG || msg >= WM_USER;
  if (routed && OfferToHandler(msg, wParam, lParam, result)) return TRUE;
  return SCaptionEx::HandleSwndMessage(msg, wParam, lParam, result);
}

}  // namespace ORIEL
