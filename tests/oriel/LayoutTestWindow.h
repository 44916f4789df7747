// A small window for layout tests: it keeps a rectangle, children, a
// layout and its own layout parameter, wants a fixed content size, and
// is built from XML like a framework window (own attributes first, then
// the layout's, then the parameter's; children get their parent's kind of
// parameter before their attributes apply).
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/SObjectFactory.h"
#include "strings/SStringSplit.h"
#include "core/SXml.h"
#include "layout/ILayout.h"
#include "layout/IWindow.h"
#include "layout/OrielLayout.h"

namespace ORIEL {

// Builds a window tree from XML and runs a real layout over it without any platform window. Load
// feeds each attribute to ApplyAttribute and then builds the children. MeasureDesiredSize and
// RelayoutTo hand the work to layout_ once there are children, and the layout walks them through
// GetNextLayoutChild. The tree shares one factory and one scale through borrowed pointers, so both
// must outlive it.
class LayoutTestWindow : public SObjectImpl<TObjRefImpl<IWindow>> {
 public:
  explicit LayoutTestWindow(SObjectFactoryMgr* factory, int* scale) : factory_(factory), scale_(scale) {
    // The layout comes first because it creates the matching parameter. For a child, Load swaps
    // this parameter for one made by the parent's layout.
    layout_.Attach(new OrielLayout);
    param_.Attach(layout_->CreateLayoutParam());
  }

  // IObject
  int GetId() const override { return id_; }
  SStringW GetName() const override { return name_; }
  HRESULT ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) override {
    if (AttrNameIs(name, L"id")) return id_ = ParseAttrInt(value), S_OK;
    if (AttrNameIs(name, L"name")) return name_ = value, S_OK;
    if (AttrNameIs(name, L"float")) return float_ = ParseAttrBool(value), S_OK;
    if (AttrNameIs(name, L"visible")) return visible_ = ParseAttrBool(value), S_OK;
    if (AttrNameIs(name, L"display")) return display_ = ParseAttrBool(value), S_OK;
    if (AttrNameIs(name, L"content")) {
      SArray<SStringW> parts;
      // Empty pieces are dropped by the split, so "10," yields one piece and is refused with the
      // content size unchanged.
      if (SplitByChar(value, L',', parts) != 2) return E_FAIL;
      content_[0] = SLayoutSize::FromString(parts[0]);
      content_[1] = SLayoutSize::FromString(parts[1]);
      return S_OK;
    }
    // Attribute order matters: layout attributes written before this one went to the layout being
    // replaced, later ones reach the new one. An unknown class keeps the current layout.
    if (AttrNameIs(name, L"layout")) {
      IObject* made = factory_->CreateObject(SObjectInfo(value, kObjLayout));
      if (!made) return E_FAIL;
      layout_.Attach(static_cast<ILayout*>(made));
      return S_OK;
    }
    // A name both would accept reaches only the layout.
    const HRESULT byLayout = layout_->ApplyAttribute(name, value, loading);
    if (byLayout >= 0) return byLayout;  // a refusal passes the name on
    return param_->ApplyAttribute(name, value, loading);
  }
  using SObjectImpl<TObjRefImpl<IWindow>>::ApplyAttribute;

  // IWindow
  ILayoutParam* GetLayoutParam() const override { return param_; }
  int GetScale() const override { return *scale_; }
  void GetLayoutArea(RECT* rc) override { *rc = rect; }
  IWindow* GetNextLayoutChild(const IWindow* previous) const override {
    auto it = children_.begin();
    if (previous) {
      // A window that is not in the list gives end, so the walk stops with null instead of
      // starting over.
      it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == previous; });
      if (it != children_.end()) ++it;
    }
    // A child is skipped when it floats, or when visible and display are both false; a hidden
    // child with display still on keeps its place.
    for (; it != children_.end(); ++it)
      if (!(*it)->float_ && ((*it)->visible_ || (*it)->display_)) return it->get();
    return nullptr;
  }
  SIZE MeasureDesiredSize(int widthHint, int heightHint) override {
    ++measured;
    const int hints[2] = {widthHint, heightHint};
    // -1 marks an axis not decided yet. A match-parent axis with a negative hint stays undecided
    // and falls back to the content.
    int size[2] = {-1, -1};
    for (int axis = 0; axis < 2; ++axis) {
      const auto o = static_cast<ORIENTATION>(axis);
      if (param_->HasFixedSize(o)) size[axis] = param_->GetSpecifiedSize(o).ToPixels(*scale_);
      else if (param_->IsMatchParent(o) && hints[axis] >= 0) size[axis] = hints[axis];
    }
    // With both axes decided the children are not measured at all.
    if (size[0] >= 0 && size[1] >= 0) return SIZE{size[0], size[1]};
    SIZE content{content_[0].ToPixels(*scale_), content_[1].ToPixels(*scale_)};
    if (!children_.empty()) {
      // A decided axis becomes the children's hint. With width fixed at 100 pixels, own content 40
      // high and children 60 high, the result is 100 by 60.
      const SIZE kids = layout_->MeasureAll(this, size[0] >= 0 ? size[0] : hints[0], size[1] >= 0 ? size[1] : hints[1]);
      content.cx = std::max(content.cx, kids.cx);
      content.cy = std::max(content.cy, kids.cy);
    }
    return SIZE{size[0] >= 0 ? size[0] : content.cx, size[1] >= 0 ? size[1] : content.cy};
  }
  BOOL RelayoutTo(const RECT* rc) override {
    // The rectangle is stored and an inverted one flattened to zero size before PlaceAll, since
    // the layout can read it back through GetLayoutArea.
    rect = *rc;
    rect.right = std::max(rect.right, rect.left);
    rect.bottom = std::max(rect.bottom, rect.top);
    ++placed;
    if (!children_.empty()) layout_->PlaceAll(this);
    return TRUE;
  }

  // Attributes, then children, depth first.
  void Load(pugi::xml_node element) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
      ApplyAttribute(XmlText(a.name()), XmlText(a.value()), TRUE);
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      auto child = std::make_unique<LayoutTestWindow>(factory_, scale_);
      // This must precede the child's Load, or its attributes would land in the parameter its own
      // constructor made.
      child->param_.Attach(layout_->CreateLayoutParam());
      child->Load(c);
      children_.push_back(std::move(child));
    }
  }

  LayoutTestWindow* FindById(int id) {
    // Ids default to 0, so searching for 0 returns the first window in depth-first order that has
    // no id.
    if (id_ == id) return this;
    for (auto& c : children_)
      if (LayoutTestWindow* hit = c->FindById(id)) return hit;
    return nullptr;
  }
  void ForEach(const std::function<void(LayoutTestWindow*)>& fn) {
    fn(this);
    for (auto& c : children_) c->ForEach(fn);
  }
  void OnLastRelease() override {}  // owned by its parent's list, not by references

  RECT rect{0, 0, 0, 0};
  // Both counters count calls, including measurements that return early, so tests can see how
  // often a layout asks.
  int measured = 0;
  int placed = 0;

 private:
  SObjectFactoryMgr* factory_;
  int* scale_;
  int id_ = 0;
  SStringW name_;
  bool float_ = false, visible_ = true, display_ = true;
  SLayoutSize content_[2];
  SRefPtr<ILayout> layout_;
  SRefPtr<ILayoutParam> param_;
  // Each child is allocated separately, so pointers handed out earlier stay valid while the list
  // grows.
  std::vector<std::unique_ptr<LayoutTestWindow>> children_;
};

}  // namespace ORIEL
