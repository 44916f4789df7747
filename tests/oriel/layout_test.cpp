// Layouts: one layout of every anchor form, an hbox, a vbox and a grid,
// laid out at two host sizes and two scales against a table of rectangles;
// then the edge cases of each layout, the parameter grammar and the
// registered classes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "LayoutTestWindow.h"
#include "layout/OrielLayoutParam.h"
#include "layout/SGridLayout.h"
#include "layout/SGridLayoutParam.h"
#include "layout/SLinearLayout.h"

namespace ORIEL {
namespace {

// Lays out small window trees written as XML and compares the rectangles that come out with ones
// worked out by hand. A test passes its XML to Build, which parses it into doc, makes a new
// LayoutTestWindow tree over the shared factory and scale, and lays it out in a host rectangle;
// RectOf then reads a window's place by id. The measuring tests call MeasureAll on a layout object
// of their own over such a tree, and the attribute tests need no tree at all. A change of scale
// has to come before Build, because Build does the layout.
class LayoutTest : public ::testing::Test {
 protected:
  // Runs before any Build, because the layout names in the XML can only become objects once their
  // classes are registered with the factory.
  void SetUp() override {
    SObjectDefaultRegister().RegisterLayoutClasses(&factory);
    // Lengths without a unit scale with the window, as a UI definition that
    // sets "dp" makes them.
    SLayoutSize::SetDefaultUnit(L"dp");
  }
  // The default unit is set through a static call and so outlives the fixture. Putting px back
  // keeps dp from leaking into whichever test runs next in the same process.
  void TearDown() override { SLayoutSize::SetDefaultUnit(L"px"); }

  // Builds the tree of `xml` and lays it out in a host of width × height.
  LayoutTestWindow* Build(const char* xml, int width, int height) {
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. A parse
    // error is reported together with the XML and the build goes on.
    EXPECT_TRUE(doc.load_string(xml)) << xml;
    // The tree takes the addresses of factory and scale, not copies made here. Assigning root
    // destroys the tree of the previous Build, so window pointers kept from it are dead
    // afterwards.
    root = std::make_unique<LayoutTestWindow>(&factory, &scale);
    root->Load(doc.document_element());
    // The host starts at 0,0, so the expected rectangles read directly as distances from its top
    // left corner.
    const RECT host{0, 0, width, height};
    root->RelayoutTo(&host);
    return root.get();
  }
  // Looks a window up by id in the tree of the last Build. An unknown id is reported and yields a
  // rectangle of -1s, which equals none of the expected ones, so the caller's comparison fails as
  // well instead of a null pointer being followed.
  RECT RectOf(int id) {
    LayoutTestWindow* w = root->FindById(id);
    EXPECT_NE(w, nullptr) << "no window " << id;
    return w ? w->rect : RECT{-1, -1, -1, -1};
  }

