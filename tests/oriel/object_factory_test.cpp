// Objects by class name: the registry's keys and class chains, the warning
// for an unknown name, replacement, per-class default attributes from a UI
// definition, and attribute loading with the applied mark.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/oriel/OrielAppTest.h"
#include "core/SObjDefAttr.h"
#include "res.mgr/SResProviderFiles.h"
#include "res.mgr/SSkinObjBase.h"
#include "res.mgr/SUiDef.h"

namespace {

// A window-type object that records the attributes it is given, in order.
class TestWnd : public SObjectImpl<TObjRefImpl<IObject>> {
 public:
  using Base = SObjectImpl<TObjRefImpl<IObject>>;
  // Both strings are stored as UTF-8, so tests can compare them with plain literals. The order of
  // calls is kept, and the loading flag is that of the latest call.
  HRESULT ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) override {
    applied.emplace_back(XmlUtf8(name).c_str(), XmlUtf8(value).c_str());
    lastLoading = loading;
    return S_OK;
  }
  using Base::ApplyAttribute;
  void OnXmlLoaded(pugi::xml_node) override { ++loadedCalls; }
  // Searches from the newest entry back, so the last value applied wins. A name that was never
  // applied gives the same empty string as an empty value; check applied where the difference
  // matters.
  std::string Value(const std::string& name) const {
    for (auto it = applied.rbegin(); it != applied.rend(); ++it)
      if (it->first == name) return it->second;
    return "";
  }
  std::vector<std::pair<std::string, std::string>> applied;
  BOOL lastLoading = FALSE;
  int loadedCalls = 0;
  static inline int made = 0;
};

// Base is the C++ parent, while base is the class name that the registry follows. The two are
// given separately and may differ: WComboBox derives from TestWnd but names combobase as its
// parent.
#define TEST_WND(Cls, Base, name, base)             \
  class Cls : public Base {                         \
    SOBJ_CLASS(Cls, Base, name, kObjWindow)         \
   public:                                          \
    static LPCWSTR BaseClassName() { return base; } \
    Cls() { ++made; }                               \
  };

// The names form chains that the default attributes follow, such as edit, richedit, div, window,
// object. A class must come after its C++ parent here.
TEST_WND(WWindow, TestWnd, L"window", L"object")
TEST_WND(WDiv, WWindow, L"div", L"window")
TEST_WND(WButton, WWindow, L"button", L"window")
TEST_WND(WImgBtn, WButton, L"imgbtn", L"button")
TEST_WND(WLink, WWindow, L"link", L"window")
TEST_WND(WRichEdit, WDiv, L"richedit", L"div")
TEST_WND(WEdit, WRichEdit, L"edit", L"richedit")
TEST_WND(WComboBox, TestWnd, L"combobox", L"combobase")
TEST_WND(WComboBoxEx, TestWnd, L"comboboxEx", L"combobase")
TEST_WND(WDatePicker, WWindow, L"dateTimePicker", L"window")

// A second "window" factory, to tell replacement apart.
class WWindow2 : public WWindow {
 public:
  // Static, so it runs on across tests; compare it with a value taken beforehand, not with zero.
  static inline int made2 = 0;
  WWindow2() { ++made2; }
};
class WWindow2Factory : public TplSObjectFactory<WWindow2> {
 public:
  // The registry stores a clone, so the copy must make the same class and must not depend on the
  // factory it came from.
  SObjectFactory* Clone() const override { return new WWindow2Factory; }
};

