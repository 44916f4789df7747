// The window tree: attaching, searching, creation from XML (include,
// templates, unknown classes, texts, ids), attributes and deletion.
#include <string>

#include "support/oriel/OrielAppTest.h"
#include "core/SWnd.h"
#include "res.mgr/SResProviderFiles.h"
#include "res.mgr/SStylePool.h"
#include "res.mgr/STemplatePool.h"

namespace {

// A window that refuses to be created.
class RefusingWindow : public SWindow {
  SOBJ_CLASS(RefusingWindow, SWindow, L"refusing", kObjWindow)
 public:
  static LPCWSTR BaseClassName() { return L"window"; }

 protected:
  // Any result but 0 refuses the creation; the XML test below shows that such a window is not left
  // in the tree.
  int OnCreate() override { return 1; }
};

// A window whose message 0x400 raises a command, as a click would.
class ClickableWindow : public SWindow {
  SOBJ_CLASS(ClickableWindow, SWindow, L"clickable", kObjWindow)
 public:
  static LPCWSTR BaseClassName() { return L"window"; }
  // Claims only message 0x400 and answers FALSE to the rest, which leaves them to the usual
  // handling.
  BOOL HandleDefaultMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) override {
    if (msg != 0x400) return FALSE;
    EventCmd e(this);
    RaiseEvent(&e);
    // Asked after the subscribers have run, one of which may have destroyed this window. It tells
    // whether the handle was still registered while the window's own message was being handled.
    aliveAfterHandler = SWindowMgr::getSingleton().IsWindow(GetHandle());
    result = 0;
    return TRUE;
  }
  bool aliveAfterHandler = false;
};

class SWindowCreateTest : public OrielAppTest {
 protected:
  void SetUp() override {
    OrielAppTest::SetUp();
    app->RegisterClass<RefusingWindow>();
    app->RegisterClass<ClickableWindow>();
    // A bare window without a host: the tree, its attributes and its layout can be tested with
    // nothing on a screen.
    root = new SWindow;
  }
  void TearDown() override {
    if (root) root->Destroy();
    OrielAppTest::TearDown();
  }
  // The ids of a window's children in order.
  static std::string ChildIds(SWindow* w) {
    std::string out;
    // Follows the sibling links until the null after the last child. Each id is followed by a
    // blank, so the expected strings end in one too.
    for (SWindow* c = w->GetRelative(GSW_FIRSTCHILD); c; c = c->GetRelative(GSW_NEXTSIBLING))
      out += std::to_string(c->GetId()) + " ";
    return out;
  }
  // The id goes in through the attribute, as it would from XML. The window has no parent yet: the
  // caller must attach it or destroy it.
  SWindow* Child(int id) {
    auto* w = new SWindow;
    w->ApplyAttribute(SStringW(L"id"), SStringW(std::to_wstring(id).c_str()), TRUE);
    return w;
  }
  SWindow* root = nullptr;
};

TEST_F(SWindowCreateTest, AttachOrderDetachAndRelatives) {
  SWindow* a = Child(1);
  SWindow* b = Child(2);
  SWindow* c = Child(3);
  SWindow* d = Child(4);
  // The order grows step by step: 1, then 1 2, then 3 1 2 with c put first, then 3 4 1 2 with d
  // placed right after c.
  root->AttachChild(a);
  root->AttachChild(b, a);  // after the last child: the same as appending
  root->AttachChild(c, ICWND_FIRST);
  root->AttachChild(d, c);  // right after a given sibling
  EXPECT_EQ(ChildIds(root), "3 4 1 2 ");
  EXPECT_EQ(root->GetChildrenCount(), 4);
  root->AttachChild(a, ICWND_FIRST);  // already a child: left where it is
  EXPECT_EQ(ChildIds(root), "3 4 1 2 ");
  EXPECT_EQ(a->GetRelative(GSW_PREVSIBLING), d);
  EXPECT_EQ(a->GetRelative(GSW_PARENT), root);
  EXPECT_EQ(root->GetRelative(GSW_LASTCHILD), b);
  // A code that names no relation gives null, not some default window.
  EXPECT_EQ(root->GetRelative(99), nullptr);
  // The front is the end of the child list, so 3 moves from the first place to the last and the
  // others keep their order.
  c->BringToFront();
  EXPECT_EQ(ChildIds(root), "4 1 2 3 ");
  SWindow* other = new SWindow;
  // Only the parent can detach a child. Another window is refused, and the tree stays as it was.
  EXPECT_FALSE(other->DetachChild(a));
  other->Destroy();
  EXPECT_TRUE(root->DeleteChild(d));
  EXPECT_EQ(ChildIds(root), "1 2 3 ");
  EXPECT_EQ(root->GetChildrenCount(), 3);
  EXPECT_EQ(a->GetRoot(), root);
}

