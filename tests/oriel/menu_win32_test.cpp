// Owner-drawn Win32 menus without showing them: loading "menu" resources,
// the look's attributes, the registry Attach trusts, items added at run
// time, mnemonics, measuring, and the pixels an item draws.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "control/SMenuODWnd.h"
#include "control/SWin32Menu.h"
#include "core/xml_writer_buff.h"
#include "menu_fixture.h"
#include "res.mgr/STemplatePool.h"

using namespace menutest;

namespace {

// The fixture checks menus without showing one: it reads item state back through Win32 calls and
// passes hand-built messages straight to the helper window's handler. Data and Type ask a menu
// level by position, Draw has one item painted into a render target, and the tests read that
// target with Pixel or Pixels.
class Win32MenuTest : public MenuAppTest {
 protected:
  // The struct starts zeroed, so a position without an item yields null instead of garbage. A
  // separator yields null too, since it carries no item data.
  static const SMenuItemData* Data(HMENU menu, UINT position) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    GetMenuItemInfoW(menu, position, TRUE, &info);
    return reinterpret_cast<const SMenuItemData*>(info.dwItemData);
  }
  // Gives only the type bits, such as separator and radio check. Checked and greyed are state
  // bits, which the tests read with GetMenuState instead.
  static UINT Type(HMENU menu, UINT position) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    GetMenuItemInfoW(menu, position, TRUE, &info);
    return info.fType;
  }
  // An item drawn by the helper window into a target of its own size.
  IRenderTarget* Draw(SWin32Menu& menu, HMENU level, UINT id, ULONG_PTR data, UINT state, int width) {
    // The target starts opaque black, so a white pixel found later was painted by the item and is
    // not left over from the background.
    IRenderTarget* rt = NewTarget(width, 24, 0xFF000000);
    // The helper takes the look from the root menu even when the item is in a sub-menu; this works
    // because all levels of a loaded menu share one look.
    SMenuODWnd helper(nullptr, SWin32Menu::AttrOf(menu));
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_MENU;
    dis.itemID = id;
    dis.itemState = state;
    // For ODT_MENU, Win32 passes the menu handle in hwndItem, hence the cast.
    dis.hwndItem = reinterpret_cast<HWND>(level);
    dis.hDC = rt->GetDC(0);
    dis.rcItem = RECT{0, 0, width, 24};
    dis.itemData = data;
    LRESULT result = 0;
    EXPECT_TRUE(helper.HandleWindowMessage(nullptr, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis), result, 0));
    rt->ReleaseDC(dis.hDC);
    return rt;
  }
  // Collects the pixels row by row from the top left, so two targets of equal size can be compared
  // with one vector comparison.
  static std::vector<uint32_t> Pixels(IRenderTarget* rt) {
    std::vector<uint32_t> all;
    const SIZE size = rt->GetSize();
    for (int y = 0; y < size.cy; ++y)
      for (int x = 0; x < size.cx; ++x) all.push_back(Pixel(rt, x, y));
    return all;
  }
};

