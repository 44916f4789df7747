// The framework menu's tree: the root that stacks its items and carries
// the menu's skins and sizes, the items that draw themselves from those,
// and the separators.
#include <algorithm>
#include <vector>

#include "control/SMenuEx.h"
#include "core/SApplication.h"
#include "strings/SStringSplit.h"
#include "res.mgr/SResProviderMgr.h"
#include "res.mgr/SSkinPool.h"

namespace ORIEL {
namespace {

// The menu's built-in skins, by their index among the system skins: item,
// icon (none), check, arrow, separator.
constexpr int kSysSkins[5] = {28, -1, 24, 26, 25};
// Both tables, skinNames_ and the local skin pointer arrays below share this order; a skin added
// to one must be added to the others at the same index.
constexpr const wchar_t* kSkinAttrs[5] = {L"itemSkin", L"iconSkin", L"checkSkin", L"arrowSkin", L"sepSkin"};

ISkinObj* SystemSkin(int index) {
  SSkinPoolMgr* pools = SSkinPoolMgr::getSingletonPtr();
  return pools && index >= 0 ? pools->FindSystemSkin(index, 100) : nullptr;
}

ISkinObj* SkinByName(const SStringW& name, int scale) {
  SSkinPoolMgr* pools = SSkinPoolMgr::getSingletonPtr();
  return pools && !name.IsEmpty() ? pools->GetSkin(name, scale) : nullptr;
}

SLayoutSize Size(const SStringW& value) { return SResProviderMgr::LookupNamedDimension(value); }

int Px(const SLayoutSize& s, int scale) { return s.IsValid() ? s.ToPixels(scale) : 0; }

// The icon's rectangle in an item: at (left + x, top + y), centred
// vertically when y is the special value.
RECT IconRect(const RECT& rc, const SMenuExRoot& root, SIZE size, int scale) {
  const int x = rc.left + Px(root.iconX, scale);
  // An icon 16 high in a row from 0 to 30 is centred at 7.
  const int y = root.iconY.fSize == SMenuExRoot::kIconCentred && root.iconY.unit == SLayoutSize::px
                    ? rc.top + (rc.bottom - rc.top - size.cy) / 2
                    : rc.top + root.iconY.ToPixels(scale);
  return RECT{x, y, x + size.cx, y + size.cy};
}

}  // namespace

// --- root ---------------------------------------------------------------

SMenuExRoot::SMenuExRoot(SMenuEx* host) : host_(host) {
  ISkinObj** skins[5] = {&itemSkin, &iconSkin, &checkSkin, &arrowSkin, &sepSkin};
  for (int i = 0; i < 5; ++i) *skins[i] = SystemSkin(kSysSkins[i]);
  ApplyAttribute(SStringW(L"layout"), SStringW(L"vbox"), TRUE);
}

HRESULT SMenuExRoot::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  ISkinObj** skins[5] = {&itemSkin, &iconSkin, &checkSkin, &arrowSkin, &sepSkin};
  for (int i = 0; i < 5; ++i) {
    if (AttrNameIs(name, kSkinAttrs[i])) {
      skinNames_[i] = value;
      *skins[i] = SkinByName(value, GetScale());
      return FinishAttribute(name, value, loading, S_FALSE);
    }
  }
  if (AttrNameIs(name, L"itemHeight")) itemHeight = Size(value);
  else if (AttrNameIs(name, L"iconBarWidth")) iconBarWidth = Size(value);
  else if (AttrNameIs(name, L"textOffset")) textOffset = Size(value);
  else if (AttrNameIs(name, L"minWidth")) minWidth = Size(value);
  else if (AttrNameIs(name, L"subMenuOffset")) subMenuOffset = Size(value);
  else if (AttrNameIs(name, L"contextHelpId")) contextHelpId = static_cast<DWORD>(ParseAttrInt(value));
  else if (AttrNameIs(name, L"iconPos")) {
    SArray<SStringW> parts;
    const int n = SplitByChar(value, L',', parts);
    // "8,4" gives both coordinates, "8" just x, with y set to the centring marker that IconRect
    // tests for. A wrong count is refused before either field changes.
    if (n < 1 || n > 2) return E_INVALIDARG;
    iconX = Size(parts[0]);
    iconY = n == 2 ? Size(parts[1]) : SLayoutSize(kIconCentred, SLayoutSize::px);
    return FinishAttribute(name, value, loading, S_OK);
  } else {
    return SWindow::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, S_FALSE);
}

