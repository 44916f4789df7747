// The links of the window tree: a window's parent, its children in z-order
// and its siblings, and the moves that change them.
#include "core/SWnd.h"

#include "core/SwndContainer.h"
#include "layout/OrielLayout.h"

namespace ORIEL {

// ICWND_FIRST puts the child first; null, the last child or a window of another parent puts it
// last. ICWND_FIRST is tested before anything reads through after.
void SWindow::AttachChild(SWindow* child, SWindow* after) {
  if (!child || child->parent_ == this) return;
  child->prevSibling_ = child->nextSibling_ = nullptr;
  child->parent_ = this;
  if (after == ICWND_FIRST) {
    child->nextSibling_ = firstChild_;
    if (firstChild_) firstChild_->prevSibling_ = child;
    else lastChild_ = child;
    firstChild_ = child;
  } else if (!after || after == lastChild_ || after->parent_ != this) {
    child->prevSibling_ = lastChild_;
    if (lastChild_) lastChild_->nextSibling_ = child;
    else firstChild_ = child;
    lastChild_ = child;
  } else {
    child->prevSibling_ = after;
    child->nextSibling_ = after->nextSibling_;
    // The branch above took the last child, so after has a next sibling here.
    after->nextSibling_->prevSibling_ = child;
    after->nextSibling_ = child;
  }
  child->SetContainer(container_);
  ++childCount_;
  NoteGeometryChange();
  layoutDirty_ = 1;
  if (!layout_->IsParamAcceptable(child->param_)) child->param_.Attach(layout_->CreateLayoutParam());
  // Status 1 applies this window's enabled state without changing the child's own setting.
  child->SendSwndMessage(SWM_ENABLE, !(state_ & WndState_Disable), 1);
  if (container_) container_->MarkZOrderDirty();
}

void SWindow::SetContainer(ISwndContainer* container) {
  container_ = container;
  for (SWindow* c = firstChild_; c; c = c->nextSibling_) c->SetContainer(container);
}

// Only unlinks the child: it is neither destroyed nor released, so the tree's reference passes to
// the caller.
bool SWindow::DetachChild(SWindow* child) {
  if (!child || child->parent_ != this) return false;
  if (child->prevSibling_) child->prevSibling_->nextSibling_ = child->nextSibling_;
  else firstChild_ = child->nextSibling_;
  if (child->nextSibling_) child->nextSibling_->prevSibling_ = child->prevSibling_;
  else lastChild_ = child->prevSibling_;
  child->parent_ = child->prevSibling_ = child->nextSibling_ = nullptr;
  --childCount_;
  NoteGeometryChange();
  return true;
}

bool SWindow::DeleteChild(SWindow* child) {
  if (!child || child->parent_ != this) return false;
  // The request must come while the child is still linked, since a blended window's request climbs
  // through parent_. The release comes last because it may free the child.
  child->Invalidate();
  child->SendSwndMessage(SWM_DESTROY);
  DetachChild(child);
  child->Release();
  return true;
}

// The window may be gone when this returns, so callers must not touch it without a reference of
// their own.
bool SWindow::Destroy() {
  if (parent_) return parent_->DeleteChild(this);
  SendSwndMessage(SWM_DESTROY);
  Release();
  return true;
}

void SWindow::BringToFront() {
  SWindow* parent = parent_;
  if (!parent) return;
  // AttachChild ignores a window that is already its child, so it has to be detached first. Last
  // among its siblings, it is painted after them.
  parent->DetachChild(this);
  parent->AttachChild(this);
}

SWindow* SWindow::GetRelative(int code) const {
  switch (code) {
    case GSW_FIRSTCHILD: return firstChild_;
    case GSW_LASTCHILD: return lastChild_;
    case GSW_PREVSIBLING: return prevSibling_;
    case GSW_NEXTSIBLING: return nextSibling_;
    case GSW_PARENT: return parent_;
    case GSW_OWNER: return owner_;
    default: return nullptr;
  }
}

SWindow* SWindow::GetRoot() {
  SWindow* w = this;
  while (w->parent_) w = w->parent_;
  return w;
}

}  // namespace ORIEL
