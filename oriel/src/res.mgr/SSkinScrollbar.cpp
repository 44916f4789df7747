/*
 * Draws the parts of a scrollbar from one bitmap laid out as a grid of square tiles, nine columns
 * wide. DrawCell unpacks part, state and direction from a single index, PartRectangle turns them
 * into a tile, and the thumb may get a gripper drawn on top.
 */
#include "res.mgr/SSkinScrollbar.h"

#include "res.mgr/SkinBitmaps.h"

namespace ORIEL {

HRESULT SSkinScrollbar::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"margin")) margin_ = ParseAttrInt(value);
  else if (AttrNameIs(name, L"hasGripper")) hasGripper_ = ParseAttrInt(value) != 0;
  else if (AttrNameIs(name, L"hasInactive")) hasInactive_ = ParseAttrInt(value) != 0;
  else return SSkinImgList::ApplyAttribute(name, value, loading);
  return FinishAttribute(name, value, loading, S_FALSE);
}

int SSkinScrollbar::GetIdealSize() const { return image_ ? static_cast<int>(image_->Width()) / 9 : 0; }

RECT SSkinScrollbar::PartRectangle(int part, int state, bool vertical) const {
  // Columns 0 to 3 hold the vertical parts, 4 to 7 the horizontal ones, and 8 the corner and both
  // grippers; rows are states. With 16 pixel tiles, a horizontal thumb in state 1 is column 2 + 4
  // = 6, row 1, so left is 96 and top is 16.
  const int b = NaturalSize().cx / 9;
  int col, row;
  if (part == kSbCorner) {
    col = 8;
    row = 0;
  } else if (part == kSbGripper) {
    col = 8;
    row = vertical ? 1 : 2;
  } else {
    // State 4 has its own row just when the image provides one; otherwise the normal row stands
    // in.
    if (state == 4 && !hasInactive_) state = 0;
    switch (part) {
      case kSbLineUp: col = 0; break;
      case kSbLineDown: col = 1; break;
      case kSbThumb: col = 2; break;
      default: col = 3; break;  // the rail: page up and page down
    }
    if (!vertical) col += 4;
    row = state;
  }
  return RECT{col * b, row * b, (col + 1) * b, (row + 1) * b};
}

void SSkinScrollbar::DrawCell(IRenderTarget* rt, const RECT& rc, int index, BYTE alpha) {
  if (!image_) return;
  // The low 16 bits are the part, the next 8 the state and the top 8 the direction, so 0x01020000
  // means part 0, state 2, vertical.
  const int part = index & 0xFFFF;
  const int state = (index >> 16) & 0xFF;
  const bool vertical = ((index >> 24) & 0xFF) != 0;
  const UINT mode = tile_ ? EM_TILE : EM_STRETCH;
  // Margins protect the two ends along the bar's length; across it the tile stretches or tiles
  // freely.
  const RECT margins = vertical ? RECT{0, margin_, 0, margin_} : RECT{margin_, 0, margin_, 0};
  RECT src = PartRectangle(part, state, vertical);
  rt->DrawBitmap9Patch(&rc, image_, &src, &margins, mode, alpha);
  if (part != kSbThumb || !hasGripper_) return;
  src = PartRectangle(kSbGripper, state, vertical);
  RECT grip = rc;
  if (vertical) {
    const int len = src.bottom - src.top;
    // The gripper keeps its tile length and is centred: 16 pixels on a 60 pixel thumb start 22 in.
    // Across the bar it takes the thumb's full width.
    grip.top = rc.top + (rc.bottom - rc.top - len) / 2;
    grip.bottom = grip.top + len;
  } else {
    const int len = src.right - src.left;
    grip.left = rc.left + (rc.right - rc.left - len) / 2;
    grip.right = grip.left + len;
  }
  const RECT none{0, 0, 0, 0};
  rt->DrawBitmap9Patch(&grip, image_, &src, &none, mode, alpha);
}

void SSkinScrollbar::CopyToScaled(ISkinObj* copyObj, int scale) {
  SSkinImgList::CopyToScaled(copyObj, scale);
  if (auto* copy = dynamic_cast<SSkinScrollbar*>(copyObj)) {
    copy->margin_ = MulDivRound(margin_, scale, 100);
    copy->hasGripper_ = hasGripper_;
    copy->hasInactive_ = hasInactive_;
  }
}

}  // namespace ORIEL