// Gives a level made in code the look that a level loaded from XML inherits through attributes.
// The skin names go along with the pointers, or the next UpdateScale would put the built-in skins
// back.
void SMenuExRoot::CopyLook(const SMenuExRoot& o) {
  itemSkin = o.itemSkin, iconSkin = o.iconSkin, checkSkin = o.checkSkin, arrowSkin = o.arrowSkin;
  sepSkin = o.sepSkin;
  for (int i = 0; i < 5; ++i) skinNames_[i] = o.skinNames_[i];
  itemHeight = o.itemHeight, iconBarWidth = o.iconBarWidth, textOffset = o.textOffset;
  iconX = o.iconX, iconY = o.iconY, minWidth = o.minWidth, subMenuOffset = o.subMenuOffset;
  // The style's margins, which the root's size counts.
  const RECT m = const_cast<SMenuExRoot&>(o).GetStyle().GetScaledMargin();
  if (m.left || m.top || m.right || m.bottom)
    ApplyAttribute(SStringW(L"margin"), SStringW().Format(L"%dpx,%dpx,%dpx,%dpx", m.left, m.top, m.right, m.bottom),
                   FALSE);
}

// PlaceAt sends the scale before it measures, because item and level sizes depend on the natural
// sizes of these skins. Named skins are looked up by name, the rest by built-in index; an icon
// skin without a name stays as it is.
void SMenuExRoot::UpdateScale(int scale) {
  SWindow::UpdateScale(scale);
  ISkinObj** skins[5] = {&itemSkin, &iconSkin, &checkSkin, &arrowSkin, &sepSkin};
  for (int i = 0; i < 5; ++i) {
    if (!skinNames_[i].IsEmpty()) *skins[i] = SkinByName(skinNames_[i], scale);
    else if (kSysSkins[i] >= 0)
      if (SSkinPoolMgr* pools = SSkinPoolMgr::getSingletonPtr()) *skins[i] = pools->FindSystemSkin(kSysSkins[i], scale);
  }
}

BOOL SMenuExRoot::CreateChildren(pugi::xml_node element) {
  SApplication* app = SApplication::getSingletonPtr();
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    SMenuExItem* item = nullptr;
    if (XmlNameIs(c.name(), L"menuItem")) item = new SMenuExItem(host_, itemSkin);
    else if (XmlNameIs(c.name(), L"sep")) item = new SMenuExSep(host_, sepSkin);
    else continue;
    // Defaults come before the item's own XML, so the XML wins. An item with nested items builds
    // its whole sub-level during LoadXmlNode.
    if (app) app->ApplyDefaultAttributes(item);
    AttachChild(item);
    item->LoadXmlNode(c);
  }
  return TRUE;
}

SIZE SMenuExRoot::MeasureDesiredSize(int, int) {
  const int scale = GetScale();
  int width = 0, height = 0;
  for (SWindow* c = GetRelative(GSW_FIRSTCHILD); c; c = c->GetRelative(GSW_NEXTSIBLING)) {
    const SIZE s = c->MeasureDesiredSize(-1, -1);
    // A separator reports a width of 10000 so that it does not count here: items of 120 and 180
    // with a separator give 180. Its height is still added.
    if (s.cx < 2000) width = std::max<int>(width, s.cx);
    height += s.cy;
  }
  const RECT m = GetStyle().GetScaledMargin();
  width += m.left + m.right;
  height += m.top + m.bottom;
  // The minimum is applied last and wins over a smaller maximum: a maximum of 200 with a minimum
  // of 250 gives 250.
  if (GetMaxWidth().IsValid()) width = std::min(width, GetMaxWidth().ToPixels(scale));
  width = std::max(width, Px(minWidth, scale));
  return SIZE{width, height};
}

