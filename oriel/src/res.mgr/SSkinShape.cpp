/*
 * Draws vector shapes (rectangle, oval or ring) described by XML, and groups that use a separate
 * skin for each state. A shape reads its kind from an attribute and the rest from child elements,
 * each kept in an optional record; a missing record means that feature isn't drawn or falls back
 * to zero. DrawCell lays down fill, gradient and stroke in that order. Dimensions stay unconverted
 * in the records and become pixels through scale_ at the time of use.
 */
#include "res.mgr/SSkinShape.h"

#include <algorithm>

#include "core/SApplication.h"
#include "strings/SStringSplit.h"
#include "res.mgr/SSkinDrawn.h"
#include "res.mgr/SSkinPool.h"

namespace ORIEL {
namespace {

SLayoutSize Dim(const SStringW& value) { return SResProviderMgr::LookupNamedDimension(value); }

// The slot takes over the new record's creation reference through Attach. A missing child element
// leaves the slot as it was, normally empty, which DrawCell and NaturalSize test for.
template <class Record>
void LoadRecord(pugi::xml_node parent, const wchar_t* name, SRefPtr<Record>& slot) {
  pugi::xml_node node = XmlChild(parent, name);
  if (!node) return;
  auto* record = new Record;
  record->LoadXmlNode(node);
  slot.Attach(record);
}

}  // namespace

HRESULT SSkinShape::SShapeSize::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"width")) width = Dim(value);
  else if (AttrNameIs(name, L"height")) height = Dim(value);
  else return SShapeRecordImpl::ApplyAttribute(name, value, loading);
  return FinishAttribute(name, value, loading, S_FALSE);
}

HRESULT SSkinShape::SCornerSize::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = S_FALSE;
  if (AttrNameIs(name, L"radiusX")) {
    radiusX = Dim(value);
  } else if (AttrNameIs(name, L"radiusY")) {
    radiusY = Dim(value);
  } else if (AttrNameIs(name, L"radius")) {
    SStringWArray parts;
    SplitByChar(value, L',', parts);
    // One value sets both radii, two set x and then y. Any other count is rejected with the radii
    // unchanged.
    if (parts.GetCount() == 1) {
      radiusX = radiusY = Dim(parts[0]);
    } else if (parts.GetCount() == 2) {
      radiusX = Dim(parts[0]);
      radiusY = Dim(parts[1]);
    } else {
      hr = E_INVALIDARG;
    }
  } else {
    return SShapeRecordImpl::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, hr);
}

HRESULT SSkinShape::SStroke::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = S_FALSE;
  if (AttrNameIs(name, L"width")) {
    width = Dim(value);
  } else if (AttrNameIs(name, L"color")) {
    hr = ReadSkinColor(value, color);
  } else if (AttrNameIs(name, L"style")) {
    static const struct {
      const wchar_t* name;
      int style;
    } kStyles[] = {{L"solid", 0}, {L"dash", 1}, {L"dashDot", 3}, {L"dashDotDot", 4}};
    hr = E_FAIL;
    for (const auto& s : kStyles) {
      if (value == s.name) {
        style = s.style;
        hr = S_FALSE;
      }
    }
  } else {
    return SShapeRecordImpl::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, hr);
}

HRESULT SSkinShape::SGradient::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = S_FALSE;
  if (AttrNameIs(name, L"type")) {
    static const wchar_t* const kTypes[] = {L"linear", L"radial", L"sweep"};
    // type stores the position in kTypes and goes to DrawGradient as it is, so the order of the
    // names matters.
    hr = E_FAIL;
    for (int i = 0; i < 3; ++i) {
      if (value == kTypes[i]) {
        type = i;
        hr = S_FALSE;
      }
    }
  } else if (AttrNameIs(name, L"angle")) {
    ParseAttrFloat(value, angle);
  } else if (AttrNameIs(name, L"centerX")) {
    ParseAttrFloat(value, centerX);
  } else if (AttrNameIs(name, L"centerY")) {
    ParseAttrFloat(value, centerY);
  } else if (AttrNameIs(name, L"startColor")) {
    hr = ReadSkinColor(value, start);
  } else if (AttrNameIs(name, L"centerColor")) {
    hr = ReadSkinColor(value, center);
  } else if (AttrNameIs(name, L"endColor")) {
    hr = ReadSkinColor(value, end);
  } else if (AttrNameIs(name, L"radius")) {
    radius = Dim(value);
  } else {
    return SShapeRecordImpl::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, hr);
}

