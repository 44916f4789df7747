/*
 * Draws skins from one bitmap holding a strip of equal cells, one per state. The list class loads
 * the strip, works out cell rectangles and draws a cell stretched, tiled or at its own size; the
 * derived classes centre the cell or draw it as a nine-patch with fixed margins. Three bitmaps
 * work together: image_ is what gets drawn, source_ is handed to ScaleCells when a scaled copy is
 * made, and colorizeBackup_ holds the untinted pixels while a tint is active. A new image
 * therefore has to go through ReplaceImage or SetImage, which keep image_ and source_ in step.
 */
#include "res.mgr/SSkinImgList.h"

#include <cstring>
#include <vector>

#include "core/SApplication.h"
#include "strings/SStringSplit.h"
#include "res.mgr/SBitmapTint.h"
#include "res.mgr/SkinBitmaps.h"

namespace ORIEL {

// ---- SSkinImgList

HRESULT SSkinImgList::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = S_FALSE;
  if (AttrNameIs(name, L"src")) {
    hr = SetImageById(value);
  } else if (AttrNameIs(name, L"states")) {
    states_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"tile")) {
    tile_ = ParseAttrInt(value) != 0;
  } else if (AttrNameIs(name, L"autoFit")) {
    autoFit_ = ParseAttrInt(value) != 0;
  } else if (AttrNameIs(name, L"vertical")) {
    vertical_ = ParseAttrInt(value) != 0;
  } else if (AttrNameIs(name, L"filterLevel")) {
    static const wchar_t* const kLevels[] = {L"none", L"low", L"medium", L"high"};
    // Start from failure, so that an unknown word reports E_FAIL and leaves the previous level in
    // place. The stored level is the position in kLevels, for example 2 for medium.
    hr = E_FAIL;
    for (int i = 0; i < 4; ++i) {
      if (value == kLevels[i]) {
        filterLevel_ = i;
        hr = S_FALSE;
      }
    }
  } else if (AttrNameIs(name, L"stateMap")) {
    SStringWArray pieces;
    SplitByChar(value, L'-', pieces);
    // The map replaces any earlier one. With "0-1-1-2" the skin reports four states but needs just
    // three cells: states 1 and 2 share cell 1, and state 3 shows cell 2.
    stateMap_.RemoveAll();
    for (int i = 0; i < pieces.GetCount(); ++i) stateMap_.Add(static_cast<int>(wcstol(pieces[i], nullptr, 10)));
  } else {
    return SSkinObjBase::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, hr);
}

// Keeps a separate clone in source_, so that tinting image_ in place leaves the source pixels
// alone. Attach takes over the reference that Clone returned. If cloning fails, both fields refer
// to the same bitmap.
void SSkinImgList::ReplaceImage(IBitmap* image) {
  image_ = image;
  IBitmap* clone = nullptr;
  if (image && SUCCEEDED(image->Clone(&clone))) source_.Attach(clone);
  else source_ = image;
}

// Unlike ReplaceImage this makes no clone: image_ and source_ are the same bitmap, so a tint
// applied to one shows in the other.
void SSkinImgList::SetImage(IBitmap* image) {
  image_ = image;
  source_ = image;
}

HRESULT SSkinImgList::SetImageById(const SStringW& id) {
  SApplication* app = SApplication::getSingletonPtr();
  IBitmap* bmp = app ? app->LoadImageById(id) : nullptr;
  if (!bmp) return E_FAIL;
  ReplaceImage(bmp);
  // Drops the reference that came with the loaded bitmap; the skin's own fields keep it alive from
  // here.
  bmp->Release();
  return S_FALSE;
}

// The size of one cell, not of the strip. The division drops any remainder, so an 82 pixel wide
// strip with 4 states has cells of 20 and its last 2 pixels go unused. The states_ test also
// guards against dividing by zero.
SIZE SSkinImgList::NaturalSize() const {
  if (!image_ || states_ <= 0) return SIZE{0, 0};
  SIZE sz{static_cast<LONG>(image_->Width()), static_cast<LONG>(image_->Height())};
  if (vertical_) sz.cy /= states_;
  else sz.cx /= states_;
  return sz;
}

int SSkinImgList::StateCount() const { return stateMap_.IsEmpty() ? states_ : stateMap_.GetCount(); }

// Without autoFit the mode is EM_NULL and the tile setting has no effect.
UINT SSkinImgList::GetExpandMode() const {
  const UINT mode = autoFit_ ? (tile_ ? EM_TILE : EM_STRETCH) : EM_NULL;
  return MakeExpandMode(mode, static_cast<UINT>(filterLevel_));
}

// Steps along the strip by whole cells: in an 80 x 20 horizontal strip of 4 states, index 2 gives
// left 40 and right 60. The index isn't checked against the number of states, so callers must pass
// one that exists.
RECT SSkinImgList::CellRect(int index) const {
  const SIZE cell = NaturalSize();
  RECT rc{0, 0, cell.cx, cell.cy};
  if (vertical_) OffsetRect(&rc, 0, index * cell.cy);
  else OffsetRect(&rc, index * cell.cx, 0);
  return rc;
}