  // Declared before root, and so destroyed after it: members go in reverse order, and the windows
  // hold the addresses of factory and scale.
  SObjectFactoryMgr factory;
  // A percentage: at 100 one dp is one pixel, at 150 a size of 40,20 dp becomes 60 by 30 pixels.
  // gtest makes a fresh fixture for each test, so a test that changes it does not affect the next.
  int scale = 100;
  pugi::xml_document doc;
  std::unique_ptr<LayoutTestWindow> root;
};

// RECT has neither a comparison nor a printed form that gtest could use, so rectangles are
// compared as text. A failure then shows both sets of edges.
std::string Show(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

// Expands to a bare EXPECT_EQ so that a caller can append a message with <<. The commas inside
// RECT{...} do no harm because they stand within the parentheses of Show.
#define EXPECT_RECT(actual, l, t, r, b) EXPECT_EQ(Show(actual), Show(RECT{l, t, r, b}))

// Children of the root: anchored windows of every form (two of them kept
// out of the layout, hidden without keeping their place or floating), an
// hbox, a vbox under it and a grid beside the vbox.
const char* const kWholeLayout = R"(
<window>
  <window id="1" pos="0,0,-0,-0"/>
  <window id="2" pos="|0,|0" offset="-0.5,-0.5" size="40,20"/>
  <window id="3" pos="%25,%10,%-25,@30"/>
  <window id="9" visible="0" display="0" size="10,10"/>
  <window id="19" float="1" size="10,10"/>
  <window id="4" pos="[10,{0" content="50,20"/>
  <window id="5" pos="]-25,0" content="20,10"/>
  <window id="6" pos="-100,-50,@80,@30"/>
  <window id="7" pos="sib.left@6:0,sib.bottom@6:4" size="30,10"/>
  <window id="8" pos="sib.right@99:-10,sib.top@99:10" size="20,20"/>
  <window id="10" pos="0,%50,-0,@60" layout="hbox" interval="4" gravity="center">
    <window id="11" size="50,20"/>
    <window id="12" width="50" height="wrapContent" content="10,30" weight="1" layout_gravity="top"/>
    <window id="13" size="50,-2" weight="2" extend="4,2,6,2"/>
    <window id="14" size="20,20" layout_gravity="bottom"/>
  </window>
  <window id="20" pos="10,[8" size="100,-1" layout="vbox" interval="5">
    <window id="21" size="-2,20"/>
    <window id="22" content="30,30" layout_gravity="center"/>
    <window id="23" size="40,10" layout_gravity="right"/>
  </window>
  <window id="30" pos="sib.right@20:12,sib.top@20:0" layout="gridLayout" columnCount="3" interval="2">
    <window id="31" content="20,10"/>
    <window id="32" content="30,40" rowSpan="2" layout_yGravity="fill"/>
    <window id="33" content="10,10"/>
    <window id="34" content="41,10" columnSpan="3"/>
    <window id="35" content="16,6" columnSpan="0" layout_xGravity="fill"/>
  </window>
</window>)";

// The size is in pixels and the scale in percent. Only lengths in dp follow the scale; percentages
// and far edges follow the size.
struct Host {
  int width, height, scale;
};
// The position here is the index into each row of kExpected, so a new host needs a fifth rectangle
// in each row and a larger array there. Window 3 shows what the axes do: its left edge is 25% of
// the width, 100 of 400 and 150 of 600, at either scale, while its height of 30 dp grows to 45 at
// scale 150.
const Host kHosts[] = {{400, 300, 100}, {400, 300, 150}, {600, 400, 100}, {600, 400, 150}};

// Per window, its rectangle in each host of kHosts, in that order.
const std::map<int, std::array<RECT, 4>> kExpected = {
    {1, {{{0, 0, 400, 300}, {0, 0, 400, 300}, {0, 0, 600, 400}, {0, 0, 600, 400}}}},
    {2, {{{180, 140, 220, 160}, {170, 135, 230, 165}, {280, 190, 320, 210}, {270, 185, 330, 215}}}},
    {3, {{{100, 30, 300, 60}, {100, 30, 300, 75}, {150, 40, 450, 70}, {150, 40, 450, 85}}}},
    {4, {{{310, 30, 360, 50}, {315, 30, 390, 60}, {460, 40, 510, 60}, {465, 40, 540, 70}}}},
    {5, {{{275, 0, 295, 10}, {212, 0, 242, 15}, {475, 0, 495, 10}, {412, 0, 442, 15}}}},
    {6, {{{300, 250, 380, 280}, {250, 225, 370, 270}, {500, 350, 580, 380}, {450, 325, 570, 370}}}},
    {7, {{{300, 284, 330, 294}, {250, 276, 295, 291}, {500, 384, 530, 394}, {450, 376, 495, 391}}}},
    {8, {{{390, 10, 410, 30}, {385, 15, 415, 45}, {590, 10, 610, 30}, {585, 15, 615, 45}}}},
    {9, {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}},
    {10, {{{0, 150, 400, 210}, {0, 150, 400, 240}, {0, 200, 600, 260}, {0, 200, 600, 290}}}},
    {11, {{{0, 170, 50, 190}, {0, 180, 75, 210}, {0, 220, 50, 240}, {0, 230, 75, 260}}}},
    {12, {{{54, 150, 173, 180}, {81, 150, 193, 195}, {54, 200, 240, 230}, {81, 200, 260, 245}}}},
    {13, {{{181, 152, 370, 208}, {205, 153, 355, 237}, {248, 202, 570, 258}, {272, 203, 555, 287}}}},
    {14, {{{380, 190, 400, 210}, {370, 210, 400, 240}, {580, 240, 600, 260}, {570, 260, 600, 290}}}},
    {19, {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}},
    {20, {{{10, 218, 110, 288}, {15, 252, 165, 358}, {10, 268, 110, 338}, {15, 302, 165, 408}}}},
    {21, {{{10, 218, 110, 238}, {15, 252, 165, 282}, {10, 268, 110, 288}, {15, 302, 165, 332}}}},
    {22, {{{45, 243, 75, 273}, {67, 290, 112, 335}, {45, 293, 75, 323}, {67, 340, 112, 385}}}},
    {23, {{{70, 278, 110, 288}, {105, 343, 165, 358}, {70, 328, 110, 338}, {105, 393, 165, 408}}}},
    {30, {{{122, 218, 192, 252}, {183, 252, 289, 303}, {122, 268, 192, 302}, {183, 302, 289, 353}}}},
    {31, {{{122, 223, 142, 233}, {183, 259, 213, 274}, {122, 273, 142, 283}, {183, 309, 213, 324}}}},
    {32, {{{144, 218, 174, 250}, {217, 252, 262, 300}, {144, 268, 174, 300}, {217, 302, 262, 350}}}},
    {33, {{{179, 223, 189, 233}, {269, 259, 284, 274}, {179, 273, 189, 283}, {269, 309, 284, 324}}}},
    {34, {{{128, 240, 168, 250}, {191, 285, 253, 300}, {128, 290, 168, 300}, {191, 335, 253, 350}}}},
    {35, {{{176, 242, 192, 248}, {265, 288, 289, 297}, {176, 292, 192, 298}, {265, 338, 289, 347}}}},
};

// Lays the same tree out once per host and checks the windows against the table. In the first host
// the hbox, window 10, needs 50 + 50 + 60 + 20 for its children, with the extends of window 13
// counted in, and 12 for three gaps. That leaves 208 of 400, which weights 1 and 2 split as 69 and
// 139: window 12 becomes 119 wide and window 13 becomes 189.
TEST_F(LayoutTest, WholeLayoutAtTwoSizesAndTwoScales) {
  for (size_t h = 0; h < std::size(kHosts); ++h) {
    SCOPED_TRACE(testing::Message() << "host " << kHosts[h].width << "x" << kHosts[h].height << " scale "
                                    << kHosts[h].scale);
    // Set before Build, which lays the tree out at once; a later change would not move windows
    // already placed.
    scale = kHosts[h].scale;
    Build(kWholeLayout, kHosts[h].width, kHosts[h].height);
    // Counts the windows compared. The walk catches a window without a row, but a row whose window
    // never turned up would pass unseen without this count.
    int checked = 0;
    root->ForEach([&](LayoutTestWindow* w) {
      // The root has the host's own rectangle and no row in the table.
      if (w == root.get()) return;
      auto it = kExpected.find(w->GetId());
      // A fatal assertion in a lambda returns from the lambda only, so one missing row skips that
      // window and the walk goes on. It also guards the use of the iterator below.
      ASSERT_NE(it, kExpected.end()) << "window " << w->GetId() << " has no row";
      const RECT& e = it->second[h];
      EXPECT_RECT(w->rect, e.left, e.top, e.right, e.bottom) << "window " << w->GetId();
      ++checked;
    });
    EXPECT_EQ(checked, static_cast<int>(kExpected.size()));
    // An empty rectangle alone would not tell a window that was skipped from one that was placed
    // with no size, hence the look at the counter.
    EXPECT_EQ(root->FindById(9)->placed, 0) << "a hidden window without its place is left alone";
    EXPECT_EQ(root->FindById(19)->placed, 0) << "a floating window is not the layout's";
  }
}

// Each case: a layout, the host size, and the rectangles of windows 1-3.
struct RectCase {
  // Goes into the trace, so a failure names the case it belongs to.
  const char* what;
  const char* xml;
  int width, height;
  // Pairs of a window id and its rectangle. Windows in the XML without an id take up room in the
  // layout but are not checked.
  std::vector<std::pair<int, RECT>> expected;
};

// Covers the order in which anchors resolve as well as their arithmetic. In the case with a shift,
// window 1 is 40 wide and starts at the centre, 100; its offset of -0.5 moves it by half its width
// to 80. Window 2 must use the shifted right edge, 120, and not 140. In the case with ], window 1
// needs the left edge of a child that comes after it, 50, and lands at 55.
TEST_F(LayoutTest, AnchorEdgeCases) {
  // Percentages of the 200 by 100 host: %50 is 100, %-25 counts back from the far edge to 150, and
  // %150 is held to 200 and %-150 to 0. With a sibling id that does not exist, sib.bottom with -20
  // counts from the bottom of the host and gives 80. The pair @-0 takes the content size, so 33 by
  // 44 placed at 5,5 ends at 38,49.
  const RectCase cases[] = {
      {"children without pos flow from the corner, top-aligned with the one before",
       R"(<window><window id="1" content="30,10"/><window id="2" content="20,25"/>
          <window id="3" content="5,5"/></window>)",
       200,
       100,
       {{1, {0, 0, 30, 10}}, {2, {30, 0, 50, 25}}, {3, {50, 0, 55, 5}}}},
      {"0,[0,-0,-0 fills the area below the previous child",
       R"(<window><window id="1" pos="0,0" size="10,30"/><window id="2" pos="0,[0,-0,-0"/></window>)",
       200,
       100,
       {{1, {0, 0, 10, 30}}, {2, {0, 30, 200, 100}}}},
      {"-40,0 puts the left edge 40 before the far edge; a wrapped width follows from there",
       R"(<window><window id="1" pos="-40,0" content="70,10"/></window>)",
       200,
       100,
       {{1, {160, 0, 230, 10}}}},
      {"percent: 50, 100-25 and a clamped 150",
       R"(<window><window id="1" pos="%50,0" size="1,1"/><window id="2" pos="%-25,0" size="1,1"/>
          <window id="3" pos="%150,%-150" size="1,1"/></window>)",
       200,
       100,
       {{1, {100, 0, 101, 1}}, {2, {150, 0, 151, 1}}, {3, {200, 0, 201, 1}}}},
      {"[ and { follow the previous child's far and near edges",
       R"(<window><window id="1" pos="20,30" size="40,10"/><window id="2" pos="[10,{0" size="5,5"/></window>)",
       200,
       100,
       {{1, {20, 30, 60, 40}}, {2, {70, 30, 75, 35}}}},
      {"] on the first child resolves once the next child is placed",
       R"(<window><window id="1" pos="]5,0" size="10,10"/><window id="2" pos="50,20" size="10,10"/></window>)",
       200,
       100,
       {{1, {55, 0, 65, 10}}, {2, {50, 20, 60, 30}}}},
      {"a child that refers to a shifted child waits for the shift",
       R"(<window><window id="1" pos="|0,0" offset="-0.5,0" size="40,10"/>
          <window id="2" pos="[0,0" size="10,10"/></window>)",
       200,
       100,
       {{1, {80, 0, 120, 10}}, {2, {120, 0, 130, 10}}}},
      {"a sibling id nobody has measures from the area itself",
       R"(<window><window id="1" pos="sib.left@42:7,sib.bottom@42:-20" size="10,10"/></window>)",
       200,
       100,
       {{1, {7, 80, 17, 90}}}},
      {"@- on the far items wraps the content",
       R"(<window><window id="1" pos="5,5,@-0,@-0" content="33,44"/></window>)",
       200,
       100,
       {{1, {5, 5, 38, 49}}}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new tree for each case, so nothing placed in one case reaches the next.
    Build(c.xml, c.width, c.height);
    for (const auto& [id, e] : c.expected) EXPECT_RECT(RectOf(id), e.left, e.top, e.right, e.bottom) << id;
  }
}

TEST_F(LayoutTest, AnchorMeasure) {
  // The host is empty because only the windows and their params matter here; the room to measure
  // in is passed to MeasureAll.
  Build(R"(<window><window id="1" pos="10,10" size="50,20"/></window>)", 0, 0);
  OrielLayout layout;
  // The content reaches as far as the farthest child edge: 10 + 50 across and 10 + 20 down, not
  // the 300 by 200 on offer.
  SIZE sz = layout.MeasureAll(root.get(), 300, 200);
  EXPECT_EQ(sz.cx, 60);
  EXPECT_EQ(sz.cy, 30);
  // The far-edge distance of 7 counts, so the content is as wide as given.
  Build(R"(<window><window id="1" pos="10,10" size="50,20"/><window id="2" pos="0,[5,-7,@30"/></window>)", 0, 0);
  // Window 2 begins 5 below the bottom of window 1, at 35, and is 30 high, which makes the height
  // 65. Across, its right edge lies at 293 and the 7 beyond it is counted too, giving 300.
  sz = layout.MeasureAll(root.get(), 300, 200);
  EXPECT_EQ(sz.cx, 300);
  EXPECT_EQ(sz.cy, 65);
  // An unknown width stays unknown; the content height still counts.
  sz = layout.MeasureAll(root.get(), OrielLayout::kNotComputed, 200);
  EXPECT_EQ(sz.cx, OrielLayout::kNotComputed);
  EXPECT_EQ(sz.cy, 65);
}

// Walks one param object through a chain of values. State carries over from call to call, so the
// order of the steps matters: several checks are about what a refused or shorter value leaves in
// place.
TEST_F(LayoutTest, PosGrammar) {
  OrielLayoutParam p;
  // A position has two or four items. Three are refused as a whole, leaving no items and the
  // initial wrap-content on both axes.
  EXPECT_EQ(p.ApplyAttribute(SStringW(L"pos"), SStringW(L"1,2,3"), TRUE), E_INVALIDARG);
  EXPECT_EQ(p.data.nCount, 0);
  EXPECT_TRUE(p.IsWrapContent(Both));
  // A first pair with a size item is ignored, and so is an invalid sibling.
  EXPECT_EQ(p.ApplyAttribute(SStringW(L"pos"), SStringW(L"@10,5"), TRUE), S_OK);
  EXPECT_EQ(p.data.nCount, 0);
  // Three ways to get a sibling item wrong: a capital letter in the keyword, an id of 0, and no
  // distance after the id. The call still returns S_OK, so the item count is the only sign that
  // nothing was stored.
  EXPECT_EQ(p.ApplyAttribute(SStringW(L"pos"), SStringW(L"sib.Left@3:1,5"), TRUE), S_OK);
  EXPECT_EQ(p.ApplyAttribute(SStringW(L"pos"), SStringW(L"sib.left@0:1,5"), TRUE), S_OK);
  EXPECT_EQ(p.ApplyAttribute(SStringW(L"pos"), SStringW(L"sib.left@3,5"), TRUE), S_OK);
  EXPECT_EQ(p.data.nCount, 0);

  // Blanks and tabs around the items are skipped. The sign is kept apart from the number: -10 is
  // stored as 10 with cMinus -1.
  EXPECT_EQ(p.ApplyAttribute(SStringW(L"pos"), SStringW(L" sib.top@3:-10 ,\t|-4,0,-0"), TRUE), S_OK);
  EXPECT_EQ(p.data.nCount, 4);
  // sib.top names a near edge and is accepted in the left place too; what is stored is near or
  // far, not the word used.
  EXPECT_EQ(p.data.posLeft.pit, PosSiblingNear);
  EXPECT_EQ(p.data.posLeft.nRefID, 3);
  EXPECT_EQ(p.data.posLeft.cMinus, -1);
  EXPECT_FLOAT_EQ(p.data.posLeft.nPos.fSize, 10.0f);
  EXPECT_EQ(p.data.posTop.pit, PosCenter);
  EXPECT_EQ(p.data.posTop.cMinus, -1);
  // Neither pair is "0" and "-0" nor ends in a size: both edges come from items.
  EXPECT_FALSE(p.data.width.IsSpecified());
  EXPECT_FALSE(p.data.height.IsSpecified());

  // The pair 0 and -0 on one axis means filling the parent, and an @-0 at the end means wrapping
  // the content, so the two axes end up with different modes here.
  EXPECT_EQ(p.ApplyAttribute(SStringW(L"pos"), SStringW(L"0,5,-0,@-0"), TRUE), S_OK);
  EXPECT_TRUE(p.IsMatchParent(Horz));
  EXPECT_TRUE(p.IsWrapContent(Vert));
  // Replaces both modes from the step before: a number after @ is a fixed size.
  EXPECT_EQ(p.ApplyAttribute(SStringW(L"pos"), SStringW(L"0,5,@12,@7"), TRUE), S_OK);
  EXPECT_FLOAT_EQ(p.GetSpecifiedSize(Horz).fSize, 12.0f);
  EXPECT_FLOAT_EQ(p.GetSpecifiedSize(Vert).fSize, 7.0f);
  // Two items after four: the sizes stay as the four items set them.
  EXPECT_EQ(p.ApplyAttribute(SStringW(L"pos"), SStringW(L"1,1"), TRUE), S_OK);
  // The item count drops to 2 while the width of 12 from the four-item position stays, so a size
  // set earlier survives a later two-item position.
  EXPECT_EQ(p.data.nCount, 2);
  EXPECT_FLOAT_EQ(p.GetSpecifiedSize(Horz).fSize, 12.0f);
}

// The rows are applied in order to one object, and the checks after the loop see what is left. The
// offset row with a single number fails after -0.5,1 was accepted, and the offset is still -0.5,
// so a refused value writes nothing. WIDTH and height come after size and override it. Attribute
// names match in any case, and an unknown name gives E_NOTIMPL rather than E_FAIL.
TEST_F(LayoutTest, AnchorParamAttributes) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    HRESULT result;
  } const cases[] = {
      {L"size", L"10,20", S_OK},         {L"size", L"10", E_FAIL},     {L"size", L"10,,", E_FAIL},
      {L"offset", L"-0.5,1", S_OK},      {L"offset", L"0.5", E_FAIL},  {L"WIDTH", L"full", S_OK},
      {L"height", L"wrapContent", S_OK}, {L"colour", L"1", E_NOTIMPL},
  };
  OrielLayoutParam p;
  for (const Case& c : cases)
    EXPECT_EQ(p.ApplyAttribute(SStringW(c.name), SStringW(c.value), TRUE), c.result) << XmlUtf8(c.name).c_str();
  EXPECT_TRUE(p.IsMatchParent(Horz));
  EXPECT_TRUE(p.IsWrapContent(Vert));
  EXPECT_FLOAT_EQ(p.data.fOffsetX, -0.5f);
  SRefPtr<ILayoutParam> copy;
  // Attach takes over the reference that Clone hands out. A plain assignment would add a second
  // one and the copy would never be freed.
  copy.Attach(p.Clone());
  EXPECT_FLOAT_EQ(static_cast<OrielLayoutParamStruct*>(copy->GetRawData())->fOffsetY, 1.0f);
  // Done after the clone was checked. Clear brings back wrap-content and a zero offset, the same
  // state as a new object.
  p.Clear();
  EXPECT_TRUE(p.IsWrapContent(Both));
  EXPECT_FLOAT_EQ(p.data.fOffsetX, 0.0f);
}

// Covers how an hbox or vbox shares out spare room, and room it lacks. In the first shrink case
// the children need 370 of 300. The excess of 70 falls on windows 1 and 3 in equal parts of 35,
// leaving 165 and 115. Window 2 has a weight of 1000 but no width to give, so its weight must not
// count in the split.
TEST_F(LayoutTest, LinearEdgeCases) {
  // In the second shrink case the need is 4 + 20 + 300 against 200, an excess of 124. By weight
  // window 1 would give 93, but it has only 20; it goes down to 0 wide, its extend of 4 stays, and
  // window 2 gives the other 104 and ends up 196 wide. Without shrink nothing is taken back: 200
  // and 150 wide children simply run on to 350.
  const RectCase cases[] = {
      {"weights 0, 1 and 2 share the rest of 150 as 50 and 100",
       R"(<window layout="hbox"><window id="1" size="50,10"/><window id="2" size="50,10" weight="1"/>
          <window id="3" size="50,10" weight="2"/></window>)",
       300,
       50,
       {{1, {0, 0, 50, 10}}, {2, {50, 0, 150, 10}}, {3, {150, 0, 300, 10}}}},
      {"weights play no part when the children overflow",
       R"(<window layout="hbox"><window id="1" size="200,10" weight="1"/><window id="2" size="150,10" weight="1"/>
          </window>)",
       300,
       50,
       {{1, {0, 0, 200, 10}}, {2, {200, 0, 350, 10}}}},
      {"with shrink the weighted children give the excess of 70 back by weight; one at 0 gives none",
       R"(<window layout="hbox" shrink="1"><window id="1" size="200,10" weight="1"/>
          <window id="2" size="0,10" weight="1000"/><window id="3" size="150,10" weight="1"/>
          <window id="4" size="20,10"/></window>)",
       300,
       50,
       {{1, {0, 0, 165, 10}}, {2, {165, 0, 165, 10}}, {3, {165, 0, 280, 10}}, {4, {280, 0, 300, 10}}}},
      {"with shrink a child down to its extends leaves the rest of the excess to the others",
       R"(<window layout="hbox" shrink="1"><window id="1" size="20,10" weight="3" extend_left="4"/>
          <window id="2" size="300,10" weight="1"/></window>)",
       200,
       50,
       {{1, {4, 0, 4, 10}}, {2, {4, 0, 200, 10}}}},
      {"extend_left 16 starts the child 16 after the outer box before it; the next after its own",
       R"(<window layout="hbox"><window id="1" size="10,10"/><window id="2" size="20,10" extend_left="16"/>
          <window id="3" size="5,5"/></window>)",
       300,
       50,
       {{1, {0, 0, 10, 10}}, {2, {26, 0, 46, 10}}, {3, {46, 0, 51, 5}}}},
      {"a match-parent width takes the whole width and pushes the next child out",
       R"(<window layout="hbox"><window id="1" size="-2,10"/><window id="2" size="20,10"/></window>)",
       300,
       50,
       {{1, {0, 0, 300, 10}}, {2, {300, 0, 320, 10}}}},
      {"linearLayout without an orientation stacks side by side",
       R"(<window layout="linearLayout"><window id="1" size="10,10"/><window id="2" size="10,10"/></window>)",
       300,
       50,
       {{1, {0, 0, 10, 10}}, {2, {10, 0, 20, 10}}}},
      {"linearLayout told vertical stacks downward, gravity right",
       R"(<window layout="linearLayout" orientation="vertical" gravity="right">
          <window id="1" size="10,10"/><window id="2" size="10,10"/></window>)",
       300,
       50,
       {{1, {290, 0, 300, 10}}, {2, {290, 10, 300, 20}}}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.xml, c.width, c.height);
    for (const auto& [id, e] : c.expected) EXPECT_RECT(RectOf(id), e.left, e.top, e.right, e.bottom) << id;
  }
}

