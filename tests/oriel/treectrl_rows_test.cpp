// The tree control's rows against the rows walked the long way (pre-order
// from the first item, a collapsed item's branch skipped): the hit test,
// the item rectangles, EnsureVisible's scroll and the rows painted must
// name the same item for every row, in views scrolled to the top, the
// middle and the bottom, after each step of a table of toggles, inserts,
// deletes and sorts made with the lookups left where the last one was.
#include "support/oriel/TreeHostTest.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// A tree that notes each row it draws: the item and the row's top.
class RowLogTree : public STreeCtrl {
  SOBJ_CLASS(RowLogTree, STreeCtrl, L"rowlogtree", kObjWindow)

 public:
  static LPCWSTR BaseClassName() { return L"treectrl"; }
  void DrawItem(IRenderTarget* rt, const RECT& rc, HSTREEITEM item) override {
    drawn.push_back({item, rc.top});
    STreeCtrl::DrawItem(rt, rc, item);
  }
  std::vector<std::pair<HSTREEITEM, int>> drawn;
};

constexpr int kRowHeight = 20;

class TreeCtrlRowsTest : public TreeHostTest<RowLogTree> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TreeHostTest::SetUp());
    app->RegisterClass<RowLogTree>();
    // 5 rows tall, so the 30-odd rows scroll; the second top-level branch
    // and one sub-branch start collapsed.
    ASSERT_NO_FATAL_FAILURE(MakeTree(
        L"<rowlogtree pos='0,0,250,100'>"
        L"<item text='A'><item text='A1'><item text='a1x'/><item text='a1y'/></item><item text='A2'/></item>"
        L"<item text='B' expand='0'><item text='B1'/><item text='B2'><item text='b2x'/></item></item>"
        L"<item text='C'><item text='C1' expand='0'><item text='c1x'/><item text='c1y'/></item>"
        L"<item text='C2'><item text='c2x'/><item text='c2y'/><item text='c2z'/></item><item text='C3'/></item>"
        L"<item text='D'><item text='D1'/><item text='D2'/><item text='D3'/><item text='D4'/></item>"
        L"<item text='E'><item text='E1'><item text='e1x'><item text='e1xa'/><item text='e1xb'/></item></item>"
        L"<item text='E2'/></item>"
        L"<item text='F'/><item text='G'><item text='G1'/></item></rowlogtree>"));
    ASSERT_EQ(tree->GetItemHeight(), kRowHeight);
  }
  HSTREEITEM operator[](const wchar_t* name) { return items.at(name); }

  // The shown rows, walked from the first item.
  std::vector<HSTREEITEM> Rows() const {
    std::vector<HSTREEITEM> rows;
    std::function<void(HSTREEITEM)> walk = [&](HSTREEITEM parent) {
      for (HSTREEITEM c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c)) {
        rows.push_back(c);
        if (!tree->GetItem(c).bCollapsed) walk(c);
      }
    };
    walk(STVI_ROOT);
    return rows;
  }
  std::wstring Name(HSTREEITEM item) const { return item ? tree->GetItemText(item).c_str() : L"(none)"; }

  void ScrollTo(int y) {
    tree->SetViewOrigin(POINT{0, y});
    host->Paint();
    tree->drawn.clear();
  }
  int RowOf(HSTREEITEM item) const {
    const std::vector<HSTREEITEM> rows = Rows();
    return static_cast<int>(std::find(rows.begin(), rows.end(), item) - rows.begin());
  }
  int ViewHeight() const { return tree->ClientRect().bottom - tree->ClientRect().top; }
  // Leaves the lookups' starting point at the item's row: the view
  // scrolled to show it, and a hit test there.
  void LookAt(HSTREEITEM item) {
    const int row = RowOf(item);
    ASSERT_LT(row, tree->GetVisibleRowCount()) << "shown";
    const int bottom = tree->GetVisibleRowCount() * kRowHeight - ViewHeight();
    ScrollTo(std::max(0, std::min(row * kRowHeight, bottom)));
    POINT pt{10, tree->ClientRect().top + row * kRowHeight - tree->GetViewOrigin().y + 1};
    ASSERT_EQ(tree->HitTest(pt), item);
  }

  // Every check of one view, from wherever the lookups start now.
  void ExpectViewAgrees(const std::string& step) {
    const std::vector<HSTREEITEM> rows = Rows();
    const RECT client = tree->ClientRect();
    const int originY = tree->GetViewOrigin().y;
    const std::string where = step + ", view at " + std::to_string(originY);
    const int first = originY / kRowHeight;
    const int last = std::min<int>(static_cast<int>(rows.size()) - 1, (originY + ViewHeight() - 1) / kRowHeight);

    // Hit tests from the bottom of the view up, then at the top again.
    std::vector<int> order;
    for (int r = last; r >= first; --r) order.push_back(r);
    order.push_back(first);
    for (int r : order) {
      const int viewY = std::max(r * kRowHeight, originY);
      POINT pt{client.left + 40, viewY - originY + client.top};
      const HSTREEITEM hit = tree->HitTest(pt);
      EXPECT_EQ(Name(hit), Name(rows[r])) << where << ", hit test of row " << r;
      if (hit) {
        EXPECT_EQ(pt.x, 40 + tree->GetViewOrigin().x - tree->GetIndent() * tree->GetItem(hit).nLevel) << where;
        EXPECT_EQ(pt.y, viewY - r * kRowHeight) << where;
      }
    }
    if (last == static_cast<int>(rows.size()) - 1 && (last + 1) * kRowHeight - originY < ViewHeight()) {
      POINT below{client.left + 40, client.top + (last + 1) * kRowHeight - originY + 1};
      EXPECT_EQ(tree->HitTest(below), 0u) << where << ", below the last row";
    }

    // Item rectangles, asked from the last row to the first.
    for (int r = static_cast<int>(rows.size()) - 1; r >= 0; --r) {
      RECT rc{};
      const bool inView = r >= first && r <= last;
      EXPECT_EQ(tree->GetItemRect(rows[r], &rc) != FALSE, inView) << where << ", rectangle of row " << r;
      if (inView) {
        EXPECT_EQ(rc.top, client.top + r * kRowHeight - originY) << where << ", row " << r;
      }
    }

    // The painted rows: the ones in view, in order, each at its place.
    tree->drawn.clear();
    tree->Invalidate();
    host->Paint();
    std::vector<std::pair<std::wstring, int>> expected, drawn;
    for (int r = first; r <= last; ++r) expected.push_back({Name(rows[r]), client.top + r * kRowHeight - originY});
    for (auto& [item, top] : tree->drawn)
      if (top < client.bottom) drawn.push_back({Name(item), top});
    EXPECT_EQ(drawn, expected) << where << ", painted rows";
  }

  // The view at its current place, at the top, in the middle (at a
  // place between rows) and at the bottom.
  void ExpectRowsAgree(const std::string& step) {
    ASSERT_EQ(tree->GetVisibleRowCount(), static_cast<int>(Rows().size())) << step;
    const int height = tree->GetVisibleRowCount() * kRowHeight;
    ExpectViewAgrees(step);
    for (int y : {height - ViewHeight(), 0, height / 2 + 7, height - ViewHeight()}) {
      ScrollTo(std::max(y, 0));
      ExpectViewAgrees(step);
    }
  }
};

