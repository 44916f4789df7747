// Style and template pools: both ways of naming a style, the first of a
// name winning, the stack of pools, and templates kept as text.
#include <gtest/gtest.h>

#include "support/oriel/OrielAppTest.h"
#include "res.mgr/SStylePool.h"
#include "res.mgr/STemplatePool.h"

namespace {

class StylePoolsTest : public OrielAppTest {};

// Writes a node's attributes in document order as name=value; pairs. An empty node has none and
// gives an empty string, so a style that was not found fails the comparison instead of crashing
// it.
std::string Attrs(pugi::xml_node n) {
  std::string out;
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
    out += std::string(a.name()) + "=" + a.value() + ";";
  return out;
}

TEST_F(StylePoolsTest, StylesByClassOrElementNameFirstWins) {
  SXmlDoc doc;
  ASSERT_TRUE(doc.load_string(R"(<style>
      <class name="normalbtn" colorText="#333" cursor="hand"/>
      <normalbtn2 colorText="#333" cursor="hand"/>
      <CLASS colorText="#111"/>
      <class name="ft-wryh-14--ct-666666" colorText="#666666"/>
      <class name="ft-wryh-14--ct-666666" font="size:14"/>
    </style>)"));
  // The creation reference is the test's own and is released at the end, after the pool has left
  // the stack.
  auto* pool = new SStylePool;
  EXPECT_EQ(pool->Init(doc.child("style")), 1);
  // Five elements make three styles: the second element of a repeated name is dropped whole, not
  // merged, so its font does not appear in the first.
  EXPECT_EQ(pool->GetCount(), 3u);                                                // the nameless class defines nothing
  EXPECT_EQ(Attrs(pool->GetStyle(L"normalbtn")), "colorText=#333;cursor=hand;");  // "name" removed
  EXPECT_EQ(Attrs(pool->GetStyle(L"normalbtn2")), "colorText=#333;cursor=hand;");
  EXPECT_EQ(Attrs(pool->GetStyle(L"ft-wryh-14--ct-666666")), "colorText=#666666;");
  EXPECT_FALSE(pool->GetStyle(L"NormalBtn"));  // names compare exactly
  // Resetting frees the document's nodes, so the lookup after it would fail if the pool had only
  // kept handles into them.
  doc.reset();                                 // the pool keeps its own copy
  EXPECT_EQ(Attrs(pool->GetStyle(L"normalbtn")), "colorText=#333;cursor=hand;");
  EXPECT_EQ(pool->Init(pugi::xml_node()), 0);

  SXmlDoc hostDoc;
  ASSERT_TRUE(hostDoc.load_string("<style><normalbtn colorText=\"#FFF\"/></style>"));
  auto* host = new SStylePool;
  host->Init(hostDoc.child("style"));
  SStylePoolMgr& mgr = SStylePoolMgr::getSingleton();
  mgr.PushStylePool(pool);
  mgr.PushStylePool(host);
  // The pool pushed last is asked first, so the host's normalbtn hides the other one. It has no
  // normalbtn2, and that lookup falls through to the pool below.
  EXPECT_EQ(Attrs(mgr.GetStyle(L"normalbtn")), "colorText=#FFF;");
  EXPECT_EQ(Attrs(mgr.GetStyle(L"normalbtn2")), "colorText=#333;cursor=hand;");
  mgr.PopStylePool(host);
  EXPECT_EQ(Attrs(mgr.GetStyle(L"normalbtn")), "colorText=#333;cursor=hand;");
  mgr.PopStylePool(host);  // not on the stack: nothing changes
  EXPECT_TRUE(mgr.GetStyle(L"normalbtn"));
  // A null pointer pops whatever pool is on top, here the last one left.
  mgr.PopStylePool(nullptr);
  EXPECT_FALSE(mgr.GetStyle(L"normalbtn"));
  pool->Release();
  host->Release();
}

TEST_F(StylePoolsTest, TemplatesKeepTheFirstChildAsText) {
  SXmlDoc doc;
  ASSERT_TRUE(doc.load_string(R"(<template>
      <row><window size="10,10"><text>a</text></window><window name="second"/></row>
      <row><window name="later"/></row>
      <empty/>
    </template>)"));
  // Only the first element inside a row is kept, and only the first row: "second" and "later" must
  // both be absent from the text.
  auto* pool = new STemplatePool;
  EXPECT_EQ(pool->Init(doc.child("template")), 1);
  SStringW row = pool->GetTemplate(L"row");
  EXPECT_NE(row.Find(L"<text>a</text>"), -1);
  EXPECT_EQ(row.Find(L"second"), -1);
  EXPECT_EQ(row.Find(L"later"), -1);
  // An empty template answers like a missing one, so a caller cannot tell the two apart by the
  // text.
  EXPECT_EQ(pool->GetTemplate(L"empty"), L"");
  STemplatePoolMgr& mgr = STemplatePoolMgr::getSingleton();
  mgr.PushTemplatePool(pool);
  EXPECT_EQ(mgr.FindTemplate(L"row"), row);
  EXPECT_EQ(mgr.FindTemplate(L"none"), L"");
  mgr.PopTemplatePool(nullptr);
  EXPECT_EQ(mgr.FindTemplate(L"row"), L"");
  pool->Release();
}

}  // namespace