// Measures with layout objects made here rather than those in the tree, then checks which
// attribute values the linear layout and its param accept.
TEST_F(LayoutTest, LinearMeasureAndAttributes) {
  Build(R"(<window layout="vbox" interval="5"><window content="12,20"/><window content="40,30"/>
           <window content="7,10"/></window>)",
        0, 0);
  SVBox vbox;
  // The interval is given again because it belongs to this object; the one in the XML went to the
  // layout of the tree.
  vbox.ApplyAttribute(SStringW(L"interval"), SStringW(L"5"), TRUE);
  SIZE sz = vbox.MeasureAll(root.get(), -1, -1);
  // A vbox is as wide as its widest child, 40, and as high as all children with the gaps between
  // them: 20 + 30 + 10 + 2 × 5 = 70.
  EXPECT_EQ(sz.cx, 40);
  EXPECT_EQ(sz.cy, 70);

  // No children: nothing to measure, whatever the interval.
  Build(R"(<window layout="hbox" interval="5"/>)", 0, 0);
  SHBox hbox;
  hbox.ApplyAttribute(SStringW(L"interval"), SStringW(L"5"), TRUE);
  sz = hbox.MeasureAll(root.get(), 100, 100);
  // Gaps are one fewer than children, so with no children a plain formula would give minus one
  // gap, -5 here. The expected size is 0.
  EXPECT_EQ(sz.cx, 0);
  EXPECT_EQ(sz.cy, 0);

  SLinearLayout linear;
  EXPECT_EQ(linear.orientation, Horz);
  // Values must match in exact case while attribute names need not: Vertical is refused, but
  // Orientation with vertical works.
  EXPECT_EQ(linear.ApplyAttribute(SStringW(L"orientation"), SStringW(L"Vertical"), TRUE), E_FAIL);
  EXPECT_EQ(linear.ApplyAttribute(SStringW(L"Orientation"), SStringW(L"vertical"), TRUE), S_FALSE);
  EXPECT_EQ(linear.orientation, Vert);
  EXPECT_EQ(linear.ApplyAttribute(SStringW(L"gravity"), SStringW(L"middle"), TRUE), E_FAIL);
  EXPECT_TRUE(linear.IsClass(L"linearLayout"));
  // An hbox answers to the name of the linear layout as well as being made under its own.
  EXPECT_TRUE(SHBox().IsClass(L"linearLayout"));

  SLinearLayoutParam p;
  // All four sides have to be given, in the order left, top, right, bottom; the fourth value is
  // the one read back below.
  EXPECT_EQ(p.ApplyAttribute(SStringW(L"extend"), SStringW(L"1,2"), TRUE), E_INVALIDARG);
  EXPECT_EQ(p.ApplyAttribute(SStringW(L"extend"), SStringW(L"1,2,3,4"), TRUE), S_OK);
  EXPECT_FLOAT_EQ(p.data.extend_bottom.fSize, 4.0f);
  EXPECT_EQ(p.ApplyAttribute(SStringW(L"layout_gravity"), SStringW(L"Center"), TRUE), E_FAIL);
  EXPECT_EQ(p.ApplyAttribute(SStringW(L"weight"), SStringW(L"2.5"), TRUE), S_FALSE);
  EXPECT_FLOAT_EQ(p.data.weight, 2.5f);
  // A position belongs to the anchor layout's params. E_NOTIMPL tells a name this param does not
  // know from a bad value, which gives E_FAIL.
  EXPECT_EQ(p.ApplyAttribute(SStringW(L"pos"), SStringW(L"0,0"), TRUE), E_NOTIMPL);
  EXPECT_TRUE(linear.IsParamAcceptable(&p));
  EXPECT_FALSE(linear.IsParamAcceptable(root->GetLayoutParam()));
}