class ObjectFactoryTest : public OrielAppTest {
 protected:
  void SetUp() override {
    OrielAppTest::SetUp();
    // The recording classes stand in for the built-in classes of the same
    // names, those built already and those still to come.
    app->RegisterClass<WWindow>(true);
    app->RegisterClass<WDiv>(true);
    app->RegisterClass<WButton>(true);
    app->RegisterClass<WImgBtn>(true);
    app->RegisterClass<WLink>(true);
    app->RegisterClass<WRichEdit>(true);
    app->RegisterClass<WEdit>(true);
    app->RegisterClass<WComboBox>(true);
    app->RegisterClass<WComboBoxEx>(true);
    app->RegisterClass<WDatePicker>(true);
  }
  TestWnd* NewWnd(const wchar_t* name) {
    IObject* obj = app->NewWindowByClass(name);
    // The object goes into owned before the cast, so it is kept there even when it is not a
    // TestWnd and the caller gets null.
    if (obj) owned.push_back(obj);
    return dynamic_cast<TestWnd*>(obj);
  }
  // Attaches a folder bundle whose UI definition is `uidef`.
  void AttachUiDef(const std::string& uidef) {
    bundle = std::make_unique<ScratchBundle>("objattr");
    bundle->Write("uidef/init.xml", uidef);
    bundle->WriteIndex({{"uidef", "xml_init", "uidef/init.xml"}});
    IResProvider* p = nullptr;
    MakeResProvider(kResProviderFiles, &p);
    const std::wstring folder = bundle->WFolder();
    ASSERT_TRUE(p->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0));
    // The provider is initialised before it is attached, since attaching reads the definition
    // through it. The local reference is then given up.
    app->AttachProvider(p, L"uidef:xml_init");
    p->Release();
  }
  std::unique_ptr<ScratchBundle> bundle;
};

TEST_F(ObjectFactoryTest, KeysIgnoreCaseAndKeepTypesApart) {
  TestWnd* a = NewWnd(L"Button");
  TestWnd* b = NewWnd(L"button");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The class name comes back as registered, not as requested: asking for Button still gives
  // button.
  EXPECT_STREQ(a->GetObjectClass(), L"button");
  EXPECT_TRUE(a->IsClass(L"window"));
  EXPECT_FALSE(a->IsClass(L"Window"));  // class tests compare exactly
  // The same word under the skin type gives a different object, because the key is made of name
  // and type together.
  ISkinObj* skin = app->NewSkinByClass(L"button");
  ASSERT_NE(skin, nullptr);
  EXPECT_STREQ(skin->GetObjectClass(), L"button");
  EXPECT_EQ(skin->GetObjectType(), kObjSkin);
  skin->Release();
}

TEST_F(ObjectFactoryTest, UnknownNameGivesNullAndOneDebuggerLine) {
  testing::internal::CaptureStderr();
  IObject* obj = app->CreateObject(SObjectInfo(L"foo", kObjWindow));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(obj, nullptr);
  const std::string file =
      std::string(__FILE__).substr(0, std::string(__FILE__).find("/tests/")) + "/oriel/src/core/SObjectFactory.cpp";
  const std::string expected = "Warning: no object foo of type:1 in ORIEL!! ORIEL::SObjectFactoryMgr::CreateObject ";
  // rfind with position 0 checks the start of the text only, as a source location follows the
  // fixed part. It is an ASSERT because err.back() below needs a non-empty string.
  ASSERT_EQ(err.rfind(expected, 0), 0u) << err;
  EXPECT_NE(err.find("SObjectFactory.cpp:"), std::string::npos) << err;
  EXPECT_EQ(err.back(), '\n');
  // One newline in total, which the line above found at the end, means exactly one line was
  // written.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(ObjectFactoryTest, ReplaceOffKeepsTheFirstFactoryReplaceOnSwapsIt) {
  const int before = WWindow2::made2;
  // With replacement off, a taken name is refused, and the next window still comes from the first
  // factory.
  EXPECT_FALSE(app->RegisterFactory(WWindow2Factory(), false));
  ASSERT_NE(NewWnd(L"window"), nullptr);
  EXPECT_EQ(WWindow2::made2, before);
  {
    // Scoped so that this factory is gone before the next window is made; creation then works from
    // the clone alone.
    WWindow2Factory temporary;  // the registry keeps its own clone
    EXPECT_TRUE(app->RegisterFactory(temporary, true));
  }
  ASSERT_NE(NewWnd(L"window"), nullptr);
  EXPECT_EQ(WWindow2::made2, before + 1);
  EXPECT_TRUE(app->UnregisterFactory(SObjectInfo(L"window", kObjWindow)));
  // The second removal fails, which shows that replacing swapped the factory and left no older one
  // underneath.
  EXPECT_FALSE(app->UnregisterFactory(SObjectInfo(L"window", kObjWindow)));
}