TEST_F(SWindowCreateTest, ChildrenFromXmlTextsIdsAndUnknownClasses) {
  static const SNamedIdRecord ids[] = {{L"btn_named", 77}};
  // Maps the name btn_named to 77, so that a window with that name and no id attribute gets its id
  // from the table.
  app->LoadNamedIdTable(ids, 1, true);
  SWindow* last = root->CreateChildrenFromString(
      L"<window><window id='IDCANCEL'>  word \r\n</window>"
      L"<nosuchclass id='5'/>"
      L"<window id='idhelp' text='kept'>   </window>"
      L"<window id='IDWHATEVER'/>"
      L"<window id='12abc' name='x'><![CDATA[ cdata text ]]></window>"
      L"<window name='btn_named'/>"
      L"<refusing id='6'/>"
      L"</window>");
  // The document's one top-level element becomes the child; its elements
  // become grandchildren.
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(root->GetChildrenCount(), 1);
  // IDCANCEL is 2 and idhelp is 9, with the case ignored. IDWHATEVER is no known name and gives 0,
  // 12abc counts up to its first letter as 12, and the named window takes 77 from the table.
  EXPECT_EQ(ChildIds(last), "2 9 0 12 77 ");  // unknown and refusing classes leave nothing
  SWindow* first = last->GetRelative(GSW_FIRSTCHILD);
  // Text inside an element is stripped of the blanks and line ends around it. If nothing remains,
  // as in the second case, the text attribute stands; a CDATA section is trimmed like plain text.
  EXPECT_EQ(first->GetText(), L"word");
  EXPECT_EQ(last->FindDescendantById(9)->GetText(), L"kept");
  EXPECT_EQ(last->FindDescendantById(12)->GetText(), L"cdata text");
  // XML that does not parse creates nothing and answers null.
  EXPECT_EQ(root->CreateChildrenFromString(L"<window"), nullptr);
}

TEST_F(SWindowCreateTest, SearchOrderDepthAndStaleCacheHits) {
  root->CreateChildrenFromString(
      L"<window id='1'><window id='11'><window id='111'><window id='50' name='deep'/></window></window></window>"
      L"<window id='2'><window id='50' name='deep'/></window>");
  // A depth of 1 looks at direct children only; the tests below use 2 to reach grandchildren and
  // no depth for the whole tree.
  SWindow* first = root->FindDescendantById(1, 1);
  SWindow* second = root->FindDescendantById(2, 1);
  ASSERT_TRUE(first && second);
  // The whole subtree of the first child comes before the second's.
  SWindow* deep = root->FindDescendantById(50);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->GetRoot(), root);
  EXPECT_EQ(deep->GetRelative(GSW_PARENT)->GetId(), 111);
  EXPECT_EQ(root->FindDescendantByName(L"deep"), deep);
  // The first window 50 lies four levels down and the second two. Depth 1 therefore finds neither,
  // and depth 2 passes over the first and finds the second.
  EXPECT_EQ(root->FindDescendantById(50, 1), nullptr);
  EXPECT_EQ(root->FindDescendantById(50, 2)->GetRelative(GSW_PARENT), second);
  // An id of 0 and an empty name are what windows without either have, so they match nothing. A
  // depth of 0 searches no level at all.
  EXPECT_EQ(root->FindDescendantById(0), nullptr);
  EXPECT_EQ(root->FindDescendantByName(L""), nullptr);
  EXPECT_EQ(root->FindDescendantById(1, 0), nullptr);

  // The cached hit is renumbered, then moved out of the tree: both times
  // the search runs again instead of answering with the stale window.
  deep->ApplyAttribute(SStringW(L"id"), SStringW(L"51"), TRUE);
  // The window found before is now 51, so the search goes on to the one under the second child.
  // Its name has not changed, and the lookup by name still finds it.
  EXPECT_EQ(root->FindDescendantById(50)->GetRelative(GSW_PARENT), second);
  EXPECT_EQ(root->FindDescendantByName(L"deep"), deep);
  SWindow* outside = new SWindow;
  // Detached first, because a window has one parent at a time; afterwards the same name is found
  // in both trees, each with its own window.
  deep->GetRelative(GSW_PARENT)->DetachChild(deep);
  outside->AttachChild(deep);
  EXPECT_EQ(root->FindDescendantByName(L"deep")->GetRelative(GSW_PARENT), second);
  EXPECT_EQ(outside->FindDescendantByName(L"deep", 1), deep);
  outside->Destroy();

  testing::internal::CaptureStderr();
  // A window of that name exists but has another class, so the typed lookup answers null and does
  // not cast. The log then gives the class, the name and the depth, where -1 stands for no limit.
  EXPECT_EQ(root->FindChildByName2<RefusingWindow>(L"deep"), nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("FindChildByName2 Failed, no window of class [refusing] with name of [deep] was found within "
                     "[-1] levels"),
            std::string::npos)
      << log;
  EXPECT_EQ(root->FindChildByID2<SWindow>(2, 1), second);
}