// Stacks the items over the full width between the bands. In an area from 0 to 200 with bands of
// 16, items of 30 start at 16 and must end by 184, so five fit. Without bands nothing is left out.
void SMenuExRoot::ArrangeChildren() {
  RECT area;
  GetLayoutArea(&area);
  int y = area.top + scrollBand_;
  const int bottom = area.bottom - scrollBand_;
  int index = 0;
  shownCount_ = 0;
  for (SWindow* c = GetRelative(GSW_FIRSTCHILD); c; c = c->GetRelative(GSW_NEXTSIBLING), ++index) {
    const SIZE s = c->MeasureDesiredSize(area.right - area.left, -1);
    RECT rc{area.left, y, area.right, y + s.cy};
    if (scrollBand_ > 0 && (index < firstShown_ || y + s.cy > bottom)) {
      // Out of the view: far below the level, where nothing paints or hits it.
      rc = RECT{area.left, area.bottom + 10000, area.right, area.bottom + 10000 + s.cy};
    } else {
      y += s.cy;
      if (scrollBand_ > 0) ++shownCount_;
    }
    c->RelayoutTo(&rc);
  }
}

// A band of 0 means no scrolling and resets the first index. The upper limit of firstShown is not
// applied here; ScrollTo does that before calling.
void SMenuExRoot::SetScrollView(int band, int firstShown) {
  scrollBand_ = band;
  firstShown_ = band > 0 ? std::max(0, firstShown) : 0;
  ArrangeChildren();
  Invalidate();
}

int SMenuExRoot::ItemCount() const { return static_cast<int>(const_cast<SMenuExRoot*>(this)->GetChildrenCount()); }

// Finds the smallest first index that still shows the given item, by adding heights backwards from
// it while they fit. With ten items of 30 and a room of 100, index 9 uses 30, 60, 90, and 120
// would be too much, so the answer is 7.
int SMenuExRoot::FirstShownToReveal(int index) {
  RECT area;
  GetLayoutArea(&area);
  const int room = area.bottom - area.top - 2 * scrollBand_;
  std::vector<int> heights;
  for (SWindow* c = GetRelative(GSW_FIRSTCHILD); c; c = c->GetRelative(GSW_NEXTSIBLING))
    heights.push_back(c->MeasureDesiredSize(area.right - area.left, -1).cy);
  if (heights.empty()) return 0;
  index = std::clamp(index, 0, static_cast<int>(heights.size()) - 1);
  int first = index, used = heights[static_cast<size_t>(index)];
  while (first > 0 && used + heights[static_cast<size_t>(first - 1)] <= room)
    used += heights[static_cast<size_t>(--first)];
  return first;
}

// The level's background, then, on a scrolling level, the two bands with
// an arrow each, grey where the level cannot move further.
void SMenuExRoot::OnPaint(IRenderTarget* rt) {
  SWindow::OnPaint(rt);
  if (scrollBand_ <= 0) return;
  const RECT rc = ClientRect();
  const int last = ItemCount() - 1;
  for (int up = 0; up < 2; ++up) {
    const RECT band = up ? RECT{rc.left, rc.top, rc.right, rc.top + scrollBand_}
                         : RECT{rc.left, rc.bottom - scrollBand_, rc.right, rc.bottom};
    if (itemSkin) itemSkin->DrawByIndex(rt, &band, 0);
    else rt->FillSolidRect(&band, 0xFFF7F7F7);
    // With last 9, a first index of 3 and 7 shown, 3 + 7 = 10 passes it, so the lower arrow turns
    // grey.
    const bool more = up ? firstShown_ > 0 : firstShown_ + shownCount_ <= last;
    const COLORREF colour = more ? 0xFF333333 : 0xFFB3B3B3;
    // A triangle of stacked lines, pointing the way the level moves.
    const int rows = std::max(2, scrollBand_ / 4), cx = (rc.left + rc.right) / 2;
    const int top = band.top + (scrollBand_ - rows) / 2;
    for (int r = 0; r < rows; ++r) {
      // The half width grows downwards for the upper arrow and shrinks for the lower: 0, 1, 2, 3
      // against 3, 2, 1, 0 with four rows.
      const int half = up ? r : rows - 1 - r;
      const RECT line{cx - half - 1, top + r, cx + half + 1, top + r + 1};
      rt->FillSolidRect(&line, colour);
    }
  }
}

