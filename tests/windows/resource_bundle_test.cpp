// The program's resources as the build bundles them into bin/res: every
// document parses, the resources the program names resolve, the logo holds
// every size a window asks for, the loading animation moves, and every
// shared skin draws at 100, 150 and 200 %.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "res.mgr/ISkinObj.h"
#include "res.mgr/SNamedValue.h"
#include "res.mgr/SResProviderMgr.h"
#include "res.mgr/SSkinImgList.h"
#include "res.mgr/SSkinPool.h"
#include "resource_app.h"
#include "windows/ResourceNames.h"

namespace {

// Checks the bundle from two sides: one test reads the index and its files straight from the
// folder, the others ask the application by type and name. Ids written as one string are split
// first, then used to load documents, images, icons or raw bytes. The skin tests go further: they
// put the shared skins into the pool manager, draw each state on a target of its own and compare
// the pixels read back.
std::string Narrow(const SStringW& w) { return XmlUtf8(w).c_str(); }

using ProgramBundle = ResourceAppTest;

// Cutting at the last slash turns "/a/bin/app" into "/a/bin", to which "/res/" is added. The
// length passed is one less than the array's, so its zeroed last element still ends the string.
SStringW BundleFolder() {
  wchar_t path[4096] = {};
  GetModuleFileNameW(nullptr, path, 4095);
  SStringW p(path);
  return p.Left(p.ReverseFind(L'/')) + L"/res/";
}

// An id such as "values:string" gives the type and the name, which must be filled in before the
// load uses them. A document that loads but has no node counts as a failure too.
bool LoadDoc(SApplication* app, SXmlDoc& doc, const wchar_t* id) {
  SStringW type, name;
  return SplitResId(SStringW(id), type, name) && app->LoadXmlDocByType(doc, name, type) && doc.first_child();
}

TEST_F(ProgramBundle, EveryXmlDocumentParses) {
  SXmlDoc index;
  ASSERT_TRUE(index.load_file(XmlUtf8(BundleFolder() + L"uires.idx").c_str()));
  int xml = 0;
  for (pugi::xml_node type : index.child("resource").children()) {
    for (pugi::xml_node file : type.children("file")) {
      const SStringW path = XmlValue(file.attribute("path"));
      if (path.Right(4).MakeLower() != L".xml") continue;
      SXmlDoc doc;
      const pugi::xml_parse_result r = doc.load_file(XmlUtf8(BundleFolder() + path).c_str());
      EXPECT_TRUE(r) << Narrow(path) << ": " << r.description() << " at byte " << r.offset;
      EXPECT_TRUE(doc.document_element()) << Narrow(path) << " has no root element";
      ++xml;
    }
  }
  // Without a lower bound, an index whose nodes are not found would leave the loops with nothing
  // to check, and the test would pass.
  EXPECT_GE(xml, 10);
}

// The resources the program itself supplies now; the rest arrive with the
// windows that use them.
bool SuppliedNow(const SStringW& type, const SStringW& name) {
  // These types are demanded whole, but of LAYOUTGLOBAL and XML only the three names below. An
  // absent resource outside this choice is printed as pending and does not fail the test.
  for (const wchar_t* t : {L"UIDEF", L"values", L"UIDEFGLOBAL", L"PNGGLOBAL", L"ICON", L"PNGSYSTEM"})
    if (type == t) return true;
  return (type == L"LAYOUTGLOBAL" && name == L"XML_TIP") ||
         (type == L"XML" && (name == L"SYS_XML_SKIN" || name == L"SYS_XML_EDITMENU"));
}

TEST_F(ProgramBundle, ResourcesOfTheProgramResolve) {
  // The ids sit in nested groups of string pointers; the cast views them as one flat array. It
  // compiles only while kResourceIdCount pointers take exactly the size of the whole structure.
  const auto ids = std::bit_cast<std::array<const wchar_t*, kResourceIdCount>>(kResourceIds);
  std::string pending;
  int resolved = 0;
  for (const wchar_t* id : ids) {
    SStringW type, name;
    ASSERT_TRUE(SplitResId(SStringW(id), type, name));
    const size_t bytes = app->ResourceByteSize(type, name);
    if (SuppliedNow(type, name)) {
      EXPECT_GT(bytes, 0u) << Narrow(id) << " is not in bin/res";
      ++resolved;
    } else if (bytes == 0) {
      pending += " " + Narrow(id);
    }
  }
  // The sum is 85. It counts the ids SuppliedNow picks, even one whose size was 0, so adding or
  // removing such an id means changing this sum as well.
  EXPECT_EQ(resolved, 1 + 3 + 3 + 40 + 1 + 34 + 1 + 2);
  EXPECT_GT(app->ResourceByteSize(L"LAYOUTGLOBAL", L"dlg_filechooser"), 0u);
  if (!pending.empty()) std::cout << "[ info ] not bundled yet (their windows bring them):" << pending << "\n";
}

TEST_F(ProgramBundle, ImagesDecodeWithWholeStateCells) {
  for (const wchar_t* id : std::bit_cast<std::array<const wchar_t*, kResourceIdCount>>(kResourceIds)) {
    SStringW type, name;
    ASSERT_TRUE(SplitResId(SStringW(id), type, name));
    // The animation is left to the next test, which loads it through LoadImageEx to reach its
    // frames.
    if (type != L"PNGGLOBAL" || name == L"GIF_LOADING_DOTTED") continue;
    IBitmap* bmp = app->LoadImage(type, name);
    ASSERT_NE(bmp, nullptr) << Narrow(id);
    EXPECT_GT(bmp->Width(), 0u) << Narrow(id);
    EXPECT_GT(bmp->Height(), 0u) << Narrow(id);
    bmp->Release();
  }
}

TEST_F(ProgramBundle, LoadingAnimationHasMovingFrames) {
  IImgX* gif = app->LoadImageEx(L"PNGGLOBAL", L"GIF_LOADING_DOTTED");
  ASSERT_NE(gif, nullptr);
  ASSERT_GE(gif->FrameCount(), 2u);
  const IImgFrame* a = gif->Frame(0);
  const IImgFrame* b = gif->Frame(1);
  ASSERT_TRUE(a && b);
  EXPECT_GT(a->Delay(), 0);
  ASSERT_EQ(a->Width(), b->Width());
  ASSERT_EQ(a->Height(), b->Height());
  // The sizes were asserted equal above, so one length, at 4 bytes a pixel, fits both frames.
  EXPECT_NE(memcmp(a->Pixels(), b->Pixels(), static_cast<size_t>(a->Width()) * a->Height() * 4), 0)
      << "the first two frames are the same picture";
  gif->Release();
}

// The sizes stored in an .ico file's directory (a width byte of 0 is 256).
std::set<int> IconSizes(const std::string& bytes) {
  std::set<int> sizes;
  if (bytes.size() < 6) return sizes;
  // The count is stored low byte first: bytes 7 and 1 give 7 + 256 = 263. The casts keep bytes
  // from 128 up from turning negative where char is signed.
  const int count = static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8;
  // The header takes 6 bytes and each entry 16, so the third entry ends at byte 54. An entry the
  // string does not hold whole is not read, whatever the count says.
  for (int i = 0; i < count && 6 + 16 * (i + 1) <= static_cast<int>(bytes.size()); ++i) {
    const int w = static_cast<unsigned char>(bytes[6 + 16 * i]);
    const int h = static_cast<unsigned char>(bytes[6 + 16 * i + 1]);
    if (w == h) sizes.insert(w == 0 ? 256 : w);
  }
  return sizes;
}

TEST_F(ProgramBundle, LogoHoldsEverySizeTheWindowsAskForAtEveryScale) {
  const size_t n = app->ResourceByteSize(L"ICON", L"ICON_LOGO");
  ASSERT_GT(n, 0u);
  std::string bytes(n, '\0');
  ASSERT_TRUE(app->ReadResourceBytes(L"ICON", L"ICON_LOGO", bytes.data(), n));
  const std::set<int> stored = IconSizes(bytes);
  EXPECT_TRUE(stored.count(256));
  for (int asked : {16, 24, 29, 32}) {
    for (int scale : {100, 125, 150, 175, 200}) {
      // Adding 50 rounds to the nearest pixel, halves upwards: 29 at 150 % is 4400 / 100 = 44, and
      // 29 at 125 % is 3675 / 100 = 36.
      const int px = (asked * scale + 50) / 100;
      EXPECT_TRUE(stored.count(px)) << asked << " px at " << scale << " % needs a " << px << "-px image";
      HICON icon = app->LoadIconByName(L"ICON_LOGO", px, px, FALSE);
      EXPECT_NE(icon, nullptr) << px;
      if (icon) DestroyIcon(icon);
    }
  }
}

TEST_F(ProgramBundle, GlobalColoursAndStylesLoad) {
  SXmlDoc colors;
  ASSERT_TRUE(LoadDoc(app, colors, kResourceIds.UIDEFGLOBAL.global_color));
  SNamedColor table;
  table.Init(colors.child("color"));
  const COLORREF* border = table.Find(L"border");
  const COLORREF* font = table.Find(L"font_nm");
  ASSERT_TRUE(border && font);
  // The expected colours go through ParseColor as well, so the comparison does not depend on the
  // order of the channels in a COLORREF.
  COLORREF expect = 0;
  ASSERT_TRUE(ParseColor(L"#DDDDDD", expect));
  EXPECT_EQ(*border, expect);
  ASSERT_TRUE(ParseColor(L"#444444", expect));
  EXPECT_EQ(*font, expect);

  SXmlDoc styles;
  ASSERT_TRUE(LoadDoc(app, styles, kResourceIds.UIDEFGLOBAL.global_style));
  // Set only when the class turns up; without it, a missing class would skip the checks in the
  // loop and go unnoticed.
  bool found = false;
  for (pugi::xml_node c : styles.child("style").children("class")) {
    if (XmlValue(c.attribute("name")) != L"ft-wryh-12--ct-333333") continue;
    found = true;
    EXPECT_STREQ(c.attribute("colorText").value(), "#333333");
    EXPECT_NE(std::string(c.attribute("font").value()).find("size:12"), std::string::npos);
  }
  EXPECT_TRUE(found);

  SXmlDoc strings;
  ASSERT_TRUE(LoadDoc(app, strings, L"values:string"));
  SNamedString named;
  named.Init(strings.child("string"));
  ASSERT_NE(named.Find(L"title"), nullptr);
  EXPECT_STREQ(named.Find(L"title")->c_str(), L"Velmora电脑录音软件");
}

// The top byte of a pixel is its alpha. Targets start out fully transparent, so a single nonzero
// alpha means that something was drawn.
bool AnyVisible(const std::vector<uint32_t>& px) {
  for (uint32_t p : px)
    if (p >> 24) return true;
  return false;
}

class GlobalSkins : public ResourceAppTest {
 protected:
  // Draws `skin` state by state at its natural size (at least 8 x 8) and
  // returns each state's pixels.
  std::vector<std::vector<uint32_t>> DrawStates(ISkinObj* skin) {
    std::vector<std::vector<uint32_t>> out;
    SIZE size = skin->NaturalSize();
    // A skin with no extent of its own, such as a plain colour may be, would otherwise give no
    // pixels to look at.
    size.cx = std::max<LONG>(size.cx, 8);
    size.cy = std::max<LONG>(size.cy, 8);
    for (int state = 0; state < skin->StateCount(); ++state) {
      // A fresh target for each state keeps one state's pixels from showing through in the next.
      // If none can be made, the list comes back short, and the caller notices by comparing its
      // length with StateCount.
      IRenderTarget* rt = NewTarget(size.cx, size.cy);
      if (!rt) return out;
      const RECT rc{0, 0, size.cx, size.cy};
      skin->DrawByIndex(rt, &rc, state);
      out.push_back(Pixels(rt, size.cx, size.cy));
    }
    return out;
  }
};

TEST_F(GlobalSkins, EverySharedSkinDrawsEachStateAtEveryScale) {
  SXmlDoc doc;
  ASSERT_TRUE(LoadDoc(app, doc, kResourceIds.UIDEFGLOBAL.global_skin));
  pugi::xml_node node = doc.child("skin");
  ASSERT_TRUE(node);
  SSkinPool* pool = new SSkinPool;
  pool->AddSkinsFromXml(node);
  // GetSkin below asks the manager by name, so the pool has to be pushed before the loop and
  // popped after it.
  SSkinPoolMgr::getSingleton().PushSkinPool(pool);

  std::string skipped;
  int drawn = 0, skins = 0, unknown = 0;
  for (pugi::xml_node c : node.children()) {
    if (c.type() != pugi::node_element) continue;
    const SStringW name = XmlValue(c.attribute("name"));
    EXPECT_EQ(name.Left(3), L"gs_") << Narrow(name);
    ++skins;
    // The probe only tells whether the element's class can be made, and is released at once; the
    // skins drawn below come from the pool manager.
    ISkinObj* probe = app->NewSkinByClass(XmlName(c));
    if (!probe) {
      skipped += " " + Narrow(name) + " (class " + c.name() + ")";
      ++unknown;
      continue;
    }
    probe->Release();
    for (int scale : {100, 150, 200}) {
      ISkinObj* skin = SSkinPoolMgr::getSingleton().GetSkin(name, scale);
      ASSERT_NE(skin, nullptr) << Narrow(name) << " at " << scale;
      if (auto* list = dynamic_cast<SSkinImgList*>(skin)) {
        ASSERT_NE(list->GetImage(), nullptr) << Narrow(name) << ": its image did not load";
        const UINT w = list->GetImage()->Width();
        // The states lie side by side in the image: with 4 states a strip of 120 px gives cells of
        // 30, while one of 122 leaves 2 over and fails.
        EXPECT_EQ(w % skin->StateCount(), 0u)
            << Narrow(name) << ": a strip of " << w << " px is not " << skin->StateCount() << " whole cells";
      }
      const auto states = DrawStates(skin);
      ASSERT_EQ(static_cast<int>(states.size()), skin->StateCount()) << Narrow(name);
      ASSERT_FALSE(states[0].empty()) << "no pixels read back";
      bool visible = false;
      // One visible state is enough, so a skin may leave some of its states blank.
      for (const auto& s : states) visible = visible || AnyVisible(s);
      EXPECT_TRUE(visible) << Narrow(name) << " draws nothing at " << scale << " %";
      // Each state is compared with state 0 only; two later states may look alike.
      for (size_t i = 1; i < states.size(); ++i)
        EXPECT_NE(states[i], states[0]) << Narrow(name) << ": state " << i << " looks like state 0 at " << scale;
    }
    ++drawn;
  }
  SSkinPoolMgr::getSingleton().PopPool(pool);
  pool->Release();
  // Each element counted in skins must end up either drawn or unknown.
  EXPECT_EQ(drawn + unknown, skins);
  EXPECT_LE(unknown, 1) << "only the animation waits for its skin class";
  if (!skipped.empty()) std::cout << "[ skipped ] no skin class yet for:" << skipped << "\n";
}

TEST_F(GlobalSkins, ThePartsSkinNamesAreAllDefined) {
  SXmlDoc doc;
  ASSERT_TRUE(LoadDoc(app, doc, kResourceIds.UIDEFGLOBAL.global_skin));
  std::set<std::wstring> names;
  for (pugi::xml_node c : doc.child("skin").children()) names.insert(XmlValue(c.attribute("name")).c_str());
  // Only the presence of these names is checked here; the test above does the drawing. A name
  // renamed in the skin document has to be changed in this list too.
  for (const wchar_t* used :
       {L"gs_color_white", L"gs_color_gray", L"gs_color_gray_light", L"gs_bg_border_shadow", L"gs_btn_normal",
        L"gs_btn_strong", L"gs_btn_menu", L"gs_btn_web", L"gs_btn_customer", L"gs_btn_update", L"gs_dlg_btn_close",
        L"gs_menu", L"gs_sliderbar_empty", L"gs_sliderbar_pos", L"gs_sliderbar_thumb", L"gs_gif_loading_dotted"})
    EXPECT_TRUE(names.count(used)) << Narrow(used);
}

}  // namespace