// Covers the cell a child gets and the size of that cell. Children fill a row before opening the
// next: with three columns the seventh child, index 6, falls in row 2, column 0, so its top is at
// 2 × 10 = 20.
TEST_F(LayoutTest, GridEdgeCases) {
  // In the case with weights the columns want 10 each of 100. The spare 80 goes out 1 to 3, as 20
  // and 60, so the widths are 30 and 70. A child that finds no free cell keeps its empty
  // rectangle, as does a child of a grid with no counts at all.
  const RectCase cases[] = {
      {"three columns and seven children: the seventh opens row 2",
       R"(<window layout="gridLayout" columnCount="3" gravity="left">
          <window content="10,10"/><window content="10,10"/><window content="10,10"/>
          <window content="10,10"/><window content="10,10"/><window content="10,10"/>
          <window id="1" content="10,10"/></window>)",
       300,
       300,
       {{1, {0, 20, 10, 30}}}},
      {"a span of two with a desired width of 101 is 100 wide unless it fills",
       R"(<window layout="gridLayout" columnCount="2" gravity="left">
          <window id="1" columnSpan="2" content="101,10"/>
          <window id="2" columnSpan="2" content="101,10" layout_xGravity="fill"/></window>)",
       300,
       300,
       {{1, {0, 0, 100, 10}}, {2, {0, 10, 100, 20}}}},
      {"a column count of 0 counts as one column",
       R"(<window layout="gridLayout" columnCount="0" gravity="left">
          <window id="1" content="10,10"/><window id="2" content="10,10"/></window>)",
       300,
       300,
       {{1, {0, 0, 10, 10}}, {2, {0, 10, 10, 20}}}},
      {"a row count of 0 counts as one row; spans below one count as one",
       R"(<window layout="gridLayout" rowCount="0" gravity="left">
          <window id="1" content="10,10" columnSpan="-3"/><window id="2" content="10,10" rowSpan="0"/></window>)",
       300,
       300,
       {{1, {0, 0, 10, 10}}, {2, {10, 0, 20, 10}}}},
      {"children beyond the last free cell are not placed",
       R"(<window layout="gridLayout" columnCount="2" rowCount="1" gravity="left">
          <window id="1" content="10,10"/><window id="2" content="10,10"/>
          <window id="3" content="10,10"/></window>)",
       300,
       300,
       {{1, {0, 0, 10, 10}}, {2, {10, 0, 20, 10}}, {3, {0, 0, 0, 0}}}},
      {"without counts nothing is placed",
       R"(<window layout="gridLayout"><window id="1" content="10,10"/></window>)",
       300,
       300,
       {{1, {0, 0, 0, 0}}}},
      {"weights hand the spare room to the columns",
       R"(<window layout="gridLayout" columnCount="2" gravity="fill">
          <window id="1" content="10,10" columnWeight="1"/><window id="2" content="10,10" columnWeight="3"/>
          </window>)",
       100,
       10,
       {{1, {0, 0, 30, 10}}, {2, {30, 0, 100, 10}}}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.xml, c.width, c.height);
    for (const auto& [id, e] : c.expected) EXPECT_RECT(RectOf(id), e.left, e.top, e.right, e.bottom) << id;
  }
  SGridLayout grid;
  // The hexadecimal form counts as 3: only with three columns do the four children measure as
  // below.
  grid.ApplyAttribute(SStringW(L"columnCount"), SStringW(L"0x3"), TRUE);
  grid.ApplyAttribute(SStringW(L"interval"), SStringW(L"4"), TRUE);
  Build(R"(<window layout="gridLayout"><window content="10,20"/><window content="30,5"/><window content="5,5"/>
           <window content="7,9"/></window>)",
        0, 0);
  // Measured: columns 10, 30 and 5 wide, rows 20 and 9 high, gaps of 4.
  const SIZE sz = grid.MeasureAll(root.get(), 0, 0);
  // 10 + 30 + 5 and two gaps of 4 make 53. The first row is as high as its tallest child, so the
  // height is 20 + 9 + 4 = 33.
  EXPECT_EQ(sz.cx, 53);
  EXPECT_EQ(sz.cy, 33);
}