int ByTextDescending(void* context, const void* a, const void* b) {
  auto* t = static_cast<STreeCtrl*>(context);
  const SStringW x = t->GetItemText(*static_cast<const HSTREEITEM*>(a));
  const SStringW y = t->GetItemText(*static_cast<const HSTREEITEM*>(b));
  return -wcscmp(x.c_str(), y.c_str());
}

TEST_F(TreeCtrlRowsTest, HitTestRectanglesAndPaintNameTheRowsOfTheWalkAfterEveryChange) {
  struct Step {
    const char* what;
    const wchar_t* lookAt;  // the item looked up just before the change
    std::function<void()> change;
  };
  auto T = [&](const wchar_t* name, UINT code) { return [this, name, code] { tree->Expand((*this)[name], code); }; };
  auto Insert = [&](const wchar_t* name, HSTREEITEM parent, HSTREEITEM after = STVI_LAST) {
    return [this, name, parent, after] { items[name] = tree->InsertItem(SStringW(name), parent, after); };
  };
  auto Remove = [&](const wchar_t* name) { return [this, name] { tree->RemoveItem((*this)[name]); }; };
  const std::vector<Step> steps = {
      {"loaded", L"A", [] {}},
      {"a branch above the view collapsed", L"D3", T(L"A", STreeCtrl::TVE_COLLAPSE)},
      {"and expanded again", L"D3", T(L"A", STreeCtrl::TVE_EXPAND)},
      {"a branch below the view expanded", L"a1x", T(L"B", STreeCtrl::TVE_EXPAND)},
      {"the branch holding the looked-up row collapsed", L"c2y", T(L"C", STreeCtrl::TVE_COLLAPSE)},
      {"the looked-up row's own branch toggled", L"B", T(L"B", STreeCtrl::TVE_TOGGLE)},
      {"a sub-branch of a collapsed branch opened, then the branch", L"C",
       [&] {
         tree->Expand((*this)[L"C1"], STreeCtrl::TVE_EXPAND);
         tree->Expand((*this)[L"C"], STreeCtrl::TVE_EXPAND);
       }},
      {"a nested branch collapsed under one that is then collapsed and opened", L"e1xb",
       [&] {
         tree->Expand((*this)[L"e1x"], STreeCtrl::TVE_COLLAPSE);
         tree->Expand((*this)[L"E"], STreeCtrl::TVE_COLLAPSE);
         tree->Expand((*this)[L"E"], STreeCtrl::TVE_EXPAND);
       }},
      {"an item inserted first of all", L"D2", Insert(L"first", STVI_ROOT, STVI_FIRST)},
      {"an item inserted last of all", L"D2", Insert(L"last", STVI_ROOT)},
      {"a child inserted above the view", L"E2", [&] { Insert(L"a1z", (*this)[L"A1"], (*this)[L"a1x"])(); }},
      {"a child inserted under a collapsed branch", L"E2", [&] { Insert(L"b2y", (*this)[L"B2"])(); }},
      {"a first child given to a leaf above the view", L"E2", [&] { Insert(L"A2-child", (*this)[L"A2"])(); }},
      {"a branch above the view deleted", L"E1", Remove(L"A1")},
      {"the branch holding the looked-up row deleted", L"D2", Remove(L"D")},
      {"the first row deleted while it is looked up", L"first", Remove(L"first")},
      {"the only child of a branch deleted while it is looked up", L"G1", Remove(L"G1")},
      {"a row after an open branch deleted while it is looked up", L"F", Remove(L"F")},
      {"the last row deleted while it is looked up", L"last", Remove(L"last")},
      {"every level sorted", L"C2", [&] { tree->SortChildren(STVI_ROOT, &ByTextDescending, tree); }},
      {"a hidden row made visible", L"A", [&] { tree->EnsureVisible((*this)[L"b2y"]); }},
      {"the looked-up row's toggle clicked", L"C",
       [&] {
         const HSTREEITEM at = (*this)[L"C"];
         RECT row{};
         ASSERT_TRUE(tree->GetItemRect(at, &row));
         const RECT t = tree->GetPartRect(STreeCtrl::kPartToggle);
         const LPARAM p = MAKELPARAM(row.left + (t.left + t.right) / 2, row.top + (t.top + t.bottom) / 2);
         host->DispatchFrameMessage(WM_MOUSEMOVE, 0, p);
         host->DispatchFrameMessage(WM_LBUTTONDOWN, MK_LBUTTON, p);
         host->DispatchFrameMessage(WM_LBUTTONUP, 0, p);
         EXPECT_EQ(tree->GetSelectedItem(), at);
         EXPECT_TRUE(tree->GetItem(at).bCollapsed);
       }},
  };
  for (const Step& s : steps) {
    LookAt((*this)[s.lookAt]);
    s.change();
    ExpectRowsAgree(s.what);
    if (HasFailure()) return;  // one step's rows are wrong: the later ones follow from them
  }
}

// EnsureVisible scrolls by the item's row: just enough to show a row
// below the view at its bottom, to its top for one above, not at all for
// one in view.
TEST_F(TreeCtrlRowsTest, EnsureVisibleScrollsByTheRowOfTheWalk) {
  for (const wchar_t* name : {L"G", L"a1y", L"D3", L"A", L"e1xb", L"B1", L"C2"}) {
    const int origin = tree->GetViewOrigin().y;
    ASSERT_TRUE(tree->EnsureVisible((*this)[name]));
    const std::vector<HSTREEITEM> rows = Rows();
    const int row = static_cast<int>(std::find(rows.begin(), rows.end(), (*this)[name]) - rows.begin());
    ASSERT_LT(row, static_cast<int>(rows.size())) << "shown";
    const int y = row * kRowHeight;
    int expected = origin;
    if (y + kRowHeight > origin + ViewHeight()) expected = y + kRowHeight - ViewHeight();
    else if (y < origin) expected = y;
    EXPECT_EQ(tree->GetViewOrigin().y, expected) << "row " << row << " of " << name;
  }
}

}  // namespace