// --- item ---------------------------------------------------------------

// The item paints its menu's item skin itself (the root may change it
// with the scale), so the window keeps no skin of its own.
SMenuExItem::SMenuExItem(SMenuEx* host, ISkinObj*) : host_(host) {
  ApplyAttribute(SStringW(L"align"), SStringW(L"left"), TRUE);
}

// The item owns its sub-level. The window is destroyed explicitly, because the object lives on
// after Release if something else holds a reference.
SMenuExItem::~SMenuExItem() {
  if (subMenu_) {
    subMenu_->DestroyHostWindow();
    subMenu_->Release();
  }
}

SMenuExRoot* SMenuExItem::Root() const { return host_ ? host_->GetRoot() : nullptr; }

HRESULT SMenuExItem::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"icon")) {
    icon_ = ParseAttrInt(value);
    return FinishAttribute(name, value, loading, S_OK);
  }
  if (AttrNameIs(name, L"check")) {
    check_ = ParseAttrInt(value);
    return FinishAttribute(name, value, loading, S_OK);
  }
  if (AttrNameIs(name, L"radio")) {
    radio_ = ParseAttrInt(value);
    return FinishAttribute(name, value, loading, S_OK);
  }
  if (AttrNameIs(name, L"hotKey")) {
    hotKey_ = value.IsEmpty() ? 0 : value[0];
    return FinishAttribute(name, value, loading, S_FALSE);
  }
  return SWindow::ApplyAttribute(name, value, loading);
}

// One nested menuItem is enough to turn the item into the parent of a sub-level, and its child
// elements then belong to that level. Without one, the base class creates the children.
BOOL SMenuExItem::CreateChildren(pugi::xml_node element) {
  bool hasItems = false;
  for (pugi::xml_node c = element.first_child(); c && !hasItems; c = c.next_sibling())
    hasItems = c.type() == pugi::node_element && XmlNameIs(c.name(), L"menuItem");
  if (!hasItems) return SWindow::CreateChildren(element);
  subMenu_ = new SMenuEx(this);
  if (!subMenu_->LoadFromNode(element, host_ ? host_->GetHwnd() : nullptr)) {
    subMenu_->Release();
    subMenu_ = nullptr;
    return FALSE;
  }
  return TRUE;
}

SMenuEx* SMenuExItem::MakeEmptySubMenu() {
  if (subMenu_) return subMenu_;
  subMenu_ = new SMenuEx(this);
  SXmlDoc doc;
  // The scratch document holds nothing but this 11-byte element, so LoadFromNode finds no outer
  // menu to inherit from; CopyLook makes up for that below.
  doc.LoadBuffer("<menuItem/>", 11);
  if (!subMenu_->LoadFromNode(doc.first_child(), host_ ? host_->GetHwnd() : nullptr)) {
    subMenu_->Release();
    subMenu_ = nullptr;
    return nullptr;
  }
  if (SMenuExRoot* mine = Root()) subMenu_->GetRoot()->CopyLook(*mine);
  return subMenu_;
}

SIZE SMenuExItem::MeasureDesiredSize(int widthHint, int heightHint) {
  if (!IsVisible()) return SIZE{0, 0};
  SMenuExRoot* root = Root();
  const int scale = GetScale();
  SIZE size{0, 0};
  ILayoutParam* param = GetLayoutParam();
  if (param->HasFixedSize(Horz)) {
    size.cx = param->GetSpecifiedSize(Horz).ToPixels(scale);
  } else {
    // The limits are large enough not to restrict the text. A text of 80 with an icon bar of 30,
    // an offset of 6 and an arrow of 16 gives 132.
    size.cx = MeasureText(0x7FFFFF, 0x7FFFFF, RECT{0, 0, 0, 0}).cx;
    if (root) size.cx += Px(root->iconBarWidth, scale) + Px(root->textOffset, scale);
    if (subMenu_ && root && root->arrowSkin) size.cx += root->arrowSkin->NaturalSize().cx;
  }
  if (param->HasFixedSize(Vert)) size.cy = param->GetSpecifiedSize(Vert).ToPixels(scale);
  else size.cy = root ? Px(root->itemHeight, scale) : 0;
  (void)widthHint;
  (void)heightHint;
  return size;
}