TEST_F(Win32MenuTest, AMenuResourceBuildsItsItemsWithTheirFlagsTextsAndMnemonics) {
  AddMenus({{"test", kTestMenu}});
  SWin32Menu menu;
  ASSERT_TRUE(menu.LoadFromXml(L"test", L"XML"));
  HMENU m = menu.GetHMenu();
  ASSERT_EQ(GetMenuItemCount(m), 5);

  EXPECT_EQ(Data(m, 0)->strText, SStringW(L"&Open"));  // the element text, trimmed
  // The mnemonic is the letter after "&", stored in lower case: "&Open" gives 'o'.
  EXPECT_EQ(Data(m, 0)->vHotKey, L'o');
  EXPECT_EQ(Data(m, 0)->dwUserData, 77u);
  EXPECT_EQ(GetMenuItemID(m, 0), 1u);
  EXPECT_EQ(Data(m, 1)->vHotKey, 0);  // no "&", no mnemonic
  EXPECT_TRUE(GetMenuState(m, 1, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_EQ(Data(m, 2)->strText, SStringW(L"More"));  // no element text: the "text" attribute
  EXPECT_NE(Type(m, 3) & MF_SEPARATOR, 0u);
  EXPECT_EQ(Data(m, 3), nullptr);
  EXPECT_TRUE(GetMenuState(m, 4, MF_BYPOSITION) & MF_CHECKED);
  // A plain check item is checked without the radio bit, and that bit is what tells it apart from
  // the radio item in the sub-menu.
  EXPECT_EQ(Type(m, 4) & MFT_RADIOCHECK, 0u);

  HMENU sub = GetSubMenu(m, 2);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(SWin32Menu::AttrOf(sub), SWin32Menu::AttrOf(m));  // one look for the whole tree
  EXPECT_EQ(GetMenuItemCount(sub), 2);
  EXPECT_EQ(GetMenuContextHelpId(m), 5u);
  EXPECT_EQ(GetMenuContextHelpId(sub), 6u);
  EXPECT_NE(Type(sub, 1) & MFT_RADIOCHECK, 0u);  // a radio item counts as checked
  EXPECT_TRUE(GetMenuState(sub, 1, MF_BYPOSITION) & MF_CHECKED);

  SMenuAttr* attr = SWin32Menu::AttrOf(m);
  EXPECT_EQ(attr->m_crTxtGray, 0xFF808080u);
  EXPECT_EQ(attr->ItemHeight(), 24);
  EXPECT_EQ(attr->IconSize().cx, 16);
}

// A resource name is a type and an id joined by exactly one colon. The cases cover a root element
// that is not "menu", XML that does not parse, an id that was not added, no colon, and two colons.
TEST_F(Win32MenuTest, ResourcesThatAreNoMenuOrIdsWithoutOneColonFail) {
  AddMenus({{"test", kTestMenu}, {"other", "<notmenu><item id='1'>x</item></notmenu>"}, {"bad", "<menu"}});
  struct Case {
    const wchar_t* id;
    bool loads;
  } cases[] = {{L"XML:test", true},     {L"XML:other", false}, {L"XML:bad", false},
               {L"XML:missing", false}, {L"XMLtest", false},   {L"XML:test:x", false}};
  for (const Case& c : cases) {
    SWin32Menu menu;
    EXPECT_EQ(menu.LoadFromResName(c.id) != FALSE, c.loads) << XmlUtf8(c.id).c_str();
    // A failed load must leave the object without a menu handle, so the handle is checked against
    // the same expectation as the return value.
    EXPECT_EQ(menu.GetHMenu() != nullptr, c.loads) << XmlUtf8(c.id).c_str();
  }
}

TEST_F(Win32MenuTest, TheLookRefusesBadSizesAndEmptyColoursAndTakesTheItemSkinsHeight) {
  // The look is reference counted and starts with one reference, which the Release below gives
  // back; it is not deleted directly.
  SMenuAttr* attr = new SMenuAttr();
  // The size needs exactly two numbers: one or three are refused, and "20,18" sets width 20 and
  // height 18. The upper-case spelling is accepted as well, so attribute names match regardless of
  // case.
  EXPECT_EQ(attr->ApplyAttribute(SStringW(L"iconSize"), SStringW(L"16"), TRUE), E_INVALIDARG);
  EXPECT_EQ(attr->ApplyAttribute(SStringW(L"iconSize"), SStringW(L"1,2,3"), TRUE), E_INVALIDARG);
  EXPECT_EQ(attr->ApplyAttribute(SStringW(L"ICONSIZE"), SStringW(L"20,18"), TRUE), S_OK);
  EXPECT_EQ(attr->IconSize().cx, 20);
  EXPECT_EQ(attr->IconSize().cy, 18);
  EXPECT_EQ(attr->ApplyAttribute(SStringW(L"colorText"), SStringW(), TRUE), E_FAIL);
  // Under the items: the window colour unless the menu names its own.
  EXPECT_EQ(attr->m_crBkgnd & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(attr->ApplyAttribute(SStringW(L"colorBkgnd"), SStringW(L"#333333"), TRUE), S_OK);
  // The mask drops the top byte, so only the colour itself is compared. With three equal
  // components the check does not depend on their order.
  EXPECT_EQ(attr->m_crBkgnd & 0xFFFFFF, 0x333333u);
  attr->Release();

  // No itemHeight: the built-in item skin's height.
  SXmlDoc doc;
  ASSERT_TRUE(doc.load_string("<menu><item id='1'>a</item></menu>"));
  SWin32Menu menu;
  ASSERT_TRUE(menu.LoadFromNode(doc.child("menu")));
  SMenuAttr* loaded = SWin32Menu::AttrOf(menu);
  // This menu names no item skin, so the look must fall back to the built-in one; its natural
  // height then serves as the item height.
  ISkinObj* builtIn = SSkinPoolMgr::getSingleton().FindSystemSkin(28);
  ASSERT_NE(builtIn, nullptr);
  EXPECT_EQ(loaded->m_pItemSkin, builtIn);
  EXPECT_GT(builtIn->NaturalSize().cy, 0);
  EXPECT_EQ(loaded->ItemHeight(), builtIn->NaturalSize().cy);

  // Shown at another scale, the skins are fetched again at that scale.
  loaded->SetScale(150);
  // A skin fetched by name at scale 150 is a different object from the one at 100, so the look has
  // to replace its pointer when the scale changes.
  EXPECT_EQ(loaded->m_pItemSkin, SSkinPoolMgr::getSingleton().GetSkin(L"_skin.sys.menu.skin", 150));
  EXPECT_NE(loaded->m_pItemSkin, builtIn);
}

TEST_F(Win32MenuTest, ShownAtAnotherScaleTheTextsFontFollows) {
  const struct {
    const char* what;
    const char* xml;
  } menus[] = {{"the default font", "<menu><item id='1'>a</item></menu>"},
               {"a font of its own", "<menu font='size:20dp'><item id='1'>a</item></menu>"}};
  for (const auto& m : menus) {
    SCOPED_TRACE(m.what);
    SXmlDoc doc;
    ASSERT_TRUE(doc.load_string(m.xml));
    SWin32Menu menu;
    ASSERT_TRUE(menu.LoadFromNode(doc.child("menu")));
    SMenuAttr* attr = SWin32Menu::AttrOf(menu);
    ASSERT_NE(attr->GetFont(), nullptr);
    // lfHeight is negative when it gives the character height, so sizes are compared by absolute
    // value.
    const LONG at100 = std::abs(attr->GetFont()->LogFont()->lfHeight);
    ASSERT_GT(at100, 0);
    // Going back to 100 last shows that each size is worked out from the unscaled font and does
    // not build on the one before: a height of 20 becomes 30, then 40, then 20 again.
    for (const int scale : {150, 200, 100}) {
      attr->SetScale(scale);
      ASSERT_NE(attr->GetFont(), nullptr);
      EXPECT_EQ(std::abs(attr->GetFont()->LogFont()->lfHeight), at100 * scale / 100) << scale;
    }
  }
}

// Menu data is an arbitrary number that other code may have set, so Attach has to recognise the
// address of a live look without reading through it.
TEST_F(Win32MenuTest, AttachTrustsOnlyMenuDataThatIsALiveLook) {
  AddMenus({{"test", kTestMenu}});
  SWin32Menu owned;
  ASSERT_TRUE(owned.LoadFromXml(L"test", L"XML"));

  HMENU plain = CreatePopupMenu();
  int notALook = 5;
  SMenuAttr* gone = new SMenuAttr();
  // Three values that must be refused: no data, the address of something that is not a look, and
  // the address of a look already released.
  const ULONG_PTR datas[] = {0, reinterpret_cast<ULONG_PTR>(&notALook), reinterpret_cast<ULONG_PTR>(gone)};
  gone->Release();  // its address is now a dangling pointer
  for (ULONG_PTR data : datas) {
    MENUINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIM_MENUDATA;
    info.dwMenuData = data;
    SetMenuInfo(plain, &info);
    SWin32Menu attached;
    EXPECT_FALSE(attached.Attach(plain));
    EXPECT_EQ(attached.GetHMenu(), nullptr);
  }
  // The refused Attach calls took no ownership, so the plain menu is still the test's to destroy.
  DestroyMenu(plain);

  {
    SWin32Menu attached;
    // Attaching borrows the menu. Destroy refuses, and the handle must still be valid after the
    // attached object has left its scope.
    ASSERT_TRUE(attached.Attach(owned.GetHMenu()));
    EXPECT_FALSE(attached.Destroy());  // not its menu
  }
  EXPECT_TRUE(IsMenu(owned.GetHMenu()));
  HMENU handle = owned.GetHMenu();
  EXPECT_TRUE(owned.Destroy());
  EXPECT_FALSE(IsMenu(handle));
  EXPECT_EQ(owned.GetHMenu(), nullptr);
  // The first Destroy cleared the handle, so a second call has nothing to destroy and reports
  // failure.
  EXPECT_FALSE(owned.Destroy());
}

TEST_F(Win32MenuTest, ItemsAddedAtRunTimeCarryTextIconMnemonicAndTheLook) {
  AddMenus({{"test", kTestMenu}});
  SWin32Menu menu;
  ASSERT_TRUE(menu.LoadFromXml(L"test", L"XML"));
  HMENU m = menu.GetHMenu();
  ASSERT_TRUE(menu.AppendItem(0, 42, L"&Save", 2));
  ASSERT_TRUE(menu.AppendItem(MF_SEPARATOR, 0, L""));
  HMENU extra = CreatePopupMenu();
  // With MF_POPUP the id argument carries the sub-menu's handle. Inserting at position 0 moves the
  // other items down by one, so "&Save", appended at position 5, is found at 6 below.
  ASSERT_TRUE(menu.InsertItem(0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(extra), L"Extra"));
  // Five loaded items plus "&Save", the separator and "Extra" make eight.
  ASSERT_EQ(GetMenuItemCount(m), 8);
  EXPECT_EQ(SWin32Menu::AttrOf(extra), SWin32Menu::AttrOf(m));

  const SMenuItemData* save = Data(m, 6);
  EXPECT_EQ(save->strText, SStringW(L"&Save"));
  EXPECT_EQ(save->vHotKey, L's');
  EXPECT_EQ(save->iIcon, 2);
  EXPECT_TRUE(menu.ModifyItemText(42, 0, L"Keep"));
  EXPECT_EQ(Data(m, 6)->strText, SStringW(L"Keep"));
  EXPECT_EQ(Data(m, 6)->vHotKey, L's');  // the mnemonic stays as it was

  EXPECT_TRUE(menu.SetItemUserData(42, FALSE, 9));
  EXPECT_EQ(menu.GetItemUserData(42, FALSE), 9u);
  EXPECT_EQ(menu.GetItemUserData(1, TRUE), 77u);  // "&Open", by position after "Extra"
  // An unknown id answers 0, which a caller cannot tell from an item whose user data is 0.
  EXPECT_EQ(menu.GetItemUserData(999, FALSE), 0u);

  // Flags of 0 mean by command, so 42 is an id here, while MF_BYPOSITION below makes 0 a position.
  EXPECT_TRUE(menu.DeleteItem(42, 0));
  EXPECT_EQ(GetMenuItemCount(m), 7);
  EXPECT_TRUE(menu.DeleteItem(0, MF_BYPOSITION));  // the sub-menu and its look reference
  EXPECT_EQ(GetMenuItemCount(m), 6);
}

TEST_F(Win32MenuTest, MnemonicsAnswerTheItemsPositionToExecute) {
  AddMenus({{"test", kTestMenu}});
  SWin32Menu menu;
  ASSERT_TRUE(menu.LoadFromXml(L"test", L"XML"));
  SMenuODWnd helper(nullptr, SWin32Menu::AttrOf(menu));
  const LPARAM m = reinterpret_cast<LPARAM>(menu.GetHMenu());
  // The expected result packs the item's position in the low word and the action in the high word,
  // so "&Open" at position 0 gives MAKELONG(0, MNC_EXECUTE). Either case of the letter matches,
  // and a letter without an item gives 0.
  struct Case {
    UINT msg;
    WCHAR ch;
    LRESULT expected;
  } cases[] = {{WM_MENUCHAR, L'O', MAKELONG(0, MNC_EXECUTE)},
               {WM_MENUCHAR, L'o', MAKELONG(0, MNC_EXECUTE)},
               {0x2000 + WM_MENUCHAR, L'o', MAKELONG(0, MNC_EXECUTE)},
               {WM_MENUCHAR, L'd', 0},  // "Disabled" has no "&"
               {WM_MENUCHAR, L'z', 0}};
  for (const Case& c : cases) {
    // Starting from -1 shows that the handler wrote the 0 itself when no item matches; the message
    // still counts as handled then.
    LRESULT result = -1;
    EXPECT_TRUE(helper.HandleWindowMessage(nullptr, c.msg, MAKEWPARAM(c.ch, MF_POPUP), m, result, 0));
    EXPECT_EQ(result, c.expected) << static_cast<char>(c.ch);
  }
}

TEST_F(Win32MenuTest, MeasuringGivesSeparatorsTheirSkinsHeightAndKeepsItemsWithinMaxWidth) {
  AddMenus({{"capped",
             "<menu itemHeight='24' maxWidth='60'><item id='1'>A long item text to cut</item>"
             "<sep/></menu>"},
            {"free", "<menu itemHeight='24'><item id='1'>A long item text to cut</item></menu>"}});
  SWin32Menu capped, free;
  ASSERT_TRUE(capped.LoadFromXml(L"capped", L"XML"));
  ASSERT_TRUE(free.LoadFromXml(L"free", L"XML"));
  // Width and height go in as 0, so the values that come back are the helper's own. For the
  // separator, Data gives null and that null is passed on as itemData.
  auto measure = [](SWin32Menu& menu, UINT position) {
    SMenuODWnd helper(nullptr, SWin32Menu::AttrOf(menu));
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, GetMenuItemID(menu, static_cast<int>(position)),
                          0,        0, reinterpret_cast<ULONG_PTR>(Data(menu, position))};
    LRESULT result = 0;
    helper.HandleWindowMessage(nullptr, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis), result, 0);
    return mis;
  };
  EXPECT_EQ(measure(capped, 0).itemWidth, 60u);
  EXPECT_EQ(measure(capped, 0).itemHeight, 24u);
  EXPECT_GT(measure(free, 0).itemWidth, 100u);  // 16 + 2 x 2 + the text + 2 x 5
  const MEASUREITEMSTRUCT sep = measure(capped, 1);
  // A separator asks for no width, so it cannot widen its level; only its skin's height counts.
  EXPECT_EQ(sep.itemWidth, 0u);
  EXPECT_EQ(static_cast<int>(sep.itemHeight), SSkinPoolMgr::getSingleton().FindSystemSkin(25)->NaturalSize().cy);
}

TEST_F(Win32MenuTest, ItemsDrawTheirSkinFramesCheckFramesAndACutText) {
  AddMenus({{"test", kTestMenu},
            {"capped",
             "<menu itemSkin='t_item' itemHeight='24' maxWidth='60' colorText='#000000'>"
             "<item id='1'>A long item text to cut</item></menu>"}});
  SWin32Menu menu;
  ASSERT_TRUE(menu.LoadFromXml(L"test", L"XML"));
  HMENU sub = GetSubMenu(menu, 2);
  // The centre of the icon: a margin of 2 plus half of the 16 pixel icon, and half of the 24 pixel
  // item height.
  const int iconX = 2 + 8, iconY = 12;
  // A radio item draws check frame 1, a check item frame 0, an unchecked one no check.
  IRenderTarget* radio = Draw(menu, sub, 11, reinterpret_cast<ULONG_PTR>(Data(sub, 1)), ODS_CHECKED, 80);
  IRenderTarget* check = Draw(menu, menu, 4, reinterpret_cast<ULONG_PTR>(Data(menu, 4)), ODS_CHECKED, 80);
  IRenderTarget* plain = Draw(menu, sub, 10, reinterpret_cast<ULONG_PTR>(Data(sub, 0)), 0, 80);
  EXPECT_EQ(Pixel(radio, iconX, iconY), 0xFF00FF00u);
  EXPECT_EQ(Pixel(check, iconX, iconY), 0xFFFF0000u);
  EXPECT_EQ(Pixel(plain, iconX, iconY), 0xFFFFFFFFu);
  // Selected: the item skin's frame 1 behind the text.
  IRenderTarget* selected = Draw(menu, sub, 10, reinterpret_cast<ULONG_PTR>(Data(sub, 0)), ODS_SELECTED, 80);
  // Two pixels from the right edge and near the top, this point lies clear of the icon and the
  // text, so it shows the item skin alone.
  EXPECT_EQ(Pixel(selected, 78, 2), 0xFF3366CCu);
  EXPECT_EQ(Pixel(plain, 78, 2), 0xFFFFFFFFu);

  // Past maxWidth the text ends in an ellipsis: what a cut one-line text
  // in the text rectangle looks like, and not the plainly clipped text.
  SWin32Menu capped;
  ASSERT_TRUE(capped.LoadFromXml(L"capped", L"XML"));
  IRenderTarget* drawn = Draw(capped, capped, 1, reinterpret_cast<ULONG_PTR>(Data(capped, 0)), 0, 60);
  // Draws the reference picture directly, with the menu's own font and text colour on white, so
  // only the text format decides how it differs from the drawn item.
  auto expected = [&](UINT format) {
    IRenderTarget* rt = NewTarget(60, 24, 0xFFFFFFFF);
    if (IFont* font = SWin32Menu::AttrOf(capped)->GetFont()) rt->SelectObject(font, nullptr);
    rt->SetTextColor(0xFF000000);
    // The text starts after margin, icon, margin and text padding, at 25, and ends at 55. That
    // leaves 30 pixels, too few for this text.
    RECT text{2 + 16 + 2 + 5, 0, 60 - 5, 24};
    rt->DrawText(L"A long item text to cut", -1, &text, format);
    return Pixels(rt);
  };
  EXPECT_EQ(Pixels(drawn), expected(SMenuODWnd::kItemTextFormat));
  // Were the text to fit, both formats would draw the same picture and the check above would prove
  // nothing about the ellipsis.
  EXPECT_NE(Pixels(drawn), expected(0x24));
}

TEST(XmlWriterBuff, TextsLongerThanTwentyThousandCharactersAreWrittenWhole) {
  const std::wstring body(30000, L'A');
  SXmlDoc doc;
  ASSERT_TRUE(doc.load_string(("<t><big><text>" + std::string(30000, 'A') + "</text></big></t>").c_str()));
  xml_writer_buff writer;
  // The raw format adds no indentation or line breaks, so the output can be compared with the
  // exact string.
  doc.child("t").child("big").first_child().print(writer, "", pugi::format_raw, pugi::encoding_wchar);
  EXPECT_EQ(std::wstring(writer.buffer()), L"<text>" + body + L"</text>");
  // The size counts characters, not bytes: 6 for the opening tag and 7 for the closing one, 30013
  // in all.
  EXPECT_EQ(writer.size(), body.size() + 13);

  // The template pool writes its templates with it.
  STemplatePool pool;
  // Init returns the number of templates it took; "big" is the only child here.
  ASSERT_EQ(pool.Init(doc.child("t")), 1);
  const SStringW kept = pool.GetTemplate(L"big");
  // Find gives the index of the match and a negative value when there is none, so this needs the
  // whole 30000 character text to be present.
  EXPECT_GE(kept.Find(body.c_str()), 0);
}

}  // namespace