HRESULT SSkinShape::SShapeRing::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (AttrNameIs(name, L"startAngle")) ParseAttrFloat(value, startAngle);
  else if (AttrNameIs(name, L"sweepAngle")) ParseAttrFloat(value, sweepAngle);
  else return SShapeRecordImpl::ApplyAttribute(name, value, loading);
  return FinishAttribute(name, value, loading, S_FALSE);
}

HRESULT SSkinShape::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (!AttrNameIs(name, L"shape")) return SSkinObjBase::ApplyAttribute(name, value, loading);
  static const wchar_t* const kKinds[] = {L"rectangle", L"oval", L"ring"};
  HRESULT hr = E_FAIL;
  for (int i = 0; i < 3; ++i) {
    if (value == kKinds[i]) {
      // The position in kKinds is compared with kRectangle and kOval when drawing, so the two
      // orders must agree.
      kind_ = i;
      hr = S_FALSE;
    }
  }
  return FinishAttribute(name, value, loading, hr);
}

// Handles the child elements, which ApplyAttribute doesn't see. The solid element needs no record,
// since its colour goes straight into fill_; without a colour, fill_ keeps its value.
void SSkinShape::OnXmlLoaded(pugi::xml_node element) {
  if (pugi::xml_node solid = XmlChild(element, L"solid")) ReadSkinColor(XmlValue(XmlAttr(solid, L"color")), fill_);
  LoadRecord(element, L"size", size_);
  LoadRecord(element, L"corners", corners_);
  LoadRecord(element, L"stroke", stroke_);
  LoadRecord(element, L"gradient", gradient_);
  LoadRecord(element, L"ring", ring_);
}

// Without a size element the shape has no size of its own and reports 0 x 0.
SIZE SSkinShape::NaturalSize() const {
  if (!size_) return SIZE{0, 0};
  return SIZE{size_->width.ToPixels(scale_), size_->height.ToPixels(scale_)};
}

void SSkinShape::DrawCell(IRenderTarget* rt, const RECT& rc, int, BYTE alpha) {
  const int rx = corners_ ? corners_->radiusX.ToPixels(scale_) : 0;
  const int ry = corners_ ? corners_->radiusY.ToPixels(scale_) : 0;
  // The fill covers rectangles and ovals; a ring has no fill and shows through its gradient or
  // stroke.
  if (fill_ != kRenderNoColor) {
    if (kind_ == kRectangle) {
      if (corners_) rt->FillSolidRoundRect(&rc, POINT{rx, ry}, fill_);
      else rt->FillSolidRect(&rc, fill_);
    } else if (kind_ == kOval) {
      IBrush* brush = nullptr;
      if (SUCCEEDED(rt->CreateSolidColorBrush(fill_, &brush)) && brush) {
        IRenderObj* old = nullptr;
        rt->SelectObject(brush, &old);
        rt->FillEllipse(&rc);
        // The old brush goes back before the new one is released, as in DrawOutline.
        rt->SelectObject(old, nullptr);
        brush->Release();
      }
    }
  }
  if (gradient_) {
    bool clipped = false;
    IPath* path = nullptr;
    if (rt->GetRenderFactory()->CreatePath(&path) && path) {
      if (kind_ == kRectangle && corners_) path->AddRoundRect(&rc, static_cast<float>(rx), static_cast<float>(ry), 5);
      else if (kind_ == kOval) path->AddOval(&rc, 5);
      // A path is added for ovals and for rectangles with corners. For the other kinds it stays
      // empty and no clip is pushed, so the gradient covers the full rect. clipped records the
      // outcome, so that PopClip matches a real push.
      if (!path->IsEmpty()) clipped = SUCCEEDED(rt->PushClipPath(path, kCombineAnd));
      path->Release();
    }
    const SGradient& g = *gradient_;
    rt->DrawGradient(&rc, g.type, g.start, g.center, g.end, g.angle, g.centerX, g.centerY, g.radius.ToPixels(scale_),
                     alpha);
    if (clipped) rt->PopClip();
  }
  if (stroke_) {
    const int w = stroke_->width.ToPixels(scale_);
    IPen* pen = nullptr;
    if (FAILED(rt->CreatePen(stroke_->style, stroke_->color, w, &pen)) || !pen) return;
    IRenderObj* old = nullptr;
    rt->SelectObject(pen, &old);
    RECT r = rc;
    // A pen draws centred on its line, so the rect shrinks by half the width to keep the stroke
    // inside rc: a width of 4 moves each edge in by 2, a width of 1 by 0.
    InflateRect(&r, -(w / 2), -(w / 2));
    if (kind_ == kRectangle) {
      if (corners_) rt->DrawRoundRect(&r, POINT{rx, ry});
      else rt->DrawRectangle(&r);
    } else if (kind_ == kOval) {
      rt->DrawEllipse(&r);
    } else if (ring_) {
      // The arc runs in the largest centred square, so the ring stays circular. In a 100 x 60 rect
      // the side is 60 and the square starts 20 from the left.
      const int side = std::min(r.right - r.left, r.bottom - r.top);
      RECT sq;
      sq.left = r.left + (r.right - r.left - side) / 2;
      sq.top = r.top + (r.bottom - r.top - side) / 2;
      sq.right = sq.left + side;
      sq.bottom = sq.top + side;
      rt->DrawArc(&sq, ring_->startAngle, ring_->sweepAngle, FALSE);
    }
    rt->SelectObject(old, nullptr);
    pen->Release();
  }
}

