/*
 * Shows one of several pages beside a strip of tabs, with the pages held as child windows in
 * pages_, in tab order. curSel_ and hover_ are indexes into that list, -1 for none. Tab rectangles
 * are not stored: GetItemRect works them out on demand for painting, hit testing, invalidation and
 * tooltips, so they follow a change of size, scale or alignment. A click or a navigation key ends
 * in SetCurSel, which asks listeners, ends a running slide, and then starts a new slide or swaps
 * the two pages at once. During a slide both pages are hidden, and SliderGone shows the one at
 * curSel_ when it ends.
 */
#include "control/STabCtrl.h"

#include <algorithm>

#include "control/SControlPaint.h"
#include "core/SApplication.h"
#include "strings/SStringSplit.h"
#include "res.mgr/SResProviderMgr.h"
#include "res.mgr/SSkinPool.h"

namespace ORIEL {

namespace {
// Picks the system skin the constructor gives the tabs, which stays in use unless a tabSkin
// attribute replaces it.
constexpr int kSkinTabPage = 11;
}

// --- page ---------------------------------------------------------------

STabPage::STabPage() { ApplyAttribute(SStringW(L"visible"), SStringW(L"0"), TRUE); }

HRESULT STabPage::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"title")) {
    title_.SetText(SResProviderMgr::LookupNamedString(value));
    return FinishAttribute(name, value, loading, S_FALSE);
  }
  // The value -1 makes DrawItem use the tab's own position as the icon index.
  if (AttrNameIs(name, L"iconIndex")) {
    iconIndex_ = ParseAttrInt(value);
    return FinishAttribute(name, value, loading, S_FALSE);
  }
  return SWindow::ApplyAttribute(name, value, loading);
}

// The title lives in title_, apart from the window, so it is translated here before the base
// refreshes the rest.
BOOL STabPage::RefreshTranslation() {
  title_.Translate();
  return SWindow::RefreshTranslation();
}

// --- control ------------------------------------------------------------

STabCtrl::STabCtrl() {
  ApplyAttribute(SStringW(L"focusable"), SStringW(L"1"), TRUE);
  // With no skin pool or application running, the control is still built; later code tests
  // tabSkin_ and interpolator_ before using them.
  if (SSkinPoolMgr* skins = SSkinPoolMgr::getSingletonPtr()) tabSkin_ = skins->FindSystemSkin(kSkinTabPage);
  if (SApplication* app = SApplication::getSingletonPtr()) {
    IInterpolator* linear = app->NewInterpolatorByClass(SLinearInterpolator::GetClassName());
    interpolator_.Attach(linear);
  }
  SEventSet* events = GetEventSet();
  events->AddEvent(EventTabSelChanging::EventID, EventTabSelChanging::EventName());
  events->AddEvent(EventTabSelChanged::EventID, EventTabSelChanged::EventName());
  events->AddEvent(EventTabItemHover::EventID, EventTabItemHover::EventName());
  events->AddEvent(EventTabItemLeave::EventID, EventTabItemLeave::EventName());
}

STabCtrl::~STabCtrl() = default;

namespace {
// An empty name or an absent pool yields null, which the painting code takes as nothing to draw.
ISkinObj* SkinByName(const SStringW& name, int scale) {
  SSkinPoolMgr* skins = SSkinPoolMgr::getSingletonPtr();
  return skins && !name.IsEmpty() ? skins->GetSkin(name, scale) : nullptr;
}
}  // namespace