TEST_F(SWindowCreateTest, IncludeCopiesAttributesAndWarnsOfSecondRoot) {
  ScratchBundle b("include");
  // The three files are the three shapes an include can meet: a single root, two roots side by
  // side, and an <include> root that groups several windows.
  b.Write("one.xml", "<window id='3' name='inner'><window id='4'/></window>");
  b.Write("two.xml", "<window id='5'/><window id='6'/>");
  b.Write("many.xml", "<include><window id='7'/><window id='8'/></include>");
  b.WriteIndex({{"LAYOUT", "one", "one.xml"}, {"LAYOUT", "two", "two.xml"}, {"XML", "many", "many.xml"}});
  IResProvider* p = nullptr;
  ASSERT_TRUE(MakeResProvider(kResProviderFiles, &p));
  const std::wstring folder = b.WFolder();
  // The folder is passed as a pointer inside an integer, so the string needs a name of its own and
  // must live through the call.
  ASSERT_TRUE(p->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0));
  owned.push_back(p);
  app->AttachProvider(p);

  testing::internal::CaptureStderr();
  root->CreateChildrenFromString(
      L"<include src='one' id='30' tip='from include'/>"
      L"<include src='two'/>"
      L"<include src='XML:many'/>"
      L"<include src='missing'/>"
      L"<window id='9'/>");
  const std::string log = testing::internal::GetCapturedStderr();
  // The first include's id 30 replaces the file's 3. Of the two bare roots only 5 is made, with
  // the warning, while the <include> root gives both 7 and 8. The missing source adds nothing and
  // does not stop window 9 after it.
  EXPECT_EQ(ChildIds(root), "30 5 7 8 9 ");
  SWindow* included = root->FindDescendantById(30, 1);
  // Attributes the include does not give keep the file's value: the name stays, while the tip is
  // added and the id replaced.
  EXPECT_EQ(included->GetName(), L"inner");
  EXPECT_EQ(included->GetToolTipText(), L"from include");
  EXPECT_EQ(ChildIds(included), "4 ");
  EXPECT_NE(log.find("warning! multi root include layout is not supported!"), std::string::npos) << log;
  // The provider reads from the scratch bundle's folder, so it is detached before the bundle goes
  // out of scope.
  app->DetachProvider(p);
}

