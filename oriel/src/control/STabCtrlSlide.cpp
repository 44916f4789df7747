// The slide between two pages: both pictured once side by side, the view
// moved across them frame by frame on the container's timeline, the new
// page shown for real when the slide ends or is cut short.
#include "control/STabCtrl.h"

#include "core/SApplication.h"

namespace ORIEL {

bool STabSlider::Start(STabCtrl* tab, SWindow* from, SWindow* to, bool toLower, int steps, int animateType,
                       IInterpolator* interpolator) {
  SApplication* app = SApplication::getSingletonPtr();
  RECT area;
  tab->GetLayoutArea(&area);
  const int w = area.right - area.left, h = area.bottom - area.top;
  if (!app || !app->GetRenderFactory() || w <= 0 || h <= 0) return false;
  tab_ = tab;
  steps_ = steps;
  interpolator_ = interpolator;
  vertical_ = tab->GetAlign() == STabCtrl::kLeft || tab->GetAlign() == STabCtrl::kRight;
  IRenderTarget* rt = nullptr;
  if (!app->GetRenderFactory()->CreateRenderTarget(&rt, vertical_ ? w : 2 * w, vertical_ ? 2 * h : h)) return false;
  rt_.Attach(rt);
  const int span = vertical_ ? h : w;
  // Towards a lower index the old page lies in the second half and the
  // view moves back to the first; towards a higher one the reverse.
  start_ = toLower ? span : 0;
  end_ = toLower ? 0 : span;
  const POINT oldAt = vertical_ ? POINT{0, start_} : POINT{start_, 0};
  const POINT newAt = vertical_ ? POINT{0, end_} : POINT{end_, 0};
  offset_ = oldAt;

  tab->AttachChild(this, animateType == 0 ? nullptr : ICWND_FIRST);
  SetContainer(tab->GetContainer());
  Move(&area);
  SetVisible(FALSE);
  if (GetContainer()) GetContainer()->MarkZOrderDirty();
  const bool firstChild = animateType != 0;
  PaintPage(from, area, oldAt, firstChild);
  from->SetVisible(FALSE);
  to->SetVisible(TRUE);
  PaintPage(to, area, newAt, firstChild);
  to->SetVisible(FALSE);
  SetVisible(TRUE, TRUE);
  if (GetContainer()) GetContainer()->AddTimelineHandler(this);
  started_ = true;
  return true;
}

void STabSlider::PaintPage(SWindow* page, const RECT& area, POINT at, bool firstChild) {
  POINT old;
  rt_->OffsetViewportOrg(at.x - area.left, at.y - area.top, &old);
  // The slider is hidden while it paints, so the tree beneath it is what
  // the page area would show.
  if (firstChild) {
    rt_->ClearRect(&area, 0);
    page->PaintInRegion(rt_, &area);
    PaintOverlay(rt_, area);
  } else {
    PaintUnderlay(rt_, area);
  }
  rt_->SetViewportOrg(old);
}

void STabSlider::AdvanceFrame() {
  if (++frame_ > steps_) {
    Stop();
    return;
  }
  const float p = interpolator_ ? interpolator_->GetInterpolation(static_cast<float>(frame_) / steps_)
                                : static_cast<float>(frame_) / steps_;
  const int at = start_ + static_cast<int>((end_ - start_) * p);
  offset_ = vertical_ ? POINT{0, at} : POINT{at, 0};
  Invalidate();
}

void STabSlider::OnPaint(IRenderTarget* rt) {
  if (!rt_) return;
  const RECT rc = GetWindowRect();
  rt->BitBlt(&rc, rt_, offset_.x, offset_.y, SRCCOPY);
}

BOOL STabSlider::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // A resize ends the slide: the pictures no longer fit.
  if (msg == SWM_SIZE && started_ && !stopping_) {
    Stop();
    result = 0;
    return TRUE;
  }
  return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
}

void STabSlider::Stop() {
  if (stopping_) return;
  stopping_ = true;
  STabCtrl* tab = tab_;
  Destroy();
  if (tab) tab->SliderGone(this);
}

void STabSlider::OnDestroy() {
  if (GetContainer()) GetContainer()->RemoveTimelineHandler(this);
  SWindow::OnDestroy();
}

void STabCtrl::StopSlide() {
  if (slider_) slider_->Stop();
}

void STabCtrl::SliderGone(STabSlider* slider) {
  if (slider_ != slider) return;
  slider_ = nullptr;
  if (STabPage* page = GetPage(curSel_)) page->SetVisible(TRUE, TRUE);
}

}  // namespace ORIEL