// Each recognised name stores its value and leaves through the FinishAttribute call at the end. A
// malformed tabSize, tabAlign or textDir returns an error before that point, with the old setting
// untouched. Names not matched here go to the interpolator and then to SWindow.
HRESULT STabCtrl::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = S_FALSE;
  if (AttrNameIs(name, L"curSel")) {
    // Stored unchecked, because the pages may not exist yet; CreateChildren brings it into range
    // once they do.
    curSel_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"tabSize")) {
    SArray<SStringW> parts;
    // Exactly two parts are needed: "120,30" gives width 120 and height 30, while "120" alone is
    // refused and changes neither.
    if (SplitByChar(value, L',', parts) != 2) return E_INVALIDARG;
    tabWidth_ = SResProviderMgr::LookupNamedDimension(parts[0]);
    tabHeight_ = SResProviderMgr::LookupNamedDimension(parts[1]);
    hr = S_OK;
  } else if (AttrNameIs(name, L"tabWidth")) {
    tabWidth_ = SResProviderMgr::LookupNamedDimension(value);
  } else if (AttrNameIs(name, L"tabHeight")) {
    tabHeight_ = SResProviderMgr::LookupNamedDimension(value);
  } else if (AttrNameIs(name, L"tabPos")) {
    tabPos_ = SResProviderMgr::LookupNamedDimension(value);
  } else if (AttrNameIs(name, L"tabInterSize")) {
    tabInterSize_ = SResProviderMgr::LookupNamedDimension(value);
  } else if (AttrNameIs(name, L"icon-x")) {
    iconX_ = SResProviderMgr::LookupNamedDimension(value);
  } else if (AttrNameIs(name, L"icon-y")) {
    iconY_ = SResProviderMgr::LookupNamedDimension(value);
  } else if (AttrNameIs(name, L"text-x")) {
    textX_ = SResProviderMgr::LookupNamedDimension(value);
  } else if (AttrNameIs(name, L"text-y")) {
    textY_ = SResProviderMgr::LookupNamedDimension(value);
  } else if (AttrNameIs(name, L"tabSkin")) {
    // The name is kept beside the pointer so that UpdateScale can fetch the skin again for another
    // scale.
    tabSkinName_ = value;
    tabSkin_ = SkinByName(value, GetScale());
  } else if (AttrNameIs(name, L"iconSkin")) {
    iconSkinName_ = value;
    iconSkin_ = SkinByName(value, GetScale());
  } else if (AttrNameIs(name, L"tabInterSkin")) {
    interSkinName_ = value;
    interSkin_ = SkinByName(value, GetScale());
  } else if (AttrNameIs(name, L"frameSkin")) {
    frameSkinName_ = value;
    frameSkin_ = SkinByName(value, GetScale());
  } else if (AttrNameIs(name, L"tabAlign")) {
    if (value == L"top") align_ = kTop;
    else if (value == L"left") align_ = kLeft;
    else if (value == L"bottom") align_ = kBottom;
    else if (value == L"right") align_ = kRight;
    else return E_FAIL;
    hr = S_OK;
  } else if (AttrNameIs(name, L"textDir")) {
    if (value == L"hori" || value == L"horizontal") verticalText_ = false;
    else if (value == L"vert" || value == L"vertical") verticalText_ = true;
    else return E_FAIL;
    hr = S_OK;
  } else if (AttrNameIs(name, L"animateSteps")) {
    animateSteps_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"animateType")) {
    animateType_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"interpolator")) {
    // Replacing the interpolator drops the settings given to the old one, so this attribute has to
    // come before "factor" and the like. If none results, the slider moves in equal steps.
    SApplication* app = SApplication::getSingletonPtr();
    IInterpolator* made = app ? app->NewInterpolatorByClass(value.c_str()) : nullptr;
    interpolator_.Attach(made);
  } else {
    // The interpolator's own settings ("factor", "tension") first.
    if (interpolator_) {
      const HRESULT ir = interpolator_->ApplyAttribute(name, value, loading);
      // Just a success ends the search here; on failure the name is still offered to SWindow.
      if (ir != E_NOTIMPL && ir != E_FAIL && SUCCEEDED(ir)) return FinishAttribute(name, value, loading, ir);
    }
    return SWindow::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, hr);
}

// Defaults are filled in after the base load, and for each size separately: with an 80 by 24 skin
// and a width of 120 already set, the tabs become 120 by 24. Without a skin an open size becomes
// 0, which leaves the tab rectangles empty, so nothing is drawn or hit.
BOOL STabCtrl::LoadXmlNode(pugi::xml_node element) {
  if (!SWindow::LoadXmlNode(element)) return FALSE;
  // A tab size left open takes the tab skin's.
  const SIZE skin = tabSkin_ ? tabSkin_->NaturalSize() : SIZE{0, 0};
  if (!tabWidth_.IsValid()) tabWidth_ = SLayoutSize(static_cast<float>(skin.cx), SLayoutSize::px);
  if (!tabHeight_.IsValid()) tabHeight_ = SLayoutSize(static_cast<float>(skin.cy), SLayoutSize::px);
  return TRUE;
}

