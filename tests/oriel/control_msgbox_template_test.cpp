// The message box's template, as bundled: the names the box looks for,
// the button pages and the button texts.
#include "support/oriel/OrielAppTest.h"
#include "support/oriel/SwndTestHost.h"
#include "control/SButton.h"
#include "control/SIconWnd.h"
#include "control/SStatic.h"
#include "control/STabCtrl.h"
#include "core/SMessageBoxImpl.h"

namespace {

// Loads the bundled message box template, builds its window tree under a test host and looks up
// the names, ids and button pages in it. The other two tests cover the step from XML to the
// installed template, and the answer given without a display. The installed template is state
// shared inside the application: one test expects it empty before its first install, another
// expects LoadSystemResources to have filled it. That is why resources are loaded before the
// template is read or a box is shown.
TEST_F(OrielAppTest, MessageBoxTemplateHoldsWhatTheBoxNeeds) {
  app->LoadSystemResources(BundleProvider());
  SXmlDoc doc;
  ASSERT_TRUE(app->LoadXmlDocument(doc, SStringW(L"SYS_XML_MSGBOX"), SStringW(L"XML"), BundleProvider()));
  pugi::xml_node oriel = XmlChild(doc, L"ORIEL");
  ASSERT_TRUE(oriel);
  EXPECT_EQ(XmlValue(XmlAttr(oriel, L"minSize")), SStringW(L"300,132"));
  EXPECT_EQ(XmlValue(XmlAttr(oriel, L"width")), SStringW(L"-1"));
  EXPECT_EQ(XmlValue(XmlAttr(oriel, L"height")), SStringW(L"-1"));
  EXPECT_EQ(XmlValue(XmlAttr(oriel, L"translucent")), SStringW(L"1"));
  EXPECT_EQ(XmlValue(XmlAttr(oriel, L"trCtx")), SStringW(L"messagebox"));
  pugi::xml_node texts = XmlChild(oriel, L"buttonText");
  for (const wchar_t* name : {L"ok", L"cancel", L"abort", L"retry", L"ignore", L"yes", L"no"})
    EXPECT_FALSE(XmlText(XmlChild(texts, name).text().get()).IsEmpty()) << XmlUtf8(SStringW(name)).c_str();

  auto* host = new SwndTestHost(600, 400);
  host->CreateChildren(XmlChild(oriel, L"root"));
  // Layout has to run before the page rectangles are compared further down, since they are read
  // from the laid-out windows.
  host->ApplyLayout();
  EXPECT_NE(host->FindChildByName2<SStatic>(SStringW(L"msgtitle")), nullptr);
  EXPECT_NE(host->FindChildByName2<SStatic>(SStringW(L"msgtext")), nullptr);
  EXPECT_NE(host->FindChildByName2<SIconWnd>(SStringW(L"msgicon")), nullptr);
  SWindow* close = host->FindDescendantById(2);
  ASSERT_NE(close, nullptr);
  EXPECT_TRUE(close->IsClass(L"button"));
  auto* pages = host->FindChildByName2<STabCtrl>(SStringW(L"btnSwitch"));
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->GetItemCount(), 3);
  const wchar_t* const buttons[] = {L"button1st", L"button2nd", L"button3rd"};
  for (int page = 0; page < 3; ++page) {
    for (int b = 0; b < 3; ++b) {
      SWindow* found = pages->GetPage(page)->FindDescendantByName(SStringW(buttons[b]));
      // Page n carries the first n + 1 buttons. On page 1, button1st and button2nd must exist and
      // button3rd must be absent, so a spare button left on a page fails as well as a missing one.
      if (b <= page) EXPECT_TRUE(found && found->IsClass(L"button")) << page << " " << b;
      else EXPECT_EQ(found, nullptr) << page << " " << b;
    }
  }
  // Each page covers the tab control's whole area.
  const RECT area = pages->GetWindowRect();
  for (int page = 0; page < 3; ++page) {
    const RECT rc = pages->GetPage(page)->GetWindowRect();
    EXPECT_TRUE(EqualRect(&rc, &area)) << page << ": " << rc.left << "," << rc.top << "," << rc.right << ","
                                       << rc.bottom;
  }
  // Page switching shows the page the box picks.
  EXPECT_TRUE(pages->SetCurSel(1));
  EXPECT_TRUE(pages->GetPage(1)->IsVisible(TRUE));
  EXPECT_FALSE(pages->GetPage(0)->IsVisible(TRUE));
  host->SendSwndMessage(SWM_DESTROY);
  host->Release();
}

TEST_F(OrielAppTest, OnlyAnOrielElementWithAMinimumSizeBecomesTheTemplate) {
  SXmlDoc doc;
  // Each refused element breaks one rule: no minSize, an empty minSize, or the wrong element name.
  // The lowercase oriel is accepted further down, so the name is matched without regard to case.
  const char* xml =
      "<t><ORIEL minSize='300,132' tag='first'/><ORIEL tag='none'/><ORIEL minSize='' tag='empty'/>"
      "<LAYOUT minSize='1,1' tag='layout'/><oriel minSize='10,10' tag='second'/></t>";
  ASSERT_TRUE(doc.LoadBuffer(xml, strlen(xml)));
  EXPECT_TRUE(GetMessageBoxTemplate().empty());
  auto tagged = [&](const char* tag) { return doc.child("t").find_child_by_attribute("tag", tag); };
  ASSERT_TRUE(InstallMessageBoxTemplate(tagged("first")));
  // Refusals leave the template as it was.
  for (const char* refused : {"none", "empty", "layout"}) {
    EXPECT_FALSE(InstallMessageBoxTemplate(tagged(refused))) << refused;
    EXPECT_STREQ(GetMessageBoxTemplate().attribute("tag").value(), "first") << refused;
  }
  // A null node, such as a failed child lookup returns, is refused too.
  EXPECT_FALSE(InstallMessageBoxTemplate(pugi::xml_node()));
  // A copy is held: the source may go.
  ASSERT_TRUE(InstallMessageBoxTemplate(tagged("second")));
  doc.reset();
  EXPECT_STREQ(GetMessageBoxTemplate().attribute("minSize").value(), "10,10");
}

// Without a display the box answers as the plain one does: at once, with
// the default button, the text on standard error.
TEST_F(OrielAppTest, WithoutADisplayTheBoxAnswersWithTheDefaultButton) {
  ASSERT_EQ(app->LoadSystemResources(BundleProvider()), 0);
  ASSERT_FALSE(GetMessageBoxTemplate().empty());
  testing::internal::CaptureStderr();
  // MB_DEFBUTTON2 makes the second button of the Yes/No pair the default, so the expected answer
  // is IDNO; falling back to the first button would give IDYES.
  EXPECT_EQ(ShowFrameworkMessageBox(nullptr, L"保存录音吗?", L"提示", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
            IDNO);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("保存录音吗?"), std::string::npos);
}

}  // namespace