TEST_F(ObjectFactoryTest, BaseClassInfoFollowsOneTypeOnly) {
  // The lookup stays within one type: edit has the base richedit as a window, but nothing as a
  // skin. A class with no base gives an empty name and kObjNone, as object does at the end of the
  // chain.
  struct Case {
    const wchar_t* name;
    int type;
    const wchar_t* base;
    int baseType;
  } cases[] = {
      {L"edit", kObjWindow, L"richedit", kObjWindow},
      {L"richedit", kObjWindow, L"div", kObjWindow},
      {L"window", kObjWindow, L"object", kObjWindow},
      {L"object", kObjWindow, L"", kObjNone},
      {L"edit", kObjSkin, L"", kObjNone},
      {L"imgframe2", kObjSkin, L"imgframe", kObjSkin},
  };
  for (const Case& c : cases) {
    const SObjectInfo base = app->BaseClassInfo(SObjectInfo(c.name, c.type));
    EXPECT_EQ(base.mName, c.base) << XmlUtf8(c.name).c_str();
    EXPECT_EQ(base.mType, c.baseType) << XmlUtf8(c.name).c_str();
  }
}

TEST_F(ObjectFactoryTest, DottedNameAppliesTheStyleClass) {
  TestWnd* w = NewWnd(L"button.ok");
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->GetObjectClass(), L"button");
  // The style class receives the whole dotted name, not just the part after the dot.
  EXPECT_EQ(w->Value("class"), "button.ok");
  EXPECT_TRUE(w->lastLoading);
  TestWnd* plain = NewWnd(L"Button");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Value("class"), "");
  // The split is made at the last dot, so this asks for class a.b with a style.
  EXPECT_EQ(NewWnd(L"a.b.c"), nullptr);  // class "a.b" is not registered
}

TEST_F(ObjectFactoryTest, UiDefinitionDefaultsMergeAlongTheClassChain) {
  AttachUiDef(R"(<UIDEF><objattr>
      <window colorText="#333333"/>
      <button cursor="hand" focusable="0"/>
      <button cursor="arrow"/>
      <imgbtn cursor="hand"/>
      <Link colorText="#FF0000"/>
      <combobox margin="1" class="cbx"/>
      <comboboxex margin="2"/>
      <dateTimePicker margin="3" class="dtp"/>
    </objattr></UIDEF>)");
  // A class gets its own entry first, then whatever its ancestors add. imgbtn has its own cursor,
  // focusable from button and colorText from window. The second button entry does not override the
  // first, so cursor stays hand. edit, richedit and div have no entries, so edit gets window's
  // colour alone.
  struct Case {
    const wchar_t* cls;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {L"button", {{"cursor", "hand"}, {"focusable", "0"}, {"colorText", "#333333"}}},
      {L"imgbtn", {{"cursor", "hand"}, {"focusable", "0"}, {"colorText", "#333333"}}},
      {L"link", {{"colorText", "#333333"}}},  // "Link" is never found for "link"
      {L"combobox", {{"margin", "1"}, {"class", "cbx"}}},
      {L"comboboxEx", {}},  // its entry is spelled "comboboxex" and its chain ends at combobase
      {L"edit", {{"colorText", "#333333"}}},
  };
  for (const Case& c : cases) {
    TestWnd* w = NewWnd(c.cls);
    ASSERT_NE(w, nullptr);
    // Building a map drops the order and keeps the first of any repeated name; the order is
    // checked separately at the end of the test.
    std::map<std::string, std::string> got(w->applied.begin(), w->applied.end());
    EXPECT_EQ(got, c.expected) << XmlUtf8(c.cls).c_str();
    // comboboxEx receives nothing, so its loading flag was never set and can't be checked.
    if (!got.empty()) {
      EXPECT_TRUE(w->lastLoading);
    }
  }
  TestWnd* dtp = NewWnd(L"dateTimePicker");
  // front() on an empty vector is undefined, hence the ASSERT.
  ASSERT_FALSE(dtp->applied.empty());
  EXPECT_EQ(dtp->applied.front().first, "class");  // written last, applied first
}

