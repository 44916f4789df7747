// Building a window tree from XML, and finding windows in it.
#include <cwctype>

#include "core/SApplication.h"
#include "core/SLog.h"
#include "strings/SStringSplit.h"
#include "core/SWindowFinder.h"
#include "core/SWnd.h"
#include "res.mgr/STemplatePool.h"

namespace ORIEL {

namespace {

// Strips blanks, tabs and line breaks at both ends only; text made of nothing else becomes empty,
// which callers treat as no text.
SStringW TrimBlanks(const SStringW& text) {
  const wchar_t* s = text.c_str();
  int begin = 0, end = text.GetLength();
  auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
  while (begin < end && blank(s[begin])) ++begin;
  while (end > begin && blank(s[end - 1])) --end;
  return text.Mid(begin, end - begin);
}

// Copies every attribute of `from` (but `skip`) onto `to`, replacing a value
// of the same name.
void CopyAttributes(pugi::xml_node from, pugi::xml_node to, const char* skip) {
  for (pugi::xml_attribute a = from.first_attribute(); a; a = a.next_attribute()) {
    if (skip && XmlNameIs(a.name(), XmlText(skip).c_str())) continue;
    pugi::xml_attribute existing = to.attribute(a.name());
    if (!existing) existing = to.append_attribute(a.name());
    existing.set_value(a.value());
  }
}

// A value goes into XML text as data, never as markup.
SStringW XmlEscape(const SStringW& value) {
  SStringW out;
  for (int i = 0; i < value.GetLength(); ++i) {
    // One pass over the source, so an ampersand that was just written is not escaped again: a<b&c
    // becomes a&lt;b&amp;c.
    switch (const wchar_t c = value[i]) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += L"&quot;"; break;
      case L'\'': out += L"&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

bool ParseWide(SXmlDoc& doc, const SStringW& text) {
  const SStringA utf8 = XmlUtf8(text);
  // The length passed is that of the UTF-8 bytes, which can exceed the count of wide characters.
  return doc.LoadBuffer(utf8.c_str(), utf8.GetLength());
}

}  // namespace

BOOL SWindow::LoadXmlNode(pugi::xml_node element) {
  if (element) {
    // Parameters from before would otherwise show through wherever the element leaves them out.
    // The layout is then applied ahead of the rest, so that layout attributes reach the right
    // object, and the class ahead of the plain attributes, so that a value on the element
    // overrides the style's.
    param_->Clear();
    pugi::xml_attribute layoutAttr = XmlAttr(element, L"layout");
    pugi::xml_attribute classAttr = XmlAttr(element, L"class");
    if (layoutAttr) {
      XmlSetMark(element, layoutAttr, 1);
      ApplyAttribute(SStringW(L"layout"), XmlValue(layoutAttr), TRUE);
    }
    if (classAttr) {
      XmlSetMark(element, classAttr, 1);
      ApplyAttribute(SStringW(L"class"), XmlValue(classAttr), TRUE);
    }
    LoadXmlAttributes(this, element);
    if (layoutAttr) XmlSetMark(element, layoutAttr, 0);
    if (classAttr) XmlSetMark(element, classAttr, 0);

    SStringW text = TrimBlanks(XmlText(element.text().get()));
    if (text.IsEmpty() && text_.GetText(true).IsEmpty()) {
      for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
          text = TrimBlanks(XmlText(c.value()));
          break;
        }
      }
    }
    // Applied after the attributes, so text in the element's body replaces a text attribute.
    if (!text.IsEmpty()) text_.SetText(SResProviderMgr::LookupNamedString(text));
  }

  // A nonzero answer refuses creation. The parent then deletes this window, so no member may be
  // touched afterwards.
  if (SendSwndMessage(SWM_CREATE) != 0) {
    if (parent_) parent_->DeleteChild(this);
    return FALSE;
  }
  // Taken over before the show message and before the children are built, so a hidden or disabled
  // ancestor reaches the whole new subtree level by level.
  if (parent_) state_ |= parent_->state_ & (WndState_Invisible | WndState_Disable);
  SendSwndMessage(SWM_SHOWWINDOW, !(state_ & WndState_Invisible), 1);
  // A null element has no children, so a window can be created this way without XML.
  CreateChildren(element);
  MarkRelayoutSelf();
  return TRUE;
}

SWindow* SWindow::CreateChildFromElement(pugi::xml_node element) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return nullptr;
  IObject* made = app->NewWindowByClass(XmlName(element).c_str());
  SWindow* child = dynamic_cast<SWindow*>(made);
  // The class name may produce an object that is no window; it is released and the element
  // skipped.
  if (!child) {
    if (made) made->Release();
    return nullptr;
  }
  // Attached before loading, because LoadXmlNode reads the parent's state and attributes ask the
  // container for scale and script.
  AttachChild(child);
  child->LoadXmlNode(element);
  return child;
}