// Sizes and counts far out of range, as a fuzzed layout writes them: each
// is taken as the largest a layout takes (100000 at scale 100 here), and the
// sums of the layouts stay in range; the first case is the one that
// overflowed the vbox's places, the grid's a table of two thousand million
// columns.
TEST_F(LayoutTest, OutOfRangeSizesAreTakenAsTheLargest) {
  // An interval of 1e30 and a width of 3e9 each become 100000, so the second hbox child starts at
  // 200000. A centred child of infinite width is also 100000 wide and starts at (200 - 100000) / 2
  // = -49900, whereas a width of nan counts as 0 and sits at the centre, 100.
  const RectCase cases[] = {
      {"a vbox child two thousand million high",
       R"(<window layout="vbox"><window id="1" size="10,10"/><window id="2" size="10,2147483000"/><window id="3" size="10,10"/></window>)",
       200,
       100,
       {{1, {0, 0, 10, 10}}, {2, {0, 10, 10, 100010}}, {3, {0, 100010, 10, 100020}}}},
      {"an hbox with a huge gap and width",
       R"(<window layout="hbox" interval="1e30"><window id="1" size="3e9,10"/><window id="2" size="10,10"/></window>)",
       200,
       100,
       {{1, {0, 0, 100000, 10}}, {2, {200000, 0, 200010, 10}}}},
      {"an extend far below zero",
       R"(<window layout="hbox"><window id="1" size="10,10" extend="-5e20,0,0,0"/><window id="2" size="10,10"/></window>)",
       200,
       100,
       {{1, {-100000, 0, -99990, 10}}, {2, {-99990, 0, -99980, 10}}}},
      {"a centred child wider than any screen, and one of no number",
       R"(<window layout="vbox" gravity="center"><window id="1" size="inf,10"/><window id="2" size="nan,10"/></window>)",
       200,
       100,
       {{1, {-49900, 0, 50100, 10}}, {2, {100, 10, 100, 20}}}},
      {"a grid of two thousand million columns",
       R"(<window layout="gridLayout" columnCount="2000000000" gravity="left">
          <window id="1" content="10,10"/><window id="2" content="10,10"/></window>)",
       300,
       300,
       {{1, {0, 0, 10, 10}}, {2, {10, 0, 20, 10}}}},
      {"a grid child spanning two thousand million rows and columns",
       R"(<window layout="gridLayout" columnCount="2" gravity="left">
          <window id="1" content="10,10" columnSpan="2147483647" rowSpan="2147483647"/></window>)",
       300,
       300,
       {{1, {0, 0, 10, 0}}}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.xml, c.width, c.height);
    for (const auto& [id, e] : c.expected) EXPECT_RECT(RectOf(id), e.left, e.top, e.right, e.bottom) << id;
  }

  // Values inside the limit must come through unchanged. That includes -2, the match-parent mark,
  // which a check that turned negative numbers away would destroy.
  const struct {
    const wchar_t* text;
    float size;
  } parsed[] = {{L"99999", 99999.0f}, {L"1e12", 100000.0f}, {L"-1e12dp", -100000.0f},
                {L"inf", 100000.0f},  {L"nan", 0.0f},       {L"-2", -2.0f}};
  // Exact comparison of floats works here because whole numbers of this size have an exact float
  // form.
  for (const auto& p : parsed) EXPECT_EQ(SLayoutSize::FromString(p.text).fSize, p.size) << p.text;
  // A length set in code, past the parser's check, is still bounded in pixels.
  EXPECT_EQ(SLayoutSize(1e30f, SLayoutSize::px).ToPixels(100), SLayoutSize::kLargestPixels);
  // The limit applies after scaling: -3e9 at 400 percent is -12e9, far outside an int.
  EXPECT_EQ(SLayoutSize(-3e9f, SLayoutSize::dp).ToPixels(400), -SLayoutSize::kLargestPixels);
  // Converting a nan to an int is undefined in C++, so it has to be turned into 0 before the
  // conversion.
  EXPECT_EQ(SLayoutSize(std::nanf(""), SLayoutSize::dp).ToPixels(100), 0);
}