// Takes off the same bar, offset and arrow that MeasureDesiredSize adds; the two must change
// together or the text no longer fits.
RECT SMenuExItem::TextRectangle() const {
  RECT rc = ClientRect();
  if (SMenuExRoot* root = Root()) {
    const int scale = GetScale();
    rc.left += Px(root->iconBarWidth, scale) + Px(root->textOffset, scale);
    if (subMenu_ && root->arrowSkin) rc.right -= root->arrowSkin->NaturalSize().cx;
  }
  return rc;
}

void SMenuExItem::OnPaint(IRenderTarget* rt) {
  SMenuExRoot* root = Root();
  const RECT rc = ClientRect();
  const DWORD state = GetState();
  if (root && root->itemSkin) {
    const int frames = root->itemSkin->StateCount();
    // Disabled wins over highlighted. The checked state is the hot item set by SetHotItem, so a
    // keyboard choice looks like hover. A skin with fewer frames falls back to frame 0.
    int frame = (state & WndState_Disable)                                        ? 2
                : (state & (WndState_Check | WndState_PushDown | WndState_Hover)) ? 1
                                                                                  : 0;
    if (frame >= frames) frame = 0;
    root->itemSkin->DrawByIndex(rt, &rc, frame);
  }
  SWindow::OnPaint(rt);
  if (!root) return;
  const int scale = GetScale();
  // A check or radio mark takes the place of the icon. Frame 0 is a check mark, 1 a radio item
  // that is set, 2 one that is not.
  if ((check_ || radio_) && root->checkSkin) {
    const RECT at = IconRect(rc, *root, root->checkSkin->NaturalSize(), scale);
    root->checkSkin->DrawByIndex(rt, &at, radio_ ? (check_ ? 1 : 2) : 0);
  } else if (root->iconSkin && !(check_ || radio_)) {
    const RECT at = IconRect(rc, *root, root->iconSkin->NaturalSize(), scale);
    root->iconSkin->DrawByIndex(rt, &at, icon_);
  }
  if (subMenu_ && root->arrowSkin) {
    const SIZE a = root->arrowSkin->NaturalSize();
    const int top = rc.top + (rc.bottom - rc.top - a.cy) / 2;
    RECT at{rc.right - a.cx, top, rc.right, top + a.cy};
    root->arrowSkin->DrawByIndex(rt, &at, (state & WndState_Hover) ? 1 : 0);
  }
}

// --- separator ------------------------------------------------------------

SMenuExSep::SMenuExSep(SMenuEx* host, ISkinObj* skin) : SMenuExItem(host, skin) {
  // Never highlighted: disabled in its state and its own flags.
  SetEnabled(FALSE);
}

// The width has to exceed the 2000 limit in the root's measurement, which then ignores it;
// ArrangeChildren gives the separator the level's width. A skin without height still gives one
// pixel, and the margins add to the height.
SIZE SMenuExSep::MeasureDesiredSize(int, int) {
  if (!IsVisible()) return SIZE{0, 0};
  SMenuExRoot* root = Root();
  ILayoutParam* param = GetLayoutParam();
  int height = 0;
  if (param->HasFixedSize(Vert)) height = param->GetSpecifiedSize(Vert).ToPixels(GetScale());
  else if (root && root->sepSkin) height = std::max<int>(1, root->sepSkin->NaturalSize().cy);
  const RECT m = GetStyle().GetScaledMargin();
  return SIZE{10000, height + m.top + m.bottom};
}

// Replaces the item's painting altogether, so a separator shows no text, mark or highlight.
void SMenuExSep::OnPaint(IRenderTarget* rt) {
  SMenuExRoot* root = Root();
  const RECT rc = ClientRect();
  if (root && root->sepSkin) root->sepSkin->DrawByIndex(rt, &rc, 0);
}

}  // namespace ORIEL