BOOL SWindow::CreateChildren(pugi::xml_node element) {
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const bool include = XmlNameIs(c.name(), L"include");
    // A mark makes the loop pass over an element, but an include is expanded even when marked.
    if (!include && XmlMark(c)) continue;
    if (include) CreateFromInclude(c);
    else if (strncmp(c.name(), "t:", 2) == 0) CreateFromTemplate(c);
    else CreateChildFromElement(c);
  }
  return TRUE;
}

void SWindow::CreateFromInclude(pugi::xml_node include) {
  SArray<SStringW> parts;
  const int n = SplitByChar(XmlValue(XmlAttr(include, L"src")), L':', parts);
  // "LAYOUT:page" and plain "page" name the same resource. With two or more colons the name stays
  // empty and nothing is created.
  const SStringW type = n == 2 ? parts[0] : SStringW(L"LAYOUT");
  const SStringW name = n == 2 ? parts[1] : (n == 1 ? parts[0] : SStringW());
  SApplication* app = SApplication::getSingletonPtr();
  SXmlDoc doc;
  if (!app || name.IsEmpty() || !app->LoadXmlDocByType(doc, name, type)) return;
  // Comments or a declaration may come before the root element.
  pugi::xml_node root = doc.first_child();
  while (root && root.type() != pugi::node_element) root = root.next_sibling();
  if (!root) return;
  // A root that is itself an include serves as a bare wrapper: its children become children of
  // this window, and the attributes of the outer include are not used.
  if (XmlNameIs(root.name(), L"include")) {
    CreateChildren(root);
    return;
  }
  // Attributes on the include override those of the root it brings in. The document is local, so
  // the change lasts for this one use.
  CopyAttributes(include, root, "src");
  CreateChildFromElement(root);
  // Only the first root is built; further ones are reported once and ignored.
  for (pugi::xml_node s = root.next_sibling(); s; s = s.next_sibling()) {
    if (s.type() != pugi::node_element) continue;
    SLOGW(SLOG_LEVEL_WARN, "ORIEL::SWindow::CreateChildren", L"warning! multi root include layout is not supported!");
    break;
  }
}

void SWindow::CreateFromTemplate(pugi::xml_node instance) {
  STemplatePoolMgr* pools = STemplatePoolMgr::getSingletonPtr();
  if (!pools) return;
  // Skips the "t:" prefix, which CreateChildren has already checked.
  SStringW text = pools->FindTemplate(XmlText(instance.name() + 2));
  if (text.IsEmpty()) return;
  if (pugi::xml_node data = XmlChild(instance, L"data")) {
    for (pugi::xml_attribute a = data.first_attribute(); a; a = a.next_attribute()) {
      // Fills the placeholders before parsing: data with title="A&amp;B" turns {{title}} into
      // A&amp;B, which the parser reads back as A&B. A placeholder without a matching attribute
      // stays in the text.
      const SStringW pattern = SStringW(L"{{") + XmlText(a.name()) + L"}}";
      text.Replace(pattern.c_str(), XmlEscape(XmlValue(a)).c_str());
    }
  }
  SXmlDoc doc;
  if (!ParseWide(doc, text)) return;
  pugi::xml_node root = doc.first_child();
  while (root && root.type() != pugi::node_element) root = root.next_sibling();
  if (!root) return;
  // The instance's attributes override those of the template's root. Its child elements are not
  // carried over; data has served its purpose by now.
  CopyAttributes(instance, root, nullptr);
  CreateChildFromElement(root);
}

SWindow* SWindow::CreateChildrenFromString(const SStringW& xml) {
  SXmlDoc doc;
  if (!ParseWide(doc, xml)) return nullptr;
  // The document node stands in for an element, so its top-level elements become children here.
  // With several of them the last is the one returned.
  CreateChildren(doc);
  return lastChild_;
}