int STabCtrl::TabWidth() const { return tabWidth_.IsValid() ? tabWidth_.ToPixels(GetScale()) : 0; }
int STabCtrl::TabHeight() const { return tabHeight_.IsValid() ? tabHeight_.ToPixels(GetScale()) : 0; }

// The band of the client area that holds the tabs. GetLayoutArea takes the same band off the page
// area, so the two switches must change together or pages and tabs will overlap.
RECT STabCtrl::TabTitleRect() const {
  RECT rc = ClientRect();
  switch (align_) {
    case kLeft: rc.right = rc.left + TabWidth(); break;
    case kBottom: rc.top = rc.bottom - TabHeight(); break;
    case kRight: rc.left = rc.right - TabWidth(); break;
    default: rc.bottom = rc.top + TabHeight(); break;
  }
  return rc;
}

// Tabs run down the strip for left and right alignment and across it otherwise. With width 80,
// spacing 4 and start offset 10, tab 2 begins 2 * 84 + 10 = 178 pixels along. The result is cut to
// the strip: a tab wholly outside still returns TRUE but with an empty rectangle, so callers must
// test for that as well. A bad index returns FALSE and leaves rc unset.
BOOL STabCtrl::GetItemRect(int index, RECT& rc) const {
  if (index < 0 || index >= GetItemCount()) return FALSE;
  const RECT strip = TabTitleRect();
  const int scale = GetScale();
  const int w = TabWidth(), h = TabHeight();
  const int inter = tabInterSize_.ToPixels(scale), pos = tabPos_.ToPixels(scale);
  rc = RECT{strip.left, strip.top, strip.left + w, strip.top + h};
  if (align_ == kLeft || align_ == kRight) OffsetRect(&rc, 0, index * (h + inter) + pos);
  else OffsetRect(&rc, index * (w + inter) + pos, 0);
  RECT clipped;
  if (!IntersectRect(&clipped, &rc, &strip)) clipped = RECT{0, 0, 0, 0};
  rc = clipped;
  return TRUE;
}

// Works on the clipped rectangles, so the part of a tab beyond the strip cannot be hit. A point in
// a gap between tabs gives -1.
int STabCtrl::HitTest(POINT pt) const {
  for (int i = 0; i < GetItemCount(); ++i) {
    RECT rc;
    if (GetItemRect(i, rc) && PtInRect(&rc, pt)) return i;
  }
  return -1;
}

void STabCtrl::GetLayoutArea(RECT* rc) {
  SWindow::GetLayoutArea(rc);
  switch (align_) {
    case kLeft: rc->left += TabWidth(); break;
    case kBottom: rc->bottom -= TabHeight(); break;
    case kRight: rc->right -= TabWidth(); break;
    default: rc->top += TabHeight(); break;
  }
}

// Every page fills the page area, shown or not, so a page shown later (or
// painted into a slide) is already in place.
void STabCtrl::ArrangeChildren() {
  // The base pass goes first, as the loop below then overrides whatever place it gave the pages.
  SWindow::ArrangeChildren();
  RECT area;
  GetLayoutArea(&area);
  for (int i = 0; i < GetItemCount(); ++i) pages_[i]->RelayoutTo(&area);
}

// Returns null for an element of another name, without an application, or when the factory makes
// some other type; that last object is released here because nobody else will receive it.
STabPage* STabCtrl::CreatePageFromXml(pugi::xml_node element) {
  if (!XmlNameIs(element.name(), STabPage::GetClassName())) return nullptr;
  SApplication* app = SApplication::getSingletonPtr();
  IObject* made = app ? app->CreateObject(SObjectInfo(STabPage::GetClassName(), kObjWindow)) : nullptr;
  auto* page = dynamic_cast<STabPage*>(made);
  if (!page && made) made->Release();
  return page;
}