TEST_F(SWindowCreateTest, TemplatesSubstituteEscapedData) {
  SXmlDoc doc;
  ASSERT_TRUE(doc.load_string(R"(<template>
      <row><window id="{{id}}" name="{{label}}" tip="{{label}} again"><window id="2"/></window></row>
    </template>)"));
  auto* pool = new STemplatePool;
  ASSERT_EQ(pool->Init(doc.child("template")), 1);
  // The pool must be on the stack while the children are created, since <t:row> is looked up by
  // name at that moment. It can go right afterwards.
  STemplatePoolMgr::getSingleton().PushTemplatePool(pool);
  // A value with quotes and markup stays a value: it can neither end the
  // attribute nor add elements.
  root->CreateChildrenFromString(
      L"<t:row visible='0'><data id='40' label='a&quot;b&lt;window id=&quot;66&quot;/&gt;'/></t:row>"
      L"<t:nosuch/>"
      L"<t:row><data id='41' label='plain'/></t:row>");
  STemplatePoolMgr::getSingleton().PopTemplatePool(nullptr);
  pool->Release();
  // The two rows give one window each, and the unknown template between them gives none.
  EXPECT_EQ(ChildIds(root), "40 41 ");
  SWindow* escaped = root->FindDescendantById(40, 1);
  EXPECT_EQ(escaped->GetName(), L"a\"b<window id=\"66\"/>");
  // The same placeholder stands in two attributes and is filled in both, with the quotes and the
  // angle brackets intact as text.
  EXPECT_EQ(escaped->GetToolTipText(), L"a\"b<window id=\"66\"/> again");
  EXPECT_FALSE(escaped->IsVisible());  // the instance's own attributes reach the root
  EXPECT_EQ(root->FindDescendantById(66), nullptr);
  EXPECT_EQ(root->FindDescendantById(41, 1)->GetName(), L"plain");
  EXPECT_TRUE(root->FindDescendantById(41, 1)->IsVisible());
}

TEST_F(SWindowCreateTest, AttributeResultsAndStyleClassLayout) {
  SXmlDoc styles;
  ASSERT_TRUE(styles.load_string(R"(<style><class name="boxed" layout="vbox" tip="style tip" interval="3"/></style>)"));
  auto* pool = new SStylePool;
  ASSERT_EQ(pool->Init(styles.child("style")), 1);
  SStylePoolMgr::getSingleton().PushStylePool(pool);
  root->CreateChildrenFromString(L"<window id='1' class='boxed' layout='hbox' tip='own tip'/>");
  // Popped before the checks: the style was applied when the window was created, and the window
  // does not need the pool afterwards.
  SStylePoolMgr::getSingleton().PopStylePool(nullptr);
  pool->Release();
  SWindow* w = root->FindDescendantById(1, 1);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->GetLayout()->IsClass(L"vbox"));  // the class's layout wins
  EXPECT_EQ(w->GetToolTipText(), L"own tip");     // the element's other values win

  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    // What ApplyAttribute answers while a window is being loaded and later at run time. The two
    // differ only for display, which gives 1 and then 0; kAttrByStyle and kAttrByLayoutParam say
    // which part took the value.
    HRESULT loading, runtime;
  } cases[] = {
      {L"tip", L"x", 1, 1},
      {L"colorText", L"#ff0000", kAttrByStyle, kAttrByStyle},
      {L"display", L"1", 1, 0},
      {L"layout", L"nolayout", E_INVALIDARG, E_INVALIDARG},
      {L"width", L"20", kAttrByLayoutParam, kAttrByLayoutParam},
      {L"nosuchname", L"1", E_FAIL, E_FAIL},
  };
  for (const Case& c : cases) {
    // Each row is applied twice to the same window, first as if loading and then as at run time,
    // so earlier rows leave their values behind for later ones.
    EXPECT_EQ(w->ApplyAttribute(SStringW(c.name), SStringW(c.value), TRUE), c.loading) << XmlUtf8(c.name).c_str();
    EXPECT_EQ(w->ApplyAttribute(SStringW(c.name), SStringW(c.value), FALSE), c.runtime) << XmlUtf8(c.name).c_str();
  }
  EXPECT_TRUE(w->GetLayout()->IsClass(L"vbox"));  // a layout that cannot be made changes nothing

  // At run time a style attribute repaints the window, a parameter one lays
  // the parent out again.
  w->ApplyAttribute(SStringW(L"height"), SStringW(L"30"), TRUE);
  const RECT area{0, 0, 200, 100};
  // Gives a settled layout to start from: the root must be clean here, or the dirty flag checked
  // below would prove nothing about the height set at run time.
  root->RelayoutTo(&area);
  EXPECT_EQ(w->GetWindowRect().bottom - w->GetWindowRect().top, 30);
  // Counts are compared with this one, as the window may have been invalidated any number of times
  // before.
  const int before = w->GetInvalidateCount();
  w->ApplyAttribute(SStringW(L"colorText"), SStringW(L"#00ff00"), FALSE);
  EXPECT_EQ(w->GetInvalidateCount(), before + 1);
  EXPECT_EQ(root->GetLayoutDirty(), 0);
  w->ApplyAttribute(SStringW(L"height"), SStringW(L"40"), FALSE);
  EXPECT_EQ(root->GetLayoutDirty(), 1);
  EXPECT_EQ(w->GetInvalidateCount(), before + 1);  // the window itself waits for the layout
}