TEST_F(ObjectFactoryTest, ObjDefAttrInitRules) {
  SXmlDoc doc;
  ASSERT_TRUE(doc.load_string("<root><objattr><button a=\"1\"/></objattr><other><button b=\"2\"/></other></root>"));
  SObjDefAttr* attrs = new SObjDefAttr;
  // A null node is an error, but a node with another name is not: Init succeeds for that one and
  // leaves the set empty.
  EXPECT_FALSE(attrs->Init(pugi::xml_node()));
  EXPECT_TRUE(attrs->Init(doc.child("root").child("other")));  // not "objattr": reads nothing
  EXPECT_EQ(attrs->GetCount(), 0u);
  attrs->Release();
}

TEST_F(ObjectFactoryTest, LoadXmlAttributesSkipsMarkedAttributesAndConvertsAnsi) {
  SXmlDoc doc;
  ASSERT_TRUE(doc.load_string("<w a=\"1\" b=\"2\" c=\"3\"/><empty/>"));
  pugi::xml_node w = doc.child("w");
  TestWnd* obj = NewWnd(L"window");
  // A marked attribute counts as already applied, so loading w passes on a and c and skips b.
  XmlSetMark(w, w.attribute("b"), 1);
  EXPECT_TRUE(obj->LoadXmlNode(w));
  EXPECT_EQ(obj->applied.size(), 2u);
  EXPECT_EQ(obj->Value("b"), "");
  XmlSetMark(w, w.attribute("b"), 0);
  // The record is emptied before each load, so the values checked afterwards come from that load
  // and not from an earlier one.
  obj->applied.clear();
  EXPECT_TRUE(obj->LoadXmlNode(w));
  EXPECT_EQ(obj->Value("b"), "2");
  obj->applied.clear();
  EXPECT_TRUE(obj->LoadXmlNode(doc.child("empty")));
  EXPECT_TRUE(obj->applied.empty());
  // An element without attributes still counts as a load, making three with the two loads of w.
  // The null node below returns FALSE and does not reach OnXmlLoaded, so the count stays there.
  EXPECT_EQ(obj->loadedCalls, 3);
  EXPECT_FALSE(obj->LoadXmlNode(pugi::xml_node()));
  EXPECT_EQ(obj->loadedCalls, 3);
  // "中文" in GBK reaches the wide handler converted, loading flag kept.
  obj->applied.clear();
  // Called through IObject to enter by the narrow overload. The escapes are two bytes for each
  // character, which keeps the input GBK whatever the encoding of this source.
  static_cast<IObject*>(obj)->ApplyAttribute("text", "\xD6\xD0\xCE\xC4", FALSE);
  EXPECT_EQ(obj->Value("text"), "中文");
  EXPECT_FALSE(obj->lastLoading);
}

TEST_F(ObjectFactoryTest, XmlLookupsIgnoreCase) {
  SXmlDoc doc;
  ASSERT_TRUE(doc.load_string("<Root><Child Name=\"x\"/></Root>"));
  pugi::xml_node child = XmlChild(XmlChild(doc, L"root"), L"CHILD");
  ASSERT_TRUE(child);
  EXPECT_EQ(XmlValue(XmlAttr(child, L"name")), L"x");
  // Names are compared whole: roo is the start of Root and still finds nothing.
  EXPECT_FALSE(XmlChild(doc, L"roo"));
}

}  // namespace