// Returns the index the page really got, or -1 if the element is no page. The fixed position is
// applied after the page's own markup is loaded, so it overrides a position written there.
int STabCtrl::InsertItem(pugi::xml_node element, int index, BOOL loading) {
  STabPage* page = CreatePageFromXml(element);
  if (!page) return -1;
  AttachChild(page);
  page->LoadXmlNode(element);
  // Every page covers the whole page area, not the place after its
  // predecessor that a page without a position would get.
  page->ApplyAttribute(SStringW(L"pos"), SStringW(L"0,0,-0,-0"), TRUE);
  // A negative or too large index means append, which CreateChildren relies on by passing -1.
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  pages_.InsertAt(index, page);
  // While loading, layout, visibility and selection are left for later, since more pages may
  // follow.
  if (!loading) {
    RECT area;
    GetLayoutArea(&area);
    page->RelayoutTo(&area);
    page->SetVisible(FALSE);
    // Keeps the same page selected: with page 2 current, inserting at 1 or at 2 pushes that page
    // to 3, and the index follows.
    if (curSel_ >= index) ++curSel_;
    const RECT strip = TabTitleRect();
    InvalidateRect(strip);
    // The first page added to an empty control becomes the selection through the usual events, so
    // a listener can still refuse it.
    if (curSel_ == -1) SetCurSel(index);
  }
  OnItemInserted(page);
  return index;
}

// Inserts the first element of the text and skips what precedes it, such as a declaration or
// comment. The document must stay alive until InsertItem returns, because the node refers into it.
// Text that does not parse or holds no element gives -1.
int STabCtrl::InsertItemXml(const SStringW& xml, int index) {
  SXmlDoc doc;
  const SStringA utf8 = XmlUtf8(xml);
  if (!doc.LoadBuffer(utf8.c_str(), utf8.GetLength())) return -1;
  pugi::xml_node root = doc.first_child();
  while (root && root.type() != pugi::node_element) root = root.next_sibling();
  return root ? InsertItem(root, index, FALSE) : -1;
}

// Elements that are not pages are passed over. Afterwards the selection is made valid: -1 without
// pages, 0 when the loaded value is out of range. The starting page is shown directly, without
// selection events.
BOOL STabCtrl::CreateChildren(pugi::xml_node element) {
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) InsertItem(c, -1, TRUE);
  if (GetItemCount() == 0) curSel_ = -1;
  else if (curSel_ < 0 || curSel_ >= GetItemCount()) curSel_ = 0;
  if (STabPage* page = GetPage(curSel_)) page->SetVisible(TRUE);
  return TRUE;
}

STabPage* STabCtrl::GetPage(int index) const { return index >= 0 && index < GetItemCount() ? pages_[index] : nullptr; }

// An index of -1 or a tab clipped away is ignored, so callers need not check first.
void STabCtrl::InvalidateTab(int index) {
  RECT rc;
  if (GetItemRect(index, rc) && !IsRectEmpty(&rc)) InvalidateRect(rc);
}

// Returns TRUE only if the selection changed. During the changing event curSel_ still holds the
// old index, and cancelling leaves everything as it was.
BOOL STabCtrl::SetCurSel(int index) {
  if (index < 0 || index >= GetItemCount() || index == curSel_) return FALSE;
  const int old = curSel_;
  EventTabSelChanging changing(this);
  changing.uOldSel = old;
  changing.uNewSel = index;
  RaiseEvent(&changing);
  if (changing.bCancel) return FALSE;
  InvalidateTab(old);
  // Has to run before curSel_ changes: ending the slide makes SliderGone show the page at curSel_,
  // which must be the old one that the next slide starts from.
  StopSlide();
  STabPage* previous = GetPage(old);
  STabPage* next = GetPage(index);
  bool slid = false;
  if (animateSteps_ > 0 && IsVisible(TRUE) && previous && next) {
    auto* slider = new STabSlider;
    // The slider takes the place of the pages until its last frame.
    curSel_ = index;
    // Set together with curSel_ before Start, so that whenever the slide ends SliderGone
    // recognises this slider and shows the new page.
    slider_ = slider;
    slid = slider->Start(this, previous, next, old >= index, animateSteps_, animateType_, interpolator_);
    // Start can fail only before it attaches the slider or hides a page, so releasing the slider
    // and restoring the two fields undoes it fully, and the plain swap below takes over.
    if (!slid) {
      slider_ = nullptr;
      slider->Release();
      curSel_ = old;
    }
  }
  if (!slid) {
    if (previous) previous->SetVisible(FALSE, TRUE);
    if (next) next->SetVisible(TRUE, TRUE);
  }
  curSel_ = index;
  InvalidateTab(index);
  // Raised when a slide has just begun, so a listener may find the new page still hidden.
  EventTabSelChanged changed(this);
  changed.uOldSel = old;
  changed.uNewSel = index;
  RaiseEvent(&changed);
  return TRUE;
}