// --- search -------------------------------------------------------------

bool SWindow::IsDescendantWithin(const SWindow* descendant, int depth) const {
  // Climbs from the descendant, counting levels: a grandchild is at level 2, so depth 1 rejects
  // it. A negative depth sets no limit, and a window is not its own descendant.
  int level = 0;
  for (const SWindow* w = descendant ? descendant->parent_ : nullptr; w; w = w->parent_) {
    ++level;
    if (depth >= 0 && level > depth) return false;
    if (w == this) return true;
  }
  return false;
}

SWindow* SWindow::SearchById(int id, int depth) {
  // Direct children are checked before going deeper, so a near window wins over one further down
  // in an earlier sibling. Depth must not be 0 here: the step below would turn it into -1, which
  // is unlimited. The Find methods rule that out.
  for (SWindow* c = firstChild_; c; c = c->nextSibling_)
    if (c->GetId() == id) return c;
  if (depth == 1) return nullptr;
  // From here on each child's subtree is searched in full before the next one's.
  for (SWindow* c = firstChild_; c; c = c->nextSibling_)
    if (SWindow* hit = c->SearchById(id, depth < 0 ? depth : depth - 1)) return hit;
  return nullptr;
}

SWindow* SWindow::SearchByName(const SStringW& name, int depth) {
  // The same order and the same rule on depth as in SearchById.
  for (SWindow* c = firstChild_; c; c = c->nextSibling_)
    if (c->GetName() == name) return c;
  if (depth == 1) return nullptr;
  for (SWindow* c = firstChild_; c; c = c->nextSibling_)
    if (SWindow* hit = c->SearchByName(name, depth < 0 ? depth : depth - 1)) return hit;
  return nullptr;
}

// A cached hit is used only while it is still a descendant within the
// depth with that id: a window that was moved or renumbered since is
// searched for again.
SWindow* SWindow::FindDescendantById(int id, int depth) {
  // Id 0 stands for no id, so it never matches a window.
  if (id == 0 || depth == 0) return nullptr;
  SWindowFinder* finder = SWindowFinder::getSingletonPtr();
  if (finder) {
    SWindow* cached = finder->FindChildById(handle_, id, depth);
    if (cached && cached->GetId() == id && IsDescendantWithin(cached, depth)) return cached;
  }
  SWindow* hit = SearchById(id, depth);
  // Only hits are remembered; a failed search walks the tree again next time, and so finds a
  // window added since. Depth is part of the key, so each depth has its own entry.
  if (hit && finder) finder->CacheResultForID(handle_, id, depth, hit->handle_);
  return hit;
}

SWindow* SWindow::FindDescendantByName(const SStringW& name, int depth) {
  // Unnamed windows share the empty name, so it cannot identify one.
  if (name.IsEmpty() || depth == 0) return nullptr;
  SWindowFinder* finder = SWindowFinder::getSingletonPtr();
  if (finder) {
    SWindow* cached = finder->FindChildByName(handle_, name, depth);
    if (cached && cached->GetName() == name && IsDescendantWithin(cached, depth)) return cached;
  }
  SWindow* hit = SearchByName(name, depth);
  if (hit && finder) finder->CacheResultForName(handle_, name, depth, hit->handle_);
  return hit;
}

IObject* SWindow::CheckClass(SWindow* found, LPCWSTR cls, const SStringW& name, int id, int depth) {
  // Hands back the found window only if it is of the wanted class, so the caller can cast it. Null
  // and a wrong class end in the same warning, and an empty name selects the wording for ids.
  if (found && found->IsClass(cls)) return found;
  if (name.IsEmpty())
    SLOGW(SLOG_LEVEL_WARN, "ORIEL::SWindow::FindChildByID2",
          L"FindChildByID2 Failed, no window of class [%s] with id of [%d] was found within [%d] levels", cls, id,
          depth);
  else
    SLOGW(SLOG_LEVEL_WARN, "ORIEL::SWindow::FindChildByName2",
          L"FindChildByName2 Failed, no window of class [%s] with name of [%s] was found within [%d] levels", cls,
          name.c_str(), depth);
  return nullptr;
}

}  // namespace ORIEL