void SSkinImgList::DrawCell(IRenderTarget* rt, const RECT& rc, int index, BYTE alpha) {
  if (!image_) return;
  // Indexes beyond the map, or any index when the map is empty, are used as cell numbers directly.
  if (index >= 0 && index < stateMap_.GetCount()) index = stateMap_[index];
  const RECT src = CellRect(index);
  rt->DrawBitmapEx(&rc, image_, &src, GetExpandMode(), alpha);
}

// Settings are copied even when there is no image, so the copy still behaves alike once it gets
// one. A copyObj of another class receives just the base fields.
void SSkinImgList::CopyToScaled(ISkinObj* copyObj, int scale) {
  SSkinObjBase::CopyToScaled(copyObj, scale);
  auto* copy = dynamic_cast<SSkinImgList*>(copyObj);
  if (!copy) return;
  copy->states_ = states_;
  copy->tile_ = tile_;
  copy->vertical_ = vertical_;
  copy->filterLevel_ = filterLevel_;
  copy->autoFit_ = autoFit_;
  copy->stateMap_ = stateMap_;
  if (!image_ || states_ <= 0) return;
  const SIZE cell = NaturalSize();
  const SIZE newCell{MulDivRound(cell.cx, scale, 100), MulDivRound(cell.cy, scale, 100)};
  // Scale the cell first, then multiply, so the strip still divides evenly. Three cells of 5
  // pixels at 125% become 6 each and a strip of 18; scaling the strip of 15 directly would give
  // 19, which doesn't divide by 3.
  const SIZE newSize{vertical_ ? newCell.cx : newCell.cx * states_, vertical_ ? newCell.cy * states_ : newCell.cy};
  // A tinted skin hands on its untinted pixels at the new size as well, so that the copy can
  // change or drop the tint later. The base has already copied colorize_.
  if (colorizeBackup_) {
    IBitmap* scaled = nullptr;
    if (SUCCEEDED(colorizeBackup_->Scale(&scaled, newSize.cx, newSize.cy, kFilterHigh)))
      copy->colorizeBackup_.Attach(scaled);
  }
  IBitmap* scaled = ScaleCells(image_, source_ ? source_.get() : image_.get(), states_, vertical_, newCell);
  if (!scaled) return;
  // Attach takes over the creation reference, while the plain assignment on the next line makes
  // source_ a second holder of the same bitmap.
  copy->image_.Attach(scaled);
  copy->source_ = scaled;
}

// Tints image_ in place. The first tint clones the untinted pixels; later ones put them back
// before tinting, so going from red to blue gives blue and not a mix. Colour 0 restores the pixels
// and drops the backup.
void SSkinImgList::ApplyColorize(COLORREF color) {
  if (!enableColorize_ || color == colorize_) return;
  colorize_ = color;
  if (!image_) return;
  if (colorizeBackup_) {
    CopyPixels(colorizeBackup_, image_);
  } else {
    IBitmap* clone = nullptr;
    if (FAILED(image_->Clone(&clone)) || !clone) return;
    colorizeBackup_.Attach(clone);
  }
  if (color != 0) SBitmapTint::ColorizeBitmap(image_, color);
  else colorizeBackup_.reset();
}

// ---- SSkinImgCenter

void SSkinImgCenter::DrawCell(IRenderTarget* rt, const RECT& rc, int index, BYTE alpha) {
  if (!image_) return;
  const SIZE cell = NaturalSize();
  RECT dst;
  // Half the spare room goes on each side: a 40 wide cell in a 100 wide rect starts 30 in. A cell
  // larger than the rect gives a negative offset and sticks out on both sides.
  dst.left = rc.left + (rc.right - rc.left - cell.cx) / 2;
  dst.top = rc.top + (rc.bottom - rc.top - cell.cy) / 2;
  dst.right = dst.left + cell.cx;
  dst.bottom = dst.top + cell.cy;
  const RECT src = CellRect(index);
  rt->DrawBitmapEx(&dst, image_, &src, GetExpandMode(), alpha);
}

// ---- SSkinImgFrame

HRESULT SSkinImgFrame::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = S_FALSE;
  if (AttrNameIs(name, L"margin")) {
    SStringWArray parts;
    SplitByChar(value, L',', parts);
    LONG* fields[] = {&margin_.left, &margin_.top, &margin_.right, &margin_.bottom};
    // Values go to left, top, right and bottom in that order. A shorter list leaves the remaining
    // margins as they were, and entries after the fourth are ignored.
    for (int i = 0; i < parts.GetCount() && i < 4; ++i) *fields[i] = ParseAttrInt(parts[i]);
  } else if (AttrNameIs(name, L"left")) {
    margin_.left = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"top")) {
    margin_.top = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"right")) {
    margin_.right = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"bottom")) {
    margin_.bottom = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"margin-x")) {
    margin_.left = margin_.right = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"margin-y")) {
    margin_.top = margin_.bottom = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"margin2")) {
    SStringWArray parts;
    SplitByChar(value, L',', parts);
    // Unlike margin, this form insists on four entries and changes nothing otherwise. Entries may
    // carry units or names; they are turned into pixels at scale 100, and CopyToScaled scales the
    // result.
    if (parts.GetCount() != 4) {
      hr = E_INVALIDARG;
    } else {
      margin_.left = SResProviderMgr::LookupNamedDimension(parts[0]).ToPixels(100);
      margin_.top = SResProviderMgr::LookupNamedDimension(parts[1]).ToPixels(100);
      margin_.right = SResProviderMgr::LookupNamedDimension(parts[2]).ToPixels(100);
      margin_.bottom = SResProviderMgr::LookupNamedDimension(parts[3]).ToPixels(100);
    }
  } else {
    return SSkinImgList::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, hr);
}