// --- painting -----------------------------------------------------------

void STabCtrl::OnPaint(IRenderTarget* rt) {
  const SPaintState saved = ApplyPaintState(this, rt, 0);
  const RECT strip = TabTitleRect();
  rt->PushClipRect(&strip, kCombineAnd);
  const int inter = tabInterSize_.ToPixels(GetScale());
  RECT previous{0, 0, 0, 0};
  for (int i = 0; i < GetItemCount(); ++i) {
    // Selection outranks hover, so the current tab looks the same with the mouse over it.
    const DWORD state = i == curSel_ ? DWORD{WndState_PushDown} : i == hover_ ? DWORD{WndState_Hover} : 0;
    RECT rc;
    if (!GetItemRect(i, rc) || IsRectEmpty(&rc)) continue;
    if (i > 0 && interSkin_) {
      // The separator fills the gap after the tab drawn before: if that one ends at x = 90 and the
      // spacing is 4, it covers 90 to 94 at the same height.
      RECT sep = align_ == kLeft || align_ == kRight
                     ? RECT{previous.left, previous.bottom, previous.right, previous.bottom + inter}
                     : RECT{previous.right, previous.top, previous.right + inter, previous.bottom};
      interSkin_->DrawByIndex(rt, &sep, 0);
    }
    DrawItem(rt, rc, i, state);
    previous = rc;
  }
  // The clip has to come off before the frame is drawn, because the page area lies outside the
  // strip.
  rt->PopClip();
  if (frameSkin_) {
    RECT area;
    GetLayoutArea(&area);
    frameSkin_->DrawByIndex(rt, &area, 0);
  }
  RestorePaintState(rt, saved);
}

// The focus mark goes on the selected tab, and is left out when there is no selection or that tab
// is clipped away.
void STabCtrl::PaintFocusIndicator(IRenderTarget* rt) {
  RECT rc;
  if (!TakesFocus() || !(GetFlags() & kFlagDrawFocusRect) || !GetItemRect(curSel_, rc) || IsRectEmpty(&rc)) return;
  DrawDottedFocusRect(rt, rc);
}

// One number, 0 for normal, 1 for hover and 2 for selected, picks the skin picture, the font and
// the text colour alike. Font and colour are put back at the end so that one tab does not affect
// the next.
void STabCtrl::DrawItem(IRenderTarget* rt, const RECT& rc, int index, DWORD state) {
  if (IsRectEmpty(&rc)) return;
  const int skinState = (state & (WndState_PushDown | WndState_Check)) ? 2 : (state & WndState_Hover) ? 1 : 0;
  if (tabSkin_) tabSkin_->DrawByIndex(rt, &rc, skinState);
  SwndStyle& style = GetStyle();
  IRenderObj* oldFont = nullptr;
  IFont* font = style.GetFontForState(skinState);
  if (font) rt->SelectObject(font, &oldFont);
  const COLORREF colour = style.GetTextColorForState(skinState);
  // When the style has no colour the current one is read instead, which lets the restore below run
  // unconditionally.
  const COLORREF oldColour = colour != kRenderNoColor ? rt->SetTextColor(colour) : rt->GetTextColor();
  STabPage* page = GetPage(index);
  const int scale = GetScale();
  if (iconSkin_ && page) {
    const int icon = page->GetIconIndex() == -1 ? index : page->GetIconIndex();
    const SIZE size = iconSkin_->NaturalSize();
    const int x = rc.left + iconX_.ToPixels(scale), y = rc.top + iconY_.ToPixels(scale);
    RECT at{x, y, x + size.cx, y + size.cy};
    iconSkin_->DrawByIndex(rt, &at, icon);
  }
  if (page) DrawTitle(rt, rc, page->GetTitle());
  rt->SetTextColor(oldColour);
  if (font) rt->SelectObject(oldFont, nullptr);
}

