// The names windows carry in the program's layouts against the named-id
// table: a name missing from the table would leave its window without an id
// and out of the windows' event maps.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "res.mgr/SResProviderMgr.h"
#include "resource_app.h"
#include "windows/ResourceNames.h"

namespace {

std::string Narrow(const SStringW& w) { return XmlUtf8(w).c_str(); }

// The window names of a layout: "name" attributes of elements inside the
// window tree, not of the style classes or skins the layout defines.
void CollectWindowNames(pugi::xml_node node, std::set<std::wstring>& out) {
  for (pugi::xml_node c : node.children()) {
    if (c.type() != pugi::node_element) continue;
    const SStringW tag = XmlName(c);
    // A list's row template holds windows too: each row is made from it.
    if (tag.CompareNoCase(L"style") == 0 || tag.CompareNoCase(L"skin") == 0) continue;
    if (pugi::xml_attribute name = c.attribute("name")) out.insert(XmlValue(name).c_str());
    CollectWindowNames(c, out);
  }
}

bool InTable(const std::wstring& name) {
  for (const SNamedIdRecord& r : kNamedIdTable)
    if (name == r.name) return true;
  return false;
}

// Every layout whose windows the table names. The file chooser's layout is
// apart: its names are its own and need no ids.
std::vector<SStringW> LayoutIds() {
  std::vector<SStringW> ids;
  for (const wchar_t* id :
       {kResourceIds.LAYOUT.dlg_main, kResourceIds.LAYOUT.dlg_flow, kResourceIds.LAYOUT.dlg_tipClose,
        kResourceIds.LAYOUT.dlg_filelist, kResourceIds.LAYOUT.dlg_option_id3, kResourceIds.LAYOUT.dlg_option_more,
        kResourceIds.LAYOUT.dlg_option_timerTask, kResourceIds.LAYOUT.dlg_option_renameFile,
        kResourceIds.LAYOUT.dlg_option_listitemRemove, kResourceIds.LAYOUT.part_output_arg,
        kResourceIds.LAYOUTGLOBAL.XML_ABOUTUS, kResourceIds.LAYOUTGLOBAL.XML_TIP,
        kResourceIds.LAYOUTGLOBAL.part_main_caption, kResourceIds.LAYOUTGLOBAL.part_main_bottom})
    ids.emplace_back(id);
  return ids;
}

using LayoutNames = ResourceAppTest;

TEST_F(LayoutNames, EveryWindowNameOfTheBundledLayoutsIsInTheTable) {
  std::string missing;
  int layouts = 0;
  for (const SStringW& id : LayoutIds()) {
    SStringW type, name;
    ASSERT_TRUE(SplitResId(id, type, name));
    SXmlDoc doc;
    if (!app->LoadXmlDocByType(doc, name, type) || !doc.first_child()) {
      missing += " " + Narrow(id);
      continue;
    }
    ++layouts;
    std::set<std::wstring> names;
    CollectWindowNames(doc, names);
    EXPECT_FALSE(names.empty()) << Narrow(id);
    for (const std::wstring& n : names)
      EXPECT_TRUE(InTable(n)) << Narrow(id) << ": \"" << Narrow(n.c_str()) << "\" has no named id";
  }
  EXPECT_GE(layouts, 1) << "not even the tip's layout is bundled";
  if (!missing.empty()) std::cout << "[ skipped ] layouts not bundled yet:" << missing << "\n";
}

TEST_F(LayoutNames, TheTipsLayoutCarriesTheNamesItsDialogLooksUp) {
  SXmlDoc doc;
  ASSERT_TRUE(app->LoadXmlDocByType(doc, L"XML_TIP", L"LAYOUTGLOBAL"));
  std::set<std::wstring> names;
  CollectWindowNames(doc, names);
  for (UiName n :
       {UiName::wnd_tip, UiName::win_txt, UiName::win_padding, UiName::win_borderLeft, UiName::win_borderRight,
        UiName::title_name, UiName::btn_ok, UiName::btn_no, UiName::btn_close, UiName::img_tip})
    EXPECT_TRUE(names.count(ElementName(n))) << Narrow(ElementName(n));
  pugi::xml_node root = doc.document_element();
  EXPECT_STREQ(XmlValue(root.attribute("title")).c_str(), L"提示");
  EXPECT_EQ(root.attribute("width").as_int(), 340);
  EXPECT_EQ(root.attribute("height").as_int(), 164);
}

TEST_F(LayoutNames, EveryTableNameIsUsedOnceAllLayoutsExist) {
  std::string missing;
  std::set<std::wstring> used;
  for (const SStringW& id : LayoutIds()) {
    SStringW type, name;
    ASSERT_TRUE(SplitResId(id, type, name));
    SXmlDoc doc;
    if (!app->LoadXmlDocByType(doc, name, type) || !doc.first_child()) {
      missing += " " + Narrow(id);
      continue;
    }
    CollectWindowNames(doc, used);
  }
  if (!missing.empty()) GTEST_SKIP() << "layouts not bundled yet:" << missing;
  for (const SNamedIdRecord& r : kNamedIdTable) {
    if (wcscmp(r.name, L"_name_start") == 0) continue;
    EXPECT_TRUE(used.count(r.name)) << Narrow(r.name) << " names no window of any layout";
  }
}

}  // namespace