// The records are shared, not scaled. Their dimensions are converted with scale_, which the base
// sets to the new scale, so the same record yields larger pixels in the copy. Changing a record
// after this would affect both skins.
void SSkinShape::CopyToScaled(ISkinObj* copyObj, int scale) {
  SSkinObjBase::CopyToScaled(copyObj, scale);
  auto* copy = dynamic_cast<SSkinShape*>(copyObj);
  if (!copy) return;
  copy->kind_ = kind_;
  copy->fill_ = fill_;
  copy->size_ = size_;
  copy->corners_ = corners_;
  copy->stroke_ = stroke_;
  copy->gradient_ = gradient_;
  copy->ring_ = ring_;
}

// ---- SSKinGroup

HRESULT SSKinGroup::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  static const wchar_t* const kStates[4] = {L"normal", L"hover", L"pushDown", L"disable"};
  for (int i = 0; i < 4; ++i) {
    if (!AttrNameIs(name, kStates[i])) continue;
    SSkinPoolMgr* pools = SSkinPoolMgr::getSingletonPtr();
    // The skin is looked up now, at the group's current scale_, so the named skin must already be
    // in a pool, and a scale attribute takes effect here just if it was applied earlier. A name
    // that isn't found leaves the state empty.
    states_[i] = pools ? pools->GetSkin(value, scale_) : nullptr;
    return FinishAttribute(name, value, loading, S_FALSE);
  }
  return SSkinObjBase::ApplyAttribute(name, value, loading);
}

// The first state that has a skin speaks for the group, so the skins are expected to share one
// size.
SIZE SSKinGroup::NaturalSize() const {
  for (const auto& s : states_) {
    if (s) return s->NaturalSize();
  }
  return SIZE{0, 0};
}

void SSKinGroup::DrawCell(IRenderTarget* rt, const RECT& rc, int state, BYTE alpha) {
  if (state < 0 || state > 3 || !states_[state]) return;
  // The state has already chosen the skin, so its cell 0 is drawn. An empty state draws nothing
  // and doesn't fall back to normal.
  states_[state]->DrawByIndexAlpha(rt, &rc, 0, alpha);
}

void SSKinGroup::CopyToScaled(ISkinObj* copyObj, int scale) {
  SSkinObjBase::CopyToScaled(copyObj, scale);
  auto* copy = dynamic_cast<SSKinGroup*>(copyObj);
  if (!copy) return;
  for (int i = 0; i < 4; ++i) {
    // Scale returns a new reference, which Attach takes over. These copies belong to the group and
    // aren't put in a pool.
    if (states_[i]) copy->states_[i].Attach(states_[i]->Scale(scale));
  }
}

}  // namespace ORIEL