// The signs of text-x and text-y choose the placement. Both at least 1 means a fixed offset from
// the tab's corner, ignoring the style's alignment. One negative and the other positive offsets
// the positive axis alone and keeps the masked part of the style's format. Otherwise the title
// gets the whole tab and the full format.
void STabCtrl::DrawTitle(IRenderTarget* rt, const RECT& tab, const SStringW& title) {
  if (title.IsEmpty()) return;
  const int scale = GetScale();
  const int tx = textX_.ToPixels(scale), ty = textY_.ToPixels(scale);
  // Tests the sizes as written, before scaling, so the choice of placement does not change with
  // the scale.
  const bool fixed = textX_.fSize >= 1 && textY_.fSize >= 1;
  RECT rc = tab;
  UINT format = GetStyle().GetDrawTextFormat();
  if (fixed) {
    rc.left += tx;
    rc.top += ty;
    format = DT_SINGLELINE | DT_NOCLIP;
  } else if (textX_.fSize < 0 && textY_.fSize > 0) {
    rc.top += ty;
    format &= 0x8023;
  } else if (textX_.fSize > 0 && textY_.fSize < 0) {
    rc.left += tx;
    format &= 0x802C;
  }
  if (!verticalText_) {
    rt->DrawText(title.c_str(), title.GetLength(), &rc, format);
    return;
  }
  // One character under another; in the aligned case the column is
  // centred by its measured size.
  int width = 0, height = 0;
  // The first pass finds the widest character and the total height, the second draws. Characters
  // of 8 by 16 and 7 by 16 make a column 8 wide and 32 high, which in a 30 by 100 tab starts 11
  // from the left and 34 from the top.
  for (int i = 0; i < title.GetLength(); ++i) {
    SIZE sz{0, 0};
    rt->MeasureText(title.c_str() + i, 1, &sz);
    width = std::max<int>(width, sz.cx);
    height += sz.cy;
  }
  int x = rc.left, y = rc.top;
  if (!fixed) {
    x = rc.left + (rc.right - rc.left - width) / 2;
    y = rc.top + (rc.bottom - rc.top - height) / 2;
  }
  for (int i = 0; i < title.GetLength(); ++i) {
    SIZE sz{0, 0};
    rt->MeasureText(title.c_str() + i, 1, &sz);
    // Each cell is as wide as the column, so narrower characters are centred under wider ones.
    RECT ch{x, y, x + width, y + sz.cy};
    rt->DrawText(title.c_str() + i, 1, &ch, DT_SINGLELINE | DT_CENTER | DT_NOCLIP);
    y += sz.cy;
  }
}

// --- mouse and keys -----------------------------------------------------

void STabCtrl::OnLButtonDown(UINT keys, POINT pt) {
  SWindow::OnLButtonDown(keys, pt);
  const int hit = HitTest(pt);
  if (hit != -1 && hit != curSel_) SetCurSel(hit);
}

// hover_ is updated before any event, so a listener that asks sees the new state. Going from tab 1
// to tab 2 raises leave for 1 and then hover for 2. The selected tab is not repainted, as hovering
// does not alter its look.
void STabCtrl::SetHover(int index) {
  if (index == hover_) return;
  const int left = hover_;
  hover_ = index;
  if (left != -1) {
    if (left != curSel_) InvalidateTab(left);
    EventTabItemLeave e(this);
    e.iLeave = left;
    RaiseEvent(&e);
  }
  if (index != -1) {
    if (index != curSel_) InvalidateTab(index);
    EventTabItemHover e(this);
    e.iHover = index;
    RaiseEvent(&e);
  }
}