// Creates each layout by name, lets it make its own param, and checks that it accepts that param.
// The three linear layouts share one param class.
TEST_F(LayoutTest, FactoryMakesTheFiveLayouts) {
  const struct {
    const wchar_t* name;
    const wchar_t* paramClass;
  } layouts[] = {{L"OrielLayout", L"OrielLayoutParam"},
                 {L"linearLayout", L"LinearLayoutParam"},
                 {L"hbox", L"LinearLayoutParam"},
                 {L"vbox", L"LinearLayoutParam"},
                 {L"gridLayout", L"GridLayoutParam"}};
  for (const auto& l : layouts) {
    SRefPtr<ILayout> layout;
    // Attach takes the reference the factory created. The cast is not checked at run time, which
    // is why the object type is compared further down.
    layout.Attach(static_cast<ILayout*>(factory.CreateObject(SObjectInfo(l.name, kObjLayout))));
    // Fatal, because the lines below use the pointer.
    ASSERT_TRUE(layout) << XmlUtf8(l.name).c_str();
    EXPECT_EQ(layout->GetObjectType(), kObjLayout);
    SRefPtr<ILayoutParam> param;
    param.Attach(layout->CreateLayoutParam());
    EXPECT_TRUE(param->IsClass(l.paramClass));
    EXPECT_TRUE(layout->IsParamAcceptable(param));
  }
  // Name and type together select the class, so a layout name asked for as a window finds nothing.
  EXPECT_EQ(factory.CreateObject(SObjectInfo(L"hbox", kObjWindow)), nullptr);
}

}  // namespace
}  // namespace ORIEL