// autoFit isn't consulted: a frame has to fill its target, so it either tiles or stretches.
UINT SSkinImgFrame::GetExpandMode() const {
  return MakeExpandMode(tile_ ? EM_TILE : EM_STRETCH, static_cast<UINT>(filterLevel_));
}

void SSkinImgFrame::DrawCell(IRenderTarget* rt, const RECT& rc, int index, BYTE alpha) {
  if (!image_) return;
  const RECT src = CellRect(index);
  rt->DrawBitmap9Patch(&rc, image_, &src, &margin_, GetExpandMode(), alpha);
}

void SSkinImgFrame::CopyToScaled(ISkinObj* copyObj, int scale) {
  SSkinImgList::CopyToScaled(copyObj, scale);
  if (auto* copy = dynamic_cast<SSkinImgFrame*>(copyObj)) {
    // Margins are measured in image pixels, so they must grow with the cells; at 200% a margin of
    // 4 becomes 8.
    copy->margin_ = RECT{MulDivRound(margin_.left, scale, 100), MulDivRound(margin_.top, scale, 100),
                         MulDivRound(margin_.right, scale, 100), MulDivRound(margin_.bottom, scale, 100)};
  }
}

// ---- SSkinImgFrame2

HRESULT SSkinImgFrame2::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  // src is caught here because the bitmap carries a one-pixel marker border, which must be read
  // and cut off before the image is used.
  if (!AttrNameIs(name, L"src")) return SSkinImgFrame::ApplyAttribute(name, value, loading);
  SApplication* app = SApplication::getSingletonPtr();
  IBitmap* bmp = app ? app->LoadImageById(value) : nullptr;
  HRESULT hr = E_FAIL;
  if (bmp) {
    hr = SetNinePatch(bmp);
    bmp->Release();
  }
  return FinishAttribute(name, value, loading, hr);
}

// Turns marker pixels in the outer border into margins, then keeps the inside as the image. A
// pixel counts as marked when its alpha byte isn't 0. The top row gives left and right, the left
// column gives top and bottom. The fields are changed last, so a failure leaves the old image and
// margins intact.
HRESULT SSkinImgFrame2::SetNinePatch(IBitmap* bmp) {
  const int w = static_cast<int>(bmp->Width()), h = static_cast<int>(bmp->Height());
  if (w < 2 || h < 2) return E_INVALIDARG;
  const auto* px = static_cast<const uint32_t*>(bmp->GetPixelBits());
  if (!px) return E_FAIL;
  auto marked = [&](int x, int y) { return (px[static_cast<size_t>(y) * w + x] >> 24) != 0; };
  const int cw = w - 2, ch = h - 2;
  // The first run of marked pixels after the corner, along the top row and the left column.
  auto run = [&](bool horizontal, int length, LONG& before, LONG& after) {
    int start = -1, end = -1;
    for (int i = 1; i <= length; ++i) {
      const bool m = horizontal ? marked(i, 0) : marked(0, i);
      if (m && start < 0) start = i;
      if (start >= 0) {
        if (!m) break;
        end = i;
      }
    }
    if (start < 0) {
      before = length;
      after = 0;
    } else {
      // The marked run is the part that stretches. With 10 content pixels and marks at 4 to 7,
      // before is 4 - 1 = 3 and after is 10 - 7 = 3. Without marks the whole length counts as
      // before, and nothing is left to stretch.
      before = start - 1;
      after = length - end;
    }
  };
  RECT margin{};
  run(true, cw, margin.left, margin.right);
  run(false, ch, margin.top, margin.bottom);
  IBitmap* content = nullptr;
  if (!bmp->GetRenderFactory()->CreateBitmap(&content) || !content) return E_OUTOFMEMORY;
  std::vector<uint32_t> pixels(static_cast<size_t>(cw) * ch);
  for (int y = 0; y < ch; ++y)
    memcpy(&pixels[static_cast<size_t>(y) * cw], px + static_cast<size_t>(y + 1) * w + 1, static_cast<size_t>(cw) * 4);
  const HRESULT hr = content->Init(cw, ch, pixels.data());
  if (FAILED(hr)) {
    content->Release();
    return hr;
  }
  margin_ = margin;
  ReplaceImage(content);
  content->Release();
  return S_FALSE;
}

}  // namespace ORIEL