void STabCtrl::OnMouseLeave() {
  SWindow::OnMouseLeave();
  SetHover(-1);
}

// With three pages, Right on page 2 goes to 0 and Left on page 0 goes to 2. In an empty control
// last is -1, and SetCurSel refuses each index tried here.
void STabCtrl::OnKeyDown(UINT key) {
  const int last = GetItemCount() - 1;
  switch (key) {
    case VK_HOME: SetCurSel(0); break;
    case VK_END: SetCurSel(last); break;
    case VK_LEFT:
    case VK_UP:
      // Wraps only from the first page; a refused change ends the press.
      if (curSel_ <= 0) SetCurSel(last);
      else SetCurSel(curSel_ - 1);
      break;
    case VK_RIGHT:
    case VK_DOWN:
      if (curSel_ >= last) SetCurSel(0);
      else SetCurSel(curSel_ + 1);
      break;
    default: break;
  }
}

BOOL STabCtrl::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_MOUSEMOVE:
      // The base sees the move first; its result is then replaced, since the move counts as
      // handled here.
      SWindow::HandleSwndMessage(msg, wParam, lParam, result);
      SetHover(HitTest(PointOf(lParam)));
      result = 0;
      return TRUE;
    case WM_KEYDOWN:
      // These keys are consumed even when the selection stays put, while others go on to the base
      // class.
      if (wParam == VK_HOME || wParam == VK_END || wParam == VK_LEFT || wParam == VK_UP || wParam == VK_RIGHT ||
          wParam == VK_DOWN) {
        OnKeyDown(static_cast<UINT>(wParam));
        result = 0;
        return TRUE;
      }
      break;
    default: break;
  }
  return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
}

// A tab whose page has tip text answers for itself, with its index as the cookie and its own
// rectangle as the target. Elsewhere, including over the page area where the hit is -1, the base
// decides.
BOOL STabCtrl::QueryToolTipInfo(POINT pt, SwndToolTipInfo* info) {
  const int hit = HitTest(pt);
  STabPage* page = GetPage(hit);
  if (!page || page->GetToolTipText().IsEmpty()) return SWindow::QueryToolTipInfo(pt, info);
  info->swnd = GetHandle();
  info->cookie = static_cast<DWORD>(hit);
  GetItemRect(hit, info->rcTarget);
  info->strTip = page->GetToolTipText();
  return TRUE;
}

// --- life, language, scale ----------------------------------------------

BOOL STabCtrl::RefreshTranslation() {
  for (int i = 0; i < GetItemCount(); ++i) pages_[i]->RefreshTranslation();
  // Titles are painted by this control and not by the pages, so the strip itself must be redrawn.
  InvalidateRect(TabTitleRect());
  return SWindow::RefreshTranslation();
}

void STabCtrl::UpdateScale(int scale) {
  SWindow::UpdateScale(scale);
  // Without a name the tabs still use the system skin from the constructor, and looking up an
  // empty name would replace it with null. The other three have no such default.
  if (!tabSkinName_.IsEmpty()) tabSkin_ = SkinByName(tabSkinName_, scale);
  iconSkin_ = SkinByName(iconSkinName_, scale);
  interSkin_ = SkinByName(interSkinName_, scale);
  frameSkin_ = SkinByName(frameSkinName_, scale);
}

void STabCtrl::Colorize(COLORREF color) {
  SWindow::Colorize(color);
  for (ISkinObj* skin : {tabSkin_, iconSkin_, interSkin_, frameSkin_})
    if (skin) skin->ApplyColorize(color);
}

void STabCtrl::OnDestroy() {
  if (slider_) {
    STabSlider* slider = slider_;
    // Cleared before Stop, so SliderGone no longer recognises the slider and does not show a page
    // in the middle of teardown.
    slider_ = nullptr;
    slider->Stop();
  }
  for (int i = GetItemCount() - 1; i >= 0; --i) pages_[i]->Destroy();
  // Emptied before the base teardown, so that no index can lead to a destroyed page from then on.
  pages_.RemoveAll();
  SWindow::OnDestroy();
}

}  // namespace ORIEL