TEST_F(SWindowCreateTest, DeletedInItsOwnClickHandlerLivesUntilItReturns) {
  root->CreateChildrenFromString(L"<clickable id='3'/>");
  auto* button = static_cast<ClickableWindow*>(root->FindDescendantById(3));
  ASSERT_NE(button, nullptr);
  // Copied out before the click, because the lookup at the end needs the handle's number when the
  // window itself is gone.
  const SWND handle = button->GetHandle();
  bool clicked = false;
  button->SubscribeEvent(EventCmd::EventID, [&](EventArgs* e) {
    clicked = true;
    // The window is destroyed from inside its own event, while HandleDefaultMessage is still on
    // the call stack above it and will go on to use its members.
    static_cast<SWindow*>(e->sender)->Destroy();
    return true;
  });
  bool destroyedRaised = false;
  button->SubscribeEvent(EventSwndDestroy::EventID, [&](EventArgs*) { return destroyedRaised = true; });
  button->SendSwndMessage(0x400);
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(destroyedRaised);
  EXPECT_TRUE(button->aliveAfterHandler);  // read by the handler itself, after the deletion
  // Once the message has returned, the deletion is complete: the handle is no longer known and the
  // root has no child.
  EXPECT_FALSE(SWindowMgr::getSingleton().IsWindow(handle));
  EXPECT_EQ(root->GetChildrenCount(), 0);
}

}  // namespace

namespace {

TEST_F(SWindowCreateTest, ToolTipTextScaleAndLanguageMessages) {
  root->CreateChildrenFromString(L"<window id='1' tip='plain tip'><window id='2' text='x'/></window>");
  SWindow* w = root->FindDescendantById(1);
  SWindow::SwndToolTipInfo info;
  // With no subscriber the answer is the tip attribute, along with the handle of the window it
  // belongs to.
  EXPECT_TRUE(w->QueryToolTipInfo(POINT{0, 0}, &info));
  EXPECT_EQ(info.strTip, L"plain tip");
  EXPECT_EQ(info.swnd, w->GetHandle());
  // A subscriber that fills the text wins, even with an empty one.
  w->SubscribeEvent(EventSwndUpdateTooltip::EventID, [](EventArgs* e) {
    auto* tip = static_cast<EventSwndUpdateTooltip*>(e);
    tip->strToolTip = L"";
    tip->bUpdated = 1;
    return true;
  });
  // An empty text marked as updated means no tip: the call answers FALSE, and the text left in
  // info by the query before is cleared.
  EXPECT_FALSE(w->QueryToolTipInfo(POINT{0, 0}, &info));
  EXPECT_EQ(info.strTip, L"");

  // The layout is brought up to date first, so that the dirty flag seen after the broadcast can
  // only come from the change of scale.
  root->ApplyLayout();
  ASSERT_EQ(root->FindDescendantById(2)->GetLayoutDirty(), 0);
  // Sent to the root but checked on window 2, two levels down, to show that a broadcast passes
  // through the whole tree. The new scale changes sizes, hence the layout is dirty as well.
  root->BroadcastMessage(SWM_UPDATESCALE, 150);
  EXPECT_EQ(root->FindDescendantById(2)->GetStyle().GetScale(), 150);
  EXPECT_EQ(root->FindDescendantById(2)->GetLayoutDirty(), 1);
  root->BroadcastMessage(SWM_COLORIZE, 0x123456);
  EXPECT_EQ(root->FindDescendantById(2)->GetColorizeColor(), 0x123456u);
  // A wrap-content window asks for a relayout on a language change.
  root->ApplyLayout();
  SWindow* text = root->FindDescendantById(2);
  // Set on the parameter directly after a layout. The size now depends on the text, and a new
  // language may change that text, so the message has to mark the window for layout.
  text->GetLayoutParam()->SetWrapContent(Both);
  text->SendSwndMessage(SWM_LANGUAGECHANGED);
  EXPECT_EQ(text->GetLayoutDirty(), 1);
}

}  // namespace
